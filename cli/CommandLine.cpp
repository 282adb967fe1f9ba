#include "CommandLine.h"

namespace trovik::cli {

const char* const kUsage = "Usage: trovik-split [--xbi PATH | --no-xbi] [--swup PATH] PACKAGE\n"
                           "       trovik-split --help | --version\n";

const char* const kHelp =
    "Splits a Siemens flash package at the first marker \"Siemens Mobile Phones Software\" + 0x1A:\n"
    "the XBI file receives the marker and every byte behind it, the SWUP file every byte before it.\n"
    "\n"
    "  --xbi PATH   write the XBI file to PATH (default: PACKAGE with its last three\n"
    "               characters replaced by \"xbi\", so update.exe gives update.xbi)\n"
    "  --no-xbi     write no XBI file\n"
    "  --swup PATH  write the SWUP file to PATH as well (it is written only when asked for)\n"
    "  --help       show this text and stop\n"
    "  --version    show the version and stop\n"
    "\n"
    "Paths are used exactly as given. With --no-xbi and no --swup the package is only\n"
    "checked for the marker. Existing output files are overwritten; an output that is the\n"
    "package itself, or two outputs that are one file, are refused and nothing is written.\n"
    "\n"
    "Exit status: 0 split (or checked) successfully, 1 not a flash package,\n"
    "2 any failure or usage error. Messages go to standard error.\n";

std::string defaultXbiPath(const std::string& packagePath)
{
    return packagePath.substr(0, packagePath.size() - 3) + "xbi";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    auto refuse = [&line](std::string problem) {
        line.action = CommandLine::Action::UsageError;
        line.problem = std::move(problem);
        return line;
    };

    bool xbiGiven = false;
    bool noXbi = false;
    bool swupGiven = false;
    bool optionsEnded = false;
    std::vector<std::string> packages;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            packages.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (argument == "--xbi" || argument == "--swup") {
            const bool xbi = argument == "--xbi";
            if (i + 1 == arguments.size())
                return refuse(argument + " needs a path");
            if (xbi ? xbiGiven : swupGiven)
                return refuse(argument + " is given twice");
            (xbi ? line.request.xbiPath : line.request.swupPath) = arguments[++i];
            (xbi ? xbiGiven : swupGiven) = true;
        } else if (argument == "--no-xbi") {
            noXbi = true;
        } else {
            return refuse("unknown option \"" + argument + "\"");
        }
    }
    if (xbiGiven && noXbi)
        return refuse("--xbi and --no-xbi exclude each other");
    if (packages.empty())
        return refuse("no PACKAGE given");
    if (packages.size() > 1)
        return refuse("more than one PACKAGE given (\"" + packages[0] + "\", \"" + packages[1] + "\")");

    line.request.packagePath = packages[0];
    line.request.xbiSwitch = noXbi ? 0 : 1;
    line.request.swupSwitch = swupGiven ? 1 : 0;
    if (!noXbi && !xbiGiven) {
        if (line.request.packagePath.size() < 3)
            return refuse("cannot derive the XBI path from \"" + line.request.packagePath + "\"; give it with --xbi");
        line.request.xbiPath = defaultXbiPath(line.request.packagePath);
    }
    return line;
}

} // namespace trovik::cli
