// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the windowed search against a plain search of the whole input, its step count against
// the window arithmetic, and the bytes it hands over as it passes them against the input before
// the occurrence, on whatever libFuzzer makes up; then the search for every occurrence, in the
// default windows and in short ones whose ends the occurrences often straddle, against every
// offset at which the string begins (overlapping ones too).
//
// Input layout: byte 0 picks the string sought (even: the marker; odd: the next 1 to 40 input
// bytes), the next two bytes give a run of zero bytes put in front of the rest, so that short
// inputs reach window ends far into the file.

#include "BinaryFile.h"
#include "Marker.h"
#include "SeekBinary.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The package as the search meets it in a run: a real file, read through the system's calls.
class FilePackage final : public trovik::PackageFile {
public:
    explicit FilePackage(trovik::BinaryFile file) : file_(std::move(file)) {}
    const std::string& path() const override { return file_.path(); }
    bool setPosition(std::int64_t offset, trovik::Error& error) override { return file_.setPosition(offset, error); }
    std::int64_t read(void* buffer, std::size_t length, trovik::Error& error) override
    {
        return file_.read(buffer, length, error);
    }
    std::int64_t length(trovik::Error& error) override { return file_.length(error); }
    bool status(trovik::FileStatus&, trovik::Error&) override { return false; }
    bool stillNamed() const override { return true; }

private:
    trovik::BinaryFile file_;
};

} // namespace

#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "SeekBinary disagrees with the reference: %s\n", what);
        std::abort();
    }
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t mode = data[0];
    const std::size_t padding = (std::size_t(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    std::vector<unsigned char> sought;
    if (mode & 1) {
        const std::size_t length = 1 + (mode >> 1) % 40;
        if (size < length)
            return 0;
        sought.assign(data, data + length);
        data += length;
        size -= length;
    } else {
        sought = trovik::buildMarker();
    }
    std::vector<unsigned char> content(padding, 0);
    content.insert(content.end(), data, data + size);

    const int memory = ::memfd_create("package", MFD_CLOEXEC);
    check(memory >= 0, "memfd_create");
    check(::write(memory, content.data(), content.size()) == static_cast<ssize_t>(content.size()), "write");
    trovik::Error error;
    trovik::BinaryFile file = trovik::BinaryFile::openForReading("/proc/self/fd/" + std::to_string(memory), error);
    ::close(memory);
    check(file.isOpen(), "open");
    FilePackage package(std::move(file));

    std::int64_t steps = 0;
    std::int64_t lastSearched = 0;
    std::vector<unsigned char> passed;
    const trovik::SeekResult result = trovik::SeekBinary(package, sought, [&](std::int64_t searchedUpTo) {
        check(searchedUpTo > lastSearched, "progress moves forward");
        lastSearched = searchedUpTo;
        ++steps;
        return true;
    }, trovik::kSearchWindowLength, [&](const unsigned char* bytes, std::size_t count, trovik::Error&) {
        passed.insert(passed.end(), bytes, bytes + count);
        return true;
    });

    const auto n = static_cast<std::int64_t>(content.size());
    const auto length = static_cast<std::int64_t>(sought.size());
    const std::int64_t window = static_cast<std::int64_t>(trovik::kSearchWindowLength);
    const std::int64_t stride = window - length;
    const auto found = std::search(content.begin(), content.end(), sought.begin(), sought.end());
    if (found == content.end()) {
        check(result.status == trovik::SeekStatus::NotFound, "not found");
        const std::int64_t windows = n == 0 ? 0 : n <= window ? 1 : 1 + ceilDiv(n - window, stride);
        check(steps == windows, "one step per window when nothing is found");
        check(lastSearched == n, "the whole file is searched");
        check(std::equal(passed.begin(), passed.end(), content.begin(), content.begin() + std::ptrdiff_t(passed.size())),
              "what it handed over is the file's start");
    } else {
        const std::int64_t offset = found - content.begin();
        check(result.status == trovik::SeekStatus::Found, "found");
        check(result.offset == offset, "first occurrence");
        check(std::equal(passed.begin(), passed.end(), content.begin(), found), "every byte before it, once, in order");
        // The first window that holds the whole occurrence; every window before it took a step.
        const std::int64_t windowsBefore = offset + length <= window ? 0 : ceilDiv(offset + length - window, stride);
        check(steps == windowsBefore, "one step per window before the match");
    }

    std::vector<std::int64_t> every;
    for (auto at = found; at != content.end(); at = std::search(at + 1, content.end(), sought.begin(), sought.end()))
        every.push_back(at - content.begin());
    for (const std::size_t windowLength : {trovik::kSearchWindowLength, sought.size() + 1, std::size_t(64)}) {
        if (windowLength <= sought.size())
            continue;
        check(package.setPosition(0, error), "rewind");
        std::vector<std::int64_t> listed;
        const trovik::SeekResult all = trovik::SeekBinary(package, sought, {}, [&](std::int64_t offset) {
            listed.push_back(offset);
            return true;
        }, windowLength);
        check(listed == every, "every occurrence, once each, in order");
        check(all.status == (every.empty() ? trovik::SeekStatus::NotFound : trovik::SeekStatus::Found), "status of all");
        check(all.searchedUpTo == n, "the search for all reads to the end");
    }
    return 0;
}
