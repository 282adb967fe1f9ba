// SPDX-License-Identifier: GPL-3.0-or-later
// The words both front ends make their sentences of: each of our own codes, a code of the
// system, and the operations.
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace trovik::test {
namespace {

// Handed to reasonText as the way to write a second name. The brackets show that the name went
// through this function: a name pasted in directly would read "second", not "<second>".
std::string angled(const std::string& name)
{
    return "<" + name + ">";
}

// Builds an output clash with one second name filled in. The code is the same for each clash, so
// what selects the sentence is the field that holds the name, together with the role: otherOutput
// with the role Swup names the XBI file, with the role Xbi the SWUP file.
Error clash(OutputRole role, std::string Error::*field)
{
    Error error{Operation::Split, "out.bin", kErrorOutputClash, role};
    error.*field = "second";
    return error;
}

TEST(ErrorText, OurCodesReadAsTheirSentencesWithEachSecondNameAsTheFrontEndWritesIt)
{
    // The reasons hold neither the operation nor the error's first name: "p.exe" and "out.bin"
    // appear in none of them. Only the first is a whole sentence with a capital and a full stop;
    // the others are clauses to be joined to other words.
    const struct {
        Error error;
        std::string reason;
    } cases[] = {
        {{Operation::Split, "p.exe", kErrorNotAPackage}, "This is not a Siemens Flash Package."},
        {clash(OutputRole::Xbi, &Error::package), "it is the package <second> itself"},
        {clash(OutputRole::Swup, &Error::otherOutput), "it is the same file as the XBI file <second>"},
        {clash(OutputRole::Xbi, &Error::otherOutput), "it is the same file as the SWUP file <second>"},
        {clash(OutputRole::Xbi, &Error::hiddenName),
         "the package is at <second>, the name this output is written under until it is complete"},
        {{Operation::Read, "p.exe", kErrorPackageShrank}, "the file became shorter during the run"},
        {{Operation::Write, "p.xbi", kErrorOutputBusy}, "another run is writing this file at this moment"},
        {{Operation::Replace, "p.exe", kErrorPackageChanged}, "the file changed during the run; no output was replaced"},
        {{Operation::Replace, "p.xbi", kErrorOutputChanged}, "it is no longer a plain file"},
        {{Operation::Open, "p.xbi", kErrorForeignSymlink},
         "it is a symlink of another user in a folder that everyone may write to; it is not followed"},
        {{Operation::Replaced, "p.xbi", kErrorOwnershipLost},
         "the new file is yours, as its owner and group could not be kept; those who could read the older file "
         "through them may not read it"},
        {{Operation::Split, "/dev/stdin", kErrorPackageIsPipe},
         "it is a pipe or a terminal, and the package must be read twice"},
        {{Operation::Split, "/dev/zero", kErrorPackageIsDevice}, "it is a character device, not a file or a disk"},
    };
    for (const auto& c : cases) {
        // The clash rows share one number, so for them the compared texts tell which row failed.
        SCOPED_TRACE(c.error.number);
        EXPECT_EQ(reasonText(c.error, angled), c.reason);
    }
}

TEST(ErrorText, ASystemCodeReadsAsTheSystemsOwnTextWithoutItsFullStop)
{
#ifdef _WIN32
    const int code = ERROR_FILE_NOT_FOUND;
#else
    const int code = ENOENT;
#endif
    const std::string text = reasonText(Error{Operation::Open, "p.exe", code}, angled);
    // Equality alone would still hold if both functions kept a line end or a full stop, hence the
    // checks of the text itself below.
    EXPECT_EQ(text, systemText(code));
#ifdef _WIN32
    // Must end the test here, as back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    // The wording depends on the language of Windows, so only its form is checked.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
#else
    EXPECT_EQ(text, "No such file or directory"); // the tests run in the C locale
#endif
}

TEST(ErrorText, EachOperationStartsASentenceAboutAFile)
{
    // Each phrase is worded so that a file's name can follow it directly, as in "cannot set the
    // position in" and then the name. "replaced" reports something done, so it has no "cannot".
    const struct {
        Operation operation;
        const char* text;
    } cases[] = {
        {Operation::Open, "cannot open"},
        {Operation::Read, "cannot read"},
        {Operation::Write, "cannot write"},
        {Operation::SetPosition, "cannot set the position in"},
        {Operation::GetLength, "cannot get the length of"},
        {Operation::GetStatus, "cannot get the status of"},
        {Operation::Close, "cannot close"},
        {Operation::Create, "cannot create"},
        {Operation::CreateTemporary, "cannot create the new file beside"},
        {Operation::Replace, "cannot replace"},
        {Operation::WriteFolder, "cannot write the folder of"},
        {Operation::Split, "cannot split"},
        {Operation::Replaced, "replaced"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operationText(c.operation), c.text);
}

} // namespace
} // namespace trovik::test
