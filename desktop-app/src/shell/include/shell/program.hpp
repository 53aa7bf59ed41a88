#pragma once

#include <functional>
#include <memory>

#include "config/app_config.hpp"
#include "shell/shell_state.hpp"
#include "webview/application.hpp"

namespace orvek {

struct ProgramOptions {
    bool automation = false;
};

// What start-up may be given in place of the built-in parts (tests): the
// asset table the local origin serves and the wiring of the command bridge
// into the shell's state.
struct ProgramParts {
    webview::AssetTable assets;
    std::function<void(ShellState&)> wire_bridge;
};

// The program's own parts: the embedded front end and the wired bridge.
ProgramParts built_in_parts();

// A built program: the shell's state (its asynchronous runtime included)
// and the application, whose handlers share the state.
struct ProgramInstance {
    std::shared_ptr<ShellState> shell;
    webview::AppHandle app;
};

// Start-up steps 1 to 5: the shell's state with the bridge wired in, the
// handlers and the set-up step, the application built from the built-in
// configuration. Failing to build stops the program with
// "build ORVEK desktop".
ProgramInstance build_program(const ProgramOptions& options, ProgramParts parts);

// Start-up in order, then the event loop; returns the exit code once the
// loop has ended and the runtime has stopped.
int run_program(const ProgramOptions& options, ProgramParts parts);

// The program entry's reading of its arguments: only "--automation" is known.
std::optional<ProgramOptions> read_program_arguments(int argc, char** argv);

}  // namespace orvek
