// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace trovik::test {

// A new folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The name of an entry in the folder, UTF-8, as a user would type it (no \\?\ form).
    std::string path(const std::string& name) const;
    const std::string& folder() const { return folder_; }
    // Makes folders inside it until the name is longer than the classic limit of 260 characters.
    std::string deepFolder() const;

private:
    std::string folder_;
};

// Small helpers that go straight to the system, apart from the layer under test. Names are UTF-8
// and may be long.
std::wstring systemForm(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
unsigned long attributes(const std::string& path);
void makeFolder(const std::string& path);
std::string bytesOf(std::size_t length, unsigned seed = 1);

} // namespace trovik::test
