// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExtractionRun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trovik::cli {

// A JSON string holding text: ", \ and the control characters escaped, every other well-formed
// UTF-8 character as it is, and each byte that starts no such character as U+FFFD.
std::string jsonString(const std::string& text);

// "key":"NAME" for a name, and where its bytes are not all UTF-8 (so that the string above cannot
// give them back) also "key_hex":"..." with every byte of it in two lower-case hex digits.
std::string jsonName(const std::string& key, const std::string& name);

// What one package's run or listing gave, as the JSON object trovik-split --json prints for it.
struct JsonRecord {
    const RunRequest* request = nullptr;
    const RunOutcome* outcome = nullptr;
    int status = 0;                              // the exit status this package alone would give
    const std::vector<std::int64_t>* offsets = nullptr; // for --list: every marker's offset
    // For a failure: the file it is about and why, as the message on standard error says it.
    std::string errorFile;
    std::string errorReason;
};

// The object on one line, ended by "\n".
std::string jsonLine(const JsonRecord& record);

} // namespace trovik::cli
