// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the system's dialogs as the window does, for a script that plays the person at them:
//   open     the package chooser's open-file dialog; prints what the wrapper hands back
//   message  the window's message box; prints the button it was closed with
#include <Text.h>
#include <WindowRules.h>
#include <WindowServices.h>
#include <cCommonDialog.h>
#include <cDialogError.h>

#include <cstdio>
#include <cstring>
#include <string>

using trovik::dialogs::cCommonDialog;
using trovik::dialogs::cDialogError;
using trovik::utf8Of;

namespace {

void print(const char* name, const std::u16string& value)
{
    std::printf("%s=%s\n", name, utf8Of(value).c_str());
}

int showPackageDialog()
{
    cCommonDialog dialog;
    trovik::rules::setUpChooser(dialog, trovik::rules::kPackageChooser, 0);
    try {
        dialog.ShowOpen();
    } catch (const cDialogError& error) {
        std::printf("Error=%d\n", error.Number());
        print("Source", error.Source());
        print("Description", error.Description());
        return 1;
    }
    print("Filename", dialog.Filename());
    print("FileTitle", dialog.FileTitle());
    std::printf("FilterIndex=%d\n", dialog.FilterIndex());
    std::u16string filter = dialog.Filter();
    for (char16_t& c : filter)
        c = c == u'\0' ? u'|' : c;
    print("Filter", filter);
    std::printf("flags=0x%X\n", static_cast<unsigned>(dialog.flags()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "open") == 0)
        return showPackageDialog();
    if (argc == 2 && std::strcmp(argv[1], "message") == 0) {
        std::printf("MsgBox=%d\n",
            trovik::platform::MsgBox(u"Error: This is not a Siemens Flash Package.", trovik::rules::kMessageStyle, 0));
        return 0;
    }
    std::fprintf(stderr, "usage: %s open|message\n", argv[0]);
    return 2;
}
