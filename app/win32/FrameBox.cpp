// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameBox.h"

#include "WindowClass.h"

#include <iterator>

namespace trovik::winapp {

namespace {

constexpr wchar_t kFrameClass[] = L"TrovikFrame";
constexpr int kNoItem = -1; // the group box is not a control of its own

} // namespace

void FrameBox::registerClass(HINSTANCE module)
{
    // The system colour's brush follows a change of the colour scheme.
    registerChildClass(module, kFrameClass, windowProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

void FrameBox::create(HWND parent, int id, const wchar_t* caption, HINSTANCE module)
{
    // The caption is the frame's own text as well, so that it can be read from the frame's item.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFrameClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
        0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
}

void FrameBox::finishGroupBox(HINSTANCE module)
{
    wchar_t caption[64] = {};
    GetWindowTextW(window_, caption, static_cast<int>(std::size(caption)));
    groupBox_ = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, 0, 0, 0,
        0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoItem)), module, nullptr);
    SetWindowPos(groupBox_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void FrameBox::place(int left, int top, int width, int height)
{
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(groupBox_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK FrameBox::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The window decides: its handlers and its colours.
        return SendMessageW(GetParent(window), message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace trovik::winapp
