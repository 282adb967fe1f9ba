// SPDX-License-Identifier: GPL-3.0-or-later
// What the command-line tests need to start trovik-split and see how it ended.
#pragma once

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace trovik::test {

// What a run wrote on standard output and standard error, and its exit status.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The child's wait status, waited for through interruptions.
inline int rawStatusOf(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A wait status as a shell tells it: the exit status, or 128 + the signal that ended the child.
inline int statusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int waitFor(pid_t pid)
{
    return statusOf(rawStatusOf(pid));
}

// trovik-split's argument vector: its own path, then the arguments, which must outlive it.
inline std::vector<char*> toolArgv(std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(TROVIK_SPLIT_EXE)};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// The test's environment with the locale fixed, so that how names are quoted and the language of
// the system's reasons do not depend on the machine; extra settings replace the test's own.
struct Environment {
    explicit Environment(const std::string& locale, const std::vector<std::string>& extra = {})
    {
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text(*variable);
            const std::string_view name = text.substr(0, text.find('=') + 1);
            const bool overridden = std::any_of(extra.begin(), extra.end(),
                                                [&](const std::string& set) { return set.starts_with(name); });
            if (!text.starts_with("LANG=") && !text.starts_with("LC_") && !text.starts_with("LANGUAGE=")
                && !text.starts_with("LOCPATH=") && !overridden)
                strings.emplace_back(text);
        }
        if (!locale.empty())
            strings.push_back("LC_ALL=" + locale);
        strings.insert(strings.end(), extra.begin(), extra.end());
        for (std::string& text : strings)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

} // namespace trovik::test
