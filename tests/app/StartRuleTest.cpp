// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <SystemColor.h>

namespace trovik::test {
namespace {

// One row of the table: what to put into the window and whether Start must then be enabled. The
// text in `what` also becomes the test's name, so it has to stay distinct once its punctuation is
// replaced.
struct StartCase {
    const char* what;
    QString package;
    // The wanted end state, not a click: the test clicks a switch only where this differs from a
    // new window, which has XBI on and SWUP off.
    bool xbiOn;
    QString xbiPath;
    bool swupOn;
    QString swupPath;
    bool startEnabled;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.what;
}

// WindowTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class StartRuleTest : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRuleTest, StartFollowsPathsAndSwitches)
{
    const StartCase& c = GetParam();
    // Written by the program, as a chooser does: the change handlers run all the same.
    box("txtPackage")->setText(c.package);
    box("txtXBI")->setText(c.xbiPath);
    if (c.swupOn)
        click(check("chkSWUP"));
    box("txtSWUP")->setText(c.swupPath);
    // Switched off last, when the XBI path is already in its box, so the rule has to react to the
    // switch as well as to the text.
    if (!c.xbiOn)
        click(check("chkXBI"));
    EXPECT_EQ(button("cmdStart")->isEnabled(), c.startEnabled);
    // The rule looks at blankness only and never changes a box.
    EXPECT_EQ(box("txtPackage")->text(), c.package);
}

// Start needs a package that is not blank, at least one output switched on, and a path for each
// output that is on. Only spaces count as blank; a tab or a no-break space is a path. With XBI off
// and SWUP on, an empty XBI path does no harm, while with both off two good paths are not enough.
INSTANTIATE_TEST_SUITE_P(Cases, StartRuleTest,
    ::testing::Values(
        StartCase{"everything empty", "", true, "", false, "", false},
        StartCase{"package and XBI path", "a.exe", true, "a.xbi", false, "", true},
        StartCase{"package of spaces", "   ", true, "a.xbi", false, "", false},
        StartCase{"package of one tab", "\t", true, "a.xbi", false, "", true},
        StartCase{"package with spaces around", "  a.exe  ", true, " a.xbi", false, "", true},
        StartCase{"XBI on without path", "a.exe", true, "", false, "", false},
        StartCase{"XBI on with spaces", "a.exe", true, "  ", true, "a.swup", false},
        StartCase{"XBI off, SWUP on with path", "a.exe", false, "", true, "a.swup", true},
        StartCase{"both on with paths", "a.exe", true, "a.xbi", true, "a.swup", true},
        StartCase{"SWUP on without path", "a.exe", true, "a.xbi", true, " ", false},
        StartCase{"both off", "a.exe", false, "a.xbi", false, "a.swup", false},
        StartCase{"no-break space counts", QString(QChar(0xA0)), true, "a.xbi", false, "", true},
        StartCase{"SWUP off, its path ignored", "a.exe", true, "a.xbi", false, "", true}),
    [](const ::testing::TestParamInfo<StartCase>& info) {
        // Test names may hold only letters, digits and underscores: "XBI off, SWUP on with path"
        // becomes "XBI_off__SWUP_on_with_path".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(WindowTest, EveryKeystrokeAppliesTheRule)
{
    type("txtPackage", "p.exe");
    EXPECT_FALSE(button("cmdStart")->isEnabled()); // a typed package leaves the XBI path blank
    type("txtXBI", "x");
    EXPECT_TRUE(button("cmdStart")->isEnabled());
    QTest::keyClick(box("txtXBI"), Qt::Key_Space);
    EXPECT_TRUE(button("cmdStart")->isEnabled());
    // Home and Delete remove the "x" and leave the space typed after it, so the box is blank to
    // the rule although it is not empty.
    QTest::keyClick(box("txtXBI"), Qt::Key_Home);
    QTest::keyClick(box("txtXBI"), Qt::Key_Delete);
    EXPECT_EQ(box("txtXBI")->text(), " ");
    EXPECT_FALSE(button("cmdStart")->isEnabled());
    QTest::keyClick(box("txtXBI"), Qt::Key_Y);
    EXPECT_TRUE(button("cmdStart")->isEnabled());
    // clear() is a change made by the program, and the rule has to run for it as it does for a
    // key.
    box("txtPackage")->clear();
    EXPECT_FALSE(button("cmdStart")->isEnabled());
}

TEST_F(WindowTest, SwitchingSwupOnAndOffKeepsItsPath)
{
    type("txtPackage", "p.exe");
    // setText() reaches a disabled box, where typed keys would not.
    box("txtSWUP")->setText("kept.swup"); // held while the box is disabled

    click(check("chkSWUP"));
    EXPECT_EQ(check("chkSWUP")->value(), 1);
    EXPECT_TRUE(box("txtSWUP")->isEnabled());
    EXPECT_TRUE(button("cmdSWUP")->isEnabled());
    EXPECT_EQ(platform::backColor(*box("txtSWUP")), platform::kColorWindow);
    EXPECT_EQ(box("txtSWUP")->text(), "kept.swup");
    // The XBI path was left blank and would keep Start disabled for as long as that output is on.
    click(check("chkXBI"));
    EXPECT_TRUE(button("cmdStart")->isEnabled()); // SWUP alone, with its path

    click(check("chkSWUP"));
    EXPECT_EQ(check("chkSWUP")->value(), 0);
    EXPECT_FALSE(box("txtSWUP")->isEnabled());
    EXPECT_FALSE(button("cmdSWUP")->isEnabled());
    EXPECT_EQ(platform::backColor(*box("txtSWUP")), platform::kColorInactiveBorder);
    EXPECT_EQ(box("txtSWUP")->text(), "kept.swup");
    EXPECT_FALSE(button("cmdStart")->isEnabled()); // both off
}

TEST_F(WindowTest, SwitchingXbiOffAndOnFollowsWithItsBoxAndButton)
{
    type("txtXBI", "x.xbi");
    // The keyboard toggles the switch too: Space on the focused box.
    check("chkXBI")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check("chkXBI"), Qt::Key_Space);
    EXPECT_EQ(check("chkXBI")->value(), 0);
    EXPECT_FALSE(box("txtXBI")->isEnabled());
    EXPECT_FALSE(button("cmdXBI")->isEnabled());
    EXPECT_EQ(platform::backColor(*box("txtXBI")), platform::kColorInactiveBorder);
    // Qt paints a disabled box from the palette's Disabled group, so the colour has to be set
    // there too in order to show.
    EXPECT_EQ(box("txtXBI")->palette().color(QPalette::Disabled, QPalette::Base),
        platform::colorFromValue(platform::kColorInactiveBorder));

    click(check("chkXBI"));
    EXPECT_EQ(check("chkXBI")->value(), 1);
    EXPECT_TRUE(box("txtXBI")->isEnabled());
    EXPECT_TRUE(button("cmdXBI")->isEnabled());
    EXPECT_EQ(platform::backColor(*box("txtXBI")), platform::kColorWindow);
    EXPECT_EQ(box("txtXBI")->text(), "x.xbi");
    // The frame and the other output are left alone.
    EXPECT_TRUE(control("frameXBI")->isEnabled());
    EXPECT_FALSE(box("txtSWUP")->isEnabled());
}

TEST_F(WindowTest, AccessKeysAndEnterAndEscape)
{
    TempDir dir;
    const QString package = QString::fromStdString((dir / "p.exe").string());
    const QString xbi = QString::fromStdString((dir / "p.xbi").string());
    // The package is the marker alone, so the XBI file has to equal the whole package.
    writeFile(dir / "p.exe", marker());

    // Alt+S does nothing while Start is disabled.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(messages.empty());

    box("txtPackage")->setText(package);
    box("txtXBI")->setText(xbi);
    // Start is enabled by now, so these keys would start a run if it were the window's default
    // button.
    QTest::keyClick(box("txtXBI"), Qt::Key_Return);
    QTest::keyClick(box("txtXBI"), Qt::Key_Escape);
    EXPECT_FALSE(std::filesystem::exists(dir / "p.xbi")) << "Enter or Escape started a run";
    EXPECT_TRUE(window->isVisible());

    // The key goes to the window instead of a box, and the run is over when keyClick() returns, so
    // the file can be read at once.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(readFile(dir / "p.xbi"), marker());
}

} // namespace
} // namespace trovik::test
