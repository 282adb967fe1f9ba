// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include <algorithm>
#include <vector>

namespace trovik {

std::int64_t PackageFile::copyTo(OutputTarget& output, std::size_t length, Error& error)
{
    std::vector<unsigned char>& buffer = copyBuffer_;
    if (buffer.size() < std::min<std::size_t>(length, std::size_t(1) << 20))
        buffer.resize(std::min<std::size_t>(length, std::size_t(1) << 20));
    std::int64_t moved = 0;
    while (static_cast<std::size_t>(moved) < length) {
        const std::size_t want = std::min(buffer.size(), length - static_cast<std::size_t>(moved));
        const std::int64_t got = read(buffer.data(), want, error);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (!output.writeAll(buffer.data(), static_cast<std::size_t>(got), error))
            return -1;
        moved += got;
    }
    return moved;
}

std::optional<FileIdentity> FileSystem::identityOf(const std::string& path)
{
    Place place;
    Error failure;
    if (!resolve(path, place, failure))
        return std::nullopt;
    return place.identity;
}

} // namespace trovik
