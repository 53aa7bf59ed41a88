#pragma once

// Reading a paged list of the service to its end. The page never sees the
// pages: it gets the whole list, or 502 "invalid_response" when the list is
// too long or its pages do not fit together; never a partial list.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>

#include "bridge/operation_result.hpp"
#include "client/runtime_config.hpp"

namespace orvek {

inline constexpr std::size_t kMaxListPages = 20;
inline constexpr std::size_t kMaxPageItems = 100;
inline constexpr std::size_t kMaxListCursorBytes = 1024;

// GETs `first_path` and then, while a page says `has_more`, `first_path`
// followed by "&cursor=..." with the page's `next_cursor`, one page at a
// time, each through `guarded_request` with `local_read`. Every item must be
// an object with a text "id" not seen before in the call; with
// `strip_subscription` its member "subscription" is removed. Answers
// {"has_more": false, "items": [...]} in arrival order. A failed page request
// is answered unchanged.
boost::asio::awaitable<OpResult> fetch_all_pages(SessionContext context, std::string first_path,
                                                 bool local_read, bool strip_subscription);

}  // namespace orvek
