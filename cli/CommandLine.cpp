// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "DefaultXbiPath.h"
#include "FileIdentity.h"
#include "FileSystem.h"
#include "Quoting.h"
#include "Wildcards.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include <getopt.h>

namespace trovik::cli {

#ifdef _WIN32
// "/?" stands in this text alone because parseCommandLine answers it under _WIN32 alone, and there
// just as the sole argument.
const char* const kUsage = "Usage: trovik-split [OPTION]... PACKAGE...\n"
                           "       trovik-split --help | --version | /?\n";
#else
const char* const kUsage = "Usage: trovik-split [OPTION]... PACKAGE...\n"
                           "       trovik-split --help | --version\n";
#endif

// One string joined from adjacent literals, with the platform's pieces chosen by the #ifdefs
// inside it. The options that exclude each other are written out here by hand, so a changed check
// in parseCommandLine or a new entry in kLongOptions needs its words changed here as well.
const char* const kHelp =
    "Splits each Siemens flash package at the first marker \"Siemens Mobile Phones\n"
    "Software\" + 0x1A: the XBI file receives the marker and every byte behind it,\n"
    "the SWUP file every byte before it.\n"
    "\n"
    "      --xbi=PATH       write the XBI file to PATH (default: PACKAGE with its\n"
    "                       last three characters replaced by \"xbi\", so update.exe\n"
    "                       gives update.xbi); \"-\" writes it to standard output,\n"
    "                       and then nothing else goes there\n"
    "      --no-xbi         write no XBI file\n"
    "      --swup=PATH      write the SWUP file to PATH too (never by default)\n"
    "  -C, --directory=DIR  write the XBI files of default name into DIR, not beside\n"
    "                       each package (not with --xbi, which names its file)\n"
    "  -n, --dry-run        search only and write nothing; the exit status and the\n"
    "                       messages are those of a real run\n"
    "  -v, --verbose        print a line for each package split: where the marker\n"
    "                       is and each output written, with its size\n"
    "  -l, --list           print every offset at which the marker occurs, in\n"
    "                       decimal and hexadecimal, one line each, and write\n"
    "                       nothing (not with --xbi, --swup, -C or --sha256)\n"
    "      --sha256         print the SHA-256 of each part written (with -n, that\n"
    "                       would be), as sha256sum does, so sha256sum -c checks it\n"
    "      --json           print one JSON object per package instead of lines\n"
    "                       (not with -v)\n"
#ifdef _WIN32
    "  -h, --help, /?       show this text and stop (/? given alone)\n"
#else
    "  -h, --help           show this text and stop\n"
#endif
    "      --version        show the version and stop\n"
    "\n"
    "The packages are split one after the other; one that fails does not stop the\n"
    "others. --xbi and --swup name one file, so they take one PACKAGE only. Long\n"
    "options may be shortened to any unique prefix; \"--\" ends the options. Paths\n"
    "are used exactly as given. An XBI name is made only for a package that is a\n"
#ifdef _WIN32
    "file in a folder: for a device or a pipe (NUL, \\\\.\\pipe\\NAME), give\n"
#else
    "file in a folder: for a device, a pipe or a name in /proc (/dev/stdin), give\n"
#endif
    "--xbi. With --no-xbi and no --swup each package is only checked for the\n"
    "marker. Existing output files are replaced, but only once both outputs are\n"
    "complete and on the disk; until then a hidden \".NAME.trovik-tmp\" beside each\n"
    "takes the bytes, and a failed or interrupted run leaves every name as it was.\n"
    "An output that is a package, or two outputs that are one file, are refused.\n"
    "\n"
    "A PACKAGE \"-\" is standard input (a pipe, or a file given with \"<\"), read once\n"
    "from where it stands: the SWUP file is written while the marker is sought, the\n"
    "XBI file from the marker on. It gives no name to make the XBI name from, so it\n"
    "needs --xbi (or --no-xbi), and only a file can take its SWUP part.\n"
#ifdef _WIN32
    "\"*\" and \"?\" in the last part of a PACKAGE are expanded by the program, as cmd\n"
    "leaves them to it; a PACKAGE that matches nothing is taken as typed.\n"
#endif
    "\n"
    "A verbose line reads \"PACKAGE: marker at OFFSET\", followed for each output by\n"
    "\"; wrote XBI NAME (SIZE bytes)\" or \"; wrote SWUP NAME (SIZE bytes)\", with\n"
    "\"would write\" in a dry run; offsets and sizes are in bytes, names are quoted\n"
    "as in messages. With \"--xbi -\" verbose lines go to standard error.\n"
    "\n"
    "A --list line reads \"OFFSET 0xHEX\", with \"PACKAGE: \" in front when several\n"
    "packages are given. A --sha256 line reads \"HASH  NAME\", a name holding \\, a\n"
    "line feed or a carriage return escaped as sha256sum does. A --json object has\n"
    "\"package\", \"marker\" (true, false, or null where the search did not end),\n"
    "\"offset\", \"length\" (of the package), \"status\" (as the exit status), then\n"
    "\"dry_run\" and \"outputs\" (each \"part\", \"name\", \"length\" and with --sha256\n"
    "\"sha256\"), or with --list \"offsets\"; on failure \"error\" with \"file\" and\n"
    "\"reason\". A name that is not UTF-8 is also given byte for byte in hex, in\n"
    "\"package_hex\", \"name_hex\" or \"file_hex\".\n"
    "\n"
    "Exit status: 0 all packages split (or checked) successfully, 1 some were not\n"
#ifdef _WIN32
    "flash packages and none failed, 2 any failure or usage error, 3 a failure\n"
    "after part of the XBI file had gone to standard output (\"--xbi -\"), which then\n"
    "holds no whole XBI file, 0xC000013A when Ctrl+C, Ctrl+Break or closing the\n"
    "console stopped it. Messages go to standard error, one line each:\n"
    "\"trovik-split: FILE: what happened\", FILE being the package or the output\n"
    "that the failure is about (\"-\" for standard input or output).\n";
#else
    "flash packages and none failed, 2 any failure or usage error, 3 a failure\n"
    "after part of the XBI file had gone to standard output (\"--xbi -\"), which then\n"
    "holds no whole XBI file, 128 + N when signal N (SIGINT, SIGTERM, SIGHUP)\n"
    "stopped it. Messages go to standard error, one line each: \"trovik-split: FILE:\n"
    "what happened\", FILE being the package or the output that the failure is\n"
    "about (\"-\" for standard input or output).\n";
#endif

// A sentence's tail without a file name, full stop or line feed: parseCommandLine puts the quoted
// package and a colon in front.
std::string noXbiPathBeside()
{
    return "its name gives no XBI path beside it; give one with " + quoteNameAlways("--xbi");
}

// Unlike the problem texts made in this file, this one ends with its own line feed.
std::string tryHelp()
{
    return "Try " + quoteNameAlways("trovik-split --help") + " for more information.\n";
}

namespace {

// What getopt_long returns for each option. Options with a short form use its letter, so "-n" and
// "--dry-run" reach the same case of the switch. The others count up from 256, beyond any single
// byte, so they cannot collide with a letter. kXbiOption has to stay the lowest of these, since
// refusedOption takes optopt >= kXbiOption to mean a long option without a letter.
enum OptionValue : int {
    kHelpOption = 'h',
    kDirectoryOption = 'C',
    kDryRunOption = 'n',
    kVerboseOption = 'v',
    kListOption = 'l',
    kXbiOption = 256,
    kSwupOption,
    kNoXbiOption,
    kVersionOption,
    kSha256Option,
    kJsonOption,
};

// The null flag pointers make getopt_long return the last field instead of storing it. No value
// occurs twice, so optionName can turn a value back into one name. The last entry, with its null
// name, ends the table for getopt_long, and loops over the table must skip it before they read a
// name.
const option kLongOptions[] = {
    {"xbi", required_argument, nullptr, kXbiOption},
    {"no-xbi", no_argument, nullptr, kNoXbiOption},
    {"swup", required_argument, nullptr, kSwupOption},
    {"directory", required_argument, nullptr, kDirectoryOption},
    {"dry-run", no_argument, nullptr, kDryRunOption},
    {"verbose", no_argument, nullptr, kVerboseOption},
    {"list", no_argument, nullptr, kListOption},
    {"sha256", no_argument, nullptr, kSha256Option},
    {"json", no_argument, nullptr, kJsonOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// Goes back from a value to the long name, also when the short form was typed: 'n' gives
// "--dry-run".
std::string optionName(int value)
{
    for (const option& o : kLongOptions) {
        if (o.name != nullptr && o.val == value)
            return std::string("--") + o.name;
    }
    return "";
}

// Why getopt_long refused what it just read (it reports nothing itself: its messages would
// print names raw). Only a missing argument or an unknown long option has moved on to the next
// argument; within a cluster of short options the one at fault is optopt alone.
std::string refusedOption(int result, const char* lastRead)
{
    // getopt_long says ':' for a missing argument because parseCommandLine's option string starts
    // with a colon; otherwise it would say '?' here too. Only --directory has a short form that
    // takes an argument, so only there must the typed word decide the name: "-nC" at the end of
    // the line is reported as "-C", "--directory" by its long name.
    if (result == ':') {
        const bool typedShort = optopt == kDirectoryOption && std::string(lastRead).rfind("--", 0) != 0;
        return "option " + quoteNameAlways(typedShort ? "-C" : optionName(optopt)) + " needs "
             + (optopt == kDirectoryOption ? "a folder" : "a path");
    }
    // Zero in optopt stands for a long option that matched no entry or several; the other refusals
    // leave the option's value or letter there.
    if (optopt == 0) {
        const std::string text(lastRead);
        // The value is cut off, so "--foo=bar" is reported as "--foo" and can be compared with the
        // table's names.
        const std::string typed = text.substr(0, text.find('='));
        // getopt_long refuses a prefix of several long options as it refuses an unknown one.
        std::string candidates;
        // Counts the long names that start with what was typed: "--ver" fits "--verbose" and
        // "--version", so it is ambiguous, while "--foo" fits none and is unknown. rfind with
        // position 0 looks at the start of the name only. The size test keeps a bare "--" (from
        // "--=x") from matching the whole table with its empty prefix.
        int matches = 0;
        for (const option& o : kLongOptions) {
            if (o.name != nullptr && typed.size() > 2 && std::string(o.name).rfind(typed.substr(2), 0) == 0) {
                candidates += " " + quoteNameAlways(std::string("--") + o.name);
                ++matches;
            }
        }
        if (matches > 1)
            return "option " + quoteNameAlways(typed) + " is ambiguous; possibilities:" + candidates;
        return "unknown option " + quoteNameAlways(typed);
    }
    // Short options without an argument have none to refuse, so these are --help=... and the like.
    if (optopt >= kXbiOption || optopt == kHelpOption || optopt == kDryRunOption || optopt == kVerboseOption
        || optopt == kListOption)
        return "option " + quoteNameAlways(optionName(optopt)) + " takes no argument";
    // What remains is a letter outside the option string, named without its cluster: "-nx" is
    // reported as "-x".
    return "unknown option " + quoteNameAlways(std::string("-") + static_cast<char>(optopt));
}

// The option whose argument was just read, as it was typed: "-C" or its long name.
std::string typedOptionName(int value, char** argv)
{
    // A value in a word of its own follows the word that named the option.
    const char* word = argv[optind - 1] == optarg && optind >= 2 ? argv[optind - 2] : argv[optind - 1];
    // The word was found by comparing pointers, not text: a separate value is itself an element of
    // argv, an attached one points into the option's word. So "-nC" followed by an empty word
    // gives "-C", and "--dir=" gives the full "--directory".
    const bool typedShort = value == kDirectoryOption && std::string(word).rfind("--", 0) != 0;
    return typedShort ? "-C" : optionName(value);
}

// The file that path names, put in folder.
std::string inFolder(const std::string& folder, const std::string& path)
{
#ifdef _WIN32
    // Names stay UTF-8: std::filesystem would take narrow names in the ANSI code page.
    const std::size_t cut = path.find_last_of("/\\:");
    // The colon counts as a separator, so a drive goes the same way as a folder: "C:update.xbi"
    // leaves "update.xbi".
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // No backslash is added after a colon, because "D:" means the current folder of that drive and
    // "D:\" its root. An empty folder must not get one either, or the bare name would move to the
    // root.
    const bool separated = folder.empty() || std::string("/\\:").find(folder.back()) != std::string::npos;
    return separated ? folder + name : folder + "\\" + name;
#else
    // The operator adds a slash only where one is needed: "out" and "out/" with "pk/update.xbi"
    // both give "out/update.xbi".
    return (std::filesystem::path(folder) / std::filesystem::path(path).filename()).string();
#endif
}

// What a package's name is, for making the XBI name from it.
enum class PackageName {
    FileInFolder, // a regular file in a folder: a sibling name belongs to the user
    Directory,
    Missing,      // nothing there, or the system refuses to tell: the run reports why
    NotAFile,     // a device, a pipe or socket, or a name of /proc or /sys (/dev/stdin, /dev/fd/3)
};

// Decides whether parseCommandLine may derive an XBI name, and does so without opening the
// package. It is a look ahead of time: the file can change before the run.
PackageName classifyPackageName(const std::string& path)
{
    Place place;
    Error failure; // the run that follows opens the package and reports why
    if (!systemFileSystem().resolve(path, place, failure))
        return PackageName::Missing;
    switch (place.kind) {
    case PlaceKind::RegularFile:
        return PackageName::FileInFolder;
    case PlaceKind::Folder:
        return PackageName::Directory;
    case PlaceKind::Missing:
        return PackageName::Missing;
    // Leaves the switch for the return below it. A kind without a case would end there too, with
    // the answer that makes parseCommandLine refuse to derive a name.
    case PlaceKind::Other:
        break;
    }
    return PackageName::NotAFile;
}

// In a batch, a later run must not overwrite what an earlier one wrote, nor a package that is
// still to come (or was split already): both are refused before anything runs.
std::optional<std::string> findBatchClash(const std::vector<RunRequest>& runs)
{
    FileSystem& files = systemFileSystem();
    // Keyed by identity and not by the path's text, so different spellings with one identity meet.
    // The whole map is filled before any output is looked up, because an output can also hit a
    // package that stands later in the list.
    std::map<FileIdentity, std::size_t> packages;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].packageFromStandardInput)
            continue;
        // A package without an identity is left out and cannot clash here. For a package given
        // twice emplace keeps the first index.
        if (const std::optional<FileIdentity> identity = files.identityOf(runs[i].packagePath))
            packages.emplace(*identity, i);
    }
    std::map<FileIdentity, std::size_t> outputs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Only XBI files are compared: parseCommandLine allows --swup with one package only, so a
        // SWUP file has no other run to clash with. searchOnly is not looked at, so a dry run is
        // refused for the same clashes as a real one.
        const std::string& xbi = runs[i].xbiPath;
        // A name that cannot be followed fails in its own run, with its reason.
        const std::optional<FileIdentity> key =
            runs[i].xbiSwitch == 1 && !runs[i].xbiToStandardOutput ? files.identityOf(xbi) : std::nullopt;
        if (!key)
            continue;
        const auto package = packages.find(*key);
        // The index test passes over an output that is its own run's package; this function looks
        // for clashes between runs only.
        if (package != packages.end() && package->second != i)
            return quoteName(runs[i].packagePath) + ": its XBI file " + quoteNameAlways(xbi) + " is the package "
                 + quoteNameAlways(runs[package->second].packagePath) + ", given as well";
        // When the identity is there already, emplace inserts nothing and returns the entry of the
        // earlier run, which the message then names. With "-C out", a/update.exe and b/update.exe
        // both lead to out/update.xbi; if that has an identity, the second package is refused.
        const auto [earlier, added] = outputs.emplace(*key, i);
        if (!added)
            return quoteName(runs[i].packagePath) + ": its XBI file " + quoteNameAlways(xbi) + " is also that of "
                 + quoteNameAlways(runs[earlier->second].packagePath);
    }
    return std::nullopt;
}

} // namespace

