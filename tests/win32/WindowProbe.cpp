// SPDX-License-Identifier: GPL-3.0-or-later
// Tells what X cannot: which control of Trovik's window has the focus, whether Start is
// enabled, what a box says. A console program run beside the window in the same Wine prefix; it
// finds the window by its class and its controls by their item numbers, reads, and never sends
// the window input (the test's person does that through the X server).
//   WindowProbe dump                 every fact, one "key=value" line each
//   WindowProbe until LINE [SECONDS] waits (10 s by default) until the dump holds LINE exactly,
//                                    and prints that dump; status 1, with the last dump, when
//                                    it does not come
//   WindowProbe serve                the same for each line read, "dump" or "until SECONDS
//                                    LINE", each answer closed by "end=ok" or "end=fail"
// Keys: title, visible, enabled, toolwindow, appwindow, minimizebox, maximizebox, thickframe,
// client (WxH), dpi, syscolorN (RRGGBB of system colours 5, 11, 15), focus (item number, 0 for none); per control cN.class, .text, .enabled
// (its own state), .usable (it and every window around it enabled), .visible, .check (check
// boxes), .rect (x,y,w,h in the window's client pixels), .inparent (x,y in its parent's client
// pixels), .center (x,y on the screen, where a click lands), .parent (the item number of the window around it, 0 for the window itself); per box
// (a dialog of the window's process: message box, file dialog) boxN.title, boxN.owned (owned by
// the window), boxN.cID.CLASS=text and, for combo boxes, boxN.cID.items=a|b|c.
#include "ControlIds.h"

#include <Text.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string utf8(const std::wstring& text)
{
    return trovik::utf8Of(std::u16string(text.begin(), text.end()));
}

// One line per fact, so a line end in a text must not start another.
std::string oneLine(const std::wstring& text)
{
    std::string result;
    for (char c : utf8(text)) {
        if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else
            result += c;
    }
    return result;
}

