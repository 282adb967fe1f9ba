// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunMessages.h"

#include <ErrorText.h>

namespace trovik::rules {

namespace {

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string sentence(const Error& error)
{
    const std::string name = quoted(error.path);
    if (error.number == kErrorOutputClash && !error.package.empty())
        return std::string("the ") + outputName(error.role) + " file " + name + " is the package "
             + quoted(error.package) + " itself";
    if (error.number == kErrorOutputClash && !error.otherOutput.empty())
        return std::string("the ") + outputName(otherOutput(error.role)) + " file " + quoted(error.otherOutput)
             + " and the " + outputName(error.role) + " file " + name + " are the same file";
    if (error.number == kErrorPackageChanged)
        return "the package " + name + " changed during the run; no output was replaced";
    return operationText(error.operation) + " " + name + ": " + reasonText(error, quoted);
}

} // namespace

std::string errorMessage(const Error& error)
{
    if (error.number == kErrorNotAPackage)
        return kNotAPackageMessage;
    return std::string(kErrorPrefix) + sentence(error);
}

std::string warningLine(const Error& warning)
{
    return "trovik: " + quoted(warning.path) + ": warning: " + warningText(warning, quoted) + "\n";
}

std::string outcomeMessage(const RunOutcome& outcome, bool ending)
{
    const bool failed = outcome.exit == RunExit::Failure || outcome.exit == RunExit::NotAPackage;
    return ending || !failed ? std::string() : errorMessage(outcome.error);
}

} // namespace trovik::rules
