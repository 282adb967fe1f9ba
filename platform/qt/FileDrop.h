// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <Qt>

#include <optional>

class QMimeData;

namespace trovik::platform {

// Whether dropped data names files or addresses: URLs, or text that reads as a file: URL
// (some sources send a dragged file as text alone).
bool carriesUrls(const QMimeData& data);

// The local path of the one file that the data names, when it names exactly one local file
// (not a folder) and the drop can copy or link it. Never a move: the source would delete
// the file once it believed it delivered.
std::optional<QString> droppedLocalFile(const QMimeData& data, Qt::DropActions possible);

// The action to accept such a drop with: copy where offered, else link.
Qt::DropAction fileDropAction(Qt::DropActions possible);

} // namespace trovik::platform
