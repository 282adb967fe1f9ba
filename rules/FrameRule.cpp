// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameRule.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace trovik::rules {

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The decimal number the text begins with, after blanks: sign, digits with an optional point
// (or a point and digits), and an exponent when digits follow its "e". ASCII digits only.
std::string leadingNumber(std::u16string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    const std::size_t start = at;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    const std::size_t digitsStart = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    bool anyDigit = at > digitsStart;
    if (at < text.size() && text[at] == u'.' && (anyDigit || (at + 1 < text.size() && isDigit(text[at + 1])))) {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return {};
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            at = exponent;
            while (at < text.size() && isDigit(text[at]))
                ++at;
        }
    }
    return std::string(text.begin() + start, text.begin() + at);
}

// Whether a number too large or too small for a double is too large: its first significant
// digit's decimal place, counted from the point, is above zero.
bool overflows(const std::string& number)
{
    std::size_t at = number[0] == '+' || number[0] == '-' ? 1 : 0;
    long long place = 0;
    bool significant = false;
    for (; at < number.size() && number[at] != 'e' && number[at] != 'E'; ++at) {
        if (number[at] == '.')
            break;
        if (number[at] != '0')
            significant = true;
        if (significant)
            ++place;
    }
    if (!significant && at < number.size() && number[at] == '.')
        for (++at; at < number.size() && number[at] == '0'; ++at)
            --place;
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string::npos) {
        const bool negative = number[e + 1] == '-';
        long long exponent = 0;
        if (std::from_chars(number.data() + e + (number[e + 1] == '+' ? 2 : 1), number.data() + number.size(), exponent)
                .ec != std::errc())
            exponent = negative ? -(1LL << 40) : (1LL << 40);
        place += exponent;
    }
    return place > 0;
}

double readNumber(std::u16string_view text)
{
    const std::string number = leadingNumber(text);
    if (number.empty())
        return 0;
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        return overflows(number) ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

double roundHalfToEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        return below + 1;
    return below;
}

constexpr std::u16string_view kTags[kFrameCount] = {u"0", u"1", u"2", u"3", u"4", u"5"};

} // namespace

int nextFrame(std::u16string_view tag)
{
    // The tag holds one of our own digits on every step but the first: read it directly.
    if (tag.size() == 1 && tag[0] >= u'0' && tag[0] <= u'5')
        return (tag[0] - u'0' + 1) % kFrameCount;
    const double shown = roundHalfToEven(readNumber(tag));
    if (!(shown >= std::numeric_limits<std::int16_t>::min() && shown <= std::numeric_limits<std::int16_t>::max()))
        return 0;
    const int following = int(shown) + 1;
    if (following < 0 || following >= kFrameCount)
        return 0;
    return following;
}

int frameAfter(std::u16string_view tag, std::int64_t steps)
{
    return static_cast<int>((nextFrame(tag) + (steps - 1) % kFrameCount) % kFrameCount);
}

std::u16string_view frameTag(int frame)
{
    return kTags[frame];
}

} // namespace trovik::rules
