// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "ExtractionRun.h"
#include "Interrupt.h"
#include "ProgressLine.h"
#include "Quoting.h"

#include <trovik/Version.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Exit statuses that scripts rely on.
constexpr int kExitSplit = 0;
constexpr int kExitNotAPackage = 1;
constexpr int kExitFailure = 2;

// Bytes per copy step. Nothing here animates, so a step can move a lot at once; 8 MiB still takes
// only milliseconds on a disk, so a signal or the progress line waits no longer than that.
constexpr std::size_t kStepLength = std::size_t(8) << 20;

// One line: the program, the package, and what the window would say without its "Error: ".
void report(const trovik::RunRequest& request, std::string message)
{
    constexpr std::string_view kWindowPrefix = "Error: ";
    if (message.starts_with(kWindowPrefix))
        message.erase(0, kWindowPrefix.size());
    const std::string text = trovik::cli::messageText(message, {request.packagePath, request.xbiPath, request.swupPath});
    std::fprintf(stderr, "trovik-split: %s: %s\n", trovik::cli::quoteName(request.packagePath).c_str(), text.c_str());
}

// Splits one package. Its step callback is the one place that can stop a run: returning false
// ends the run with RunExit::Stopped.
trovik::RunExit splitPackage(trovik::RunRequest request)
{
    request.stepLength = kStepLength;
    trovik::cli::ProgressLine progress(trovik::cli::quoteName(request.packagePath));
    const trovik::RunOutcome outcome =
        trovik::extractionRunWithProgress(request, [&progress](const trovik::RunProgress& step) {
            progress.update(step);
            return trovik::cli::interruptingSignal() == 0;
        });
    progress.finish();
    // A stop comes only from a signal, which main reports once for the whole batch.
    if (outcome.exit != trovik::RunExit::Stopped && !outcome.message.empty())
        report(request, outcome.message);
    return outcome.exit;
}

} // namespace

int main(int argc, char** argv)
{
    // Names are shown with the characters the terminal's locale can print; messages stay in English.
    std::setlocale(LC_CTYPE, "");

    using trovik::cli::CommandLine;
    const CommandLine line = trovik::cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(trovik::cli::kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(trovik::cli::kHelp, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitSplit : kExitFailure;
    case CommandLine::Action::Version:
        std::printf("trovik-split %s\n", trovik::kVersion);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitSplit : kExitFailure;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "trovik-split: %s\n", line.problem.c_str());
        return kExitFailure;
    case CommandLine::Action::Split:
        break;
    }

    // A package that fails does not stop the others; a stopped run stops the batch.
    trovik::cli::catchInterrupts();
    bool failed = false;
    bool notAPackage = false;
    bool interrupted = false;
    for (const trovik::RunRequest& request : line.runs) {
        // A signal between two packages stops the batch before the next one starts.
        interrupted = trovik::cli::interruptingSignal() != 0;
        if (interrupted)
            break;
        const trovik::RunExit exit = splitPackage(request);
        failed = failed || exit == trovik::RunExit::Failure;
        notAPackage = notAPackage || exit == trovik::RunExit::NotAPackage;
        interrupted = exit == trovik::RunExit::Stopped;
        if (interrupted)
            break;
    }
    // A signal that came after the last run had completed changes nothing it did.
    if (const int signal = trovik::cli::interruptingSignal(); interrupted) {
        std::fprintf(stderr, "trovik-split: %s\n", trovik::cli::interruptionText(signal));
        trovik::cli::endByInterruption(signal);
    }
    return failed ? kExitFailure : notAPackage ? kExitNotAPackage : kExitSplit;
}
