/*
 * Checks conversions between the ANSI code page, UTF-16 and UTF-8, and the UTF-8 text an Exception
 * reports. The first test pins the code page to 1252, since the expected bytes in the later cases
 * hold only there. Later tests check that every byte makes a round trip, that known bytes and
 * units map to each other both ways, that each unit outside the code page becomes one '?', and
 * that malformed UTF-8 yields U+FFFD together with the length of its well-formed prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/Exception.h"

using namespace vantrelo;

namespace {

// Two uppercase digits and a space per byte, so 0xE3 gives "E3 ". Comparisons go through it so
// that a mismatch in non-ASCII bytes reads clearly in the failure output.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Bytes are read as unsigned char so that bytes from 0x80 up shift to 8..15 and never index
    // with a negative value.
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15], ' '};
    return out;
}

// The mapped bytes below, such as 0x80 for the euro sign, are 1252 values, so the other CodePage
// cases mean something only when this holds.
TEST(CodePage, AnsiCodePageIs1252OnTheTestMachine) {
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::u16string text = AnsiToUnicode(all);
    // 256 units for 256 bytes: each byte, undefined ones included, becomes exactly one UTF-16
    // unit.
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(UnicodeToAnsi(text).Bytes(), all);
    // Going from UTF-8 to ANSI and back must also lose nothing for any byte.
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(AnsiToUtf8(AnsiString(all)))), AnsiToUtf8(AnsiString(all)));
}

TEST(CodePage, KnownCharacters) {
    struct Case { unsigned byte; char16_t unit; };
    const Case cases[] = {
        {0x41, u'A'}, {0x80, u'€'}, {0x8A, u'Š'}, {0x9F, u'Ÿ'}, {0xA0, 0x00A0},
        {0xC7, u'Ç'}, {0xE3, u'ã'}, {0xFF, u'ÿ'},
        // undefined in 1252: the C1 control of the same number, as Windows maps them
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
    };
    for (const Case& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        // std::hex makes the failure message show the byte in hex.
        EXPECT_EQ(AnsiToUnicode(byte), std::u16string(1, c.unit)) << std::hex << c.byte;
        EXPECT_EQ(UnicodeToAnsi(std::u16string(1, c.unit)).Bytes(), byte) << std::hex << c.byte;
    }
}

TEST(CodePage, CharacterOutsideTheCodePageBecomesQuestionMark) {
    struct Case { std::u16string text; std::string ansi; };
    const Case cases[] = {
        {u"Ā", "?"},
        {u"a中b", "a?b"},
        {u"x\U0001F600y", "x?y"},                       // one character, one '?'
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},  // lone high surrogate
        {std::u16string(u"a") + char16_t(0xDC00), "a?"},          // lone low surrogate
        {std::u16string(u"a") + char16_t(0xD800), "a?"},          // cut at the end
        {u"São Paulo – 10€", "S\xE3o Paulo \x96 10\x80"},
    };
    // Both sides go through Hex; the message shows the input as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(UnicodeToAnsi(c.text).Bytes()), Hex(c.ansi)) << UnicodeToUtf8(c.text);
}

TEST(CodePage, LongMixedTextKeepsItsOrder) {
    std::u16string text;
    // Each repeat is 13 units, and the result must match unit for unit, with every 中 turned into
    // '?' in place.
    for (int i = 0; i < 1000; ++i) text += u"Preço ação 中 ";
    const AnsiString ansi = UnicodeToAnsi(text);
    std::u16string expected;
    for (int i = 0; i < 1000; ++i) expected += u"Preço ação ? ";
    EXPECT_EQ(AnsiToUnicode(ansi), expected);
}

TEST(Utf8, WellFormedRoundTrips) {
    // Covers the one-, two-, three- and four-byte forms, U+FFFF, and U+10FFFF, the largest code
    // point, which needs a surrogate pair in UTF-16.
    const std::u16string text = u"A\u00E7\u20AC\U0001F600\uFFFF\U0010FFFF";
    const std::string utf8 = "A\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF";
    EXPECT_EQ(Hex(UnicodeToUtf8(text)), Hex(utf8));
    EXPECT_EQ(Utf8ToUnicode(utf8), text);
}

TEST(Utf8, MalformedInputGivesReplacementCharacters) {
    // validPrefix: how much of the bytes is well-formed before the first fault.
    struct Case { std::string bytes; std::u16string text; std::size_t validPrefix; };
    // In these cases a sequence that is only cut short gives one U+FFFD, as "\xE2\x82" does. A
    // byte that can't go on to form a valid sequence gives one replacement of its own, so the
    // overlong "\xC0\xAF" gives two.
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz", 1},                       // stray continuation
        {"a\xC3", u"a\uFFFD", 1},                         // cut short at the end
        {"a\xE2\x82z", u"a\uFFFDz", 1},                   // cut short inside: one replacement
        {"\xC0\xAF", u"\uFFFD\uFFFD", 0},                 // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", 0},       // overlong three-byte
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0},       // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},  // beyond U+10FFFF
        {"\xFF\xFEx", u"\uFFFD\uFFFDx", 0},
        {"\xF0\x9F\x98", u"\uFFFD", 0},
        {"Pre\xC3\xA7o \xE7", u"Pre\u00E7o \uFFFD", 7},    // an ANSI byte after UTF-8
        {"0123456789abcdef\xE9", u"0123456789abcdef\uFFFD", 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUnicode(c.bytes), c.text) << Hex(c.bytes);
        // validPrefix counts bytes, not characters: "Pre\xC3\xA7o " is 7 bytes for 6 characters.
        EXPECT_EQ(Utf8ValidPrefix(c.bytes), c.validPrefix) << Hex(c.bytes);
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << Hex(c.bytes);
    }
    // The empty string counts as valid.
    for (std::string valid : {"", "plain", "A\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(IsValidUtf8(valid)) << Hex(valid);
    // A lone surrogate can't be encoded, so it comes out as the three bytes of U+FFFD.
    EXPECT_EQ(Hex(UnicodeToUtf8(std::u16string(1, char16_t(0xDC00)))), Hex("\xEF\xBF\xBD"));
}

TEST(Utf8, AnsiBridge) {
    // Utf8ToAnsi decodes and then maps to the code page, so ã becomes 0xE3 and 中 becomes '?'.
    // AnsiToUtf8 goes the other way, turning 0x80 into the euro sign's three bytes.
    EXPECT_EQ(Hex(Utf8ToAnsi("Jo\xC3\xA3o \xE4\xB8\xAD").Bytes()), Hex("Jo\xE3o ?"));
    EXPECT_EQ(Hex(AnsiToUtf8(AnsiString("\x80 \xE9"))), Hex("\xE2\x82\xAC \xC3\xA9"));
}

TEST(Exception, WhatIsTheMessageInUtf8) {
    const Exception e(u"Não foi possível");
    // what() gives the message encoded as UTF-8, with ã as C3 A3, while Message() keeps the UTF-16
    // text.
    EXPECT_STREQ(e.what(), "N\xC3\xA3o foi poss\xC3\xADvel");
    EXPECT_EQ(e.Message(), u"Não foi possível");
}

} // namespace
