// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include "ControlIds.h"
#include "DpiScale.h"
#include "ResourceIds.h"

#include <Text.h>
#include <WideName.h>
#include <WindowRules.h>
#include <WindowsText.h>

#include <shellapi.h>

#include <algorithm>

namespace trovik::winapp {

namespace ids = win32ids;
using rules::Control;
using rules::DropPlace;
using rules::PathBox;
using rules::Switch;

namespace {

// Fixed single border, small title bar, a close box only; no task-bar button.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
constexpr int kClientWidth = 7110; // twips, as every size below
constexpr int kClientHeight = 3375;
constexpr int kNoFrame = -1;
constexpr int kFramesLeft = 1470; // the column left of the frames holds the buttons, the texts and the picture

// Where each control sits, in its frame or on the window.
struct Placement {
    int id;
    int frame; // index into the frames, kNoFrame for the window
    int left, top, width, height;
};

constexpr Placement kPlacements[] = {
    {ids::framePackage, kNoFrame, kFramesLeft, 90, 5505, 825},
    {ids::txtPackage, 0, 150, 300, 4725, 345},
    {ids::cmdPackage, 0, 4980, 300, 375, 360},
    {ids::frameXBI, kNoFrame, kFramesLeft, 1020, 5505, 1065},
    {ids::txtXBI, 1, 150, 300, 4725, 345},
    {ids::cmdXBI, 1, 4980, 300, 375, 360},
    {ids::chkXBI, 1, 150, 720, 2145, 255},
    {ids::frameSWUP, kNoFrame, kFramesLeft, 2190, 5505, 1035},
    {ids::txtSWUP, 2, 150, 300, 4725, 345},
    {ids::cmdSWUP, 2, 4980, 300, 375, 360},
    {ids::chkSWUP, 2, 150, 690, 2145, 255},
    {ids::cmdStart, kNoFrame, 120, 180, 1215, 405},
    {ids::cmdQuit, kNoFrame, 120, 750, 1215, 405},
    {ids::picZindel, kNoFrame, 420, 2310, 645, 735},
    {ids::picFrame0 + 0, kNoFrame, 390, 3495, 585, 645},
    {ids::picFrame0 + 1, kNoFrame, 1095, 3495, 585, 645},
    {ids::picFrame0 + 2, kNoFrame, 1785, 3495, 585, 645},
    {ids::picFrame0 + 3, kNoFrame, 2490, 3495, 585, 645},
    {ids::picFrame0 + 4, kNoFrame, 3195, 3495, 585, 645},
    {ids::picFrame0 + 5, kNoFrame, 3885, 3495, 585, 645},
    {ids::Label1, kNoFrame, 120, 1260, 1230, 585}, // at least this big; widens, then grows, to fit its text
    {ids::Label2, kNoFrame, 90, 1830, 0, 0},       // sized to its text
    {ids::lblMail, kNoFrame, 50, 3000, 0, 0},
};

// Link style: "Arial Narrow" 8.25 pt, underlined, pure blue.
constexpr wchar_t kLinkFace[] = L"Arial Narrow";
constexpr int kLinkCentiPoints = 825;
constexpr COLORREF kLinkColor = RGB(0, 0, 255);

constexpr int frameOf(PathBox box)
{
    return static_cast<int>(box);
}

std::wstring wideOf(std::u16string_view text)
{
    return platform::win32::systemText(text);
}

std::u16string u16Of(std::wstring_view text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

std::wstring windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

SIZE textSize(HWND window, HFONT font, const std::wstring& text, UINT format, int width)
{
    const platform::win32::WindowDc dc(window);
    const platform::win32::SelectedObject selected(dc.get(), font);
    RECT area{0, 0, width, 0};
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &area, format | DT_CALCRECT | DT_NOPREFIX);
    return {area.right, area.bottom};
}

std::vector<HWND> descendants(HWND window)
{
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The dialog manager gives the default style to a push button that takes the focus (and Wine's
// leaves it there once the focus has moved on to a box), and Enter in a box then presses that
// button. A button whose dialog code does not call it a push button is never made the default;
// it keeps its access key and Space, which the button handles itself.
constexpr wchar_t kButtonProcedure[] = L"TrovikButtonProcedure";

LRESULT CALLBACK neverDefaultProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto base = reinterpret_cast<WNDPROC>(GetPropW(button, kButtonProcedure));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
        RemovePropW(button, kButtonProcedure);
        return CallWindowProcW(base, button, message, wParam, lParam);
    }
    const LRESULT result = CallWindowProcW(base, button, message, wParam, lParam);
    return message == WM_GETDLGCODE ? result & ~LRESULT(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON) : result;
}

HWND neverDefault(HWND button)
{
    SetPropW(button, kButtonProcedure, reinterpret_cast<HANDLE>(GetWindowLongPtrW(button, GWLP_WNDPROC)));
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(neverDefaultProc));
    return button;
}

// Exactly one dropped file that exists and is not a folder.
std::optional<std::wstring> singleDroppedFile(HDROP drop)
{
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) != 1)
        return std::nullopt;
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring name(length + 1, L'\0');
    name.resize(DragQueryFileW(drop, 0, name.data(), length + 1));
    std::wstring systemName; // long names need the \\?\ form
    if (win32::systemName(win32::toUtf8(name), systemName) != 0)
        return std::nullopt;
    const DWORD attributes = GetFileAttributesW(systemName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return name;
}

} // namespace

