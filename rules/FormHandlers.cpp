// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormHandlers.h"

#include "FrameRule.h"
#include "RunSteps.h"
#include "WindowRules.h"

#include <Text.h>
#include <WindowServices.h>
#include <cCommonDialog.h>
#include <cDialogError.h>

#include <cstdio>
#include <string>

namespace trovik::rules {

void FormHandlers::Form_Load()
{
    SetStart();
}

void FormHandlers::SetStart()
{
    const std::u16string package = controls_.text(PathBox::txtPackage);
    const std::u16string xbi = controls_.text(PathBox::txtXBI);
    const std::u16string swup = controls_.text(PathBox::txtSWUP);
    controls_.setEnabled(Control::cmdStart,
        startEnabled({package, xbi, swup, controls_.value(Switch::chkXBI), controls_.value(Switch::chkSWUP)}));
}

void FormHandlers::applyOutputSwitch(Switch sw, PathBox pathBox, Control chooser)
{
    const OutputControls state = outputControlsFor(controls_.value(sw));
    if (state != OutputControls::Unchanged) {
        const bool enabled = state == OutputControls::Enabled;
        controls_.setBackColor(pathBox, enabled ? kColorWindow : kColorInactiveBorder);
        controls_.setEnabled(pathBox == PathBox::txtXBI ? Control::txtXBI : Control::txtSWUP, enabled);
        controls_.setEnabled(chooser, enabled);
    }
    SetStart();
}

void FormHandlers::chkXBI_Click()
{
    applyOutputSwitch(Switch::chkXBI, PathBox::txtXBI, Control::cmdXBI);
}

void FormHandlers::chkSWUP_Click()
{
    applyOutputSwitch(Switch::chkSWUP, PathBox::txtSWUP, Control::cmdSWUP);
}

void FormHandlers::txtPackage_Change()
{
    SetStart();
}

void FormHandlers::txtXBI_Change()
{
    SetStart();
}

void FormHandlers::txtSWUP_Change()
{
    SetStart();
}

int FormHandlers::showMessage(std::u16string_view text)
{
    return platform::MsgBox(text, kMessageStyle, controls_.handle());
}

void FormHandlers::choosePath(const ChooserSettings& settings, PathBox target)
{
    try {
        dialogs::cCommonDialog dialog;
        setUpChooser(dialog, settings, controls_.handle());
        dialog.ShowOpen();
        writePath(target, dialog.Filename());
        SetStart();
    } catch (const dialogs::cDialogError& error) {
        if (tellsChooserError(error.Number()))
            showMessage(chooserErrorMessage(error.Description()));
    }
}

void FormHandlers::writePath(PathBox target, std::u16string_view path)
{
    controls_.setText(target, path);
    if (target == PathBox::txtPackage) {
        // The XBI path sits beside the package, also while XBI is switched off; derived from
        // the path's bytes as the run will open them.
        const std::string xbi = xbiPathForPackage(controls_.fileName(controls_.text(PathBox::txtPackage)));
        controls_.setText(PathBox::txtXBI, controls_.shownName(xbi));
    } else if (target == PathBox::txtSWUP) {
        const std::u16string swup = controls_.text(PathBox::txtSWUP);
        const std::u16string kept = swupPathFor(swup, controls_.text(PathBox::txtPackage));
        if (swup != kept)
            controls_.setText(PathBox::txtSWUP, kept);
    }
}

void FormHandlers::cmdPackage_Click()
{
    choosePath(kPackageChooser, PathBox::txtPackage);
}

void FormHandlers::cmdXBI_Click()
{
    choosePath(kXbiChooser, PathBox::txtXBI);
}

void FormHandlers::cmdSWUP_Click()
{
    choosePath(kSwupChooser, PathBox::txtSWUP);
}

std::optional<PathBox> FormHandlers::dropTarget(DropPlace place, bool placeEnabled) const
{
    if (!placeEnabled || running_)
        return std::nullopt;
    switch (place) {
    case DropPlace::txtXBI: return PathBox::txtXBI;
    case DropPlace::txtSWUP: return PathBox::txtSWUP;
    case DropPlace::frameXBI:
    case DropPlace::frameSWUP: return std::nullopt;
    case DropPlace::txtPackage:
    case DropPlace::Elsewhere: break;
    }
    return PathBox::txtPackage;
}

void FormHandlers::dropFile(PathBox target, std::u16string_view path)
{
    writePath(target, path);
    SetStart();
}

void FormHandlers::setRunControlsEnabled(bool enabled)
{
    running_ = !enabled;
    controls_.setEnabled(Control::cmdStart, enabled);
    controls_.setEnabled(Control::framePackage, enabled);
    controls_.setEnabled(Control::frameXBI, enabled);
    controls_.setEnabled(Control::frameSWUP, enabled);
    controls_.showBusy(!enabled);
}

namespace {

// The window's side of a run's steps.
class WindowRunHost final : public RunHost {
public:
    WindowRunHost(FormControls& controls, FormHandlers& handlers) : controls_(controls), handlers_(handlers) {}
    void yieldToEvents() override { controls_.yieldToEvents(); }
    bool ending() const override { return controls_.ending(); }
    void SwapPic(std::int64_t steps) override { handlers_.SwapPic(steps); }

private:
    FormControls& controls_;
    FormHandlers& handlers_;
};

} // namespace

void FormHandlers::cmdStart_Click()
{
    // Disabling the frames moves the focus away, often to Quit, where a Space would end the
    // program; it goes back where it was when the run ends.
    controls_.rememberFocus();
    setRunControlsEnabled(false);

    const RunRequest request = runRequestFor(controls_.value(Switch::chkXBI), controls_.value(Switch::chkSWUP),
        controls_.fileName(controls_.text(PathBox::txtPackage)), controls_.fileName(controls_.text(PathBox::txtXBI)),
        controls_.fileName(controls_.text(PathBox::txtSWUP)));
    WindowRunHost host(controls_, *this);
    const RunOutcome outcome = runFromWindow(request, host);

    for (const Error& warning : outcome.warnings)
        std::fputs(warningLine(warning).c_str(), stderr);
    std::fflush(stderr);
    const bool ending = controls_.ending(); // a program that is ending shows nothing more
    const std::string message = outcomeMessage(outcome, ending);
    if (!message.empty())
        showMessage(controls_.shownName(message));

    setRunControlsEnabled(true);
    if (!ending)
        controls_.restoreFocus();
}

void FormHandlers::SwapPic(std::int64_t steps)
{
    const int frame = frameAfter(controls_.tag(), steps);
    controls_.setTag(frameTag(frame)); // the tag first, then the picture
    controls_.showFrame(frame);
}

void FormHandlers::cmdQuit_Click()
{
    controls_.endProgram();
}

void FormHandlers::Form_Close()
{
    controls_.endProgram();
}

// A link that cannot be opened shows nothing and changes nothing, so the results are dropped.
void FormHandlers::Label2_Click()
{
    Internet_URL(utf16Of(webAddress()));
}

void FormHandlers::lblMail_Click()
{
    Internet_email(utf16Of(mailAddress()));
}

std::int32_t FormHandlers::Internet_URL(std::u16string_view address)
{
    return platform::ShellExecuteA(0, u"", address, u"", kShellDirectory, platform::kSwShowNormal);
}

std::int32_t FormHandlers::Internet_email(std::u16string_view address)
{
    return platform::ShellExecuteA(0, u"", mailtoFor(address), u"", kShellDirectory, platform::kSwShowNormal);
}

} // namespace trovik::rules
