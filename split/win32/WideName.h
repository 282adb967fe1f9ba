// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace trovik::win32 {

// File names travel through the split as UTF-8, as on Linux; the system takes them as UTF-16.

// False, leaving wide empty, when utf8 is not well-formed UTF-8.
bool toWide(std::string_view utf8, std::wstring& wide);
// A name the system gave: an unpaired surrogate, which no UTF-8 can hold, becomes U+FFFD.
std::string toUtf8(std::wstring_view wide);

// The absolute form of a name, with the separators and "." and ".." resolved as the system
// resolves them; a \\?\ name as it is. Returns 0, or the Win32 code of the failure:
// ERROR_NO_UNICODE_TRANSLATION for bytes that are not UTF-8, ERROR_INVALID_NAME for a NUL,
// which the system would take for the end of the name.
unsigned long fullName(const std::string& path, std::wstring& full);

// The name to hand to the W calls: absolute, and in the \\?\ form once it is too long for the
// classic limit of 260 characters (\\?\UNC\ for a share). Returns 0 or a code as fullName.
unsigned long systemName(const std::string& path, std::wstring& name);

// The \\?\ form of an absolute name where it is too long for the classic limit; others as they are.
std::wstring longForm(const std::wstring& full);

// A name (no folder) in the one case in which the file system compares names, which all its
// spellings share ("update.xbi" and "UPDATE.XBI" give one); the name as it is where that fails.
std::wstring comparedName(std::wstring_view name);

} // namespace trovik::win32
