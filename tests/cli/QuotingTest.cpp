// SPDX-License-Identifier: GPL-3.0-or-later
// How trovik-split quotes a name on each system: the quoting of that system's shell, in which a
// user pastes the name back, and escapes that never let a name break the line or move the cursor.
#include "Quoting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace trovik::test {
namespace {

struct QuotingCase {
    const char* what;
    std::string name;
    std::string atStart;    // quoteName
    std::string inSentence; // quoteNameAlways
};

void expectQuoting(const QuotingCase& c)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cli::quoteName(c.name), c.atStart);
    EXPECT_EQ(cli::quoteNameAlways(c.name), c.inSentence);
}

#ifdef _WIN32

// As cmd passes a program its arguments: double quotes where cmd would read more than the
// characters, the C runtime's backslash rule before a quote character, <U+XXXX> for a character
// that must not reach the console.
TEST(Quoting, NamesReadAsACmdUserPastesThem)
{
    const QuotingCase cases[] = {
        {"plain", "update.exe", "update.exe", "\"update.exe\""},
        {"space", "a b.exe", "\"a b.exe\"", "\"a b.exe\""},
        {"single quote, nothing to cmd", "it's.exe", "it's.exe", "\"it's.exe\""},
        {"backslash path", "C:\\Flash\\update.exe", "C:\\Flash\\update.exe", "\"C:\\Flash\\update.exe\""},
        {"backslash path with a space", "C:\\no dir\\x.xbi", "\"C:\\no dir\\x.xbi\"", "\"C:\\no dir\\x.xbi\""},
        {"ampersand", "a&b.exe", "\"a&b.exe\"", "\"a&b.exe\""},
        {"pipe and redirections", "a|b<c>d", "\"a|b<c>d\"", "\"a|b<c>d\""},
        {"caret", "a^b", "\"a^b\"", "\"a^b\""},
        {"parentheses", "update (1).exe", "\"update (1).exe\"", "\"update (1).exe\""},
        {"percent", "100%.exe", "\"100%.exe\"", "\"100%.exe\""},
        {"exclamation mark", "hi!.exe", "\"hi!.exe\"", "\"hi!.exe\""},
        {"comma, semicolon, equals", "a,b;c=d", "\"a,b;c=d\"", "\"a,b;c=d\""},
        {"wildcards go to the program as typed", "*.exe", "*.exe", "\"*.exe\""},
        {"beyond ASCII", "P\xc3\xa4" "ckchen.exe", "P\xc3\xa4" "ckchen.exe", "\"P\xc3\xa4" "ckchen.exe\""},
        {"beyond the first plane", "\xf0\x9f\x98\x80.exe", "\xf0\x9f\x98\x80.exe", "\"\xf0\x9f\x98\x80.exe\""},
        {"empty", "", "\"\"", "\"\""},
        {"quote character", "say \"hi\".exe", "\"say \\\"hi\\\".exe\"", "\"say \\\"hi\\\".exe\""},
        {"backslash before a quote character", "a\\\"b", "\"a\\\\\\\"b\"", "\"a\\\\\\\"b\""},
        // "no dir\new\" would give back no dir\new" to the program
        {"backslash at the end", "no dir\\new\\", "\"no dir\\new\\\\\"", "\"no dir\\new\\\\\""},
        {"backslash at the end, nothing to quote", "new\\", "new\\", "\"new\\\\\""},
        {"tab", "tab\there.exe", "\"tab<U+0009>here.exe\"", "\"tab<U+0009>here.exe\""},
        {"newline and escape", "a\nb\033[2J", "\"a<U+000A>b<U+001B>[2J\"", "\"a<U+000A>b<U+001B>[2J\""},
        {"C1 control", "c\xc2\x9b.exe", "\"c<U+009B>.exe\"", "\"c<U+009B>.exe\""},
        {"right-to-left override", "r\xe2\x80\xaex.exe", "\"r<U+202E>x.exe\"", "\"r<U+202E>x.exe\""},
        {"bytes that are no character", "\xff\xfe.exe", "\"<0xFF><0xFE>.exe\"", "\"<0xFF><0xFE>.exe\""},
    };
    for (const QuotingCase& c : cases)
        expectQuoting(c);
}

