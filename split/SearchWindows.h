// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace trovik {

// The two windows a search reads into, for a caller that searches one package after another (a
// batch) and keeps them from one search to the next: a fresh pair for every package, made and
// given back to the system each time, cost more than reading a small package.
class SearchWindows {
public:
    // Window turn (0 or 1) of length bytes; made at the first call for that length or a greater
    // one, and kept. What it holds is whatever the last search left there.
    std::span<unsigned char> window(std::size_t turn, std::size_t length)
    {
        if (length > length_) {
            // Every byte is read into before it is looked at: no need to clear them first.
            for (auto& window : windows_)
                window = std::make_unique_for_overwrite<unsigned char[]>(length);
            length_ = length;
        }
        return {windows_[turn].get(), length};
    }

private:
    std::unique_ptr<unsigned char[]> windows_[2];
    std::size_t length_ = 0;
};

} // namespace trovik
