/*
 * Gathers a paged listing into one answer by following cursors until a page says there are no
 * more. The items of each page move into the list collected so far, and its cursor makes the path
 * of the next request. Ids and cursors seen earlier in the same call are remembered, so a repeated
 * one ends the call with an error instead of duplicates or an endless loop. A partial list is
 * never returned.
 */
#include "bridge/paged_lists.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/error_replies.hpp"
#include "bridge/field_checks.hpp"
#include "client/daemon_request.hpp"
#include "model/answer_records.hpp"
#include "model/writers.hpp"

namespace orvek {

namespace {

// What one call has collected so far; dropped whole on any refusal.
struct ListSoFar {
    std::vector<nlohmann::json> items;
    std::unordered_set<std::string> ids;
    std::unordered_set<std::string> cursors;
};

// Takes the items of one page: each an object with a text "id" not seen
// before. False refuses the whole list.
bool collect_items(std::vector<nlohmann::json>& page_items, bool strip_subscription,
                   ListSoFar& list) {
    if (page_items.size() > kMaxPageItems) return false;
    for (auto& item : page_items) {
        if (!item.is_object()) return false;
        const auto id = item.find("id");
        if (id == item.end() || !id->is_string()) return false;
        // The id is copied into the set before the item is moved away below; `id` points into that
        // item.
        if (!list.ids.insert(id->get<std::string>()).second) return false;
        if (strip_subscription) item.erase("subscription");
        list.items.push_back(std::move(item));
    }
    return true;
}

// The cursor of the next page, when it is one this call may follow.
bool accept_cursor(const std::optional<std::string>& cursor, ListSoFar& list) {
    if (!cursor) return false;
    if (cursor->empty() || cursor->size() > kMaxListCursorBytes) return false;
    return list.cursors.insert(*cursor).second;
}

}  // namespace

boost::asio::awaitable<OpResult> fetch_all_pages(SessionContext context, std::string first_path,
                                                 bool local_read, bool strip_subscription) {
    ListSoFar list;
    std::string path = first_path;
    for (std::size_t pages = 0;; ++pages) {
        // Tested before the request, so at most kMaxListPages pages are fetched. If the last of
        // them still has more, the call fails instead of passing off a shortened list as whole.
        if (pages == kMaxListPages) co_return std::unexpected(invalid_response_reply());
        auto answer =
            co_await guarded_request(context, "GET", path, std::nullopt, local_read, std::nullopt);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        auto page = read_page(std::move(*answer));
        if (!page) co_return std::unexpected(invalid_response_reply());
        if (!collect_items(page->items, strip_subscription, list)) {
            co_return std::unexpected(invalid_response_reply());
        }
        if (!page->has_more) {
            nlohmann::json whole = nlohmann::json::object();
            whole["has_more"] = false;
            whole["items"] = to_json_array(std::move(list.items));
            co_return whole;
        }
        if (!accept_cursor(page->next_cursor, list)) {
            co_return std::unexpected(invalid_response_reply());
        }
        // Built from `first_path` each time, so that old cursors do not pile up. The "&" needs a
        // `first_path` that already has a query.
        path = first_path + "&" + form_pair("cursor", *page->next_cursor);
    }
}

}  // namespace orvek
