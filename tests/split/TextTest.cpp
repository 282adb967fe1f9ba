// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

#include <gtest/gtest.h>

#include <string>

namespace trovik::test {
namespace {

// Checks the UTF-8 and UTF-16 conversions and the measuring of characters against tables of input
// and expected result. The first two tests take one direction each: utf16Of and utf8Of put U+FFFD
// where they cannot convert, while toUtf16 refuses the whole input. The third goes through the
// offsets of one string in each encoding.
const char16_t kBad = 0xFFFD;

// Each byte sequence once: what it converts to when bad bytes are replaced, and whether it is UTF-8.
TEST(Text, Utf8BecomesUtf16AndOnlyWellFormedUtf8Counts)
{
    // Each bad byte gives its own U+FFFD, not each broken sequence: E2 82 before an 'a' gives two,
    // and the 'a' is kept.
    const struct {
        const char* name;
        // Literals are split where a hex digit follows an escape, which would otherwise take it
        // in; text with a NUL needs its length given, or it would end there.
        std::string utf8;
        std::u16string shown; // bad bytes replaced
        bool wellFormed;
    } cases[] = {
        {"empty", "", u"", true},
        {"ASCII", "update.exe", u"update.exe", true},
        {"two and three bytes", "P\xC3\xA4" "ckchen \xE2\x98\x83", u"P\u00E4ckchen \u2603", true},
        {"beyond the first plane", "\xF0\x9F\x93\xB1", u"\U0001F4F1", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"the edges of each length", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
            u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000", true},
        {"NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}, false},
        {"a lead beyond F4", "\xF5\x80\x80\x80", {kBad, kBad, kBad, kBad}, false},
        {"overlong '/' in two bytes", "\xC0\xAF", {kBad, kBad}, false},
        {"overlong in three bytes", "\xE0\x80\xAF", {kBad, kBad, kBad}, false},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", {kBad, kBad, kBad, kBad}, false},
        {"an encoded surrogate", "s\xED\xA0\x80", {u's', kBad, kBad, kBad}, false},
        {"a sequence cut short", "e\xE2\x82", {u'e', kBad, kBad}, false},
        {"a sequence cut short by a character", "\xE2\x82" "a", {kBad, kBad, u'a'}, false},
        {"a stray continuation byte", "\xC3\xA4\xA4", {u'\u00E4', kBad}, false},
        {"bytes that start nothing", "a\xFF\xFE" "b", {u'a', kBad, kBad, u'b'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16Of(c.utf8), c.shown);
        EXPECT_EQ(isUtf8(c.utf8), c.wellFormed);
        // Filled beforehand, so that a refusal that left the old text in place would show.
        std::u16string strict = u"unchanged";
        EXPECT_EQ(toUtf16(c.utf8, strict), c.wellFormed);
        EXPECT_EQ(strict, c.wellFormed ? c.shown : u"");
        // Replaced bytes cannot come back: C0 AF became two U+FFFD, each of which is EF BF BD in
        // UTF-8.
        if (c.wellFormed) {
            EXPECT_EQ(utf8Of(c.shown), c.utf8);
        }
    }
}

TEST(Text, Utf16BecomesUtf8WithLoneSurrogatesReplaced)
{
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"Pr\u00FCfung \u20AC \U0001F5BC", "Pr\xC3\xBC" "fung \xE2\x82\xAC \xF0\x9F\x96\xBC"},
        {{u'a', char16_t(0xD83D), u'b'}, "a\xEF\xBF\xBD" "b"},                   // a high half alone
        {{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // halves the wrong way round
        {{u'x', char16_t(0xD83D)}, "x\xEF\xBF\xBD"},                            // a high half at the end
        {{u'x', u'\0', u'y'}, std::string("x\0y", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8Of(c.utf16), c.utf8) << ::testing::PrintToString(c.utf16);
}

TEST(Text, CharactersAreMeasuredAndCutWhole)
{
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\xB1\xC0\x80"; // a, ä, €, a phone, an overlong NUL
    // Length is 0 inside a character, on a malformed byte and at the end; start tells them apart.
    // Offset 5, within the €, goes back to 3, while 10, 11 and 12 stay.
    const struct {
        std::size_t at, length, start;
    } bytes[] = {
        {0, 1, 0}, {1, 2, 1}, {2, 0, 1}, {3, 3, 3}, {5, 0, 3}, {6, 4, 6}, {9, 0, 6}, {10, 0, 10}, {11, 0, 10},
        {12, 0, 12},
    };
    for (const auto& c : bytes) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(utf8CharacterLength(text, c.at), c.length);
        EXPECT_EQ(utf8CharacterStart(text, c.at), c.start);
    }

    const std::u16string units = {u'a', char16_t(0xD83D), char16_t(0xDCF1), char16_t(0xDCF1), char16_t(0xD83D)};
    // Unlike the UTF-8 table, length is 1 inside the pair (2) and at the end (5). The low half at
    // 3 follows another low half, so it stands alone and does not go back.
    const struct {
        std::size_t at, length, start;
    } wide[] = {{0, 1, 0}, {1, 2, 1}, {2, 1, 1}, {3, 1, 3}, {4, 1, 4}, {5, 1, 5}};
    for (const auto& c : wide) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(utf16CharacterLength(units, c.at), c.length);
        EXPECT_EQ(utf16CharacterStart(units, c.at), c.start);
    }
}

} // namespace
} // namespace trovik::test
