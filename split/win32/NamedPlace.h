// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"

#include <string>

namespace trovik::win32 {

// Where a name leads, with what the Windows side needs beyond what every system tells.
struct NamedPlace {
    Place place;
    // The name in the system's form for the W calls (absolute, \\?\ where it is long); for a name
    // in a folder that folder, absolute with its final separator, and the final name in it.
    std::wstring full;
    std::wstring folder;
    std::wstring name;
    unsigned long attributes = 0xFFFFFFFFu; // INVALID_FILE_ATTRIBUTES where nothing is there
};

// The resolver of this system: the name made absolute as the system makes it (GetFullPathNameW),
// what is there (its attributes), and its identity (volume serial and file index), also for the
// folder of a name not there yet. Device names (NUL, CON, \\.\ names) are Other. Returns false
// with failure set (a failure to open path, with a Win32 code) when the name leads nowhere.
bool locateName(const std::string& path, NamedPlace& named, Error& failure);

// The identity of a file as the system gives it for an open handle.
FileIdentity identityFrom(unsigned long volumeSerial, unsigned long indexHigh, unsigned long indexLow);

// The identity of what name (in the system's form) leads to, a folder included, asked without
// disturbing a run that has the file open. Returns 0, or the Win32 code of the failure.
unsigned long identityOfName(const std::wstring& name, FileIdentity& identity);

} // namespace trovik::win32
