// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempFolder.h"

#include "UniqueHandle.h"
#include "WideName.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>

#include <windows.h>

namespace trovik::test {

namespace {

// Gives a test a folder of its own, deleted depth first when the TempFolder goes, and helpers that
// make, read and look up files with plain Win32 calls. Names are kept in UTF-8 and pass through
// systemForm just before a call. What cannot be made, opened or written ends in fail, which
// throws, so a test does not go on with a half-made setup.
void removeTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry{};
    const win32::UniqueFindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (search.isOpen()) {
        do {
            const std::wstring name = entry.cFileName;
            // Following these would search the same folder again without end, or climb out of it.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring inner = folder + L"\\" + name;
            // RemoveDirectoryW takes only an empty folder, so the inside goes first; DeleteFileW
            // refuses read-only files, so the attribute is cleared before it.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                removeTree(inner);
            } else {
                ::SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(inner.c_str());
            }
        } while (::FindNextFileW(search.get(), &entry));
    }
    ::RemoveDirectoryW(folder.c_str());
}

[[noreturn]] void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": error " + std::to_string(::GetLastError()));
}

} // namespace

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    // A value above MAX_PATH is the size needed, not the length of a path in base.
    if (length == 0 || length > MAX_PATH)
        fail("no temporary folder", "");
    // Wine hands out process ids again, so a folder of an earlier run may carry the name that an id
    // would give: a random name, created only if it is free, and another one if it is taken.
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed() ^ ::GetTickCount64() ^ ::GetCurrentProcessId());
    for (int attempt = 0;; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "trovik-test-%016llx", static_cast<unsigned long long>(random()));
        // GetTempPathW ends its path with a backslash, so none is added.
        folder_ = win32::toUtf8(std::wstring(base, length)) + name;
        if (::CreateDirectoryW(systemForm(folder_).c_str(), nullptr))
            return;
        // Only a taken name is worth another try, 101 in all; any other error would come again.
        if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
            fail("cannot create the folder", folder_);
    }
}

TempFolder::~TempFolder()
{
    removeTree(systemForm(folder_));
}

std::string TempFolder::path(const std::string& name) const
{
    return folder_ + "\\" + name;
}

std::string TempFolder::deepFolder() const
{
    std::string path = folder_;
    // Each level adds 91 characters and must exist before the next: from 50 the length goes to
    // 141, 232 and 323, in folders of a, b and c. A second call on the same TempFolder throws, as
    // they exist already.
    for (char level = 'a'; path.size() <= 260; ++level) {
        path += "\\" + std::string(90, level);
        makeFolder(path);
    }
    return path;
}

std::wstring systemForm(const std::string& path)
{
    std::wstring name;
    if (win32::systemName(path, name) != 0)
        fail("no system name for", path);
    return name;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    const HANDLE file = ::CreateFileW(systemForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail("cannot create", path);
    DWORD written = 0;
    const bool done = bytes.empty()
        || (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
    ::CloseHandle(file);
    // The handle is closed by hand before this, since fail throws and would leave the file open.
    if (!done)
        fail("cannot write", path);
}

std::string readFile(const std::string& path)
{
    const HANDLE file = ::CreateFileW(systemForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail("cannot open", path);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

bool exists(const std::string& path)
{
    // True for a folder too; a name that systemForm cannot convert throws instead of giving false.
    return ::GetFileAttributesW(systemForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned long attributes(const std::string& path)
{
    return ::GetFileAttributesW(systemForm(path).c_str());
}

void makeFolder(const std::string& path)
{
    if (!::CreateDirectoryW(systemForm(path).c_str(), nullptr))
        fail("cannot create the folder", path);
}

std::string bytesOf(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    unsigned state = seed;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Bits 16 to 23 are
        // taken because the lowest bits repeat soon: seed 1 gives state 1103527590 and the byte
        // C6.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

} // namespace trovik::test
