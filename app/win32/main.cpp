// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include <windows.h>

// Makes the main window, then hands it each message of the thread's queue until WM_QUIT, whose
// wParam becomes the exit status; a window that cannot be made or a failed GetMessageW gives 1.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    trovik::winapp::frmMain window(instance);
    if (!window.create())
        return 1;
    window.show();
    MSG message;
    int status = 0;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) {
            status = 1;
            break;
        }
        window.dispatch(message);
    }
    // Destroyed here, never under a running handler.
    window.destroy();
    return status;
}
