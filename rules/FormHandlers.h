// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FormControls.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace trovik::rules {

struct ChooserSettings;

// Where on the window a file was dropped, as the window's controls tell it.
enum class DropPlace { txtPackage, txtXBI, txtSWUP, frameXBI, frameSWUP, Elsewhere };

// The window's event handlers and its private procedures, over the controls of any system's
// window. A window creates its controls, routes their events here and shows what they set.
class FormHandlers {
public:
    explicit FormHandlers(FormControls& controls) : controls_(controls) {}

    void Form_Load();
    void cmdStart_Click();
    void cmdQuit_Click();
    void chkXBI_Click();
    void chkSWUP_Click();
    void txtPackage_Change();
    void txtXBI_Change();
    void txtSWUP_Change();
    void cmdPackage_Click();
    void cmdXBI_Click();
    void cmdSWUP_Click();
    void Label2_Click();
    void lblMail_Click();
    // The close box: the only window, so the program ends, also in the middle of a run.
    void Form_Close();

    // Which path a file dropped at a place becomes: that output's path on an output box, the
    // package anywhere outside the two output frames; nothing on an output frame, on a
    // disabled control, or during a run (which has disabled the frames). placeEnabled is whether the control under
    // the drop takes input.
    std::optional<PathBox> dropTarget(DropPlace place, bool placeEnabled) const;
    // A file dropped there, written back as the chooser for that box would.
    void dropFile(PathBox target, std::u16string_view path);

    void SetStart();
    // Advances the busy animation by one frame, or by `steps` at once: the tag and the picture
    // as that many steps in a row leave them, each written once.
    void SwapPic(std::int64_t steps = 1);
    std::int32_t Internet_URL(std::u16string_view address);
    std::int32_t Internet_email(std::u16string_view address);

private:
    void applyOutputSwitch(Switch sw, PathBox pathBox, Control chooser);
    void setRunControlsEnabled(bool enabled);
    void choosePath(const ChooserSettings& settings, PathBox target);
    void writePath(PathBox target, std::u16string_view path);
    int showMessage(std::u16string_view text);

    FormControls& controls_;
    bool running_ = false; // a run has disabled the frames, so no drop is taken
};

} // namespace trovik::rules