// WM_GETTEXT, which the system carries across processes for the standard controls.
std::wstring textOf(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(size_t(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
    text.resize(size_t(got));
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::vector<HWND> descendantsOf(HWND window)
{
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        LPARAM(&found));
    return found;
}

bool usable(HWND window, HWND top)
{
    for (HWND w = window; w; w = GetParent(w)) {
        if (!IsWindowEnabled(w))
            return false;
        if (w == top)
            break;
    }
    return true;
}

void controlFacts(std::ostringstream& out, HWND main, HWND control)
{
    std::string key = "c";
    key += std::to_string(GetDlgCtrlID(control));
    const std::wstring cls = classOf(control);
    out << key << ".class=" << utf8(cls) << '\n';
    out << key << ".text=" << oneLine(textOf(control)) << '\n';
    out << key << ".enabled=" << (IsWindowEnabled(control) ? 1 : 0) << '\n';
    out << key << ".usable=" << (usable(control, main) ? 1 : 0) << '\n';
    out << key << ".visible=" << (IsWindowVisible(control) ? 1 : 0) << '\n';
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const LONG kind = style & BS_TYPEMASK;
    if (lstrcmpiW(cls.c_str(), L"Button") == 0
        && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE))
        out << key << ".check=" << SendMessageW(control, BM_GETCHECK, 0, 0) << '\n';
    RECT r {};
    GetWindowRect(control, &r);
    const HWND parent = GetParent(control);
    POINT inParent {r.left, r.top};
    ScreenToClient(parent, &inParent);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
    out << key << ".rect=" << r.left << ',' << r.top << ',' << (r.right - r.left) << ',' << (r.bottom - r.top) << '\n';
    out << key << ".inparent=" << inParent.x << ',' << inParent.y << '\n';
    GetWindowRect(control, &r);
    out << key << ".center=" << (r.left + r.right) / 2 << ',' << (r.top + r.bottom) / 2 << '\n';
    out << key << ".parent=" << (parent == main ? 0 : GetDlgCtrlID(parent)) << '\n';
}

void boxFacts(std::ostringstream& out, HWND main, HWND box, int index)
{
    std::string key = "box";
    key += std::to_string(index);
    out << key << ".title=" << oneLine(textOf(box)) << '\n';
    out << key << ".owned=" << (GetWindow(box, GW_OWNER) == main ? 1 : 0) << '\n';
    for (HWND child : descendantsOf(box)) {
        if (!IsWindowVisible(child))
            continue;
        const std::wstring cls = classOf(child);
        std::string item = key;
        item += ".c";
        item += std::to_string(GetDlgCtrlID(child));
        out << item << '.' << utf8(cls) << '=' << oneLine(textOf(child)) << '\n';
        if (lstrcmpiW(cls.c_str(), L"ComboBox") == 0) {
            std::string items;
            const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                std::wstring text(size_t(SendMessageW(child, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
                text.resize(size_t(SendMessageW(child, CB_GETLBTEXT, WPARAM(i), LPARAM(text.data()))));
                if (i)
                    items += '|';
                items += oneLine(text);
            }
            out << item << ".items=" << items << '\n';
        }
    }
}

std::string dump()
{
    std::ostringstream out;
    const HWND main = FindWindowW(trovik::win32ids::kWindowClass, nullptr);
    if (!main) {
        out << "window=none\n";
        return out.str();
    }
    out << "window=found\n";
    out << "title=" << oneLine(textOf(main)) << '\n';
    out << "visible=" << (IsWindowVisible(main) ? 1 : 0) << '\n';
    out << "enabled=" << (IsWindowEnabled(main) ? 1 : 0) << '\n';
    const LONG style = GetWindowLongW(main, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(main, GWL_EXSTYLE);
    out << "toolwindow=" << ((exStyle & WS_EX_TOOLWINDOW) ? 1 : 0) << '\n';
    out << "appwindow=" << ((exStyle & WS_EX_APPWINDOW) ? 1 : 0) << '\n';
    out << "minimizebox=" << ((style & WS_MINIMIZEBOX) ? 1 : 0) << '\n';
    out << "maximizebox=" << ((style & WS_MAXIMIZEBOX) ? 1 : 0) << '\n';
    out << "thickframe=" << ((style & WS_THICKFRAME) ? 1 : 0) << '\n';
    RECT client {};
    GetClientRect(main, &client);
    out << "client=" << client.right << 'x' << client.bottom << '\n';
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = getDpi ? getDpi(main) : 0;
    if (dpi == 0) {
        const HDC screen = GetDC(nullptr);
        dpi = UINT(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    out << "dpi=" << dpi << '\n';
    for (int index : {COLOR_WINDOW, COLOR_INACTIVEBORDER, COLOR_BTNFACE}) {
        const COLORREF c = GetSysColor(index);
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
        out << "syscolor" << index << '=' << rgb << '\n';
    }

    DWORD process = 0;
    GUITHREADINFO thread {};
    thread.cbSize = sizeof(thread);
    const DWORD threadId = GetWindowThreadProcessId(main, &process);
    const bool haveFocus = GetGUIThreadInfo(threadId, &thread) && thread.hwndFocus;
    out << "focus=" << (haveFocus ? GetDlgCtrlID(thread.hwndFocus) : 0) << '\n';

    for (HWND control : descendantsOf(main))
        controlFacts(out, main, control);

    struct Search {
        DWORD process;
        std::vector<HWND> boxes;
    } search {process, {}};
    EnumWindows(
        [](HWND window, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && IsWindowVisible(window) && classOf(window) == L"#32770")
                s->boxes.push_back(window);
            return TRUE;
        },
        LPARAM(&search));
    out << "boxes=" << search.boxes.size() << '\n';
    for (size_t i = 0; i < search.boxes.size(); ++i)
        boxFacts(out, main, search.boxes[i], int(i));
    return out.str();
}

bool holdsLine(const std::string& text, const std::string& line)
{
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (each == line)
            return true;
    return false;
}

// Waits until the dump holds the line; the last dump either way.
bool waitFor(const std::string& line, double seconds, std::string& facts)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        facts = dump();
        if (holdsLine(facts, line))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One process for a whole test: starting a Wine program takes a good part of a second.
int serve()
{
    _setmode(_fileno(stdin), _O_BINARY);
    for (std::string command; std::getline(std::cin, command);) {
        std::string facts;
        bool ok = true;
        if (command == "dump") {
            facts = dump();
        } else if (command.rfind("until ", 0) == 0) {
            const size_t gap = command.find(' ', 6);
            ok = gap != std::string::npos
                && waitFor(command.substr(gap + 1), std::atof(command.substr(6, gap - 6).c_str()), facts);
        } else {
            ok = false;
        }
        std::fputs(facts.c_str(), stdout);
        std::fputs(ok ? "end=ok\n" : "end=fail\n", stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    // Rectangles in the monitor's own pixels, whatever the system's scaling.
    using SetAwarenessFn = BOOL(WINAPI*)(HANDLE);
    if (const auto setAwareness = reinterpret_cast<SetAwarenessFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        setAwareness(HANDLE(-4)); // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2

    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"dump") {
        std::fputs(dump().c_str(), stdout);
        return 0;
    }
    if (command == L"until" && argc > 2) {
        std::string facts;
        const bool seen = waitFor(utf8(argv[2]), argc > 3 ? _wtof(argv[3]) : 10.0, facts);
        if (!seen)
            std::fprintf(stdout, "not seen: %s\n", utf8(argv[2]).c_str());
        std::fputs(facts.c_str(), stdout);
        return seen ? 0 : 1;
    }
    if (command == L"serve")
        return serve();
    std::fputs("usage: WindowProbe dump | until LINE [SECONDS] | serve\n", stderr);
    return 2;
}
