/*
 * Answers a `desktop` call for the shell. A shell-ready request is settled here; others pass the
 * session gate, go to the bridge, and may then update the gate and the tray title.
 */
#include "shell/desktop_command.hpp"

#include "shell/document_number.hpp"

namespace orvek {

namespace {

bool refreshes_tray_title(const Operation& operation) {
    return std::holds_alternative<Operation::Session>(operation) ||
           std::holds_alternative<Operation::Logout>(operation) ||
           std::holds_alternative<Operation::Unread>(operation);
}

// Gives none for a non-object answer, a missing member or a non-string one, so null counts as no
// revision.
std::optional<std::string> revision_member(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto revision = answer.find("revision");
    if (revision == answer.end() || !revision->is_string()) return std::nullopt;
    return revision->get<std::string>();
}

}  // namespace

boost::asio::awaitable<DispatchResult> desktop(DesktopCommandContext context, Request request) {
    if (const auto* ready = std::get_if<Operation::ShellReady>(&request.operation)) {
        auto document = parse_document_number(ready->document);
        if (!document) co_return std::unexpected(make_error_reply(400, "invalid_request"));
        if (!context.post_confirm_shell_ready(*document, request.revision)) {
            co_return std::unexpected(make_error_reply(503, "window_unavailable"));
        }
        co_return nlohmann::json(nullptr);
    }

    // Both flags are taken now because the request is moved into the bridge call below.
    const bool is_session = std::holds_alternative<Operation::Session>(request.operation);
    const bool refresh_title = refreshes_tray_title(request.operation);
    std::uint64_t document_at_start = 0;
    {
        // The lock ends with this block, before the co_await: the coroutine may resume on another
        // thread, and a mutex must be released by the thread that locked it. Logout alone gets
        // through while reloading.
        std::lock_guard lock(context.gate->mutex);
        if (context.gate->gate.reloading &&
            !std::holds_alternative<Operation::Logout>(request.operation)) {
            co_return std::unexpected(make_error_reply(409, "session_changed"));
        }
        document_at_start = context.gate->gate.document;
    }

    DispatchResult answer = co_await context.bridge->handle_request(std::move(request));

    if (is_session && answer) {
        std::lock_guard lock(context.gate->mutex);
        // Passes the document number from before the wait, since the gate's current one may have
        // changed meanwhile.
        observe_session_revision(context.gate->gate, document_at_start, revision_member(*answer));
    }
    // Runs after failed answers too, unlike the gate update above.
    if (refresh_title && context.update_tray_title) context.update_tray_title();
    co_return answer;
}

}  // namespace orvek
