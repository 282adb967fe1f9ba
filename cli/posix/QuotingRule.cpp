// SPDX-License-Identifier: GPL-3.0-or-later
// A POSIX shell's quoting, as coreutils' ls and rm print names: single quotes, and $'...' for
// what must not reach the terminal as it is.
#include "QuotingRule.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace trovik::cli::rule {

namespace {

// One byte as a C escape, the form $'...' reads back.
std::string escapedByte(unsigned char byte)
{
    switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        return octal;
    }
    }
}

} // namespace

std::size_t printableBeyondAscii(const std::string& text, std::size_t at, char32_t& character)
{
    // In the locale's encoding: beyond ASCII only a UTF-8 locale passes characters as they are.
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == 0 || length > text.size() - at || !std::iswprint(static_cast<wint_t>(wide)))
        return 0;
    character = static_cast<char32_t>(wide);
    return length;
}

bool isShellSpecial(char c)
{
    const bool harmless = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                       || std::strchr("%+,-./:=@_", c) != nullptr;
    return !harmless;
}

std::string escapedAt(const std::string& text, std::size_t at, std::size_t& length)
{
    // Byte by byte, so that a name that is no text in the locale reads back as the same bytes.
    length = 1;
    return escapedByte(static_cast<unsigned char>(text[at]));
}

std::string shellQuoted(const std::string& name)
{
    // Pieces alternate between '...' and $'...'; a quote character stands as \' between them.
    enum class Piece { None, Quoted, Escaped };
    if (name.empty())
        return "''";
    std::string out;
    Piece piece = Piece::None;
    auto enter = [&](Piece wanted) {
        if (piece == wanted)
            return;
        if (piece != Piece::None)
            out += '\'';
        if (wanted == Piece::Escaped)
            out += "$'";
        else if (wanted == Piece::Quoted)
            out += '\'';
        piece = wanted;
    };
    for (std::size_t at = 0; at < name.size();) {
        if (name[at] == '\'') {
            enter(Piece::None);
            out += "\\'";
            ++at;
            continue;
        }
        std::size_t length = printableLength(name, at);
        if (length == 0) {
            enter(Piece::Escaped);
            out += escapedAt(name, at, length);
        } else {
            enter(Piece::Quoted);
            out.append(name, at, length);
        }
        at += length;
    }
    enter(Piece::None);
    return out;
}

} // namespace trovik::cli::rule
