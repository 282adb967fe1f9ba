// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The numbers of the window program's resources; read by the resource compiler too, so plain
// macros.
#define TROVIK_ICON 1        // the program icon, also the program file's own
#define TROVIK_LINK_CURSOR 2 // the link labels' cursor
#define TROVIK_BUSY_GIF 10   // the busy picture at start
#define TROVIK_FRAME_GIF 20  // animation frame N is TROVIK_FRAME_GIF + N, N 0 to 5
