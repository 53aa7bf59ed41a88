// Where the local folders are, for each combination of the variables that
// select them. The environment is handed in, never changed.
#include "ipc/local_dirs.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using Environment = std::map<std::string, std::string>;
using Path = std::optional<std::filesystem::path>;

orvek::EnvironmentLookup lookup(Environment values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

struct Case {
    const char* name;
    Environment environment;
    Path data;
    Path state;
    Path config;
};

TEST(LocalDirs, FoldersForEachEnvironment) {
    const Case cases[] = {
        {"nothing set", {}, std::nullopt, std::nullopt, std::nullopt},
        {"home only",
         {{"HOME", "/home/ana"}},
         "/home/ana/.local/share/quendral",
         "/home/ana/.local/share/quendral/runtime",
         "/home/ana/.local/share/quendral"},
        {"data home wins over home",
         {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}},
         "/data/quendral",
         "/data/quendral/runtime",
         "/data/quendral"},
        {"relative data home is ignored",
         {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "data"}},
         "/home/ana/.local/share/quendral",
         "/home/ana/.local/share/quendral/runtime",
         "/home/ana/.local/share/quendral"},
        {"empty data home is ignored",
         {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}},
         "/home/ana/.local/share/quendral",
         "/home/ana/.local/share/quendral/runtime",
         "/home/ana/.local/share/quendral"},
        {"relative home", {{"HOME", "ana"}}, std::nullopt, std::nullopt, std::nullopt},
        {"empty home", {{"HOME", ""}}, std::nullopt, std::nullopt, std::nullopt},
        {"relative data home without home",
         {{"XDG_DATA_HOME", "data"}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"own variables without a data folder",
         {{"QUENDRAL_DAEMON_STATE_DIR", "/run/q"}, {"QUENDRAL_CONFIG_DIR", "/etc/q"}},
         std::nullopt,
         "/run/q",
         "/etc/q"},
        {"config folder does not move the runtime folder",
         {{"HOME", "/home/ana"}, {"QUENDRAL_CONFIG_DIR", "/cfg"}},
         "/home/ana/.local/share/quendral",
         "/home/ana/.local/share/quendral/runtime",
         "/cfg"},
        {"empty own variables count as unset",
         {{"HOME", "/home/ana"}, {"QUENDRAL_DAEMON_STATE_DIR", ""}, {"QUENDRAL_CONFIG_DIR", ""}},
         "/home/ana/.local/share/quendral",
         "/home/ana/.local/share/quendral/runtime",
         "/home/ana/.local/share/quendral"},
        {"own variables are used unchanged, relative too",
         {{"QUENDRAL_DAEMON_STATE_DIR", "state/../x"}, {"QUENDRAL_CONFIG_DIR", "cfg/"}},
         std::nullopt,
         "state/../x",
         "cfg/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto environment = lookup(c.environment);
        EXPECT_EQ(orvek::local_data_dir(environment), c.data);
        EXPECT_EQ(orvek::daemon_state_dir(environment), c.state);
        EXPECT_EQ(orvek::config_dir(environment), c.config);
    }
}

}  // namespace
