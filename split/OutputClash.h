#pragma once

#include "BinaryFile.h"
#include "Error.h"

#include <string>

namespace trovik {

// One output of a run as the clash check sees it.
struct OutputPath {
    bool on = false;
    std::string path;
    const char* name = ""; // "XBI" or "SWUP", for the message
};

// Refuses an output that is the open package itself, or two outputs that are one file, however
// the paths are spelled (symlinks, hard links, relative paths). Returns an Error with
// kErrorOutputClash naming both paths, or an empty Error when nothing clashes.
Error FindOutputClash(const BinaryFile& package, const OutputPath& xbi, const OutputPath& swup);

} // namespace trovik
