// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowRules.h"

#include <DefaultXbiPath.h>
#include <cCommonDialog.h>
#include <trovik/Version.h>

#include <algorithm>

namespace trovik::rules {

bool isBlank(std::u16string_view path)
{
    return std::all_of(path.begin(), path.end(), [](char16_t c) { return c == u' '; });
}

bool startEnabled(const StartInputs& inputs)
{
    if (inputs.xbiSwitch == 0 && inputs.swupSwitch == 0)
        return false;
    if (isBlank(inputs.packagePath))
        return false;
    if (inputs.xbiSwitch == 1 && isBlank(inputs.xbiPath))
        return false;
    if (inputs.swupSwitch == 1 && isBlank(inputs.swupPath))
        return false;
    return true;
}

OutputControls outputControlsFor(int switchValue)
{
    if (switchValue == 0)
        return OutputControls::Disabled;
    if (switchValue == 1)
        return OutputControls::Enabled;
    return OutputControls::Unchanged;
}

std::string xbiPathForPackage(const std::string& packagePath)
{
    return defaultXbiPath(packagePath).path;
}

std::u16string withoutLastCharacters(std::u16string_view text, int count)
{
    std::size_t end = text.size();
    for (int dropped = 0; dropped < count && end > 0; ++dropped) {
        --end;
        const bool lowHalf = text[end] >= 0xDC00 && text[end] <= 0xDFFF;
        if (end > 0 && lowHalf && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
            --end;
    }
    return std::u16string(text.substr(0, end));
}

std::u16string swupPathFor(std::u16string_view chosen, std::u16string_view packagePath)
{
    if (!chosen.empty() && chosen == packagePath)
        return withoutLastCharacters(chosen, 1) + u"_";
    return std::u16string(chosen);
}

std::u16string chooserErrorMessage(std::u16string_view description)
{
    return std::u16string(kErrorPrefix) + std::u16string(description);
}

bool tellsChooserError(std::int32_t number)
{
    return number != dialogs::cCommonDialog::kCancelErrorNumber;
}

namespace {

std::string withoutScheme(const std::string& address)
{
    const std::size_t schemeEnd = address.find("://");
    return schemeEnd == std::string::npos ? address : address.substr(schemeEnd + 3);
}

} // namespace

std::string windowTitle()
{
    return std::string(kProductName) + ' ' + std::to_string(kVersionMajor) + '.' + std::to_string(kVersionMinor)
        + std::string(15, ' ') + kLegalCopyright;
}

std::string webLinkCaption()
{
    return withoutScheme(kWebAddress);
}

std::string mailLinkCaption()
{
    return kMailAddress;
}

std::string webAddress()
{
    return kWebAddress;
}

std::string mailAddress()
{
    return kMailAddress;
}

std::u16string mailtoFor(std::u16string_view address)
{
    return u"mailto:" + std::u16string(address);
}

std::u16string utf16Of(std::string_view utf8)
{
    std::u16string text;
    text.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
            : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && at + length <= utf8.size();
        for (int i = 1; valid && i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(utf8[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8 either.
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF))
            && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            text += u'\uFFFD';
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            text += char16_t(0xD800 + ((code - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            text += char16_t(code);
        }
        at += length;
    }
    return text;
}

} // namespace trovik::rules
