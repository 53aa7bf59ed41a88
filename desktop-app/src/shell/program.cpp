#include "shell/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/embedded.hpp"
#include "shell/bridge_wiring.hpp"
#include "shell/shell_setup.hpp"

namespace orvek {

ProgramParts built_in_parts() {
    ProgramParts parts;
    parts.assets = embedded_assets();
    parts.wire_bridge = &wire_bridge;
    return parts;
}

ProgramInstance build_program(const ProgramOptions& options, ProgramParts parts) {
    // 1. The shell's state, its runtime first, and the bridge wired into it.
    auto shell = std::make_shared<ShellState>();
    parts.wire_bridge(*shell);
    // 2. The application builder with the layer's defaults.
    webview::ApplicationBuilder builder;
    // 3. and 4. The handler of page commands, the window-event handler and
    // the set-up step; the handlers keep the state for as long as the
    // application keeps them.
    builder.on_command([shell](const webview::AppHandle& app, webview::CommandCall& call) {
        return dispatch_invoke(*shell, app, call);
    });
    builder.on_window_event(&hide_on_close);
    builder.setup([shell](const webview::AppHandle& app) { return setup_shell(*shell, app); });
    // 5. The application from the built-in configuration.
    RunOptions run;
    run.automation = options.automation;
    if (!options.automation) {
        run.data_folder = web_data_folder().value_or("");
        run.cache_folder = web_cache_folder().value_or("");
    }
    auto app = builder.build(to_app_config(built_in_configuration(), parts.assets, run));
    if (!app) {
        std::fprintf(stderr, "build ORVEK desktop: %s\n", app.error().c_str());
        std::abort();
    }
    return ProgramInstance{std::move(shell), *app};
}

int run_program(const ProgramOptions& options, ProgramParts parts) {
    ProgramInstance instance = build_program(options, std::move(parts));
    // 6. The event loop, until the tray's quit item ends it.
    int code = instance.app->run();
    instance.shell->runtime.stop();
    return code;
}

std::optional<ProgramOptions> read_program_arguments(int argc, char** argv) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--automation") {
            options.automation = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace orvek
