// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowServices.h"

#include <algorithm>

namespace trovik::platform {

namespace {

// Sorts addresses by their prefix, compared without regard to ASCII case: shellRefusal returns 0
// to let one through and an error code otherwise. Web addresses and mailto: can pass.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool startsWithNoCase(std::u16string_view text, std::u16string_view start)
{
    return text.size() >= start.size()
        && std::equal(start.begin(), start.end(), text.begin(),
            [](char16_t a, char16_t b) { return asciiLower(a) == asciiLower(b); });
}

} // namespace

std::int32_t shellRefusal(std::u16string_view address)
{
    for (const std::u16string_view web : {u"http://", u"https://"}) {
        if (startsWithNoCase(address, web)) {
            const std::u16string_view host = address.substr(web.size());
            return host.empty() || host.front() == u'/' ? kShellFileNotFound : 0;
        }
    }
    if (startsWithNoCase(address, u"mailto:"))
        return address.size() == 7 ? kShellFileNotFound : 0;
    // Other schemes and plain file paths end here.
    return address.empty() ? kShellFileNotFound : kShellAccessDenied;
}

} // namespace trovik::platform
