// Small rules of the shell: document numbers and addresses, the navigation
// filter, the gate's observation and commit, the tray title, accelerators
// and the owner-only web data folder.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/document_number.hpp"
#include "shell/reopen_gate.hpp"
#include "shell/tray_title.hpp"
#include "webview/accelerator.hpp"
#include "webview/private_folder.hpp"

namespace orvek {
namespace {

// Runs tables of input and expected result through the shell's small rules, and tries the folder
// helper on real directories under /tmp. The gate tests follow one path: observe_session_revision
// notes what the session has become, and commit_shell_ready compares the page's revision with that
// note, takes it over as confirmed and clears the note. The navigation filter depends on the same
// gate, because a local address loads only if its number equals gate.document. State is built
// afresh in each test, so none relies on another having run.
TEST(DocumentNumber, AddressesCarryTheirNumber) {
    EXPECT_EQ(document_address(0), "orvek://app/?orvek_document=0");
    EXPECT_EQ(document_address(18446744073709551615ull),
              "orvek://app/?orvek_document=18446744073709551615");
    struct Case {
        const char* url;
        // An address without the parameter counts as document 0, while a repeated, empty,
        // non-numeric or too large value gives nullopt. One above the 64-bit maximum is refused
        // instead of wrapping round to 0. Leading zeros pass, so 007 reads as 7, and %2B3 decodes
        // to +3 and reads as 3. The parameter's name is decoded too before it is compared.
        std::optional<std::uint64_t> number;
    } cases[] = {
        {"orvek://app/", 0},
        {"orvek://app/index.html", 0},
        {"orvek://app/?other=1", 0},
        {"orvek://app/?orvek_document=3", 3},
        {"orvek://app/?orvek_document=%2B3", 3},
        {"orvek://app/?orvek_document=+3", std::nullopt},  // "+" is a blank in a form
        {"orvek://app/?a=1&orvek_document=007#frag", 7},
        {"orvek://app/?orvek_document=1&orvek_document=1", std::nullopt},
        {"orvek://app/?orvek_document=x", std::nullopt},
        {"orvek://app/?orvek_document=", std::nullopt},
        {"orvek://app/?orvek_document=18446744073709551616", std::nullopt},
        {"orvek://app/?orvek%5Fdocument=2", 2},
    };
    for (const auto& c : cases) {
        auto url = url::parse(c.url);
        // Every row has to parse, so a nullopt below comes from the number rule and not from a
        // broken address.
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ(document_number_of(*url), c.number) << c.url;
    }
}

TEST(DocumentNumber, FormPairsDecodeLikeAForm) {
    // The empty piece in && is dropped, but a piece with only a name or only a value is kept. An
    // escape without two hex digits stays as written, which is why %zz and %4 come through
    // unchanged.
    auto pairs = form_pairs("a=1&&b=x+y%21&c&=v&d=%zz&e=%4");
    std::vector<std::pair<std::string, std::string>> expected{
        {"a", "1"}, {"b", "x y!"}, {"c", ""}, {"", "v"}, {"d", "%zz"}, {"e", "%4"}};
    EXPECT_EQ(pairs, expected);
}

TEST(NavigationFilter, OnlyTheCurrentDocumentOfTheLocalOriginLoads) {
    GateState state;
    struct Case {
        const char* url;
        // Scheme and host must both match, and a user name or a port is enough to refuse the
        // address. A number given twice is refused even when both copies name the current
        // document.
        bool allowed;
    } at_zero[] = {
        {"orvek://app/", true},
        {"orvek://app/index.html", true},
        {"orvek://app/?orvek_document=0", true},
        {"orvek://app/?orvek_document=1", false},
        {"orvek://app/?orvek_document=0&orvek_document=0", false},
        {"orvek://user@app/", false},
        {"orvek://app:8080/", false},
        {"orvek://other/", false},
        {"https://app/", false},
        {"https://example.com/", false},
        {"http://127.0.0.1:1420/", false},
        {"about:blank", false},
        {"data:text/html,hi", false},
        {"not a url", false},
    };
    for (const auto& c : at_zero) EXPECT_EQ(allow_navigation(state, c.url), c.allowed) << c.url;
    // The bare address still counts as number 0, so it stops loading as soon as the gate moves on
    // to document 1.
    state.gate.document = 1;
    EXPECT_FALSE(allow_navigation(state, "orvek://app/"));
    EXPECT_TRUE(allow_navigation(state, "orvek://app/?orvek_document=1"));
}

TEST(ReopenGate, ObservationNotesOneChangeAndASecondMakesStale) {
    ReopenGate gate;
    gate.confirmed = RevisionSlot::of("R");
    // A revision equal to the confirmed one is no change and leaves observed unset. S is then
    // noted as the one permitted change, and seeing S again is harmless; only T, which differs
    // from the noted S, sets stale.
    observe_session_revision(gate, 0, "R");
    EXPECT_EQ(gate.observed.kind(), RevisionSlot::Kind::unset);
    observe_session_revision(gate, 0, "S");
    EXPECT_TRUE(gate.observed.same_as("S"));
    EXPECT_FALSE(gate.stale);
    observe_session_revision(gate, 0, "S");
    EXPECT_FALSE(gate.stale);
    observe_session_revision(gate, 1, "T");  // another document: ignored
    EXPECT_FALSE(gate.stale);
    observe_session_revision(gate, 0, "T");
    EXPECT_TRUE(gate.stale);
    EXPECT_TRUE(gate.observed.same_as("T"));
}

TEST(ReopenGate, ShellReadyCommitRule) {
    struct Case {
        RevisionSlot confirmed;
        // A set observed slot takes the place of confirmed in the comparison: with R confirmed and
        // S observed, S commits and R does not. A slot set to nullopt is not the same as an unset
        // one, so it also overrides R.
        RevisionSlot observed;
        std::optional<std::string> revision;
        bool commits;
    } cases[] = {
        {RevisionSlot::unset(), RevisionSlot::unset(), std::nullopt, true},
        {RevisionSlot::unset(), RevisionSlot::unset(), "S", false},
        {RevisionSlot::of("S"), RevisionSlot::unset(), "S", true},
        {RevisionSlot::of(std::nullopt), RevisionSlot::unset(), "S", false},
        {RevisionSlot::of("R"), RevisionSlot::of("S"), "S", true},
        {RevisionSlot::of("R"), RevisionSlot::of("S"), "R", false},
        {RevisionSlot::of("R"), RevisionSlot::of(std::nullopt), std::nullopt, true},
        {RevisionSlot::of("R"), RevisionSlot::of(std::nullopt), "R", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ReopenGate gate;
        gate.confirmed = cases[i].confirmed;
        gate.observed = cases[i].observed;
        auto done = commit_shell_ready(gate, 0, cases[i].revision);
        EXPECT_EQ(done.committed, cases[i].commits) << "case " << i;
        // Clearing observed lets the next change count as a first change again, measured against
        // the newly confirmed revision.
        if (done.committed) {
            EXPECT_EQ(gate.observed.kind(), RevisionSlot::Kind::unset);
            EXPECT_TRUE(gate.confirmed.same_as(cases[i].revision));
        }
    }
    ReopenGate reloading;
    reloading.document = 2;
    reloading.reloading = true;
    // The refused call has to leave the reload running, since the next call on the same gate must
    // still be the one that ends it.
    EXPECT_FALSE(commit_shell_ready(reloading, 1, std::nullopt).committed);  // an older document
    auto ended = commit_shell_ready(reloading, 2, std::nullopt);
    EXPECT_TRUE(ended.committed);
    EXPECT_TRUE(ended.reload_ended);
    EXPECT_FALSE(reloading.reloading);
    ReopenGate stale;
    // Without this flag the call would commit, as the first row of the table shows for a fresh
    // gate and no revision.
    stale.stale = true;
    EXPECT_FALSE(commit_shell_ready(stale, 0, std::nullopt).committed);
}

TEST(TrayTitle, CountsUpTo99) {
    EXPECT_EQ(tray_title_text(0), std::nullopt);
    EXPECT_EQ(tray_title_text(1), " 1");
    EXPECT_EQ(tray_title_text(99), " 99");
    EXPECT_EQ(tray_title_text(100), " 99+");
    EXPECT_EQ(tray_title_text(4294967295u), " 99+");
}

TEST(Accelerator, ReadsModifiersAndOneKey) {
    auto quit = webview::parse_accelerator("CmdOrCtrl+Q");
    ASSERT_TRUE(quit.has_value());
    // The key is reported as the lower-case q although the text has Q; a capital letter does not
    // add Shift to the modifiers.
    EXPECT_EQ(quit->key, static_cast<unsigned>(GDK_KEY_q));
    EXPECT_EQ(quit->modifiers, static_cast<unsigned>(GDK_CONTROL_MASK));
    auto shifted = webview::parse_accelerator("Ctrl+Shift+F5");
    ASSERT_TRUE(shifted.has_value());
    EXPECT_EQ(shifted->key, static_cast<unsigned>(GDK_KEY_F5));
    EXPECT_EQ(shifted->modifiers, static_cast<unsigned>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    // Refused are an empty text, a modifier without a key, an empty piece, a key placed before a
    // modifier and an unknown key name. In Ctrl++ the last plus is read as a separator, not as a
    // key.
    for (const char* bad : {"", "Ctrl", "Ctrl+", "+Q", "Q+Ctrl", "Ctrl+NoSuchKey", "Ctrl++"}) {
        EXPECT_FALSE(webview::parse_accelerator(bad).has_value()) << bad;
    }
}

class PrivateFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvek-private-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // lstat describes a link itself and not its target. The mask drops the file type and keeps the
    // permission bits with setuid, setgid and sticky, so an extra special bit would also fail a
    // comparison with 0700.
    static unsigned mode_of(const std::filesystem::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    std::filesystem::path root_;
};

TEST_F(PrivateFolder, CreatesMissingFoldersOwnerOnly) {
    auto target = root_ / "data" / "com.tallowmeric.orvek" / "webview";
    ASSERT_TRUE(webview::prepare_private_folder(target).has_value());
    // The folders created on the way are held to the same mode as the last one.
    EXPECT_EQ(mode_of(root_ / "data"), 0700u);
    EXPECT_EQ(mode_of(target), 0700u);
}

TEST_F(PrivateFolder, TightensAnOpenFolderOfOurs) {
    auto target = root_ / "open";
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    // The umask can take bits away from the mode given to mkdir, so chmod is what really opens the
    // folder to everyone.
    ASSERT_EQ(::chmod(target.c_str(), 0777), 0);
    ASSERT_TRUE(webview::prepare_private_folder(target).has_value());
    EXPECT_EQ(mode_of(target), 0700u);
}

TEST_F(PrivateFolder, RefusesLinksFilesAndRelativePaths) {
    auto real = root_ / "real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    auto link = root_ / "link";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // The link leads to a folder that already has mode 0700, so the link alone is the reason for
    // the refusal.
    EXPECT_FALSE(webview::prepare_private_folder(link).has_value());
    auto file = root_ / "file";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    EXPECT_FALSE(webview::prepare_private_folder(file).has_value());
    EXPECT_FALSE(webview::prepare_private_folder("relative/path").has_value());
    // This path is absolute, unlike the one before; here it is the step through .. that is
    // refused.
    EXPECT_FALSE(webview::prepare_private_folder(root_ / ".." / "x").has_value());
}

}  // namespace
}  // namespace orvek
