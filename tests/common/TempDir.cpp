// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace trovik::test {

// On POSIX mkdtemp both picks the name and creates the folder; on Windows the loop below does
// this, and either way path_ names a folder that exists once construction succeeds.
TempDir::TempDir()
{
#ifdef _WIN32
    // The process and a counter make the name; create_directory refuses one that exists.
    static unsigned counter = 0;
    for (;;) {
        path_ = std::filesystem::temp_directory_path()
            / ("trovik-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter));
        // False means the name is already taken, so the next count is tried; other failures throw
        // and end the loop.
        if (std::filesystem::create_directory(path_))
            return;
    }
#else
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "trovik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
#endif
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, const Bytes& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // A failed open also leaves the stream failed, so this one check covers it.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

Bytes readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes marker()
{
    const std::string_view text = "Siemens Mobile Phones Software";
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0x1A);
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes filler(std::size_t length, unsigned seed)
{
    Bytes bytes(length);
    // Bit 7 is always set, while the marker's bytes are all below 0x80. With seed 0 the bytes run
    // 0x80, 0x87, 0x8E, and repeat after 128.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(0x80 | ((i * 7 + seed) & 0x7F));
    return bytes;
}

#ifndef _WIN32
std::string readToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input and errors other than EINTR both return what was read so far.
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}
#endif

} // namespace trovik::test
