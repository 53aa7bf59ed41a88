// orvek-fake-runtime --state-dir DIR --scenario FILE [--record FILE] [--living]
//
// Serves the scenario on the socket of the runtime state folder DIR until
// SIGINT or SIGTERM. Prints "listening <socket path>" once ready. With
// --record, every request is appended to FILE as one JSON line. With
// --living, the scenario is served in living mode (living_demo.hpp), as if
// it said so itself. SIGHUP reads FILE again and serves it from then on
// (route sequences, and what living mode kept, start over), so an
// end-to-end test can change what the runtime says mid-journey; it prints
// "reloaded" when the new scenario is in force.

#include <cstdio>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fake-runtime/fake_runtime.hpp"
#include "model/json_text.hpp"

namespace {

struct Options {
    std::string state_dir;
    std::string scenario;
    std::optional<std::string> record;
    bool living = false;
};

std::optional<Options> read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--living") {
            options.living = true;
            continue;
        }
        if (i + 1 == argc) return std::nullopt;
        const char* value = argv[++i];
        if (flag == "--state-dir") {
            options.state_dir = value;
        } else if (flag == "--scenario") {
            options.scenario = value;
        } else if (flag == "--record") {
            options.record = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.state_dir.empty() || options.scenario.empty()) return std::nullopt;
    return options;
}

nlohmann::json to_json(const orvek::fake::RecordedRequest& request) {
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    return {{"connection", request.connection},
            {"method", request.method},
            {"target", request.target},
            {"headers", headers},
            {"body", request.body}};
}

std::expected<orvek::fake::Scenario, std::string> load_scenario(const std::string& path,
                                                                bool living) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto value = orvek::parse_json_text(text);
    if (!value) return std::unexpected(path + ": " + value.error());
    auto scenario = orvek::fake::read_scenario(*value);
    if (!scenario) return std::unexpected(path + ": " + scenario.error());
    scenario->living = scenario->living || living;
    return std::move(*scenario);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = read_options(argc, argv);
    if (!options) {
        std::cerr << "usage: orvek-fake-runtime --state-dir DIR --scenario FILE [--record FILE] "
                     "[--living]\n";
        return 2;
    }
    auto scenario = load_scenario(options->scenario, options->living);
    if (!scenario) {
        std::cerr << scenario.error() << "\n";
        return 1;
    }
    auto runtime = orvek::fake::FakeRuntime::create(options->state_dir, std::move(*scenario));
    if (!runtime) {
        std::cerr << runtime.error() << "\n";
        return 1;
    }
    std::ofstream record;
    if (options->record) {
        record.open(*options->record, std::ios::app);
        if (!record) {
            std::cerr << "cannot write " << *options->record << "\n";
            return 1;
        }
        (*runtime)->on_request([&record](const orvek::fake::RecordedRequest& request) {
            // A body that is not UTF-8 is recorded with replacement characters.
            const auto line =
                to_json(request).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            record << line << '\n' << std::flush;
        });
    }
    std::cout << "listening " << (*runtime)->socket_path().string() << std::endl;
    auto& served = **runtime;
    served.run_until_signal([&served, &options] {
        auto next = load_scenario(options->scenario, options->living);
        if (!next) {
            std::cerr << "reload failed: " << next.error() << std::endl;
            return;
        }
        served.set_scenario(std::move(*next));
        std::cout << "reloaded" << std::endl;
    });
    return 0;
}
