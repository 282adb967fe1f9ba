// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace trovik::cli {

// A file name for a message, in the quoting a POSIX shell reads back: bare when it holds only
// harmless characters ("update.exe"), otherwise in single quotes, with control characters,
// bytes that are no character of the locale, and bidirectional controls written as $'\n',
// $'\033', $'\377' between the quoted pieces ('a'$'\n''b'). Such a name can never break the
// message line or move the cursor. Characters beyond ASCII pass as they are only in a UTF-8 locale.
std::string quoteName(const std::string& name);

// The same quoting, with quotes also around a harmless name ('update.exe'), for a name within a
// sentence.
std::string quoteNameAlways(const std::string& name);

// A name within a sentence of a message: in double quotes ("a b.exe"), or, where it holds what
// must not reach the terminal as it is, in the quoting of quoteName ('a'$'\n''b.exe').
std::string quoteNameInText(const std::string& name);

// Free text (the system's reason) fit for one line of the terminal: control characters and
// foreign bytes in it are written as a backslash and three octal digits.
std::string messageText(const std::string& text);

} // namespace trovik::cli
