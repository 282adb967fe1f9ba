// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FrameBox.h"
#include "PictureBox.h"

#include <FormControls.h>
#include <FormHandlers.h>
#include <GdiHandles.h>
#include <Win32Picture.h>

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovik::winapp {

// The main window on the system's own controls: it creates them, routes their events to the
// handlers both windows share, and shows what those decide. A dialog-manager window (class
// TrovikMain, DefDlgProcW beneath), so that Tab, access keys and focus restore are the system's.
class frmMain final : public rules::FormControls {
public:
    explicit frmMain(HINSTANCE module);
    ~frmMain();
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Makes the window and its controls and runs the load handler; false when the system
    // refused to make the window.
    bool create();
    // Shows the window with the keyboard in the package box.
    void show();
    // Hands a message of the program's queue to the dialog manager, or else dispatches it.
    void dispatch(MSG& message);
    void destroy();
    HWND window() const { return window_; }

    std::u16string text(rules::PathBox box) const override;
    void setText(rules::PathBox box, std::u16string_view text) override;
    int value(rules::Switch sw) const override;
    void setEnabled(rules::Control control, bool enabled) override;
    void setBackColor(rules::PathBox box, int systemColor) override;
    std::u16string tag() const override;
    void setTag(std::u16string_view tag) override;
    void showFrame(int index) override;
    void showBusy(bool busy) override;
    std::int32_t handle() const override;
    std::string fileName(std::u16string_view path) const override;
    std::u16string shownName(std::string_view fileName) const override;
    void rememberFocus() override;
    void restoreFocus() override;
    void yieldToEvents() override;
    void endProgram() override;
    bool ending() const override { return ending_; }

private:
    static constexpr int kFrameCount = 6;

    // Controls whose own enabled state is kept apart from their frame's.
    struct FramedControl {
        HWND window = nullptr;
        int frame = 0;
        bool enabled = true;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    HWND createControl(HWND parent, int id, const wchar_t* windowClass, const wchar_t* text, DWORD style,
        DWORD exStyle = 0);
    void applyDpi(UINT dpi);
    void layOut();
    void command(int id, int code);
    HBRUSH controlColor(HDC dc, HWND control);
    void dropFiles(HDROP drop);
    std::pair<rules::DropPlace, bool> dropPlaceAt(POINT point) const;
    FramedControl* framed(HWND window);
    void showEnabled(const FramedControl& control);
    void pumpMessages();

    HINSTANCE module_;
    HWND window_ = nullptr;
    rules::FormHandlers handlers_;
    bool routing_ = false; // no handler runs while the controls take their start settings
    bool ending_ = false;

    std::array<FrameBox, 3> frames_{};
    std::array<bool, 3> frameEnabled_{true, true, true};
    std::array<HWND, 3> pathBoxes_{};
    std::array<int, 3> backColors_{};
    std::array<HWND, 2> switches_{};
    std::vector<FramedControl> framedControls_; // everything inside the frames, group boxes included
    HWND cmdStart_ = nullptr;
    HWND cmdQuit_ = nullptr;
    HWND label1_ = nullptr;
    HWND label2_ = nullptr;
    HWND lblMail_ = nullptr;
    PictureBox picZindel_;
    std::array<PictureBox, kFrameCount> picFrame_;
    platform::win32::Win32Picture busyPicture_;
    std::array<platform::win32::Win32Picture, kFrameCount> framePictures_;

    UINT dpi_ = 96;
    platform::win32::UniqueFont dialogFont_;
    platform::win32::UniqueFont linkFont_;
    HCURSOR linkCursor_ = nullptr;
    HWND focusBeforeRun_ = nullptr;
};

} // namespace trovik::winapp
