// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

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

// A message text fit for one line of the terminal. A path that the text holds in double quotes
// and that needs escaping is written as quoteName does; what remains of control characters and
// foreign bytes elsewhere is written as a backslash and three octal digits.
std::string messageText(const std::string& text, const std::vector<std::string>& pathsInText);

} // namespace trovik::cli
