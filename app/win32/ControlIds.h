// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dialog item numbers of the window's controls, and the window's class. Other programs (the
// tests among them) find a control by its number among all of the window's descendants: the
// frames hold their controls as child windows.
namespace trovik::win32ids {

inline constexpr wchar_t kWindowClass[] = L"TrovikMain";

enum : int {
    framePackage = 100,
    txtPackage = 101,
    cmdPackage = 102,
    frameXBI = 110,
    txtXBI = 111,
    cmdXBI = 112,
    chkXBI = 113,
    frameSWUP = 120,
    txtSWUP = 121,
    cmdSWUP = 122,
    chkSWUP = 123,
    cmdStart = 130,
    cmdQuit = 131,
    Label1 = 140,
    Label2 = 141,
    lblMail = 142,
    picZindel = 150,
    picFrame0 = 160, // picFrame(index) is picFrame0 + index, index 0 to 5
};

} // namespace trovik::win32ids
