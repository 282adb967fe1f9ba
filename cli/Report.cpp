// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include "Quoting.h"
#include "Stream.h"

#include <ErrorText.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trovik::cli {

namespace {

// Turns the results of a run into single lines of text: failures and warnings for standard error,
// the verbose summary for standard output. Names go through quoteName() and reasons through
// messageText(). This flag is shared by the two functions at the end; once set it stays set, so a
// broken standard output is reported once and not for each package.
bool outputFailed = false;

std::string outputPart(const char* kind, const std::string& path, std::int64_t length, bool dryRun)
{
    return std::string(dryRun ? "; would write " : "; wrote ") + kind + " " + quoteName(path) + " ("
         + std::to_string(length) + " bytes)";
}

// One line of sha256sum's.
std::string sha256Line(const std::string& name, const std::optional<Sha256Digest>& digest)
{
    if (!digest)
        return "";
    std::string escaped;
    for (const char c : name) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return (escaped.size() != name.size() ? "\\" : "") + hexOf(*digest) + "  " + escaped + "\n";
}

} // namespace

std::string failureFile(const RunRequest& request, const Error& error)
{
    return error.path.empty() ? request.packagePath : error.path;
}

// The reason, and the step where the reason is not the file's own: the line names the file already.
std::string failureReason(const Error& error)
{
    // The system says only "No such file or directory" when a folder on the way is missing.
    const std::string reason = !error.missingFolder.empty()
        ? "the folder " + quoteNameAlways(error.missingFolder) + " does not exist"
        : messageText(reasonText(error, quoteNameAlways));
    const std::string step = stepBeforeReason(error.operation);
    return step.empty() ? reason : step + ": " + reason;
}

std::string sha256Lines(const RunRequest& request, const RunOutcome& outcome)
{
    return (request.xbiSwitch == 1 ? sha256Line(request.xbiPath, outcome.xbiSha256) : "")
         + (request.swupSwitch == 1 ? sha256Line(request.swupPath, outcome.swupSha256) : "");
}

void reportProblem(const std::string& name, const std::string& text)
{
    writeText(stderr, "trovik-split: " + quoteName(name) + ": " + text + "\n");
}

void reportFailure(const RunRequest& request, const Error& error)
{
    reportProblem(failureFile(request, error), failureReason(error));
}

void reportWarning(const RunRequest& request, const Error& warning)
{
    reportProblem(warning.path.empty() ? request.packagePath : warning.path,
                  "warning: " + messageText(warningText(warning, quoteNameAlways)));
}

std::string summaryLine(const RunRequest& request, const RunOutcome& outcome)
{
    // The marker divides the package: SWUP is what lies before it, XBI runs from it to the end.
    // With 30031 bytes and the marker at 10000, that is 10000 and 20031 bytes.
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
    // Cleared so that an older error number is not taken for the cause of this failure.
    errno = 0;
    if (writeText(stdout, text) && std::fflush(stdout) == 0)
        return true;
    // Saved first, because writing to standard error may change errno.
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