// Works in a fixed order: scan the options, test which go together, collect the packages, make one
// RunRequest for each, then compare the requests with each other. The first problem ends it, and
// one bad package refuses the whole line, so no request is handed over from a line that is partly
// wrong. Nothing is split here, though the file system is asked about packages and outputs.
CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    // Clearing the runs matters because a later package may be refused after earlier requests were
    // added. Flags such as json and verbose keep what had been read up to then. The lambda returns
    // a copy of line, so "return refuse(...)" ends the parse.
    auto refuse = [&line](std::string problem) {
        line.action = CommandLine::Action::UsageError;
        line.problem = std::move(problem);
        line.runs.clear();
        return line;
    };

#ifdef _WIN32
    // How cmd's own programs are asked for their help.
    if (arguments.size() == 1 && arguments.front() == "/?") {
        line.action = CommandLine::Action::Help;
        return line;
    }
#endif
    // getopt_long reorders its argument vector, so it gets copies.
    std::vector<std::string> words{"trovik-split"};
    // argv will hold pointers into these strings, and optarg points there as well, so words must
    // not grow or change once the loop below has run. getopt_long only reorders the pointers.
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The closing null is not counted in argc, and the operand loop stops one short of the end for
    // it.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    std::optional<std::string> xbiPath;
    std::optional<std::string> swupPath;
    std::optional<std::string> directory;
    bool noXbi = false;
    bool dryRun = false;
    opterr = 0;
    optind = 0; // a fresh scan, also when called more than once
    for (;;) {
        // The leading colon tells a missing argument (':') from an unknown option ('?'), which
        // refusedOption relies on.
        const int result = ::getopt_long(argc, argv.data(), ":hC:nvl", kLongOptions, nullptr);
        if (result == -1)
            break;
        switch (result) {
        // Help and version return at once, before the checks and without needing a PACKAGE. So
        // "--help --foo" shows the help, while "--foo --help" is refused at its first word.
        case kHelpOption:
            line.action = CommandLine::Action::Help;
            return line;
        case kVersionOption:
            line.action = CommandLine::Action::Version;
            return line;
        case kXbiOption:
        case kSwupOption:
        case kDirectoryOption: {
            // One reference for three options, so the tests for a second value and for an empty
            // one are the same for all of them. An optional is needed here to tell "not given"
            // from any value.
            std::optional<std::string>& value = result == kXbiOption ? xbiPath : result == kSwupOption ? swupPath : directory;
            if (value)
                return refuse("option " + quoteNameAlways(optionName(result)) + " is given twice");
            // An empty name would only fail later, as a file that cannot be opened.
            if (*optarg == '\0')
                return refuse("option " + quoteNameAlways(typedOptionName(result, argv.data())) + " needs "
                              + (result == kDirectoryOption ? "a folder" : "a path") + ", not the empty name");
            // Copies the text into a std::string, so it does not depend on words or argv.
            value = optarg;
            break;
        }
        // A switch may be repeated without effect, unlike the options with a value above.
        case kNoXbiOption:
            noXbi = true;
            break;
        case kDryRunOption:
            dryRun = true;
            break;
        case kVerboseOption:
            line.verbose = true;
            break;
        case kListOption:
            line.list = true;
            break;
        case kSha256Option:
            line.sha256 = true;
            break;
        case kJsonOption:
            line.json = true;
            break;
        default:
            // The first call of getopt_long turns the 0 in optind into 1, so this index does not
            // fall below 0.
            return refuse(refusedOption(result, argv[static_cast<std::size_t>(optind) - 1]));
        }
    }
    // The combinations are tested after the scan, so the order in which the options were typed
    // makes no difference.
    if (xbiPath && noXbi)
        return refuse("options " + quoteNameAlways("--xbi") + " and " + quoteNameAlways("--no-xbi")
                      + " exclude each other");
    // Silently writing the named file outside DIR would surprise whoever gave both.
    if (xbiPath && directory)
        return refuse("options " + quoteNameAlways("--xbi") + " and " + quoteNameAlways("--directory")
                      + " exclude each other: " + quoteNameAlways("--xbi") + " names the XBI file exactly, "
                      + quoteNameAlways("--directory") + " is for the names made from packages");
    // --dry-run and --no-xbi are let through, since a listing writes no XBI file in any case.
    if (line.list && (xbiPath || swupPath || directory))
        return refuse("option " + quoteNameAlways("--list") + " writes nothing, so it takes no " + quoteNameAlways("--xbi")
                      + ", " + quoteNameAlways("--swup") + " or " + quoteNameAlways("--directory"));
    if (line.list && line.sha256)
        return refuse("options " + quoteNameAlways("--list") + " and " + quoteNameAlways("--sha256") + " exclude each other: "
                      + quoteNameAlways("--list") + " writes no part to hash");
    if (line.json && line.verbose)
        return refuse("options " + quoteNameAlways("--json") + " and " + quoteNameAlways("--verbose")
                      + " exclude each other: both print on standard output");
    // Tells what the options ask for, not what each run will do: a package that is a folder still
    // gets xbiSwitch 0 below.
    line.xbiWanted = !noXbi && !line.list;

    std::vector<std::string> packages;
    // getopt_long has moved the operands behind the options, and optind is the first of them:
    // "a.exe -n b.exe" has become "-n a.exe b.exe", with optind 2 as the program's name is word 0.
    for (auto operand = argv.begin() + optind; operand != argv.end() - 1; ++operand) {
        if (std::string(*operand) == kStandardStreamName) {
            packages.emplace_back(kStandardStreamName);
            continue;
        }
        // One operand can yield several names, so the counts below are of packages after
        // expansion, not of words typed.
        for (std::string& name : namesOf(*operand))
            packages.push_back(std::move(name));
    }
    if (packages.empty())
        return refuse("no PACKAGE given");
    // Stands before the rule of one PACKAGE for --xbi and --swup, so that standard input given
    // twice gets this reason and not the general one.
    if (std::count(packages.begin(), packages.end(), kStandardStreamName) > 1)
        return refuse(quoteNameAlways(kStandardStreamName) + " (standard input) is given twice; it can be read once");
    // An optional that is not set compares unequal to any name, so this needs no test of its own
    // for a missing --swup.
    if (swupPath == kStandardStreamName)
        return refuse("option " + quoteNameAlways("--swup") + " names a file; only " + quoteNameAlways("--xbi")
                      + " can write to standard output (" + quoteNameAlways(kStandardStreamName) + ")");
    // Standard output carries the XBI part alone.
    if (xbiPath == kStandardStreamName && (line.json || line.sha256))
        return refuse("option " + quoteNameAlways(line.json ? "--json" : "--sha256") + " prints on standard output, which "
                      + quoteNameAlways("--xbi -") + " gives to the XBI part");
    for (const auto& [given, name] : {std::pair{xbiPath.has_value(), "--xbi"}, std::pair{swupPath.has_value(), "--swup"}}) {
        if (given && packages.size() > 1)
            return refuse("option " + quoteNameAlways(name) + " names one file, so it takes one PACKAGE, not "
                          + std::to_string(packages.size()));
    }

    if (line.list) {
        // A listing only reads, so any name that can be read will do, a pipe's included.
        for (const std::string& package : packages) {
            RunRequest request;
            request.packagePath = package;
            request.xbiSwitch = 0;
            request.searchOnly = true;
            line.runs.push_back(std::move(request));
        }
        // Leaves before names are derived and clashes sought; as nothing is written, the same
        // package may be listed twice.
        return line;
    }
    for (const std::string& package : packages) {
        RunRequest request;
        request.packagePath = package;
        request.packageFromStandardInput = package == kStandardStreamName;
        request.xbiToStandardOutput = xbiPath == kStandardStreamName;
        request.xbiSwitch = noXbi ? 0 : 1;
        request.swupSwitch = swupPath ? 1 : 0;
        request.swupPath = swupPath.value_or("");
        // A dry run differs in this field alone. Its paths and switches are made as for a real
        // run, so it meets the same refusals.
        request.searchOnly = dryRun;
        // A name given with --xbi is used without classifying the package, which is how a device
        // or a pipe can be split. With --no-xbi none of the branches applies, and the package is
        // not looked at here either.
        if (xbiPath) {
            request.xbiPath = *xbiPath;
        } else if (!noXbi && request.packageFromStandardInput) {
            return refuse(quoteName(package) + ": standard input gives no name to make an XBI name from; give one with "
                          + quoteNameAlways("--xbi"));
        } else if (!noXbi) {
            const DerivedXbiPath derived = defaultXbiPath(package);
            const PackageName kind = classifyPackageName(package);
            // Tested first, because a device or pipe is refused even if its name would give a path
            // beside it.
            if (kind == PackageName::NotAFile)
                return refuse(quoteName(package) + ": no XBI name can be made from a name that is not a file in "
                              "a folder; give one with " + quoteNameAlways("--xbi"));
            // A file that is there but gives no name is a usage error, which --xbi can cure. If
            // the package is missing instead, the next branch lets its run report that.
            if (kind == PackageName::FileInFolder && !derived.besidePackage)
                return refuse(quoteName(package) + ": " + noXbiPathBeside());
            // A missing package whose name does give a path goes to the else branch and keeps its
            // switches, so it is split normally if it has appeared by the time of its run.
            if (kind == PackageName::Directory || !derived.besidePackage) {
                // Nothing to split and no name to make: the run fails on opening the package and
                // says why. Should a file appear there meanwhile, the run writes nothing.
                request.xbiSwitch = 0;
                request.swupSwitch = 0;
                request.searchOnly = true;
            } else {
                // --directory replaces the folder only. The name still comes from the package, so
                // the checks above apply with it too.
                request.xbiPath = directory ? inFolder(*directory, derived.path) : derived.path;
            }
        }
        line.runs.push_back(std::move(request));
    }
    // Has to wait until all requests have their final paths, those moved by --directory included.
    if (const std::optional<std::string> clash = findBatchClash(line.runs))
        return refuse(*clash);
    return line;
}

} // namespace trovik::cli
