// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "ExtractionRun.h"
#include "Interrupt.h"
#include "Json.h"
#include "MarkerList.h"
#include "ProgressLine.h"
#include "Quoting.h"
#include "Report.h"
#include "Stream.h"

#include <trovik/Version.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <WideName.h>
#endif

namespace {

// Exit statuses that scripts rely on.
constexpr int kExitSplit = 0;
constexpr int kExitNotAPackage = 1;
constexpr int kExitFailure = 2;
// A failure after part of the XBI part went to standard output: what a pipe received is no XBI file.
constexpr int kExitStandardOutputCut = 3;

// What one package's run tells main.
struct PackageEnd {
    trovik::RunExit exit = trovik::RunExit::Success;
    bool standardOutputCut = false;
};

// Bytes per copy step. Nothing here animates, so a step can move a lot at once; 8 MiB still takes
// only milliseconds on a disk, so a signal or the progress line waits no longer than that.
constexpr std::size_t kStepLength = std::size_t(8) << 20;

// The GNU form: name and version, copyright, licence, warranty.
std::string versionText()
{
    return std::string("trovik-split (") + trovik::kProductName + ") " + trovik::kVersion + "\n"
         + "Copyright " + trovik::kLegalCopyright + ".\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

int statusOf(trovik::RunExit exit)
{
    return exit == trovik::RunExit::Success ? kExitSplit : exit == trovik::RunExit::NotAPackage ? kExitNotAPackage
                                                                                              : kExitFailure;
}

// With --json, the package's object on standard output; the message on standard error stays.
void reportJson(const trovik::RunRequest& request, const trovik::RunOutcome& outcome, trovik::RunExit exit,
                const std::vector<std::int64_t>* offsets, const std::string& errorFile, const std::string& errorReason)
{
    trovik::cli::JsonRecord record;
    record.request = &request;
    record.outcome = &outcome;
    record.status = statusOf(exit);
    record.offsets = offsets;
    record.errorFile = errorFile;
    record.errorReason = errorReason;
    trovik::cli::writeStandardOutput(trovik::cli::jsonLine(record));
}

// Splits one package (or, for a dry run, finds out whether it could be split). Its step callback
// is the one place that can stop a run: returning false ends the run with RunExit::Stopped.
PackageEnd splitPackage(trovik::RunRequest request, const trovik::cli::CommandLine& line,
                        trovik::SearchWindows& windows)
{
    request.stepLength = kStepLength;
    request.hashParts = line.sha256;
    request.searchWindows = &windows;
    // Nothing here answers events while the disk takes its time: the waits need no thread.
    request.waitAside = false;
    trovik::cli::ProgressLine progress(trovik::cli::quoteName(request.packagePath));
    const trovik::RunOutcome outcome =
        trovik::extractionRunWithProgress(request, [&progress](const trovik::RunProgress& step) {
            progress.update(step);
            return trovik::cli::interruptingSignal() == 0;
        });
    progress.finish();
    // First, as the older file that a killed run left aside is back before the run begins.
    for (const trovik::Error& warning : outcome.warnings)
        trovik::cli::reportWarning(request, warning);
    if (outcome.exit == trovik::RunExit::Success && line.xbiWanted && request.xbiSwitch != 1) {
        // A package that was no file when its name was looked at has become one.
        trovik::cli::reportProblem(request.packagePath, trovik::cli::noXbiPathBeside());
        if (line.json) {
            trovik::RunOutcome refused = outcome;
            refused.exit = trovik::RunExit::Failure;
            reportJson(request, refused, refused.exit, nullptr, request.packagePath, trovik::cli::noXbiPathBeside());
        }
        return {trovik::RunExit::Failure, false};
    }
    switch (outcome.exit) {
    case trovik::RunExit::Success:
        if (line.json)
            reportJson(request, outcome, outcome.exit, nullptr, "", "");
        // Standard output holds the XBI part alone when it takes it.
        if (line.verbose && request.xbiToStandardOutput)
            trovik::cli::writeText(stderr, trovik::cli::summaryLine(request, outcome));
        else if (line.verbose)
            trovik::cli::writeStandardOutput(trovik::cli::summaryLine(request, outcome));
        if (line.sha256 && !line.json)
            trovik::cli::writeStandardOutput(trovik::cli::sha256Lines(request, outcome));
        break;
    case trovik::RunExit::NotAPackage:
    case trovik::RunExit::Failure:
        trovik::cli::reportFailure(request, outcome.error);
        if (line.json)
            reportJson(request, outcome, outcome.exit, nullptr, trovik::cli::failureFile(request, outcome.error),
                       trovik::cli::failureReason(outcome.error));
        break;
    case trovik::RunExit::Stopped:
        // A stop comes only from a signal, which main reports once for the whole batch.
        break;
    }
    return {outcome.exit, outcome.exit == trovik::RunExit::Failure && outcome.standardOutputWritten};
}

// Lists every marker of one package, a line each as it is found: "OFFSET 0xHEX", behind the
// package's name and ": " when named is set (several packages), as grep names its files. With
// --json, the offsets go into the package's object instead.
trovik::RunExit listPackage(trovik::RunRequest request, const trovik::cli::CommandLine& line)
{
    request.stepLength = kStepLength;
    const std::string prefix = line.runs.size() > 1 ? trovik::cli::quoteName(request.packagePath) + ": " : "";
    std::vector<std::int64_t> offsets;
    trovik::cli::ProgressLine progress(trovik::cli::quoteName(request.packagePath));
    const trovik::RunOutcome outcome = trovik::listMarkers(
        request,
        [&prefix, &offsets, &line](std::int64_t offset) {
            if (line.json) {
                offsets.push_back(offset);
                return true;
            }
            // Nothing more is listed once standard output is gone.
            return trovik::cli::writeStandardOutput(prefix + trovik::cli::formatted("%lld 0x%llx\n",
                static_cast<long long>(offset), static_cast<unsigned long long>(offset)));
        },
        [&progress](const trovik::RunProgress& step) {
            progress.update(step);
            return trovik::cli::interruptingSignal() == 0;
        });
    progress.finish();
    const bool failed = outcome.exit == trovik::RunExit::NotAPackage || outcome.exit == trovik::RunExit::Failure;
    if (failed)
        trovik::cli::reportFailure(request, outcome.error);
    if (line.json && outcome.exit != trovik::RunExit::Stopped)
        reportJson(request, outcome, outcome.exit, &offsets,
                   failed ? trovik::cli::failureFile(request, outcome.error) : "",
                   failed ? trovik::cli::failureReason(outcome.error) : "");
    return outcome.exit;
}

// The whole program once the arguments are UTF-8: parse, split each package, report.
int splitAll(const std::vector<std::string>& arguments)
{
    trovik::cli::prepareStandardStreams();
    using trovik::cli::CommandLine;
    const CommandLine line = trovik::cli::parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        return trovik::cli::writeStandardOutput(std::string(trovik::cli::kUsage) + "\n" + trovik::cli::kHelp)
            ? kExitSplit
            : kExitFailure;
    case CommandLine::Action::Version:
        return trovik::cli::writeStandardOutput(versionText()) ? kExitSplit : kExitFailure;
    case CommandLine::Action::UsageError:
        trovik::cli::writeText(stderr, "trovik-split: " + line.problem + "\n" + trovik::cli::tryHelp());
        return kExitFailure;
    case CommandLine::Action::Split:
        break;
    }

    // A package that fails does not stop the others; a stopped run stops the batch.
    trovik::cli::catchInterrupts();
#ifndef _WIN32
    // A reader of the XBI part that goes away fails the run, which then removes what it wrote
    // aside and says so in its exit status, rather than the program dying with its temporaries.
    for (const trovik::RunRequest& request : line.runs) {
        if (request.xbiToStandardOutput)
            std::signal(SIGPIPE, SIG_IGN);
    }
#endif
    bool failed = false;
    bool standardOutputCut = false;
    bool notAPackage = false;
    bool interrupted = false;
    // Made once for the whole batch: a pair of fresh windows for each package cost more than
    // reading a small one.
    trovik::SearchWindows windows;
    for (const trovik::RunRequest& request : line.runs) {
        // A signal between two packages stops the batch before the next one starts.
        interrupted = trovik::cli::interruptingSignal() != 0;
        if (interrupted)
            break;
        const PackageEnd end =
            line.list ? PackageEnd{listPackage(request, line), false} : splitPackage(request, line, windows);
        const trovik::RunExit exit = end.exit;
        standardOutputCut = standardOutputCut || end.standardOutputCut;
        // A verbose line that could not be written is a failure too: the caller asked for it.
        failed = failed || exit == trovik::RunExit::Failure || trovik::cli::standardOutputFailed();
        notAPackage = notAPackage || exit == trovik::RunExit::NotAPackage;
        interrupted = exit == trovik::RunExit::Stopped;
        if (interrupted)
            break;
    }
    // A signal that came after the last run had completed changes nothing it did.
    if (const int signal = trovik::cli::interruptingSignal(); interrupted) {
        trovik::cli::writeText(stderr, std::string("trovik-split: ") + trovik::cli::interruptionText(signal) + "\n");
        trovik::cli::endByInterruption(signal);
    }
    if (standardOutputCut)
        return kExitStandardOutputCut;
    return failed ? kExitFailure : notAPackage ? kExitNotAPackage : kExitSplit;
}

} // namespace

#ifdef _WIN32
// The arguments as the system holds them, UTF-16, so that no character is lost to a code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(trovik::win32::toUtf8(argv[i]));
    return splitAll(arguments);
}
#else
int main(int argc, char** argv)
{
    // The system's reasons come in the user's language, and names are shown with the characters
    // the terminal's locale can print; our own sentences stay English. A locale that is not
    // installed fails the whole of LC_ALL, so then each of the two is taken on its own.
    if (std::setlocale(LC_ALL, "") == nullptr) {
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
    }
    return splitAll(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
