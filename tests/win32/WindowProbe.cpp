// SPDX-License-Identifier: GPL-3.0-or-later
// Tells what X cannot: which control of Trovik's window has the focus, whether Start is
// enabled, what a box says. A console program run beside the window in the same Wine prefix; it
// finds the window by its class and its controls by their item numbers, reads, and never sends
// the window input (the test's person does that through the X server).
//   WindowProbe dump                 every fact, one "key=value" line each
//   WindowProbe until LINE [SECONDS] waits (10 s by default) until the dump holds LINE exactly,
//                                    and prints that dump; status 1, with the last dump, when
//                                    it does not come
//   WindowProbe layout               where each text of the window lies and whether it is whole
//                                    and in sight; status 1 when one is not (a "fault=" line each)
//   WindowProbe serve                the same for each line read, "dump", "layout" or "until
//                                    SECONDS LINE", each answer closed by "end=ok" or "end=fail"
// Keys: title, visible, enabled, toolwindow, appwindow, minimizebox, maximizebox, thickframe,
// client (WxH), dpi, syscolorN (RRGGBB of system colours 5, 11, 15), focus (item number, 0 for none),
// defid (the item Enter presses, as DM_GETDEFID answers, "none" for none); per control cN.class, .text, .enabled
// (its own state), .usable (it and every window around it enabled), .visible, .style (hex), .check (check
// boxes), .default (push buttons: 1 with the default style), .rect (x,y,w,h in the window's client pixels), .inparent (x,y in its parent's client
// pixels), .center (x,y on the screen, where a click lands), .parent (the item number of the window around it, 0 for the window itself); per box
// (a dialog of the window's process: message box, file dialog) boxN.title, boxN.owned (owned by
// the window), boxN.cID.CLASS=text and, for combo boxes, boxN.cID.items=a|b|c.
// Layout keys: dpi; per text cN.textroom and cN.textat (x,y,w,h in the control's client pixels:
// the room its control gives the text, and where the text lies), cN.under (a covering the design
// gives), fault (one line per text not whole or not in sight), layout (whole or faulty).
#include "ControlIds.h"

#include <Text.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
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

