// SPDX-License-Identifier: GPL-3.0-or-later
#include "Quoting.h"

#include "QuotingRule.h"

namespace trovik::cli {

namespace rule {

namespace {

// Invisible characters that reorder the text around them on the terminal.
bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::size_t printableLength(const std::string& text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
        return byte >= 0x20 && byte < 0x7F ? 1 : 0;
    char32_t character = 0;
    const std::size_t length = printableBeyondAscii(text, at, character);
    return length == 0 || isBidiControl(character) ? 0 : length;
}

} // namespace rule

namespace {

bool hasUnprintable(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = rule::printableLength(text, at);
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
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && rule::isShellSpecial(c))
            return true;
    }
    return hasUnprintable(name);
}

} // namespace

std::string quoteName(const std::string& name)
{
    return needsQuotes(name) ? rule::shellQuoted(name) : name;
}

std::string quoteNameAlways(const std::string& name)
{
    return rule::shellQuoted(name);
}

std::string messageText(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = rule::printableLength(text, at);
        if (length == 0)
            out += rule::escapedAt(text, at, length);
        else
            out.append(text, at, length);
        at += length;
    }
    return out;
}

} // namespace trovik::cli
