// The bridge's state: what create_desktop takes from the environment, how
// the session revision is read and resolved, the unread count behind the
// tray title, and the panic of a poisoned lock.

#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/named_lock.hpp"
#include "bridge_test_support.hpp"
#include "ipc/sha256.hpp"

namespace orvek::testing {
namespace {

class DesktopState : public BridgeFixture {
  protected:
    std::shared_ptr<Desktop> desktop_with(Variables extra) {
        Variables all = variables();
        for (auto& [name, value] : extra) all[name] = value;
        return create_desktop(fixed_environment(std::move(all)));
    }
};

TEST_F(DesktopState, ReadsTheFoldersAndTheApiBaseFromTheEnvironment) {
    EXPECT_EQ(desktop_->config.state_dir, state_dir_);
    ASSERT_TRUE(desktop_->config.session_dir);
    EXPECT_EQ(*desktop_->config.session_dir, config_dir_);
    EXPECT_EQ(desktop_->config.api_base, std::string(kApiBase));

    // The canonical form of the base is what is kept.
    auto desktop = desktop_with({{"QUENDRAL_API_URL", "HTTPS://API.Example.com:443/v1/"}});
    EXPECT_EQ(desktop->config.api_base, std::string(kApiBase));

    // The sign-in state starts empty.
    auto state = desktop_->login_state->lock();
    EXPECT_FALSE(state->active);
    EXPECT_EQ(state->generation, 0U);
    EXPECT_FALSE(state->completed);
}

TEST_F(DesktopState, AgentOnlyOrATokenTakeTheSessionFolderAway) {
    struct Case {
        Variables extra;
        bool has_session_folder;
    };
    const Case cases[] = {
        {{{"QUENDRAL_AGENT_ONLY", ""}}, false},
        {{{"QUENDRAL_AGENT_ONLY", "0"}}, false},
        {{{"QUENDRAL_AGENT_ONLY", "\xff\xfe"}}, false},
        {{{"QUENDRAL_TOKEN", "agt1_abc"}}, false},
        {{{"QUENDRAL_TOKEN", "\xff"}}, false},
        {{{"QUENDRAL_TOKEN", ""}}, true},
        {{}, true},
    };
    for (const auto& c : cases) {
        auto desktop = desktop_with(c.extra);
        EXPECT_EQ(static_cast<bool>(desktop->config.session_dir), c.has_session_folder)
            << (c.extra.empty() ? "(none)" : c.extra.begin()->first);
    }
}

TEST_F(DesktopState, AgentOnlyMakesTheRevisionUnreadableAndEveryOperationStale) {
    const std::string revision = sign_in();
    auto desktop = desktop_with({{"QUENDRAL_AGENT_ONLY", ""}});
    EXPECT_EQ(read_revision(desktop->config).error(), error(500, "private_session_unavailable"));
    EXPECT_FALSE(resolve_session(desktop->config, revision));
    EXPECT_EQ(dispatch(*desktop, op("sync", revision)).error(), error(401, "session_changed"));
    EXPECT_EQ(dispatch(*desktop, op("session", std::nullopt)).error(),
              error(500, "private_session_unavailable"));
}

TEST_F(DesktopState, WithoutApiBaseTheRevisionIsAConfigurationError) {
    const std::string revision = sign_in();
    auto desktop = desktop_with({{"QUENDRAL_API_URL", "ftp://nowhere"}});
    EXPECT_FALSE(desktop->config.api_base);
    EXPECT_EQ(read_revision(desktop->config).error(), error(400, "invalid_config"));
    EXPECT_FALSE(current_revision(desktop->config));
    EXPECT_FALSE(resolve_session(desktop->config, revision));
}

TEST_F(DesktopState, TheRevisionNamesBaseTokenAndExpiry) {
    EXPECT_EQ(read_revision(desktop_->config).value(), std::nullopt);

    const std::string revision = sign_in("hmn1_first");
    EXPECT_EQ(read_revision(desktop_->config).value(), revision);
    EXPECT_EQ(current_revision(desktop_->config), revision);

    // The exact bytes: base, NUL, token, NUL, the expiry in UTC.
    const Session session{"hmn1_x", *parse_rfc3339("2026-03-01T12:00:00.25+01:00")};
    EXPECT_EQ(revision_of(kApiBase, session),
              sha256_hex(std::string("https://api.example.com\0hmn1_x\0", 31) +
                         "2026-03-01 11:00:00.250 UTC"));
    const Session same_instant{"hmn1_x", *parse_rfc3339("2026-03-01T11:00:00.250Z")};
    EXPECT_EQ(revision_of(kApiBase, session), revision_of(kApiBase, same_instant));
    EXPECT_NE(revision_of(kApiBase, session), revision_of("https://other.example.com", session));
}

TEST_F(DesktopState, ResolveSessionNeedsExactlyTheStoredRevision) {
    const std::string old_revision = sign_in("hmn1_old");
    const std::string revision = sign_in("hmn1_new");
    ASSERT_NE(old_revision, revision);

    const auto context = resolve_session(desktop_->config, revision);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->revision, revision);
    EXPECT_EQ(context->token, "hmn1_new");
    EXPECT_EQ(context->config.api_base, desktop_->config.api_base);

