// The tray title by unread count, the tooltip that carries the count in the
// page's languages, and the label an indicator shows.
#include "shell/tray_title.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "webview/tray.hpp"

namespace orvek {
namespace {

// Feeds counts and locale names through the functions that make the tray's texts and compares the
// exact strings. Title and tooltip share one cap: 99 is still shown as it is, and from 100 up to
// the largest 32-bit count both say 99+. The indicator label is made from the title, so a missing
// title has to become an empty label.
TEST(TrayTitleText, NoneUpToNinetyNineThenCapped) {
    struct Case {
        std::uint32_t unread;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {0, std::nullopt},     {1, " 1"}, {7, " 7"}, {99, " 99"}, {100, " 99+"}, {150, " 99+"},
        {4294967295U, " 99+"},
    };
    for (const auto& c : cases) EXPECT_EQ(tray_title_text(c.unread), c.title) << c.unread;
}

TEST(TrayTooltipText, CarriesTheCountInEitherLanguage) {
    struct Case {
        std::uint32_t unread;
        TrayLanguage language;
        // With nothing unread the tooltip is the bare name in both languages. Otherwise the
        // language changes only the words after the count, never the count or its cap.
        std::string tooltip;
    };
    const Case cases[] = {
        {0, TrayLanguage::english, "ORVEK"},
        {0, TrayLanguage::chinese, "ORVEK"},
        {1, TrayLanguage::english, "ORVEK · 1 unread"},
        {11, TrayLanguage::english, "ORVEK · 11 unread"},
        {11, TrayLanguage::chinese, "ORVEK · 11 条未读"},
        {99, TrayLanguage::chinese, "ORVEK · 99 条未读"},
        {100, TrayLanguage::english, "ORVEK · 99+ unread"},
        {4294967295U, TrayLanguage::chinese, "ORVEK · 99+ 条未读"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray_tooltip_text(c.unread, c.language), c.tooltip) << c.unread;
    }
}

TEST(TrayLanguageOf, ChineseForAnyChineseLocaleElseEnglish) {
    struct Case {
        const char* locale;
        TrayLanguage language;
    };
    // The language part decides, with or without a region and an encoding, so zh alone is enough.
    // C, POSIX and an empty locale fall back to English.
    const Case cases[] = {
        {"zh_CN.UTF-8", TrayLanguage::chinese}, {"zh_TW.UTF-8", TrayLanguage::chinese},
        {"zh_HK", TrayLanguage::chinese},       {"zh", TrayLanguage::chinese},
        {"en_US.UTF-8", TrayLanguage::english}, {"de_DE.UTF-8", TrayLanguage::english},
        {"C.UTF-8", TrayLanguage::english},     {"C", TrayLanguage::english},
        {"POSIX", TrayLanguage::english},       {"", TrayLanguage::english},
    };
    for (const auto& c : cases) EXPECT_EQ(tray_language_of(c.locale), c.language) << c.locale;
}

TEST(IndicatorLabel, TheTitleWithoutItsBlanks) {
    EXPECT_EQ(webview::indicator_label(std::nullopt), "");
    EXPECT_EQ(webview::indicator_label(" 7"), "7");
    EXPECT_EQ(webview::indicator_label(" 99+"), "99+");
    // Passes a real title through, to show that the two functions fit together: 11 becomes " 11"
    // and then "11".
    EXPECT_EQ(webview::indicator_label(tray_title_text(11)), "11");
    // A title of nothing but blanks gives the same empty label as no title.
    EXPECT_EQ(webview::indicator_label("  "), "");
}

}  // namespace
}  // namespace orvek
