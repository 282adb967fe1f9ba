// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

// Bytes of the UTF-8 character that starts at text[at]; a byte that starts no valid sequence
// counts as a character of its own.
std::size_t characterLength(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// Where the last count characters of text begin, or npos when it has fewer. File names are
// UTF-8, and the window drops characters, not bytes: "fw.äöü" gives "fw.xbi" in both.
std::size_t startOfLastCharacters(const std::string& text, std::size_t count)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += characterLength(text, at))
        starts.push_back(at);
    return starts.size() < count ? std::string::npos : starts[starts.size() - count];
}

} // namespace

std::string defaultXbiPath(const std::string& packagePath)
{
    return packagePath.substr(0, startOfLastCharacters(packagePath, 3)) + "xbi";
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
        if (startOfLastCharacters(line.request.packagePath, 3) == std::string::npos)
            return refuse("cannot derive the XBI path from \"" + line.request.packagePath + "\"; give it with --xbi");
        line.request.xbiPath = defaultXbiPath(line.request.packagePath);
    }
    return line;
}

} // namespace trovik::cli
