// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include "Quoting.h"
#include "Stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace trovik::cli {

namespace {

bool outputFailed = false;

std::string outputPart(const char* kind, const std::string& path, std::int64_t length, bool dryRun)
{
    return std::string(dryRun ? "; would write " : "; wrote ") + kind + " " + quoteName(path) + " ("
         + std::to_string(length) + " bytes)";
}

} // namespace

void reportFailure(const RunRequest& request, Error error)
{
    std::vector<std::string> pathsInReason{request.packagePath, request.xbiPath, request.swupPath};
    // The system says only "No such file or directory" when a folder on the way is missing.
    if (!error.missingFolder.empty()) {
        error.reason = "the folder \"" + error.missingFolder + "\" does not exist";
        pathsInReason.push_back(error.missingFolder);
    }
    const std::string& name = error.path.empty() ? request.packagePath : error.path;
    const std::string& reason = error.path.empty() || error.reason.empty() ? error.description : error.reason;
    writeText(stderr, "trovik-split: " + quoteName(name) + ": " + messageText(reason, pathsInReason) + "\n");
}

void reportWarning(const RunRequest& request, const Error& warning)
{
    const std::string& name = warning.path.empty() ? request.packagePath : warning.path;
    const std::string& reason = warning.reason.empty() ? warning.description : warning.reason;
    writeText(stderr, "trovik-split: " + quoteName(name) + ": warning: "
                          + messageText(reason, {request.packagePath, request.xbiPath, request.swupPath}) + "\n");
}

std::string summaryLine(const RunRequest& request, const RunOutcome& outcome)
{
    std::string line = quoteName(request.packagePath) + ": marker at " + std::to_string(outcome.markerOffset);
    if (request.xbiSwitch == 1)
        line += outputPart("XBI", request.xbiPath, outcome.packageLength - outcome.markerOffset, request.searchOnly);
    if (request.swupSwitch == 1)
        line += outputPart("SWUP", request.swupPath, outcome.markerOffset, request.searchOnly);
    return line + "\n";
}

bool writeStandardOutput(const std::string& text)
{
    if (outputFailed)
        return false;
    errno = 0;
    if (writeText(stdout, text) && std::fflush(stdout) == 0)
        return true;
    const int number = errno;
    outputFailed = true;
    writeText(stderr, std::string("trovik-split: cannot write to standard output: ")
                          + (number != 0 ? std::strerror(number) : "write error") + "\n");
    return false;
}

bool standardOutputFailed()
{
    return outputFailed;
}

} // namespace trovik::cli
