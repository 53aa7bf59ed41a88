#pragma once

// Pages the program opens in the person's browser: the help pages of the
// service and, for sign-in, the verification page (login.hpp).

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "bridge/desktop.hpp"
#include "bridge/operation_result.hpp"
#include "model/enums.hpp"
#include "model/operation.hpp"

namespace orvek {

// The service's web site, home of the help pages. A built-in setting: it
// follows neither the API base nor the environment.
inline constexpr std::string_view kHelpPagesOrigin = "https://quendral.example";

// The address of a help page: the web origin followed by "/friends"
// (contacts) or "/docs#run-options" (setting up agents on the command line).
std::string help_page_address(HelpTarget target);

// Opens `address` in the browser on the blocking pool and waits for the
// opener's start (its exit only for a short while, open_in_browser): null,
// or 503 "browser_unavailable" when it failed to start, refused the address,
// or the blocking task itself failed.
boost::asio::awaitable<OpResult> open_url(Desktop& desktop, std::string address);

// Operation `open_help`: opens the target's help page; works with or without
// a sign-in under way.
boost::asio::awaitable<OpResult> open_help(Desktop& desktop, Operation::OpenHelp payload);

}  // namespace orvek
