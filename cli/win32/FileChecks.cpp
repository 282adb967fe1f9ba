// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileChecks.h"

#include <SystemError.h>
#include <WideName.h>

#include <windows.h>

namespace trovik::cli {

namespace {

// Judges a path before it is used: what a package name leads to, whether its folder is missing,
// and whether output could go there. Device names are settled first, by their full name; other
// paths are looked up by attributes. The Windows code of a failed lookup travels beside the
// result, so the caller can tell an absent name from other failures.
constexpr const char* kSource = "trovik.cli";
constexpr DWORD kErrorIsFolder = 336; // ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers do not name

// The folder part of a path as it is spelled, or nothing for a bare name ("update.exe", "C:x").
std::optional<std::string> folderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return std::nullopt;
    // The separator stays after a root, since "C:" alone means the drive's current folder: "C:\x"
    // gives "C:\", "\x" gives "\", and "a\b" gives "a".
    return path.substr(0, cut == 0 || path[cut - 1] == ':' ? cut + 1 : cut);
}

// The attributes of what the name leads to, or INVALID_FILE_ATTRIBUTES with code set.
DWORD attributesOf(const std::string& path, DWORD& code)
{
    std::wstring name;
    // A name that cannot be converted ends like a failed lookup, with its own code.
    if ((code = win32::systemName(path, name)) != 0)
        return INVALID_FILE_ATTRIBUTES;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    code = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
    return attributes;
}

bool isDevice(const std::string& path)
{
    std::wstring full;
    // A name that cannot be expanded counts as no device and goes on to the attribute lookup.
    return win32::fullName(path, full) == 0 && full.compare(0, 4, LR"(\\.\)") == 0;
}

Error failure(DWORD code, const std::string& path)
{
    return win32::systemFileError(code, kSource, "cannot open", path);
}

} // namespace

PackageName classifyPackageName(const std::string& path)
{
    if (isDevice(path))
        return PackageName::NotAFile;
    DWORD code = 0;
    const DWORD attributes = attributesOf(path, code);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PackageName::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PackageName::Directory : PackageName::FileInFolder;
}

std::optional<std::string> missingFolder(const std::string& path)
{
    const std::optional<std::string> folder = folderOf(path);
    if (!folder)
        return std::nullopt;
    DWORD code = 0;
    // Other codes, such as denied access, do not prove that the folder is absent.
    if (attributesOf(*folder, code) != INVALID_FILE_ATTRIBUTES
        || (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND))
        return std::nullopt;
    return folder;
}

bool leadsNowhere(int number)
{
    return number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND;
}

std::string missingFolderReason(const std::string& folder)
{
    return "the folder \"" + folder + "\" does not exist";
}

Error checkOutput(const std::string& path)
{
    if (isDevice(path))
        return {};
    DWORD code = 0;
    const DWORD attributes = attributesOf(path, code);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failure(kErrorIsFolder, path);
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return failure(ERROR_ACCESS_DENIED, path);
        return {};
    }
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
        return failure(code, path);
    if (const std::optional<std::string> folder = missingFolder(path))
        return fileError(static_cast<int>(ERROR_PATH_NOT_FOUND), kSource, "cannot open", path, missingFolderReason(*folder));
    // A file not found in a folder that is there is simply a new output; a path not found stays an
    // error even when no folder can be named.
    return code == ERROR_PATH_NOT_FOUND ? failure(code, path) : Error{};
}

} // namespace trovik::cli
