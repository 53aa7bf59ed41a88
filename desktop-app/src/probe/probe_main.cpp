// orvek-probe: reads one `desktop` argument object per line of standard
// input ({"request": {...}}), answers it with the program's dispatcher over
// the program's own environment (no window), and writes one line per input:
// {"ok": ...}, {"error": {...}} or {"refused": "..."}. Lines holding only
// blanks are passed over. The requests run one after the other.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <iostream>
#include <string>

#include "bridge/desktop.hpp"
#include "bridge/dispatcher.hpp"
#include "probe/probe_lines.hpp"

namespace {

bool only_blanks(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

int main() {
    using namespace orvek;
    boost::asio::thread_pool blocking_pool(1);
    auto desktop = create_desktop();
    desktop->services.blocking_pool = blocking_pool.get_executor();

    std::string line;
    while (std::getline(std::cin, line)) {
        if (only_blanks(line)) continue;
        auto request = probe::read_probe_line(line);
        if (!request) {
            std::cout << probe::refused_line(request.error()) << '\n' << std::flush;
            continue;
        }
        boost::asio::io_context io;
        auto answer = boost::asio::co_spawn(io, handle_request(std::move(*request), *desktop),
                                            boost::asio::use_future);
        io.run();
        std::cout << probe::answer_line(answer.get()) << '\n' << std::flush;
    }
    blocking_pool.join();
    return 0;
}
