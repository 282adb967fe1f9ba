// SPDX-License-Identifier: GPL-3.0-or-later
// The names a run makes beside an output, for both systems: POSIX measures them in bytes of
// UTF-8, Windows in UTF-16 units.
#include "RunNames.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <string>

namespace trovik::test {
namespace {

// start, then text count times.
std::string repeat(std::string_view text, int count, std::string out = {})
{
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

bool isMark(std::string_view text)
{
    return text.size() == 17 && text[0] == '~'
        && text.substr(1).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Stored files and temporaries left by a killed run are found again under these names, so they
// are pinned to the byte.
TEST(RunNames, NamesAreTheOnesEarlierRunsMade)
{
    const std::string longName(250, 'n');
    const struct {
        std::string made, expected;
    } cases[] = {
        {temporaryName("p.xbi"), ".p.xbi.trovik-tmp"},
        {olderName("p.xbi"), ".p.xbi.trovik-old"},
        {partName("p.xbi", 0), "p.xbi.part"},
        {partName("p.xbi", 1), "p.xbi.part.1"},
        {partName("p.xbi", kPartNames - 1), "p.xbi.part.999"},
        {temporaryName(std::string(243, 'n')), std::string(".") + std::string(243, 'n') + ".trovik-tmp"}, // 255 exactly
        {temporaryName(longName), std::string(".") + std::string(226, 'n') + "~0cc2566b9cafe80d.trovik-tmp"},
        {olderName(longName), std::string(".") + std::string(226, 'n') + "~0cc2566b9cafe80d.trovik-old"},
        {partName(longName, 0), std::string(250, 'n') + ".part"},
        {partName(longName, 12), std::string(230, 'n') + "~0cc2566b9cafe80d.part.12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.made, c.expected);
    EXPECT_EQ(kPartNames, 1000);
}

// Two outputs whose names share their first 243 characters and differ only where the cut falls.
TEST(RunNames, LongNamesThatDifferOnlyAfterTheCutStayApart)
{
    const std::string common(243, 'f');
    const std::string first = common + "-first.xbi";
    const std::string second = common + "-second.ex";
    ASSERT_EQ(first.size(), second.size());
    const std::u16string first16 = utf16Of(first);
    const std::u16string second16 = utf16Of(second);
    EXPECT_EQ(temporaryName(first), std::string(".") + std::string(226, 'f') + "~ce8ef0a47486afe9.trovik-tmp");
    for (int number : {0, 1, kPartNames - 1}) {
        SCOPED_TRACE(number);
        EXPECT_NE(partName(first, number), partName(second, number));
        EXPECT_NE(partName(first16, number), partName(second16, number));
    }
    EXPECT_NE(temporaryName(first), temporaryName(second));
    EXPECT_NE(olderName(first), olderName(second));
    EXPECT_NE(temporaryName(first16), temporaryName(second16));
    EXPECT_NE(olderName(first16), olderName(second16));
    // One name gets one mark on either system.
    EXPECT_EQ(utf16Of(temporaryName(first)), temporaryName(first16));
}

// Where the 226 units before the mark end inside a character, the cut goes back to its start.
TEST(RunNames, TheCutFallsBetweenCharacters)
{
    const std::string z30(30, 'z');
    const struct {
        const char* name;
        std::string output;
        std::size_t bytesKept;
    } utf8[] = {
        {"ASCII", std::string(260, 'a'), 226},
        {"a two-byte character across the cut", std::string(225, 'a') + "\xC3\xA4" + z30, 225},
        {"a two-byte character before it", std::string(224, 'a') + "\xC3\xA4" + z30, 226},
        {"a four-byte character across it", std::string(223, 'a') + "\xF0\x9F\x93\xB1" + z30, 223},
        {"two-byte characters only", repeat("\xC3\xA4", 125), 226},
        {"after one byte", repeat("\xC3\xA4", 125, "x"), 225},
        // Names that are not UTF-8 are cut as before: continuation bytes stay with what precedes them.
        {"an overlong NUL across it", std::string(225, 'a') + "\xC0\x80" + z30, 225},
        {"a code point above U+10FFFF across it", std::string(224, 'a') + "\xF4\x90\x80\x80" + z30, 224},
    };
    for (const auto& c : utf8) {
        SCOPED_TRACE(c.name);
        const std::string made = temporaryName(c.output);
        EXPECT_EQ(made[0], '.');
        EXPECT_EQ(made.substr(1, c.bytesKept), c.output.substr(0, c.bytesKept));
        EXPECT_TRUE(isMark(std::string_view(made).substr(1 + c.bytesKept, 17))) << made;
        EXPECT_EQ(made.substr(1 + c.bytesKept + 17), ".trovik-tmp");
        EXPECT_LE(made.size(), kNameMax);
        if (isUtf8(c.output)) {
            EXPECT_TRUE(isUtf8(made));
        }
    }

    const std::u16string phone = u"\U0001F4F1";
    const std::u16string z30w(30, u'z');
    const struct {
        const char* name;
        std::u16string output;
        std::size_t unitsKept;
    } utf16[] = {
        {"ASCII", std::u16string(260, u'a'), 226},
        {"a surrogate pair across the cut", std::u16string(225, u'a') + phone + z30w, 225},
        {"a surrogate pair before it", std::u16string(224, u'a') + phone + z30w, 226},
        {"three-byte characters count one unit each", std::u16string(250, u'\u20AC'), 226},
        {"pairs only", [&] { std::u16string s; for (int i = 0; i < 130; ++i) s += phone; return s; }(), 226},
        {"after one unit", [&] { std::u16string s = u"x"; for (int i = 0; i < 130; ++i) s += phone; return s; }(), 225},
    };
    for (const auto& c : utf16) {
        SCOPED_TRACE(c.name);
        const std::u16string made = temporaryName(c.output);
        EXPECT_EQ(made[0], u'.');
        EXPECT_EQ(made.substr(1, c.unitsKept), c.output.substr(0, c.unitsKept));
        EXPECT_TRUE(isMark(utf8Of(made.substr(1 + c.unitsKept, 17)))) << utf8Of(made);
        EXPECT_EQ(made.substr(1 + c.unitsKept + 17), u".trovik-tmp");
        EXPECT_LE(made.size(), kNameMax);
        std::u16string back; // no half of a pair alone, which would not come back
        EXPECT_TRUE(toUtf16(utf8Of(made), back));
        EXPECT_EQ(back, made);
    }
}

TEST(RunNames, PartNamesFitTheLimitOfTheirSystem)
{
    const std::u16string phone = u"\U0001F4F1";
    // 252 units, 484 bytes of UTF-8; ".part.7" puts the cut between the halves of the pair.
    const std::u16string name = std::u16string(230, u'\u00E4') + phone + std::u16string(20, u'x');
    for (int number : {0, 7, 42, kPartNames - 1}) {
        SCOPED_TRACE(number);
        const std::u16string suffix = utf16Of(number == 0 ? ".part" : ".part." + std::to_string(number));
        const std::u16string part = partName(name, number);
        EXPECT_LE(part.size(), kNameMax);
        EXPECT_EQ(part.substr(0, 229), name.substr(0, 229));
        EXPECT_EQ(part.substr(part.size() - suffix.size()), suffix);
        EXPECT_NE(part, name + suffix);
        std::u16string back;
        EXPECT_TRUE(toUtf16(utf8Of(part), back));
        EXPECT_EQ(back, part);
        const std::string bytes = partName(utf8Of(name), number);
        EXPECT_LE(bytes.size(), kNameMax);
        EXPECT_TRUE(isUtf8(bytes));
    }
    EXPECT_EQ(partName(name, 7).substr(0, 231), name.substr(0, 230) + u"~");
    EXPECT_EQ(partName(std::u16string(245, u'p'), 0), std::u16string(245, u'p') + u".part"); // 250 units: no cut
    EXPECT_EQ(partName(std::u16string(250, u'p'), 0), std::u16string(250, u'p') + u".part"); // 255 units: no cut
    EXPECT_EQ(partName(std::u16string(250, u'p'), 1).size(), kNameMax); // 257 units: cut
}

// Windows takes "UPDATE.XBI" and "update.xbi" for one file: its runs on one output, however
// spelt, must meet at one temporary, so the mark is taken of the spelling they share.
TEST(RunNames, SpellingsOfOneNameShareTheMarkOfTheirCommonForm)
{
    const std::u16string lower = std::u16string(250, u'f') + u".xbi";
    const std::u16string upper = std::u16string(250, u'F') + u".XBI";
    EXPECT_EQ(temporaryName(lower, upper).substr(227), temporaryName(upper, upper).substr(227));
    EXPECT_EQ(partName(lower, 3, upper).substr(231), partName(upper, 3, upper).substr(231));
    EXPECT_NE(temporaryName(lower).substr(227), temporaryName(upper).substr(227));
    EXPECT_EQ(temporaryName(lower, lower), temporaryName(lower));
}

} // namespace
} // namespace trovik::test