frmMain::frmMain(HINSTANCE module) : module_(module), handlers_(*this) {}

frmMain::~frmMain()
{
    destroy();
}

bool frmMain::create()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbWndExtra = DLGWINDOWEXTRA; // the dialog manager keeps its state there
    windowClass.hInstance = module_;
    windowClass.hIcon = LoadIconW(module_, MAKEINTRESOURCEW(TROVIK_ICON));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(TROVIK_ICON), IMAGE_ICON,
        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ids::kWindowClass;
    if (!RegisterClassExW(&windowClass))
        return false;
    FrameBox::registerClass(module_);
    PictureBox::registerClass(module_);
    linkCursor_ = LoadCursorW(module_, MAKEINTRESOURCEW(TROVIK_LINK_CURSOR));

    // Decoded once, with the window: a step of the animation only hands one over.
    busyPicture_ = platform::win32::Win32Picture::fromResource(module_, TROVIK_BUSY_GIF);
    for (int index = 0; index < kFrameCount; ++index)
        framePictures_[index] = platform::win32::Win32Picture::fromResource(module_, TROVIK_FRAME_GIF + index);

    const std::wstring title = wideOf(utf16Of(rules::windowTitle()));
    const SIZE size = windowSizeFor({pixelsOf(kClientWidth, kBaseDpi), pixelsOf(kClientHeight, kBaseDpi)},
        kWindowStyle, kWindowExStyle, kBaseDpi);
    if (!CreateWindowExW(kWindowExStyle, ids::kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT,
            CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, module_, this))
        return false;
    createControls();
    // Neither Start nor Quit is the default button (nor becomes it with the focus: neverDefault):
    // Enter and Escape mean nothing to the window.
    SendMessageW(window_, DM_SETDEFID, 0, 0);
    applyDpi(dpiOf(window_));
    DragAcceptFiles(window_, TRUE);

    routing_ = true;
    handlers_.Form_Load();
    return true;
}

HWND frmMain::createControl(HWND parent, int id, const wchar_t* windowClass, const wchar_t* text, DWORD style,
    DWORD exStyle)
{
    return CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module_, nullptr);
}

