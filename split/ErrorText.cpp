// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"

#ifdef _WIN32
#include "Text.h"

#include <windows.h>
#else
#include <cstring>
#endif

namespace trovik {

std::string operationText(Operation operation)
{
    switch (operation) {
    case Operation::None: return "cannot use";
    case Operation::Open: return "cannot open";
    case Operation::Read: return "cannot read";
    case Operation::Write: return "cannot write";
    case Operation::SetPosition: return "cannot set the position in";
    case Operation::GetLength: return "cannot get the length of";
    case Operation::GetStatus: return "cannot get the status of";
    case Operation::Close: return "cannot close";
    case Operation::Create: return "cannot create";
    case Operation::CreateTemporary: return "cannot create the new file beside";
    case Operation::Replace: return "cannot replace";
    case Operation::WriteFolder: return "cannot write the folder of";
    case Operation::Split: return "cannot split";
    case Operation::Replaced: return "replaced";
    case Operation::RemoveOlder: return "cannot remove the older file of";
    case Operation::PutBack: return "put back";
    }
    return "cannot use";
}

std::string stepBeforeReason(Operation operation)
{
    switch (operation) {
    case Operation::CreateTemporary: return "cannot create the new file beside it";
    case Operation::WriteFolder: return "cannot write its folder to the disk";
    default: return {};
    }
}

std::string reasonText(const Error& error, const NameInText& quote)
{
    switch (error.number) {
    case kErrorNotAPackage:
        return "This is not a Siemens Flash Package.";
    case kErrorOutputClash:
        if (!error.hiddenName.empty())
            return "the package is at " + quote(error.hiddenName)
                 + ", the name this output is written under until it is complete";
        if (!error.otherOutput.empty())
            return std::string("it is the same file as the ") + outputName(otherOutput(error.role)) + " file "
                 + quote(error.otherOutput);
        return "it is the package " + quote(error.package) + " itself";
    case kErrorPackageShrank:
        return "the file became shorter during the run";
    case kErrorOutputBusy:
        return "another run is writing this file at this moment";
    case kErrorPackageChanged:
        return "the file changed during the run; no output was replaced";
    case kErrorOutputChanged:
        return "it is no longer a plain file";
    case kErrorForeignSymlink:
        return "it is a symlink of another user in a folder that everyone may write to; it is not followed";
    case kErrorOwnershipLost:
        return "the new file is yours, as its owner and group could not be kept; those who could read the older "
               "file through them may not read it";
    case kErrorPackageIsPipe:
        return "it is a pipe or a terminal, and the package must be read twice";
    case kErrorPackageIsDevice:
        return "it is a character device, not a file or a disk";
    case kErrorOutputHeld:
        return "it is the same file as the other output of this run";
    case kErrorOlderPutBack:
        return "the older file is back under this name from " + quote(error.hiddenName)
             + ", where a run that was killed had left it";
    case kErrorHashFailed:
        return "the system's library could not compute the SHA-256 of its parts";
    case kErrorPackageIsTerminal:
        return "it is a terminal; give the package through a pipe or as a file";
    case kErrorSwupNotAside:
        return "the package is read once, while the marker is sought, and only a file can take the SWUP part "
               "before the marker is found";
    default:
        return systemText(error.number);
    }
}

std::string warningText(const Error& warning, const NameInText& quote)
{
    if (warning.operation == Operation::RemoveOlder)
        return "cannot remove the older file " + quote(warning.hiddenName) + ": " + systemText(warning.number)
             + "; the next run that writes this output removes it";
    return reasonText(warning, quote);
}

#ifdef _WIN32
std::string systemText(int number)
{
    const auto code = static_cast<DWORD>(number);
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message(text != nullptr ? reinterpret_cast<const char16_t*>(text) : u"", length);
    ::LocalFree(text);
    // So that it reads like the reason after a file name.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
        message.pop_back();
    if (!message.empty() && message.back() == u'.')
        message.pop_back();
    // The one code of the kind that we give ourselves, for a folder where a file must be: a
    // system without its text (Wine) would say no more than its number.
    if (message.empty() && code == 336) // ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers do not name
        return "it is a folder";
    if (message.empty())
        return "system error " + std::to_string(code);
    return utf8Of(message);
}
#else
std::string systemText(int number)
{
    // In the user's language: the front ends have set the locale.
    return std::strerror(number);
}
#endif

const char* outputName(OutputRole role)
{
    return role == OutputRole::Swup ? "SWUP" : "XBI";
}

OutputRole otherOutput(OutputRole role)
{
    return role == OutputRole::Swup ? OutputRole::Xbi : OutputRole::Swup;
}

} // namespace trovik
