// The checks of page values and the builders of paths: each rule's boundary
// on both sides, and the exact bytes of what is sent.

#include "bridge/field_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvek {
namespace {

// Exactly 32 digits, so dropping one with substr(1) and putting another character in front keeps
// the length at 32. A row built that way can be refused only for the character itself.
const std::string kHex32 = "0123456789abcdef0123456789abcdef";

// The prefix and the digits must make up the whole id. With an empty prefix the text has to be 32
// digits and nothing else, which is why "msg_" plus 32 digits, 36 bytes, is refused there.
TEST(CheckId, AcceptsOnlyThePrefixAndThirtyTwoLowerHexDigits) {
    struct Case {
        std::string id;
        std::string prefix;
        bool passes;
    };
    const Case cases[] = {
        {"conv_" + kHex32, "conv_", true},
        {"conv_" + kHex32.substr(1), "conv_", false},   // 31 digits
        {"conv_" + kHex32 + "0", "conv_", false},       // 33 digits
        {"conv_A" + kHex32.substr(1), "conv_", false},  // upper case
        {"conv_g" + kHex32.substr(1), "conv_", false},  // not hex
        {"topic_" + kHex32, "conv_", false},            // another prefix
        {"con", "conv_", false},                        // shorter than the prefix
        {" conv_" + kHex32, "conv_", false},            // never trimmed
        {kHex32, "", true},                             // a key
        {"msg_" + kHex32, "", false},                   // 36 bytes
        {"agtc_" + kHex32, "agtc_", true},
        {"", "", false},
    };
    for (const auto& c : cases) {
        const auto checked = check_id(c.id, c.prefix);
        EXPECT_EQ(checked.has_value(), c.passes) << c.prefix << " / " << c.id;
        if (checked) {
            // An accepted id comes back unchanged, byte for byte.
            EXPECT_EQ(*checked, c.id);
        } else {
            // Each kind of refusal gives the same reply, so a caller cannot tell a wrong prefix
            // from a wrong length.
            EXPECT_EQ(checked.error(), make_error_reply(400, "invalid_request"));
        }
    }
    EXPECT_TRUE(check_agent_id("agtc_" + kHex32));
    EXPECT_FALSE(check_agent_id("usr_" + kHex32));
}

TEST(CheckConversationId, ComparesWithTheExpectedIdByteForByte) {
    const std::string id = "conv_" + kHex32;
    std::string other = id;
    // The last digit of kHex32 is 'f', so 'e' makes a second well-formed id. Its refusal below can
    // come only from the comparison, not from the shape.
    other.back() = 'e';
    EXPECT_TRUE(check_conversation_id(id, std::nullopt));
    EXPECT_TRUE(check_conversation_id(id, std::string_view(id)));
    EXPECT_FALSE(check_conversation_id(id, std::string_view(other)));
    EXPECT_FALSE(check_conversation_id("topic_" + kHex32, std::nullopt));
    // Both sides are equal here but hold 33 digits: matching the expected id does not replace the
    // check of the shape.
    EXPECT_FALSE(check_conversation_id(id + "0", std::string_view(id + "0")));
}

TEST(CheckMessageText, TrimsUnicodeWhiteSpaceAndCountsScalarValues) {
    EXPECT_EQ(check_message_text("  hello\n").value(), "hello");
    // U+3000 ideographic space and U+00A0 no-break space are White_Space;
    // U+200B zero width space is not.
    EXPECT_EQ(check_message_text("\u3000\u00a0hi\u2029").value(), "hi");
    // U+200B is not trimmed, and it is not refused either: it stays as part of the text.
    EXPECT_EQ(check_message_text("\u200bhi").value(), "\u200bhi");
    EXPECT_EQ(check_message_text("a \t b").value(), "a \t b");

    EXPECT_FALSE(check_message_text(" \t\n\r "));
    EXPECT_FALSE(check_message_text(""));
    // The length is given because a std::string made from the bare literal would end at the NUL
    // and hold just "a", which passes.
    EXPECT_FALSE(check_message_text(std::string("a\0b", 3)));
    // U+0000 at an end is not white space: it stays and is refused.
    EXPECT_FALSE(check_message_text(std::string("ab\0", 3)));

    const std::string ten_thousand(10'000, 'x');
    // The input has 10,004 characters, 10,000 after trimming, so the limit must be applied to the
    // trimmed text.
    EXPECT_EQ(check_message_text(" \n" + ten_thousand + "\t ").value(), ten_thousand);
    EXPECT_FALSE(check_message_text(ten_thousand + "x"));
    // 10,000 characters of two bytes each pass; the limit counts characters.
    std::string wide;
    // U+00E9 takes two bytes in UTF-8: the accepted text is 20,000 bytes long, and one more
    // character makes it 10,001 characters.
    for (int i = 0; i < 10'000; ++i) wide += "\u00e9";
    EXPECT_TRUE(check_message_text(wide));
    EXPECT_FALSE(check_message_text(wide + "\u00e9"));
}

// A space becomes "+", while "*", "-", "." and "_" stay as they are. Other bytes outside letters
// and digits become "%" and two upper-case hex digits, one group for each UTF-8 byte, so U+00E9
// gives %C3%A9.
TEST(FormPair, EncodesLikeTheFormSerializer) {
    EXPECT_EQ(form_pair("q", "a b&c"), "q=a+b%26c");
    EXPECT_EQ(form_pair("cursor", "\u00e9"), "cursor=%C3%A9");
    EXPECT_EQ(form_pair("cursor", "*-._~"), "cursor=*-._%7E");
    EXPECT_EQ(form_pair("cursor", "x y&z"), "cursor=x+y%26z");
    EXPECT_EQ(form_pair("q", ""), "q=");
    // The name is encoded as well as the value, which leaves the separator as the only bare "=". A
    // literal "+" must become %2B, or it would be read back as a space.
    EXPECT_EQ(form_pair("a=b", "c=d+e/f?"), "a%3Db=c%3Dd%2Be%2Ff%3F");
    EXPECT_EQ(form_pair("q", std::string("\0\x7f", 2)), "q=%00%7F");
}

TEST(RoomPath, PairsTheKindWithItsPrefixAndWord) {
    EXPECT_EQ(room_path(RoomKind::Topic, "topic_" + kHex32).value(), "/v1/topics/topic_" + kHex32);
    EXPECT_EQ(room_path(RoomKind::Dm, "conv_" + kHex32).value(), "/v1/dm/conv_" + kHex32);
    // A well-formed id of the other kind gives no path at all, so an id cannot end up under the
    // wrong collection.
    EXPECT_FALSE(room_path(RoomKind::Dm, "topic_" + kHex32));
    EXPECT_FALSE(room_path(RoomKind::Topic, "conv_" + kHex32));
    // "../" and the 29 remaining digits make 32 characters, so the length is right and the dots
    // and slash alone cause the refusal. Let through, they would change which path is requested.
    EXPECT_FALSE(room_path(RoomKind::Topic, "topic_../" + kHex32.substr(3)));
}

TEST(OperationRules, InboxCursor) {
    EXPECT_TRUE(check_inbox_cursor("abc"));
    EXPECT_TRUE(check_inbox_cursor(" a b "));
    // The limit is inclusive: 1024 bytes pass and 1025 do not. Blanks at the ends are kept, but a
    // cursor of nothing but white space is refused.
    EXPECT_TRUE(check_inbox_cursor(std::string(1024, 'c')));
    EXPECT_FALSE(check_inbox_cursor(std::string(1025, 'c')));
    EXPECT_FALSE(check_inbox_cursor("   "));
    EXPECT_FALSE(check_inbox_cursor("\u3000"));
    EXPECT_FALSE(check_inbox_cursor(""));
    EXPECT_FALSE(check_inbox_cursor("a\tb"));
    EXPECT_FALSE(check_inbox_cursor("a\u0085b"));  // C1 control
    EXPECT_FALSE(check_inbox_cursor("a\x7f"));
}

TEST(OperationRules, MentionQuery) {
    // Unlike the cursor, a query may be empty.
    EXPECT_TRUE(check_mention_query(""));
    EXPECT_TRUE(check_mention_query(std::string(80, 'q')));
    EXPECT_FALSE(check_mention_query(std::string(81, 'q')));
    std::string eighty_wide;
    // U+4E2D takes three bytes in UTF-8, so 80 of them are 240 bytes and still pass: this limit
    // counts characters.
    for (int i = 0; i < 80; ++i) eighty_wide += "\u4e2d";
    EXPECT_TRUE(check_mention_query(eighty_wide));
    EXPECT_FALSE(check_mention_query(eighty_wide + "a"));
    EXPECT_FALSE(check_mention_query("a\nb"));
    // U+009F is the last C1 control and U+00A0 the character right after it, so these two lines
    // fix the upper edge of the refused range. They also show that a query of white space alone
    // passes.
    EXPECT_FALSE(check_mention_query("\u009f"));
    EXPECT_TRUE(check_mention_query("\u00a0"));
}

// The accepted range is 1 to 2^63 - 1, the largest signed 64-bit value. Anything above would turn
// negative when stored as a signed 64-bit number.
TEST(OperationRules, ReadSequence) {
    EXPECT_FALSE(check_read_sequence(0));
    EXPECT_TRUE(check_read_sequence(1));
    EXPECT_TRUE(check_read_sequence(9'223'372'036'854'775'807ULL));
    EXPECT_FALSE(check_read_sequence(9'223'372'036'854'775'808ULL));
    EXPECT_FALSE(check_read_sequence(UINT64_MAX));
}

}  // namespace
}  // namespace orvek
