// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFileName.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace trovik::platform {

// On Linux, GetOpenFileNameA (OpenFileName.h) shows the desktop's native dialog where Qt offers
// one and Qt's own dialog otherwise.

// A reply that stands in for the person at the next open-file dialog, so that tests never
// wait for one. The reply goes through the same checks and write-back as a real choice.
struct OpenFileAnswer {
    enum class Kind { Choose, Cancel, Fail };

    static OpenFileAnswer choose(QStringList paths, std::int32_t filterIndex = 0);
    static OpenFileAnswer cancel();
    static OpenFileAnswer fail(std::uint32_t errorCode);

    Kind kind = Kind::Cancel;
    QStringList paths;            // absolute paths; several only for a multi-select dialog
    std::int32_t filterIndex = 0; // 1-based filter in use at the close; 0 keeps the preselected one
    std::uint32_t errorCode = 0;
};

// Queued replies answer the next dialogs in order; with none left the real dialog is shown.
void queueOpenFileAnswer(OpenFileAnswer answer);

// Drops the queued replies and the records seen.
void clearOpenFileAnswers();

// Copies of the records as the pre-answered calls were given them, oldest first.
const std::vector<OPENFILENAME>& answeredOpenFileRecords();

} // namespace trovik::platform
