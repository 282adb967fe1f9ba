// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the main window decides, apart from any toolkit: a window hands in its texts and switch
// values and shows what comes back, so each system's window only creates and routes controls.
namespace trovik::rules {

// Blank means nothing but U+0020 spaces; tabs and every other character count as content.
bool isBlank(std::u16string_view path);

struct StartInputs {
    std::u16string_view packagePath;
    std::u16string_view xbiPath;
    std::u16string_view swupPath;
    int xbiSwitch = 0;
    int swupSwitch = 0;
};

// Whether Start may be pressed: some output switched on, a package named, and every output
// that is switched on named.
bool startEnabled(const StartInputs& inputs);

// What an output switch does to its path box and "..." button. A switch value that is neither
// off nor on (a grey check box) leaves them as they are.
enum class OutputControls { Disabled, Enabled, Unchanged };
OutputControls outputControlsFor(int switchValue);

// One path chooser's open-file dialog.
struct ChooserSettings {
    std::u16string_view title;
    bool cancelError = true;
    std::int32_t flags = 0;
    std::u16string_view initDir;
    std::u16string_view filter;
    std::int32_t filterIndex = 1;
    std::u16string_view defaultExt; // none: a typed name keeps the extension it has
};

inline constexpr std::u16string_view kExecutableFilter = u"Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*";
inline constexpr std::u16string_view kFirmwareFilter = u"Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*";
inline constexpr std::int32_t kPackageFlags = 0x1800; // the file must exist (and its path)
inline constexpr std::int32_t kOutputFlags = 0x800;   // the path must exist: a new name is fine

inline constexpr ChooserSettings kPackageChooser{u"Chose Siemens Flash Package", true, kPackageFlags, u"",
    kExecutableFilter, 1, u""};
inline constexpr ChooserSettings kXbiChooser{u"Chose Siemens Firmware File", true, kOutputFlags, u"",
    kFirmwareFilter, 1, u""};
inline constexpr ChooserSettings kSwupChooser{u"Chose Siemens Firmware File", true, kOutputFlags, u"",
    kExecutableFilter, 1, u""};

// Sets up a fresh open-file dialog (cCommonDialog) for a chooser, in the order the choosers have
// always set it: title, cancel error, owner, flags, folder, filter, filter index.
template <typename Dialog>
void setUpChooser(Dialog& dialog, const ChooserSettings& settings, std::int32_t owner)
{
    dialog.setDialogTitle(std::u16string(settings.title));
    dialog.setCancelError(settings.cancelError);
    dialog.setHWnd(owner);
    dialog.setFlags(settings.flags);
    dialog.setInitDir(std::u16string(settings.initDir));
    dialog.setFilter(std::u16string(settings.filter));
    dialog.setFilterIndex(settings.filterIndex);
    dialog.setDefaultExt(std::u16string(settings.defaultExt));
}

// The XBI path proposed beside a chosen package (bytes in the file-name encoding, UTF-8): the
// same rule as trovik-split's.
std::string xbiPathForPackage(const std::string& packagePath);

// The SWUP path to keep from a chosen one: the package itself gets "_" for its last character,
// so the run does not write over its input. Only an exact match counts, letter case included.
std::u16string swupPathFor(std::u16string_view chosen, std::u16string_view packagePath);

// The text without its last count characters, never splitting a character that takes two
// UTF-16 units; a shorter text leaves nothing.
std::u16string withoutLastCharacters(std::u16string_view text, int count);

// Every message box of the window: an OK button and the warning icon.
inline constexpr int kMessageStyle = 0x30;
// What a chooser tells when its dialog fails (a cancel tells nothing).
std::u16string chooserErrorMessage(std::u16string_view description);
// Whether a chooser's dialog error is told: a cancel ends the chooser silently.
bool tellsChooserError(std::int32_t number);

// The window's texts made from the version record (UTF-8).
std::string windowTitle();         // "Trovik 1.0", 15 spaces, the copyright
std::string webLinkCaption();      // the web address without its scheme
std::string mailLinkCaption();     // the mail address
std::string webAddress();          // what the two links open
std::string mailAddress();
std::u16string mailtoFor(std::u16string_view address); // what the shell is handed to write a mail
// Handed to the shell with both links; the desktop's handlers ignore it.
inline constexpr std::u16string_view kShellDirectory = u"c:\\";

} // namespace trovik::rules
