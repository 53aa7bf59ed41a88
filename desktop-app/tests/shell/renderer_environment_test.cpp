#include "webview/renderer_environment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orvek::webview {
namespace {

using std::chrono::milliseconds;

class DriFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("orvek-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void add(const char* name) { std::ofstream(folder_ / name).put('\n'); }
    std::filesystem::path folder_;
};

TEST_F(DriFolder, OnlyARenderNodeCounts) {
    EXPECT_FALSE(has_render_node(folder_ / "missing"));
    EXPECT_FALSE(has_render_node(folder_));
    add("card0");
    EXPECT_FALSE(has_render_node(folder_)) << "a display card alone has nothing to render with";
    add("renderD128");
    EXPECT_TRUE(has_render_node(folder_));
}

TEST(RestartBackoff, DoublesFromHalfASecondToHalfAMinuteAndStartsOverOnALoadedPage) {
    RestartBackoff backoff;
    std::vector<long> waits;
    for (int i = 0; i < 9; ++i) waits.push_back(backoff.next().count());
    EXPECT_EQ(waits, (std::vector<long>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    backoff.page_loaded();
    EXPECT_EQ(backoff.next(), milliseconds(500));
}

}  // namespace
}  // namespace orvek::webview
