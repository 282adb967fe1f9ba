// SPDX-License-Identifier: GPL-3.0-or-later
#include "Quoting.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#ifdef _WIN32
#include <Text.h>

#include <windows.h>
#endif

namespace trovik::cli {

namespace {

// Characters that no shell treats specially, anywhere in a word.
bool isHarmlessAscii(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr("%+,-./:=@_", c) != nullptr;
}

// Invisible characters that reorder the text around them on the terminal.
bool isBidiControl(wchar_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Bytes of the printable character at text[at] in the locale's encoding, or 0 when the bytes
// there are a control character, a bidirectional control or no character at all.
std::size_t printableLength(const std::string& text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
        return byte >= 0x20 && byte < 0x7F ? 1 : 0;
#ifdef _WIN32
    // Names are UTF-8 here whatever the code page, and the console is given characters.
    const std::size_t length = utf8CharacterLength(text, at);
    if (length == 0)
        return 0;
    // The system's character classes (msvcrt's iswprint knows little beyond Latin-1); a character
    // beyond the first plane comes as two halves, which the classes cannot judge.
    const std::u16string units = utf16Of(std::string_view(text).substr(at, length));
    const wchar_t character = units[0];
    WORD type = 0;
    const bool printable = units.size() == 2
        || (::GetStringTypeW(CT_CTYPE1, &character, 1, &type) && (type & C1_DEFINED) != 0 && (type & C1_CNTRL) == 0);
    if (!printable || isBidiControl(character))
        return 0;
    return length;
#else
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
    if (length == 0 || length > text.size() - at || !std::iswprint(static_cast<wint_t>(character))
        || isBidiControl(character))
        return 0;
    return length;
#endif
}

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

bool hasUnprintable(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printableLength(text, at);
        if (length == 0)
            return true;
        at += length;
    }
    return false;
}

bool needsQuotes(const std::string& name)
{
    if (name.empty())
        return true;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x80 && !isHarmlessAscii(c))
            return true;
    }
    return hasUnprintable(name);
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
        const std::size_t length = printableLength(name, at);
        if (length == 0) {
            enter(Piece::Escaped);
            out += escapedByte(static_cast<unsigned char>(name[at]));
            ++at;
        } else {
            enter(Piece::Quoted);
            out.append(name, at, length);
            at += length;
        }
    }
    enter(Piece::None);
    return out;
}

} // namespace

std::string quoteName(const std::string& name)
{
    return needsQuotes(name) ? shellQuoted(name) : name;
}

std::string quoteNameAlways(const std::string& name)
{
    return needsQuotes(name) ? shellQuoted(name) : "'" + name + "'";
}

std::string quoteNameInText(const std::string& name)
{
    // Names that only the shell would quote stay in double quotes, as the window shows them.
    return hasUnprintable(name) ? shellQuoted(name) : '"' + name + '"';
}

std::string messageText(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printableLength(text, at);
        if (length == 0) {
            out += escapedByte(static_cast<unsigned char>(text[at]));
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

} // namespace trovik::cli