void frmMain::createControls()
{
    // Created in tab order: the dialog manager tabs through the windows in their z-order.
    constexpr DWORD kTabStop = WS_TABSTOP | WS_GROUP;
    constexpr DWORD kPathBox = kTabStop | ES_LEFT | ES_AUTOHSCROLL;
    constexpr DWORD kButton = kTabStop | BS_PUSHBUTTON;
    constexpr DWORD kSwitch = kTabStop | BS_AUTOCHECKBOX;
    struct FrameContents {
        int frame, pathId, chooserId, switchId;
        const wchar_t* caption;
        const wchar_t* switchCaption;
    };
    static constexpr FrameContents kFrames[] = {
        {ids::framePackage, ids::txtPackage, ids::cmdPackage, 0, L"Flash Package", nullptr},
        {ids::frameXBI, ids::txtXBI, ids::cmdXBI, ids::chkXBI, L"XBI destination file", L"enable writing XBI file"},
        {ids::frameSWUP, ids::txtSWUP, ids::cmdSWUP, ids::chkSWUP, L"SWUP destination file",
            L"enable writing SWUP file"},
    };
    for (int index = 0; index < 3; ++index) {
        const FrameContents& contents = kFrames[index];
        FrameBox& frame = frames_[index];
        frame.create(window_, contents.frame, contents.caption, module_);
        HWND box = createControl(frame.window(), contents.pathId, L"EDIT", L"", kPathBox, WS_EX_CLIENTEDGE);
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0); // no limit of its own
        pathBoxes_[index] = box;
        framedControls_.push_back({box, index});
        framedControls_.push_back(
            {neverDefault(createControl(frame.window(), contents.chooserId, L"BUTTON", L"...", kButton)), index});
        if (contents.switchCaption) {
            HWND sw = createControl(frame.window(), contents.switchId, L"BUTTON", contents.switchCaption, kSwitch);
            switches_[index - 1] = sw;
            framedControls_.push_back({sw, index});
        }
        frame.finishGroupBox(module_);
        framedControls_.push_back({frame.groupBox(), index});
    }
    cmdStart_ = neverDefault(createControl(window_, ids::cmdStart, L"BUTTON", L"&Start", kButton));
    cmdQuit_ = neverDefault(createControl(window_, ids::cmdQuit, L"BUTTON", L"&Quit", kButton));

    // Picture boxes lie above the labels: the busy picture covers the top of lblMail.
    picZindel_.create(window_, ids::picZindel, true, module_);
    picZindel_.setPicture(&busyPicture_);
    for (int index = 0; index < kFrameCount; ++index) {
        // Only a store of the frames, below the client area and never shown.
        picFrame_[index].create(window_, ids::picFrame0 + index, false, module_);
        picFrame_[index].setPicture(&framePictures_[index]);
    }

    const std::wstring webCaption = wideOf(utf16Of(rules::webLinkCaption()));
    const std::wstring mailCaption = wideOf(utf16Of(rules::mailLinkCaption()));
    label2_ = createControl(window_, ids::Label2, L"STATIC", webCaption.c_str(),
        SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY);
    lblMail_ = createControl(window_, ids::lblMail, L"STATIC", mailCaption.c_str(),
        SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY);

    // Under the links, which stay whole over it should its text ever take more than its place.
    label1_ = createControl(window_, ids::Label1, L"STATIC", L"Please send me all new firmware versions.",
        SS_CENTER | SS_NOPREFIX);

    // Start state: XBI on; SWUP off with its box and button greyed out; Start disabled.
    SendMessageW(switches_[0], BM_SETCHECK, BST_CHECKED, 0);
    backColors_ = {rules::kColorWindow, rules::kColorWindow, rules::kColorInactiveBorder};
    setEnabled(Control::txtSWUP, false);
    setEnabled(Control::cmdSWUP, false);
    EnableWindow(cmdStart_, FALSE);
}