    EXPECT_FALSE(resolve_session(desktop_->config, old_revision));
    EXPECT_FALSE(resolve_session(desktop_->config, revision.substr(1)));
    EXPECT_FALSE(resolve_session(desktop_->config, revision + "0"));
    EXPECT_FALSE(resolve_session(desktop_->config, std::string(64, '0')));
}

TEST_F(DesktopState, TheGateReadsTheStoreOnceAndItsReadingSeesLaterChanges) {
    const std::string revision = sign_in("hmn1_first");
    const auto kept = resolve_session(desktop_->config, revision);
    ASSERT_TRUE(kept && kept->reading);
    EXPECT_EQ(kept->reading->session().token, "hmn1_first");
    EXPECT_TRUE(kept->reading->still_current());

    // Signed in again (even with the same token) or signed out: the file
    // read is no longer the one in the store.
    sign_in("hmn1_first");
    EXPECT_FALSE(kept->reading->still_current());
    const auto again =
        resolve_session(desktop_->config, read_revision(desktop_->config).value().value());
    ASSERT_TRUE(again && again->reading);
    EXPECT_TRUE(again->reading->still_current());
    ASSERT_TRUE(sign_out_session(config_dir_, kApiBase, "hmn1_first").has_value());
    EXPECT_FALSE(again->reading->still_current());
}

TEST_F(DesktopState, AnUnreadableStoreIsStaleForOperationsButAnErrorForTheRevision) {
    const std::string revision = sign_in();
    // A session file others may read is refused by the store.
    for (const auto& entry : fs::directory_iterator(config_dir_)) {
        if (entry.path().extension() == ".json") ::chmod(entry.path().c_str(), 0644);
    }
    EXPECT_EQ(read_revision(desktop_->config).error(), error(500, "private_session_unavailable"));
    EXPECT_FALSE(resolve_session(desktop_->config, revision));
    EXPECT_EQ(cached_unread_count(*desktop_), 0U);
}

TEST_F(DesktopState, CachedUnreadCountFollowsTheCurrentRevision) {
    const std::string revision = sign_in();
    const std::string other(64, 'a');
    struct Case {
        std::optional<UnreadCache> cache;
        std::optional<std::string> pending;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0},
        {UnreadCache{revision, 7}, std::nullopt, 7},
        {UnreadCache{other, 7}, std::nullopt, 0},
        {UnreadCache{revision, 7}, revision, 0},
        {UnreadCache{revision, 7}, other, 7},
        {UnreadCache{revision, 4'294'967'295U}, std::nullopt, 4'294'967'295U},
    };
    for (const auto& c : cases) {
        *desktop_->unread_cache.lock() = c.cache;
        *desktop_->pending_logout.lock() = c.pending;
        EXPECT_EQ(cached_unread_count(*desktop_), c.expected);
    }

    // Nobody signed in: nothing to show.
    std::filesystem::remove_all(config_dir_);
    *desktop_->pending_logout.lock() = std::nullopt;
    *desktop_->unread_cache.lock() = UnreadCache{revision, 7};
    EXPECT_EQ(cached_unread_count(*desktop_), 0U);
}

TEST(NamedLockDeathTest, APoisonedLockPanicsWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            NamedLock<int> lock("unread lock");
            try {
                auto hold = lock.lock();
                *hold = 1;
                throw std::runtime_error("interrupted update");
            } catch (const std::runtime_error&) {
            }
            (void)lock.lock();
        },
        "unread lock");
}

TEST(NamedLock, AHoldReleasedNormallyLeavesTheLockUsable) {
    NamedLock<int> lock("logout lock", 3);
    {
        auto hold = lock.lock();
        ++*hold;
    }
    auto hold = lock.lock();
    EXPECT_EQ(*hold, 4);
    EXPECT_EQ(lock.name(), "logout lock");
}

}  // namespace
}  // namespace orvek::testing
