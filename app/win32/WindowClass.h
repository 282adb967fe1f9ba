// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

namespace trovik::winapp {

// Registers a class of the window's own child windows: the arrow cursor, and the background
// brush given (none: the class paints all of itself).
inline void registerChildClass(HINSTANCE module, const wchar_t* name, WNDPROC procedure, HBRUSH background)
{
    WNDCLASSEXW childClass{};
    childClass.cbSize = sizeof childClass;
    childClass.lpfnWndProc = procedure;
    childClass.hInstance = module;
    childClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    childClass.hbrBackground = background;
    childClass.lpszClassName = name;
    RegisterClassExW(&childClass);
}

} // namespace trovik::winapp
