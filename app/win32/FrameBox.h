// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

namespace trovik::winapp {

// A group frame that holds its controls as child windows: disabling it takes all input from
// them, and the dialog manager tabs through them (WS_EX_CONTROLPARENT). It draws a group box
// with its caption over its whole area and hands its controls' notifications (commands and
// colour requests) to the window it sits on.
class FrameBox {
public:
    static void registerClass(HINSTANCE module);

    // The frame under the parent with this item number and caption, created visible; its
    // controls are created with parent() as their parent, before finishGroupBox().
    void create(HWND parent, int id, const wchar_t* caption, HINSTANCE module);
    // Adds the group box below the controls already made, so that it never paints over them.
    void finishGroupBox(HINSTANCE module);

    HWND window() const { return window_; }
    HWND groupBox() const { return groupBox_; }

    // Moves the frame; the group box follows and fills it.
    void place(int left, int top, int width, int height);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    HWND groupBox_ = nullptr;
};

} // namespace trovik::winapp
