// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace trovik::cli {

// Every name in a message goes through these, so that a message reads in one quoting: that of
// the system's shell, in which the user can paste a name back. A control character, a byte that
// is no character, or a bidirectional control never reaches the terminal as it is, so a name can
// neither break the message line nor move the cursor; characters beyond ASCII pass as they are
// only where the terminal takes them (on Linux, in a UTF-8 locale).
//
// Linux, as coreutils prints names: single quotes, with such characters as $'\n', $'\033',
// $'\377' between the quoted pieces ('a'$'\n''b'), and a quote character as \' ('it'\''s').
// Windows, as cmd passes arguments: double quotes ("C:\no dir\x.xbi"), such characters as
// <U+000A> within them, a quote character as \" and a backslash before a quote doubled.

// A name at the start of a message ("trovik-split: NAME: ..."): bare when it holds only
// characters that the shell takes as themselves ("update.exe"), otherwise quoted.
std::string quoteName(const std::string& name);

// A name within a sentence: quoted also when harmless ('update.exe' on Linux, "update.exe" on
// Windows), so that it stands out from the words around it.
std::string quoteNameAlways(const std::string& name);

// Free text (the system's reason) fit for one line of the terminal: what a name would have
// escaped is escaped here in the same way, without quotes (\n, \033 on Linux; <U+000A> on Windows).
std::string messageText(const std::string& text);

} // namespace trovik::cli
