// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SplitTestSupport.h"
#include "SystemCallFaults.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace trovik::test {

// A package with the marker at 9,000 and a 20,031-byte XBI part, older outputs beside it; every
// test ends with the faults it armed cleared and no descriptor left open.
class PackageWithOlderOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = concat({filler(9000), marker(), filler(20000)});
        package = path("p.exe");
        writeFile(package, content);
        writeFile(path("p.xbi"), filler(40000, 3));
        writeFile(path("p.ex_"), filler(300, 5));
        descriptorsBefore = openDescriptorCount();
    }
    void TearDown() override
    {
        clearFaults();
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }
    RunRequest both() const { return {1, 1, package, path("p.xbi"), path("p.ex_")}; }
    Bytes xbiPart() const { return slice(content, 9000, content.size()); }
    Bytes swupPart() const { return slice(content, 0, 9000); }

    TempDir dir;
    Bytes content;
    std::string package;
    int descriptorsBefore = 0;
};

} // namespace trovik::test