UINT dpiOfWindow(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = getDpi ? getDpi(window) : 0;
    if (dpi == 0) {
        const HDC screen = GetDC(nullptr);
        dpi = UINT(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    return dpi;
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
    char styleHex[12];
    std::snprintf(styleHex, sizeof styleHex, "%08lX", static_cast<unsigned long>(style));
    out << key << ".style=" << styleHex << '\n';
    const LONG kind = style & BS_TYPEMASK;
    if (lstrcmpiW(cls.c_str(), L"Button") == 0 && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON))
        out << key << ".default=" << (kind == BS_DEFPUSHBUTTON ? 1 : 0) << '\n';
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
    out << "dpi=" << dpiOfWindow(main) << '\n';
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
    // The button Enter presses, as the dialog manager answers it.
    const LRESULT defId = SendMessageW(main, DM_GETDEFID, 0, 0);
    out << "defid=" << (HIWORD(defId) == DC_HASDEFID ? std::to_string(LOWORD(defId)) : std::string("none")) << '\n';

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

// --- every text whole and in sight -------------------------------------------------------------

RECT rectIn(HWND control, HWND main)
{
    RECT r {};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right - r.left) + ','
        + std::to_string(r.bottom - r.top);
}

// The font a control draws in, as the window's design gives it: the links "Arial Narrow"
// 8.25 pt underlined, every other control the system's message font, at the window's DPI. The
// window's own font handles are its process's and mean nothing here.
HFONT fontOf(HWND control, UINT dpi)
{
    const int id = GetDlgCtrlID(control);
    if (id == trovik::win32ids::Label2 || id == trovik::win32ids::lblMail) {
        LOGFONTW link {};
        link.lfHeight = -MulDiv(825, int(dpi), 7200);
        link.lfWeight = FW_NORMAL;
        link.lfUnderline = TRUE;
        link.lfCharSet = ANSI_CHARSET;
        link.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        lstrcpynW(link.lfFaceName, L"Arial Narrow", LF_FACESIZE);
        return CreateFontIndirectW(&link);
    }
    using MetricsFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    const auto forDpi = reinterpret_cast<MetricsFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof metrics;
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Whether the one window is drawn over the other, where their lines of parents meet (each
// control clips its siblings, so the upper one hides what the lower one draws there).
bool drawnOver(HWND upper, HWND lower, HWND main)
{
    const auto line = [main](HWND window) {
        std::vector<HWND> parents;
        for (; window && window != main; window = GetParent(window))
            parents.insert(parents.begin(), window);
        return parents;
    };
    const std::vector<HWND> a = line(upper), b = line(lower);
    size_t meet = 0;
    while (meet < a.size() && meet < b.size() && a[meet] == b[meet])
        ++meet;
    if (meet == a.size() || meet == b.size())
        return false; // the one lies in the other
    for (HWND below = GetWindow(a[meet], GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (below == b[meet])
            return true;
    return false;
}

// Where a control draws its text, in its own client pixels, and the room it has for it, as the
// system's controls lay their texts out; false for a control that shows no text of its own.
struct TextPlace {
    RECT text {};
    RECT room {};
};

bool placeOfText(HWND control, HDC dc, UINT dpi, TextPlace& place)
{
    const std::wstring cls = classOf(control);
    const std::wstring text = textOf(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client {};
    GetClientRect(control, &client);
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    const auto extent = [&](UINT format, int width) {
        RECT r {0, 0, width, 0};
        DrawTextW(dc, text.c_str(), int(text.size()), &r, format | DT_CALCRECT);
        return r;
    };
    const auto at = [](const RECT& r, int left, int top) {
        return RECT {left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
    };
    if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
        if (text.empty())
            return false;
        const LONG kind = style & BS_TYPEMASK;
        if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
            // Inside its raised edge and the focus rectangle.
            const int margin = MulDiv(3, int(dpi), 96);
            place.room = {margin, margin, client.right - margin, client.bottom - margin};
            const RECT need = extent(DT_SINGLELINE, 0);
            place.text = at(need, (client.right - need.right) / 2, (client.bottom - need.bottom) / 2);
        } else if (kind == BS_GROUPBOX) {
            // The caption on the top line, indented past the frame's corner.
            const int indent = MulDiv(8, int(dpi), 96);
            place.room = {indent, 0, client.right - indent, client.bottom};
            place.text = at(extent(DT_SINGLELINE, 0), indent, 0);
        } else {
            // A check box: the box, a gap, the caption beside it.
            const int box = MulDiv(13, int(dpi), 96) + MulDiv(4, int(dpi), 96);
            place.room = {box, 0, client.right, client.bottom};
            const RECT need = extent(DT_SINGLELINE, 0);
            place.text = at(need, box, (client.bottom - need.bottom) / 2);
        }
        return true;
    }
    if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
        if (text.empty())
            return false;
        const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        const LONG kind = style & SS_TYPEMASK;
        place.room = client;
        if (kind == SS_LEFTNOWORDWRAP) {
            place.text = at(extent(DT_SINGLELINE | prefix, 0), 0, 0);
        } else {
            const UINT align = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            const RECT need = extent(DT_WORDBREAK | align | prefix, client.right);
            const int left = kind == SS_CENTER ? (client.right - need.right) / 2
                : kind == SS_RIGHT             ? client.right - need.right
                                               : 0;
            place.text = at(need, left, 0);
        }
        return true;
    }
    if (lstrcmpiW(cls.c_str(), L"Edit") == 0) {
        // One line of the box's font, whatever it holds.
        place.room = client;
        place.text = {0, 0, client.right, metrics.tmHeight};
        return true;
    }
    return false;
}

std::string itemOf(HWND control)
{
    std::string name = "c";
    name += std::to_string(GetDlgCtrlID(control));
    return name;
}

// How far below the top of its line a text's letters begin: the line's room above them (for
// accents and the like) shows nothing of this text.
int inkBelowTop(HDC dc, const std::wstring& text)
{
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    const MAT2 identity {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    LONG rise = 0;
    for (wchar_t c : text) {
        GLYPHMETRICS glyph {};
        if (c != L' ' && GetGlyphOutlineW(dc, c, GGO_METRICS, &glyph, 0, nullptr, &identity) != GDI_ERROR)
            rise = std::max(rise, glyph.gmptGlyphOrigin.y);
    }
    return std::max(0, int(metrics.tmAscent - rise));
}

bool inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

// Each text of the window measured in its control's font: it must fit the room its control
// gives it, lie within the windows around it, and lie under no control drawn over it.
bool layout(std::string& facts)
{
    std::ostringstream out;
    const HWND main = FindWindowW(trovik::win32ids::kWindowClass, nullptr);
    if (!main) {
        facts = "window=none\n";
        return false;
    }
    bool whole = true;
    const auto fault = [&](const std::string& what) {
        out << "fault=" << what << '\n';
        whole = false;
    };
    const UINT dpi = dpiOfWindow(main);
    out << "dpi=" << dpi << '\n';
    const HDC dc = CreateCompatibleDC(nullptr);
    const std::vector<HWND> controls = descendantsOf(main);
    for (HWND control : controls) {
        if (!IsWindowVisible(control))
            continue;
        const std::string key = itemOf(control);
        const HFONT font = fontOf(control, dpi);
        if (!font) {
            fault(key + " has no font to be measured in");
            continue;
        }
        const HGDIOBJ before = SelectObject(dc, font);
        TextPlace place;
        const bool hasText = placeOfText(control, dc, dpi, place);
        const int inkTop = inkBelowTop(dc, textOf(control));
        SelectObject(dc, before);
        DeleteObject(font);
        if (!hasText)
            continue;
        const std::string shown = oneLine(textOf(control));
        out << key << ".textroom=" << rectText(place.room) << '\n';
        out << key << ".textat=" << rectText(place.text) << '\n';
        if (!inside(place.text, place.room))
            fault(key + " '" + shown + "' needs " + rectText(place.text) + ", has " + rectText(place.room));
        // In the window's client pixels, from the top of its letters.
        RECT letters = place.text;
        MapWindowPoints(control, main, reinterpret_cast<POINT*>(&letters), 2);
        letters.top += inkTop;
        for (HWND around = GetParent(control); around; around = around == main ? nullptr : GetParent(around)) {
            RECT area {};
            GetClientRect(around, &area);
            MapWindowPoints(around, main, reinterpret_cast<POINT*>(&area), 2);
            if (!inside(letters, area))
                fault(key + " '" + shown + "' at " + rectText(letters) + " runs out of "
                    + (around == main ? std::string("the window") : itemOf(around)) + " at "
                    + rectText(area));
        }
        for (HWND other : controls) {
            if (other == control || !IsWindowVisible(other) || !drawnOver(other, control, main))
                continue;
            const RECT over = rectIn(other, main);
            RECT common {};
            if (!IntersectRect(&common, &letters, &over))
                continue;
            // The design lays the busy picture over the top of the mail link: told, not a fault.
            if (GetDlgCtrlID(control) == trovik::win32ids::lblMail && GetDlgCtrlID(other) == trovik::win32ids::picZindel)
                out << key << ".under=" << itemOf(other) << " for " << (common.bottom - common.top) << " rows\n";
            else
                fault(key + " '" + shown + "' at " + rectText(letters) + " lies under "
                    + itemOf(other) + " at " + rectText(over));
        }
    }
    DeleteDC(dc);
    out << "layout=" << (whole ? "whole" : "faulty") << '\n';
    facts = out.str();
    return whole;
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
        } else if (command == "layout") {
            ok = layout(facts);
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
    if (command == L"layout") {
        std::string facts;
        const bool whole = layout(facts);
        std::fputs(facts.c_str(), stdout);
        return whole ? 0 : 1;
    }
    if (command == L"serve")
        return serve();
    std::fputs("usage: WindowProbe dump | layout | until LINE [SECONDS] | serve\n", stderr);
    return 2;
}
