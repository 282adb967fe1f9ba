// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowRules.h"

#include "RunMessages.h"

#include <DefaultXbiPath.h>
#include <Text.h>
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
    for (int dropped = 0; dropped < count && end > 0; ++dropped)
        end = utf16CharacterStart(text, end - 1);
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
    return utf16Of(kErrorPrefix) + std::u16string(description);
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

} // namespace trovik::rules