void frmMain::applyDpi(UINT dpi)
{
    dpi_ = dpi;
    platform::win32::UniqueFont dialogFont(dialogFontFor(dpi));
    platform::win32::UniqueFont linkFont(fontFor(kLinkFace, kLinkCentiPoints, true, dpi));
    // Every control but the two links has the system's dialog font.
    for (HWND control : descendants(window_)) {
        const HFONT font = control == label2_ || control == lblMail_ ? linkFont.get() : dialogFont.get();
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The older fonts go only now that no control uses them.
    dialogFont_ = std::move(dialogFont);
    linkFont_ = std::move(linkFont);

    const SIZE size = windowSizeFor({pixelsOf(kClientWidth, dpi), pixelsOf(kClientHeight, dpi)}, kWindowStyle,
        kWindowExStyle, dpi);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

void frmMain::layOut()
{
    for (const Placement& place : kPlacements) {
        int left = pixelsOf(place.left, dpi_);
        const int top = pixelsOf(place.top, dpi_);
        int width = pixelsOf(place.width, dpi_);
        int height = pixelsOf(place.height, dpi_);
        if (place.id == ids::framePackage || place.id == ids::frameXBI || place.id == ids::frameSWUP) {
            frames_[(place.id - ids::framePackage) / 10].place(left, top, width, height);
            continue;
        }
        HWND control = GetDlgItem(place.frame == kNoFrame ? window_ : frames_[place.frame].window(), place.id);
        if (control == label1_) {
            // Wraps at its width. A dialog font wider at this DPI than at the one the layout was
            // made for wraps it into a line more, which lies under the web link: it widens about
            // its middle, within the column, until its text fits its height again; only a text
            // that the whole column cannot hold makes it grow downwards.
            const std::wstring caption = windowText(control);
            const auto heightAt = [&](int atWidth) {
                return static_cast<int>(
                    textSize(control, dialogFont_.get(), caption, DT_CENTER | DT_WORDBREAK, atWidth).cy);
            };
            const int columnRight = pixelsOf(kFramesLeft, dpi_);
            int fit = heightAt(width);
            while (fit > height && left > 0 && left + width + 2 <= columnRight) {
                --left;
                width += 2;
                fit = heightAt(width);
            }
            height = std::max(height, fit);
        } else if (control == label2_ || control == lblMail_) {
            const SIZE fit = textSize(control, linkFont_.get(), windowText(control), DT_SINGLELINE, 0);
            width = fit.cx;
            height = fit.cy;
        }
        SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const double scale = static_cast<double>(dpi_) / kBaseDpi;
    picZindel_.setScale(scale);
    for (PictureBox& holder : picFrame_)
        holder.setScale(scale);
}

void frmMain::show()
{
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    // The first key typed lands in the package box.
    SetForegroundWindow(window_);
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pathBoxes_[frameOf(PathBox::txtPackage)]), TRUE);
}

void frmMain::dispatch(MSG& message)
{
    // With no control focused (a run has disabled the one that had it) a plain key comes as a
    // system key, and the dialog manager would take the letter for Alt and the letter: a stray
    // Q would end the run. Only Alt presses a button by its access key then.
    const bool plainSystemChar = message.message == WM_SYSCHAR && !(message.lParam & (LPARAM(1) << 29));
    if (!plainSystemChar && IsDialogMessageW(window_, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void frmMain::destroy()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT CALLBACK frmMain::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<frmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(message, wParam, lParam);
    return DefDlgProcW(window, message, wParam, lParam);
}

LRESULT frmMain::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Enter and Escape arrive as IDOK and IDCANCEL, which no control has.
        command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        // The close box and Alt+F4 end the program through the loop, also under a running
        // handler: the window is destroyed only after the loop.
        if (routing_ && !ending_)
            handlers_.Form_Close();
        return 0;
    case WM_DROPFILES:
        dropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = controlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_SETCURSOR: {
        const auto over = reinterpret_cast<HWND>(wParam);
        if ((over == label2_ || over == lblMail_) && LOWORD(lParam) == HTCLIENT && linkCursor_) {
            SetCursor(linkCursor_);
            return TRUE;
        }
        break;
    }
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        applyDpi(HIWORD(wParam));
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS)
            applyDpi(dpi_); // the dialog font changed
        break;
    case WM_SYSCOLORCHANGE:
        // Colours are read from the system at each paint; the controls only need telling.
        for (HWND control : descendants(window_))
            SendMessageW(control, WM_SYSCOLORCHANGE, 0, 0);
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_DESTROY:
        if (!ending_) { // destroyed from outside the program's own end
            ending_ = true;
            PostQuitMessage(0);
        }
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        return DefDlgProcW(window_, message, wParam, lParam);
    default:
        break;
    }
    return DefDlgProcW(window_, message, wParam, lParam);
}

