// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunNames.h"

#include "Text.h"

#include <cstdint>
#include <cstdio>

namespace trovik {

namespace {

constexpr std::string_view kHiddenPrefix = ".";
constexpr std::string_view kTemporarySuffix = ".trovik-tmp";
constexpr std::string_view kOlderSuffix = ".trovik-old";

// "~" and the FNV-1a hash of the bytes, in 16 hex digits.
std::string markOf(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    char mark[18];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
    return mark;
}

std::string partSuffix(int number)
{
    return number == 0 ? ".part" : ".part." + std::to_string(number);
}

// ASCII alone, so the same units in either encoding.
std::u16string wide(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// prefix + name + suffix, with name cut where the whole would be longer than kNameMax units.
template <typename Char, typename CharacterStart>
std::basic_string<Char> fitted(std::basic_string_view<Char> prefix, std::basic_string_view<Char> name,
                               std::basic_string_view<Char> suffix, std::string_view hashed, CharacterStart start)
{
    std::basic_string<Char> whole;
    whole.append(prefix).append(name).append(suffix);
    if (whole.size() <= kNameMax)
        return whole;
    const std::string mark = markOf(hashed);
    // Not inside a character: a file system that stores names as text would refuse the half.
    const std::size_t room = start(name, kNameMax - prefix.size() - suffix.size() - mark.size());
    std::basic_string<Char> cut;
    cut.append(prefix).append(name.substr(0, room)).append(mark.begin(), mark.end()).append(suffix);
    return cut;
}

std::string fitted(std::string_view prefix, std::string_view name, std::string_view suffix)
{
    return fitted<char>(prefix, name, suffix, name, utf8CharacterStart);
}

std::u16string fitted(std::string_view prefix, std::u16string_view name, std::string_view suffix,
                      std::u16string_view comparedAs)
{
    return fitted<char16_t>(wide(prefix), name, wide(suffix), utf8Of(comparedAs.empty() ? name : comparedAs),
                            utf16CharacterStart);
}

} // namespace

std::string temporaryName(std::string_view name)
{
    return fitted(kHiddenPrefix, name, kTemporarySuffix);
}

std::string olderName(std::string_view name)
{
    return fitted(kHiddenPrefix, name, kOlderSuffix);
}

std::string partName(std::string_view name, int number)
{
    return fitted("", name, partSuffix(number));
}

std::u16string temporaryName(std::u16string_view name, std::u16string_view comparedAs)
{
    return fitted(kHiddenPrefix, name, kTemporarySuffix, comparedAs);
}

std::u16string olderName(std::u16string_view name, std::u16string_view comparedAs)
{
    return fitted(kHiddenPrefix, name, kOlderSuffix, comparedAs);
}

std::u16string partName(std::u16string_view name, int number, std::u16string_view comparedAs)
{
    return fitted("", name, partSuffix(number), comparedAs);
}

} // namespace trovik
