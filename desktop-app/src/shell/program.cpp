#include "shell/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/embedded.hpp"
#include "shell/bridge_wiring.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/shell_setup.hpp"

namespace orvek {

ProgramParts built_in_parts() {
    ProgramParts parts;
    parts.assets = embedded_assets();
    parts.register_bridge_state = &register_bridge_state;
    parts.make_bridge_services = &make_bridge_services;
    return parts;
}

ProgramInstance build_program(const ProgramOptions& options, ProgramParts parts) {
    // The asynchronous runtime first: the bridge's state keeps its blocking pool.
    auto runtime = std::make_shared<AsyncRuntime>(2, 4);
    // 1. The application builder with the layer's defaults.
    webview::ApplicationBuilder builder;
    // 2. The bridge's state.
    parts.register_bridge_state(builder, *runtime);
    // 3. The reopen gate behind its mutex.
    if (!builder.manage(std::make_shared<GateState>())) {
        std::fputs("state registered twice\n", stderr);
        std::abort();
    }
    // 4. to 6. The handler of page commands, the window-event handler and the
    // set-up step.
    builder.on_command(&dispatch_invoke);
    builder.on_window_event(&hide_on_close);
    builder.setup(&setup_shell);
    // 7. The application from the built-in configuration.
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
    ProgramInstance instance{*app, std::move(runtime)};
    webview::StateRegistry& state = instance.app->state();
    bool registered =
        state.manage(instance.runtime) && state.manage(parts.make_bridge_services(state));
    if (!registered) {
        std::fputs("state registered twice\n", stderr);
        std::abort();
    }
    return instance;
}

int run_program(const ProgramOptions& options, ProgramParts parts) {
    ProgramInstance instance = build_program(options, std::move(parts));
    // 8. The event loop, until the tray's quit item ends it.
    int code = instance.app->run();
    instance.runtime->stop();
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
