// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace trovik {

// The firmware image begins with this text followed by the byte 0x1A.
inline constexpr std::string_view kMarkerText = "Siemens Mobile Phones Software";
inline constexpr unsigned char kMarkerEnd = 0x1A;
inline constexpr std::size_t kMarkerLength = kMarkerText.size() + 1;

// The 31 marker bytes, built anew for every run.
inline std::vector<unsigned char> buildMarker()
{
    std::vector<unsigned char> marker(kMarkerText.begin(), kMarkerText.end());
    marker.push_back(kMarkerEnd);
    return marker;
}

} // namespace trovik
