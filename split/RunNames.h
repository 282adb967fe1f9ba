// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovik {

// The names a run makes beside an output whose file is named `name` (no folder): the hidden
// temporary it writes (".NAME.trovik-tmp"), the hidden name that holds the older file meanwhile
// (".NAME.trovik-old"), and the names a stopped run keeps what it wrote under ("NAME.part",
// "NAME.part.1" ... "NAME.part.999"). Both systems' file layers take them from here.
//
// A name is at most kNameMax units long, in the units of its system: bytes of UTF-8 on POSIX
// (std::string), UTF-16 units on Windows (std::u16string). One that would be longer is cut at a
// character boundary and given "~" and 16 hex digits of a hash of the whole name, so that names
// that share their start stay apart. On Windows, which ignores case, the hash is taken of
// `comparedAs`, the name in the one case that all its spellings share; empty stands for the name.

inline constexpr std::size_t kNameMax = 255;
inline constexpr int kPartNames = 1000;

std::string temporaryName(std::string_view name);
std::string olderName(std::string_view name);
// number from 0 ("NAME.part") to kPartNames - 1.
std::string partName(std::string_view name, int number);

std::u16string temporaryName(std::u16string_view name, std::u16string_view comparedAs = {});
std::u16string olderName(std::u16string_view name, std::u16string_view comparedAs = {});
std::u16string partName(std::u16string_view name, int number, std::u16string_view comparedAs = {});

} // namespace trovik
