// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovik::rules {

// The controls the handlers read and change, by their names in the window.
enum class PathBox { txtPackage, txtXBI, txtSWUP };
enum class Switch { chkXBI, chkSWUP };
enum class Control { framePackage, frameXBI, frameSWUP, txtXBI, txtSWUP, cmdXBI, cmdSWUP, cmdStart };

// System colours a path box is painted with.
inline constexpr int kColorWindow = 5;          // a usable path box
inline constexpr int kColorInactiveBorder = 11; // a switched-off one

// What a window offers its handlers: its controls' states, its busy picture, the file names it
// hands the run, its event loop and its end. Each system's window implements it over its own
// controls; the handlers (FormHandlers) decide everything else.
class FormControls {
public:
    // A write raises the box's change event at once, so its handler runs before setText returns.
    virtual std::u16string text(PathBox box) const = 0;
    virtual void setText(PathBox box, std::u16string_view text) = 0;
    virtual int value(Switch sw) const = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual void setBackColor(PathBox box, int systemColor) = 0;

    // The busy picture: its tag, the frame it shows (one of the six holders' pictures) and,
    // for screen readers, whether a run is busy.
    virtual std::u16string tag() const = 0;
    virtual void setTag(std::u16string_view tag) = 0;
    virtual void showFrame(int index) = 0;
    virtual void showBusy(bool busy) = 0;

    // The handle that owns the window's dialogs and message boxes.
    virtual std::int32_t handle() const = 0;

    // Paths as the split opens them (bytes of the system's file-name encoding) and back.
    virtual std::string fileName(std::u16string_view path) const = 0;
    virtual std::u16string shownName(std::string_view fileName) const = 0;

    // The keyboard focus, put aside while a run disables the controls and given back after it.
    virtual void rememberFocus() = 0;
    virtual void restoreFocus() = 0;

    // Lets pending window events run, painting included. A run calls it at the display's pace
    // (RunPace), so each call does its whole work.
    virtual void yieldToEvents() = 0;
    // Hides the window and ends the program once control is back in the event loop; from then
    // on ending() is true, and a run stops at its next step.
    virtual void endProgram() = 0;
    virtual bool ending() const = 0;

protected:
    ~FormControls() = default;
};

} // namespace trovik::rules
