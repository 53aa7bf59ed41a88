/*
 * Carries a page's command to native code and its answer back. The injected script posts JSON
 * text, read_command_message turns that text into a name and arguments, and a CommandReply wraps
 * the outcome in an envelope that the script opens to settle its promise. Both ends rely on the
 * member names "ok" and "err", so the script and the envelope functions must change together.
 */
#include "webview/command_bridge.hpp"

#include "model/json_text.hpp"

namespace orvek::webview {

// Both names are pasted unescaped into double-quoted script literals, so they must not contain
// quotes, backslashes or line breaks.
std::string bridge_script(std::string_view global_name, std::string_view handler_name) {
    // The handler and the JSON functions are taken before any page script
    // runs, so a page that later replaces them cannot change what is sent.
    std::string script = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers["@HANDLER@"];
  if (!handler || Object.prototype.hasOwnProperty.call(window, "@GLOBAL@")) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const has = Object.prototype.hasOwnProperty;
  const PromiseType = Promise;
  function invoke(command, args) {
    let message;
    try {
      message = stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return PromiseType.reject("the command's arguments cannot be sent as JSON");
    }
    return new PromiseType((resolve, reject) => {
      post(message).then((text) => {
        let envelope;
        try {
          envelope = parse(text);
        } catch (error) {
          reject("the command's answer cannot be read");
          return;
        }
        if (envelope !== null && typeof envelope === "object" && has.call(envelope, "ok")) resolve(envelope.ok);
        else if (envelope !== null && typeof envelope === "object" && has.call(envelope, "err")) reject(envelope.err);
        else reject("the command's answer cannot be read");
      }, (error) => reject(String(error && error.message !== undefined ? error.message : error)));
    });
  }
  Object.defineProperty(window, "@GLOBAL@", {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)JS";
    auto replace_all = [&](std::string_view key, std::string_view value) {
        // The search resumes behind the inserted value, so a value that contains its own key
        // cannot loop forever.
        for (auto at = script.find(key); at != std::string::npos;
             at = script.find(key, at + value.size())) {
            script.replace(at, key.size(), value);
        }
    };
    replace_all("@HANDLER@", handler_name);
    replace_all("@GLOBAL@", global_name);
    return script;
}

std::expected<CommandMessage, std::string> read_command_message(std::string_view text) {
    auto parsed = parse_json_text(text);
    if (!parsed) return std::unexpected("malformed command message: " + parsed.error());
    const nlohmann::json& message = *parsed;
    if (!message.is_object()) return std::unexpected("malformed command message: not an object");
    auto command = message.find("command");
    if (command == message.end() || !command->is_string()) {
        return std::unexpected("malformed command message: no command name");
    }
    CommandMessage out{command->get<std::string>(), nlohmann::json::object()};
    // Missing arguments leave the empty object in place, but an explicit null is refused:
    // invoke("x", null) sends "args":null, which is no object.
    if (auto args = message.find("args"); args != message.end()) {
        if (!args->is_object()) return std::unexpected("command arguments must be an object");
        out.args = *args;
    }
    return out;
}

namespace {
std::string envelope(const char* member, const nlohmann::json& value) {
    nlohmann::json out = nlohmann::json::object();
    out[member] = value;
    // Invalid UTF-8 is replaced rather than thrown on, which matters because the destructor also
    // builds an envelope and must not throw for bad text.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string ok_envelope(const nlohmann::json& value) { return envelope("ok", value); }
std::string err_envelope(const nlohmann::json& value) { return envelope("err", value); }

// The sink sits behind a unique_ptr so that a null pointer reliably means "answered or moved
// from"; a moved-from function object gives no such guarantee.
CommandReply::CommandReply(std::shared_ptr<MainThread> main, Sink sink)
    : main_(std::move(main)), sink_(std::make_unique<Sink>(std::move(sink))) {}

// The source's sink becomes null, so its destructor sends no refusal for a call that now belongs
// to the new object.
CommandReply::CommandReply(CommandReply&&) noexcept = default;
CommandReply& CommandReply::operator=(CommandReply&& other) noexcept {
    if (this != &other) {
        // The call held so far must be refused before its sink is overwritten, or its promise
        // would stay pending.
        if (sink_) reject_text("the command ended without an answer");
        main_ = std::move(other.main_);
        sink_ = std::move(other.sink_);
    }
    return *this;
}

CommandReply::~CommandReply() {
    if (sink_) reject_text("the command ended without an answer");
}

void CommandReply::resolve(const nlohmann::json& value) { deliver(ok_envelope(value)); }
void CommandReply::reject(const nlohmann::json& value) { deliver(err_envelope(value)); }
void CommandReply::reject_text(std::string_view text) { deliver(err_envelope(std::string(text))); }

void CommandReply::deliver(std::string text) {
    if (!sink_) return;
    // Taking the sink out first makes this reply count as answered before the sink runs, so a
    // second answer, even one made from inside the sink, returns early.
    std::unique_ptr<Sink> sink = std::move(sink_);
    if (main_->is_current()) {
        (*sink)(std::move(text));
        return;
    }
    // The closure owns both sink and text, so it can outlive this reply; if posting fails, both
    // are destroyed and the answer is dropped.
    main_->post(
        [sink = std::move(sink), text = std::move(text)]() mutable { (*sink)(std::move(text)); });
}

}  // namespace orvek::webview