TEST(Quoting, FreeTextEscapesAsNamesDo)
{
    EXPECT_EQ(cli::messageText("Access is denied"), "Access is denied");
    EXPECT_EQ(cli::messageText("two\r\nlines \xe2\x80\xae"), "two<U+000D><U+000A>lines <U+202E>");
}

#else

// A locale for the test's cases, and the one before it back afterwards.
class Locale {
public:
    explicit Locale(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr))
    {
        EXPECT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
    }
    ~Locale() { std::setlocale(LC_CTYPE, before_.c_str()); }

private:
    std::string before_;
};

// As coreutils' ls and rm print names: single quotes only where the shell needs them, $'...' for
// what must not reach the terminal.
TEST(Quoting, NamesReadAsAPosixShellUserPastesThem)
{
    const Locale utf8("C.UTF-8");
    const QuotingCase cases[] = {
        {"plain", "update.exe", "update.exe", "'update.exe'"},
        {"path", "/tmp/flash/update.exe", "/tmp/flash/update.exe", "'/tmp/flash/update.exe'"},
        {"space", "a b.exe", "'a b.exe'", "'a b.exe'"},
        {"single quote", "it's.exe", "'it'\\''s.exe'", "'it'\\''s.exe'"},
        {"single quote at the start", "'x", "\\''x'", "\\''x'"},
        {"double quote", "say \"hi\".exe", "'say \"hi\".exe'", "'say \"hi\".exe'"},
        {"backslash", "C:\\no dir\\x.exe", "'C:\\no dir\\x.exe'", "'C:\\no dir\\x.exe'"},
        {"cmd's specials, most of them the shell's too", "a&b(1)!^", "'a&b(1)!^'", "'a&b(1)!^'"},
        {"characters no shell takes specially", "100%,a=b:c@d+e", "100%,a=b:c@d+e", "'100%,a=b:c@d+e'"},
        {"wildcards", "*.exe", "'*.exe'", "'*.exe'"},
        {"beyond ASCII", "paket \xc3\xa4\xc3\xb6\xc3\xbc.exe", "'paket \xc3\xa4\xc3\xb6\xc3\xbc.exe'",
         "'paket \xc3\xa4\xc3\xb6\xc3\xbc.exe'"},
        {"empty", "", "''", "''"},
        {"tab", "tab\there.exe", "'tab'$'\\t''here.exe'", "'tab'$'\\t''here.exe'"},
        {"newline and escape", "a\nb\033[2J", "'a'$'\\n''b'$'\\033''[2J'", "'a'$'\\n''b'$'\\033''[2J'"},
        {"C1 control", "c\xc2\x9b.exe", "'c'$'\\302\\233''.exe'", "'c'$'\\302\\233''.exe'"},
        {"right-to-left override", "r\xe2\x80\xaex.exe", "'r'$'\\342\\200\\256''x.exe'", "'r'$'\\342\\200\\256''x.exe'"},
        {"invalid UTF-8", "\xff\xfe.exe", "$'\\377\\376''.exe'", "$'\\377\\376''.exe'"},
    };
    for (const QuotingCase& c : cases)
        expectQuoting(c);
}

TEST(Quoting, ATerminalThatIsNotUtf8GetsNoByteBeyondAscii)
{
    const Locale ascii("C");
    expectQuoting({"beyond ASCII", "\xc3\xa4.exe", "$'\\303\\244''.exe'", "$'\\303\\244''.exe'"});
    EXPECT_EQ(cli::messageText("Datei \xc3\xa4"), "Datei \\303\\244");
}

TEST(Quoting, FreeTextEscapesAsNamesDo)
{
    const Locale utf8("C.UTF-8");
    EXPECT_EQ(cli::messageText("Permission denied"), "Permission denied");
    EXPECT_EQ(cli::messageText("two\nlines \xe2\x80\xae \xc3\xa4"), "two\\nlines \\342\\200\\256 \xc3\xa4");
}

#endif

} // namespace
} // namespace trovik::test
