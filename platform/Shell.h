// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QUrl;
class QWidget;

namespace trovik::platform {

// Show states and result codes by the shell's convention: a result above 32 is success.
inline constexpr std::int32_t kSwShowNormal = 1;
inline constexpr std::int32_t kShellOpened = 33;
inline constexpr std::int32_t kShellFileNotFound = 2;    // empty or malformed address
inline constexpr std::int32_t kShellAccessDenied = 5;    // an address we refuse to hand over
inline constexpr std::int32_t kShellNoAssociation = 31;  // nothing registered could open it

inline bool shellSucceeded(std::int32_t result) { return result > 32; }

// Opens `file` with the program the desktop has registered for it. Only web (http, https) and
// mail (mailto) addresses are handed over; anything else, a local file or program included, is
// refused. A null or "open" operation means the default action; other operations have no
// handler here. Returns a code by the convention above; never shows anything of its own.
std::int32_t ShellExecuteA(QWidget* owner, const QString& operation, const QString& file,
                           const QString& parameters, const QString& directory,
                           std::int32_t showCmd);

// Where a test puts itself in place of the desktop. The opener receives the address that
// would be opened and returns whether that worked. An empty opener restores the desktop's.
using UrlOpener = std::function<bool(const QUrl& address)>;
void setUrlOpener(UrlOpener opener);

} // namespace trovik::platform