void frmMain::command(int id, int code)
{
    if (!routing_ || ending_)
        return;
    // BN_CLICKED and STN_CLICKED are the same code; the check boxes have toggled already.
    const bool clicked = code == BN_CLICKED;
    switch (id) {
    case ids::txtPackage: if (code == EN_CHANGE) handlers_.txtPackage_Change(); break;
    case ids::txtXBI: if (code == EN_CHANGE) handlers_.txtXBI_Change(); break;
    case ids::txtSWUP: if (code == EN_CHANGE) handlers_.txtSWUP_Change(); break;
    case ids::chkXBI: if (clicked) handlers_.chkXBI_Click(); break;
    case ids::chkSWUP: if (clicked) handlers_.chkSWUP_Click(); break;
    case ids::cmdPackage: if (clicked) handlers_.cmdPackage_Click(); break;
    case ids::cmdXBI: if (clicked) handlers_.cmdXBI_Click(); break;
    case ids::cmdSWUP: if (clicked) handlers_.cmdSWUP_Click(); break;
    case ids::cmdStart: if (clicked) handlers_.cmdStart_Click(); break;
    case ids::cmdQuit: if (clicked) handlers_.cmdQuit_Click(); break;
    case ids::Label2: if (clicked) handlers_.Label2_Click(); break;
    case ids::lblMail: if (clicked) handlers_.lblMail_Click(); break;
    default: break;
    }
}

