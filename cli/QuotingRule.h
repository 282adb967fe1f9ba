// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// What Quoting.cpp leaves to each system (posix/, win32/): which characters its shell reads as
// more than themselves, how a name is quoted for it, and how a character that must not reach the
// terminal as it is gets written instead. The scan of a name is shared and given to the sides.
namespace trovik::cli::rule {

// Shared: bytes of the printable character at text[at] in the terminal's encoding, or 0 when the
// bytes there are a control character, a bidirectional control or no character at all.
std::size_t printableLength(const std::string& text, std::size_t at);

// The system's side: the bytes of the character at text[at] (which is beyond ASCII) when the
// system's character classes call it printable, else 0; character is set to it.
std::size_t printableBeyondAscii(const std::string& text, std::size_t at, char32_t& character);

// True for a printable ASCII character that the system's shell takes for more than itself, so
// that a name holding it is quoted.
bool isShellSpecial(char c);

// How the unprintable bytes at text[at] are written; length is set to the bytes this stands for.
std::string escapedAt(const std::string& text, std::size_t at, std::size_t& length);

// The name in the system's shell quoting, unprintable characters escaped.
std::string shellQuoted(const std::string& name);

} // namespace trovik::cli::rule
