// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "ExtractionRun.h"
#include "Interrupt.h"
#include "ProgressLine.h"

#include <trovik/Version.h>

#include <cstdio>

namespace {

// Exit statuses that scripts rely on.
constexpr int kExitSplit = 0;
constexpr int kExitNotAPackage = 1;
constexpr int kExitFailure = 2;

} // namespace

int main(int argc, char** argv)
{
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
        std::fprintf(stderr, "trovik-split: %s\n%sTry \"trovik-split --help\" for more.\n", line.problem.c_str(),
                     trovik::cli::kUsage);
        return kExitFailure;
    case CommandLine::Action::Split:
        break;
    }

    trovik::cli::catchInterrupts();
    trovik::cli::ProgressLine progress;
    const trovik::RunOutcome outcome =
        trovik::extractionRunWithProgress(line.request, [&progress](const trovik::RunProgress& step) {
            progress.update(step);
            return trovik::cli::interruptingSignal() == 0;
        });
    progress.finish();
    if (outcome.exit == trovik::RunExit::Stopped) {
        const int signal = trovik::cli::interruptingSignal();
        std::fprintf(stderr, "trovik-split: %s\n", trovik::cli::interruptionText(signal));
        return 128 + signal;
    }
    if (!outcome.message.empty())
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
    switch (outcome.exit) {
    case trovik::RunExit::Success:
        return kExitSplit;
    case trovik::RunExit::NotAPackage:
        return kExitNotAPackage;
    case trovik::RunExit::Failure:
    case trovik::RunExit::Stopped:
        break;
    }
    return kExitFailure;
}