HBRUSH frmMain::controlColor(HDC dc, HWND control)
{
    // Disabled edit boxes ask with WM_CTLCOLORSTATIC, usable ones with WM_CTLCOLOREDIT.
    const auto box = std::find(pathBoxes_.begin(), pathBoxes_.end(), control);
    if (box != pathBoxes_.end()) {
        const int color = backColors_[static_cast<std::size_t>(box - pathBoxes_.begin())];
        SetBkColor(dc, GetSysColor(color));
        SetTextColor(dc, GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        return GetSysColorBrush(color);
    }
    if (control == label2_ || control == lblMail_) {
        SetTextColor(dc, kLinkColor);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    return nullptr;
}

std::pair<DropPlace, bool> frmMain::dropPlaceAt(POINT point) const
{
    const HWND under = ChildWindowFromPointEx(window_, point, CWP_SKIPINVISIBLE);
    for (int index = 0; index < 3; ++index) {
        if (under != frames_[index].window())
            continue;
        POINT inFrame = point;
        MapWindowPoints(window_, under, &inFrame, 1);
        HWND control = ChildWindowFromPointEx(under, inFrame, CWP_SKIPINVISIBLE);
        if (!control)
            control = under;
        const bool enabled = IsWindowEnabled(control) != FALSE;
        if (control == pathBoxes_[index])
            return {index == 0 ? DropPlace::txtPackage : index == 1 ? DropPlace::txtXBI : DropPlace::txtSWUP, enabled};
        return {index == 0 ? DropPlace::Elsewhere : index == 1 ? DropPlace::frameXBI : DropPlace::frameSWUP, enabled};
    }
    // Outside the frames a drop is the package, so it takes input only while the package's
    // frame does (a run disables it).
    const bool enabled = (!under || IsWindowEnabled(under)) && IsWindowEnabled(frames_[0].window());
    return {DropPlace::Elsewhere, enabled};
}

void frmMain::dropFiles(HDROP drop)
{
    POINT point{};
    DragQueryPoint(drop, &point);
    const std::optional<std::wstring> file = singleDroppedFile(drop);
    DragFinish(drop);
    if (!file || !routing_ || ending_)
        return;
    const auto [place, enabled] = dropPlaceAt(point);
    if (const std::optional<PathBox> target = handlers_.dropTarget(place, enabled))
        handlers_.dropFile(*target, u16Of(*file));
}

std::u16string frmMain::text(PathBox box) const
{
    return u16Of(windowText(pathBoxes_[frameOf(box)]));
}

void frmMain::setText(PathBox box, std::u16string_view text)
{
    // A single-line edit box sends EN_CHANGE from inside WM_SETTEXT, so the change handler
    // runs before this returns.
    SetWindowTextW(pathBoxes_[frameOf(box)], wideOf(text).c_str());
}

int frmMain::value(Switch sw) const
{
    switch (SendMessageW(switches_[static_cast<int>(sw)], BM_GETCHECK, 0, 0)) {
    case BST_CHECKED: return 1;
    case BST_INDETERMINATE: return 2;
    default: return 0;
    }
}

frmMain::FramedControl* frmMain::framed(HWND window)
{
    const auto found = std::find_if(framedControls_.begin(), framedControls_.end(),
        [window](const FramedControl& control) { return control.window == window; });
    return found == framedControls_.end() ? nullptr : &*found;
}

void frmMain::showEnabled(const FramedControl& control)
{
    const bool enabled = control.enabled && frameEnabled_[static_cast<std::size_t>(control.frame)];
    if (!enabled) {
        // A disabled control keeps no focus: the keys would go nowhere useful.
        const HWND focus = GetFocus();
        if (focus && (focus == control.window || IsChild(control.window, focus)))
            SetFocus(nullptr);
    }
    EnableWindow(control.window, enabled ? TRUE : FALSE);
}

void frmMain::setEnabled(Control control, bool enabled)
{
    switch (control) {
    case Control::framePackage:
    case Control::frameXBI:
    case Control::frameSWUP: {
        const int frame = static_cast<int>(control) - static_cast<int>(Control::framePackage);
        frameEnabled_[static_cast<std::size_t>(frame)] = enabled;
        // The frame takes the input; its controls also look disabled while it is.
        for (const FramedControl& inside : framedControls_)
            if (inside.frame == frame)
                showEnabled(inside);
        EnableWindow(frames_[static_cast<std::size_t>(frame)].window(), enabled ? TRUE : FALSE);
        return;
    }
    case Control::cmdStart:
        if (!enabled && GetFocus() == cmdStart_)
            SetFocus(nullptr);
        EnableWindow(cmdStart_, enabled ? TRUE : FALSE);
        return;
    case Control::txtXBI:
    case Control::txtSWUP:
    case Control::cmdXBI:
    case Control::cmdSWUP: {
        const int frame = control == Control::txtXBI || control == Control::cmdXBI ? 1 : 2;
        HWND window = control == Control::txtXBI || control == Control::txtSWUP
            ? pathBoxes_[static_cast<std::size_t>(frame)]
            : GetDlgItem(frames_[static_cast<std::size_t>(frame)].window(), frame == 1 ? ids::cmdXBI : ids::cmdSWUP);
        if (FramedControl* inside = framed(window)) {
            inside->enabled = enabled;
            showEnabled(*inside);
        }
        return;
    }
    }
}

void frmMain::setBackColor(PathBox box, int systemColor)
{
    backColors_[static_cast<std::size_t>(frameOf(box))] = systemColor;
    InvalidateRect(pathBoxes_[frameOf(box)], nullptr, TRUE);
}

std::u16string frmMain::tag() const
{
    return picZindel_.tag();
}

void frmMain::setTag(std::u16string_view tag)
{
    picZindel_.setTag(tag);
}

void frmMain::showFrame(int index)
{
    picZindel_.setPicture(picFrame_[static_cast<std::size_t>(index)].picture());
}

void frmMain::showBusy(bool busy)
{
    // Screen readers read the box's name.
    SetWindowTextW(picZindel_.window(), busy ? L"Busy" : L"");
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, picZindel_.window(), OBJID_WINDOW, CHILDID_SELF);
}

std::int32_t frmMain::handle() const
{
    return platform::win32::handleNumber(window_);
}

std::string frmMain::fileName(std::u16string_view path) const
{
    // An unpaired surrogate becomes U+FFFD, as in every conversion to UTF-8.
    return utf8Of(path);
}

std::u16string frmMain::shownName(std::string_view fileName) const
{
    return utf16Of(fileName);
}

void frmMain::rememberFocus()
{
    focusBeforeRun_ = GetFocus();
}

void frmMain::restoreFocus()
{
    HWND focus = focusBeforeRun_;
    focusBeforeRun_ = nullptr;
    if (!focus || !IsChild(window_, focus) || !IsWindowEnabled(focus) || !IsWindowVisible(focus))
        focus = GetNextDlgTabItem(window_, nullptr, FALSE);
    if (focus)
        SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
}

void frmMain::yieldToEvents()
{
    pumpMessages();
}

void frmMain::pumpMessages()
{
    MSG message;
    while (!ending_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // the main loop's to take
            return;
        }
        dispatch(message);
    }
}

void frmMain::endProgram()
{
    if (ending_)
        return;
    ending_ = true;
    ShowWindow(window_, SW_HIDE);
    EnableWindow(window_, FALSE);
    PostQuitMessage(0);
}

} // namespace trovik::winapp
