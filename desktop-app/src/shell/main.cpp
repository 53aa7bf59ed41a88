#include <cstdio>

#include "shell/program.hpp"
#include "webview/renderer_environment.hpp"
#include "webview/startup_probe.hpp"

int main(int argc, char** argv) {
    orvek::webview::note_startup_event("main");
    // Before any thread or the toolkit starts: it may set the environment.
    orvek::webview::choose_web_renderer();
    auto options = orvek::read_program_arguments(argc, argv);
    if (!options) {
        std::fputs("usage: orvek [--automation]\n", stderr);
        return 2;
    }
    return orvek::run_program(*options, orvek::built_in_parts());
}
