// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovik {

// Names and texts travel as UTF-8; Windows and the dialog wrapper take UTF-16 (on Windows,
// wchar_t and char16_t are the same units). Only well-formed UTF-8 counts as a character: no
// overlong form, no encoded surrogate, nothing above U+10FFFF, no sequence cut short.

// Bytes of the well-formed character that starts at text[at] (1 to 4), or 0 when the bytes there
// start none.
std::size_t utf8CharacterLength(std::string_view text, std::size_t at);

// True when the whole text is well-formed UTF-8.
bool isUtf8(std::string_view text);

// The UTF-16 of utf8. False, leaving utf16 empty, when utf8 is not well-formed UTF-8.
bool toUtf16(std::string_view utf8, std::u16string& utf16);

// The UTF-16 of utf8 for showing it: each byte that starts no well-formed character becomes U+FFFD.
std::u16string utf16Of(std::string_view utf8);

// The UTF-8 of text: an unpaired surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string utf8Of(std::u16string_view text);

// Where a cut at `at` must go back to so that it leaves no character in two: the start of the
// character whose byte is text[at]. It steps back over continuation bytes, which in bytes that are
// not UTF-8 stay with what comes before them. A cut at the end stays there.
std::size_t utf8CharacterStart(std::string_view text, std::size_t at);

// The same for UTF-16: back by one when `at` lies between the two halves of a surrogate pair.
std::size_t utf16CharacterStart(std::u16string_view text, std::size_t at);

// Units of the character that starts at text[at]: 2 for a surrogate pair, else 1.
std::size_t utf16CharacterLength(std::u16string_view text, std::size_t at);

} // namespace trovik
