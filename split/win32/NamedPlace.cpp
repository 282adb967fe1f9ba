// SPDX-License-Identifier: GPL-3.0-or-later
#include "NamedPlace.h"

#include "UniqueHandle.h"
#include "WideName.h"

#include <windows.h>

namespace trovik::win32 {

namespace {

// A name that leads nowhere cannot be opened: the failure is the open's.
bool fail(Error& failure, const std::string& path, DWORD code, std::string missingFolder = {})
{
    failure = Error{Operation::Open, path, static_cast<int>(code)};
    failure.missingFolder = std::move(missingFolder);
    return false;
}

// The folder part of a path as it is spelled ("C:\" for a name in a drive's root), or nothing
// for a bare name ("update.exe", "C:x").
std::string spelledFolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return {};
    return path.substr(0, cut == 0 || path[cut - 1] == ':' ? cut + 1 : cut);
}

// The spelled folder of path where that folder is not there, so that the user learns which one.
std::string missingFolderOf(const std::string& path)
{
    std::string folder = spelledFolderOf(path);
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder[folder.size() - 2] != ':')
        folder.pop_back();
    std::wstring name;
    if (folder.empty() || systemName(folder, name) != 0)
        return {};
    if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
        return {};
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? folder : std::string();
}

} // namespace

FileIdentity identityFrom(unsigned long volumeSerial, unsigned long indexHigh, unsigned long indexLow)
{
    return FileIdentity{volumeSerial, (std::uint64_t{indexHigh} << 32) | indexLow, {}};
}

unsigned long identityOfName(const std::wstring& name, FileIdentity& identity)
{
    const UniqueFileHandle handle(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.isOpen())
        return ::GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info))
        return ::GetLastError();
    identity = identityFrom(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    return 0;
}

bool locateName(const std::string& path, NamedPlace& named, Error& failure)
{
    named = {};
    failure = {};
    std::wstring full;
    if (const DWORD code = fullName(path, full))
        return fail(failure, path, code);
    // Device names (NUL, CON, COM1) and \\.\ names lead to no file in a folder.
    if (full.compare(0, 4, LR"(\\.\)") == 0) {
        named.full = full;
        named.place.kind = PlaceKind::Other;
        // Known by its name alone, never opened to ask: an open of a named pipe takes one of its
        // instances, and a server with one left would answer the run's own write "Pipe busy".
        named.place.identity = FileIdentity{0, 0, toUtf8(comparedName(full))};
        return true;
    }
    named.full = longForm(full);
    const std::size_t separator = full.find_last_of(L"\\/");
    if (separator != std::wstring::npos) {
        named.folder = full.substr(0, separator + 1);
        named.name = full.substr(separator + 1);
    }
    named.attributes = ::GetFileAttributesW(named.full.c_str());
    if (named.attributes != INVALID_FILE_ATTRIBUTES) {
        const bool folder = (named.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        named.place.kind = folder ? PlaceKind::Folder : PlaceKind::RegularFile;
        if (const DWORD code = identityOfName(named.full, named.place.identity))
            return fail(failure, path, code);
    } else {
        const DWORD code = ::GetLastError();
        // A name that ends in a separator names a folder, and one that is not there cannot be made.
        if (code != ERROR_FILE_NOT_FOUND || named.name.empty())
            return fail(failure, path, code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code, missingFolderOf(path));
        named.place.kind = PlaceKind::Missing;
        if (const DWORD folderCode = identityOfName(longForm(named.folder), named.place.identity))
            return fail(failure, path, folderCode, missingFolderOf(path));
        // The name as the system compares it: without regard to letter case.
        named.place.identity.newName = toUtf8(comparedName(named.name));
    }
    if (separator != std::wstring::npos) {
        const std::wstring folder = full.substr(0, separator == 0 || full[separator - 1] == L':' ? separator + 1 : separator);
        named.place.folder = toUtf8(folder);
        named.place.name = toUtf8(named.name);
    }
    return true;
}

} // namespace trovik::win32
