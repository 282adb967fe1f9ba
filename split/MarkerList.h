// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExtractionRun.h"
#include "SeekBinary.h"

namespace trovik {

// Reads the package named by request.packagePath once, to its end, and tells found of every
// offset at which the marker begins, in order; nothing is written and request's outputs are not
// looked at. The outcome is Success with markerOffset the first and packageLength the bytes read
// (NotAPackage where there is none, Failure, or Stopped by a step or a signal, as a run ends).
// The package is read in windows of request.stepLength (up to 1 MiB), with a step after each.
RunOutcome listMarkers(const RunRequest& request, const SeekFound& found, const ProgressCallback& step);

} // namespace trovik
