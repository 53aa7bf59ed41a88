#pragma once

#include <functional>
#include <memory>

#include "config/app_config.hpp"
#include "shell/async_runtime.hpp"
#include "shell/bridge_services.hpp"
#include "webview/application.hpp"

namespace orvek {

struct ProgramOptions {
    bool automation = false;
};

// What start-up may be given in place of the built-in parts (tests): the
// asset table the local origin serves and the command bridge.
struct ProgramParts {
    webview::AssetTable assets;
    std::function<void(webview::ApplicationBuilder&, AsyncRuntime&)> register_bridge_state;
    std::function<std::shared_ptr<BridgeServices>(webview::StateRegistry&)> make_bridge_services;
};

// The program's own parts: the embedded front end and the wired bridge.
ProgramParts built_in_parts();

// A started program: the application and its asynchronous runtime.
struct ProgramInstance {
    webview::AppHandle app;
    std::shared_ptr<AsyncRuntime> runtime;
};

// Start-up steps 1 to 7: state, handlers, set-up step, the application built
// from the built-in configuration. Failing to build stops the program with
// "build ORVEK desktop".
ProgramInstance build_program(const ProgramOptions& options, ProgramParts parts);

// Start-up in order, then the event loop; returns the exit code once the
// loop has ended and the runtime has stopped.
int run_program(const ProgramOptions& options, ProgramParts parts);

// The program entry's reading of its arguments: only "--automation" is known.
std::optional<ProgramOptions> read_program_arguments(int argc, char** argv);

}  // namespace orvek
