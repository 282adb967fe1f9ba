// SPDX-License-Identifier: GPL-3.0-or-later
// cmd's quoting, as a Windows program's arguments are read back (the C runtime's rule, which
// CommandLineToArgvW shares): double quotes, a backslash before a quote character. cmd has no
// escape for a control character, so one is written as <U+0009>: "<" and ">" are in no file's
// name, so that a name pasted back with it is refused rather than taken for another file, and a
// backslash escape would read as a folder ("C:\new").
#include "QuotingRule.h"

#include <Text.h>

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace trovik::cli::rule {

namespace {

char32_t codePointOf(std::string_view utf8)
{
    const std::u16string units = utf16Of(utf8);
    if (units.size() == 2)
        return 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
    return units.empty() ? 0 : units[0];
}

} // namespace

std::size_t printableBeyondAscii(const std::string& text, std::size_t at, char32_t& character)
{
    // Names are UTF-8 here whatever the code page, and the console is given characters.
    const std::size_t length = utf8CharacterLength(text, at);
    if (length == 0)
        return 0;
    character = codePointOf(std::string_view(text).substr(at, length));
    // The system's character classes (msvcrt's iswprint knows little beyond Latin-1); a character
    // beyond the first plane comes as two halves, which the classes cannot judge.
    if (character >= 0x10000)
        return length;
    const auto unit = static_cast<wchar_t>(character);
    WORD type = 0;
    const bool printable = ::GetStringTypeW(CT_CTYPE1, &unit, 1, &type) && (type & C1_DEFINED) != 0
                        && (type & C1_CNTRL) == 0;
    return printable ? length : 0;
}

bool isShellSpecial(char c)
{
    // cmd's separators and operators, its variables (%, and ! with delayed expansion), its escape
    // and the quote itself; "*" and "?" go to the program as typed, quoted or not.
    return std::strchr(" \"&|<>^()%!,;=", c) != nullptr;
}

std::string escapedAt(const std::string& text, std::size_t at, std::size_t& length)
{
    char escape[16];
    length = utf8CharacterLength(text, at);
    if (length == 0) {
        // No character at all: the byte itself.
        length = 1;
        std::snprintf(escape, sizeof escape, "<0x%02X>", static_cast<unsigned char>(text[at]));
    } else {
        std::snprintf(escape, sizeof escape, "<U+%04X>",
                      static_cast<unsigned>(codePointOf(std::string_view(text).substr(at, length))));
    }
    return escape;
}

std::string shellQuoted(const std::string& name)
{
    // Backslashes are themselves except before a quote character, the closing one included:
    // there each stands doubled, and the quote character within the name as \".
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        if (c == '"') {
            out.append(backslashes + 1, '\\');
            out += '"';
            backslashes = 0;
            ++at;
            continue;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        std::size_t length = printableLength(name, at);
        if (length == 0)
            out += escapedAt(name, at, length);
        else
            out.append(name, at, length);
        at += length;
    }
    out.append(backslashes, '\\');
    return out + '"';
}

} // namespace trovik::cli::rule
