// SPDX-License-Identifier: GPL-3.0-or-later
#include "DefaultXbiPath.h"

#include <gtest/gtest.h>

#include <string>

namespace trovik::test {
namespace {

// The one derivation that the window's package chooser and trovik-split both call.
TEST(DefaultXbiPath, DropsTheLastThreeCharactersWhateverTheyAre)
{
    const struct {
        std::string package;
        std::string xbi;
        bool besidePackage;
    } cases[] = {
        {"/flash/update.exe", "/flash/update.xbi", true},
        {"C:\\Flash\\update.exe", "C:\\Flash\\update.xbi", true},
        {"PKG.EXE", "PKG.xbi", true},
        {"/dir/package", "/dir/packxbi", true},
        {"/a.ex", "/axbi", true},
        {"abc", "xbi", true},
        {"dir/abc", "dir/xbi", true},
        {"firmware.xbi", "firmware.xbi", true}, // the package itself: the run refuses it
        // characters, not bytes: cutting bytes would leave half a character in the name
        {"update.ex\xc3\xa9", "update.xbi", true},                // é
        {"paket.\xc3\xa4\xc3\xb6\xc3\xbc", "paket.xbi", true},    // äöü
        {"fw.\xe2\x82\xac", "fxbi", true},                         // €, one character of three bytes
        {"note.\xf0\x9d\x84\x9e\xc3\xa4x", "note.xbi", true},      // a character outside the BMP
        // bytes that are not UTF-8 count one character each
        {"fw.e\xff\xfe", "fw.xbi", true},
        {"up.e\xe2\x82", "up.xbi", true},                          // a sequence cut short
        {"a.\xc0\xaf", "axbi", true},                               // an overlong '/'
        {"s.\xed\xa0\x80", "s.xbi", true},                         // an encoded surrogate
        {"k.\xc3\xa4\xa4", "kxbi", true},                          // ä and a stray continuation byte
        // the rule runs out of characters or leaves the package's folder
        {"", "xbi", false},
        {"a", "xbi", false},
        {"ab", "xbi", false},
        {"\xc3\xa4\xc3\xb6", "xbi", false},
        {"dir/ab", "dirxbi", false},
        {"/ab", "xbi", false},
        {"a/b", "xbi", false},
        {"dir/", "dxbi", false},
        {"d/a.b", "d/xbi", true},
#ifdef _WIN32
        {"dir\\ab", "dirxbi", false},
        {"C:ab", "Cxbi", false},
        {"C:\\a.b", "C:\\xbi", true},
#else
        {"dir\\ab", "dirxbi", true}, // a backslash is a character of the name
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.package));
        const DerivedXbiPath derived = defaultXbiPath(c.package);
        EXPECT_EQ(derived.path, c.xbi);
        EXPECT_EQ(derived.besidePackage, c.besidePackage);
    }
}

} // namespace
} // namespace trovik::test
