#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "webview/main_thread.hpp"

namespace orvek::webview {

// The script side of the command bridge, injected at document start into the
// top frame of local pages only. It defines one frozen global `global_name`
// whose `invoke(command, args)` posts {"command", "args"} as JSON text to the
// script message handler `handler_name` and settles with the native side's
// envelope: resolves with `ok`, rejects with `err`, each value unchanged.
std::string bridge_script(std::string_view global_name, std::string_view handler_name);

// One page command as the page sent it.
struct CommandMessage {
    std::string command;
    nlohmann::json args;  // always an object
};

// Reads a message of the bridge; a failure is the plain-text refusal.
std::expected<CommandMessage, std::string> read_command_message(std::string_view text);

// The envelope texts the script side settles with.
std::string ok_envelope(const nlohmann::json& value);
std::string err_envelope(const nlohmann::json& value);

// The answer channel of one page command. It may be answered from any
// thread, once: later answers are ignored. The envelope travels to the main
// thread, where `Sink` hands it to the page; when the event loop is gone the
// answer is dropped. A reply destroyed without an answer refuses the call
// with a plain-text error, so the page's promise always settles.
class CommandReply {
  public:
    using Sink = std::move_only_function<void(std::string envelope)>;

    CommandReply(std::shared_ptr<MainThread> main, Sink sink);
    CommandReply(CommandReply&&) noexcept;
    CommandReply& operator=(CommandReply&&) noexcept;
    ~CommandReply();

    void resolve(const nlohmann::json& value);
    void reject(const nlohmann::json& value);
    void reject_text(std::string_view text);

  private:
    void deliver(std::string envelope);

    std::shared_ptr<MainThread> main_;
    std::unique_ptr<Sink> sink_;
};

}  // namespace orvek::webview
