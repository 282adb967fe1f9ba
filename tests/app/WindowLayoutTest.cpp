// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <DialogFont.h>
#include <LinkLabel.h>
#include <Shell.h>
#include <SystemColor.h>

#include <QFontInfo>
#include <QLabel>
#include <QStyle>

namespace trovik::test {
namespace {

// How a control's size is held against the table: the labels with the maker's texts size
// themselves to those texts, and the request text grows downwards to fit.
enum class Size { Exact, FitsText, GrowsDown };

// One expected control. The geometry is relative to the container, as QWidget::geometry() is to
// the parent: txtPackage at 10,20 inside framePackage at 98,6 lies at 108,26 in the window.
struct Placement {
    const char* name;
    const char* container; // nullptr: the window itself
    QRect geometry;
    // With nullptr the text is not compared at all, while "" demands that the control shows none.
    const char* text;
    Size size = Size::Exact;
};

// For the FitsText rows only the top left corner of the rectangle is compared, so their width and
// height are there for reference. The picFrame rows start at y 233, below the window's height of
// 225, which keeps them out of the client area.
const Placement kPlacements[] = {
    {"framePackage", nullptr, {98, 6, 367, 55}, "Flash Package"},
    {"txtPackage", "framePackage", {10, 20, 315, 23}, ""},
    {"cmdPackage", "framePackage", {332, 20, 25, 24}, "..."},
    {"frameXBI", nullptr, {98, 68, 367, 71}, "XBI destination file"},
    {"txtXBI", "frameXBI", {10, 20, 315, 23}, ""},
    {"cmdXBI", "frameXBI", {332, 20, 25, 24}, "..."},
    {"chkXBI", "frameXBI", {10, 48, 143, 17}, "enable writing XBI file"},
    {"frameSWUP", nullptr, {98, 146, 367, 69}, "SWUP destination file"},
    {"txtSWUP", "frameSWUP", {10, 20, 315, 23}, ""},
    {"cmdSWUP", "frameSWUP", {332, 20, 25, 24}, "..."},
    {"chkSWUP", "frameSWUP", {10, 46, 143, 17}, "enable writing SWUP file"},
    {"cmdStart", nullptr, {8, 12, 81, 27}, "&Start"},
    {"cmdQuit", nullptr, {8, 50, 81, 27}, "&Quit"},
    {"Label1", nullptr, {8, 84, 82, 39}, "Please send me all new firmware versions.", Size::GrowsDown},
    {"Label2", nullptr, {6, 122, 85, 15}, nullptr, Size::FitsText},
    {"lblMail", nullptr, {3, 200, 91, 15}, nullptr, Size::FitsText},
    {"picZindel", nullptr, {28, 154, 43, 49}, nullptr},
    {"picFrame(0)", nullptr, {26, 233, 39, 43}, nullptr},
    {"picFrame(1)", nullptr, {73, 233, 39, 43}, nullptr},
    {"picFrame(2)", nullptr, {119, 233, 39, 43}, nullptr},
    {"picFrame(3)", nullptr, {166, 233, 39, 43}, nullptr},
    {"picFrame(4)", nullptr, {213, 233, 39, 43}, nullptr},
    {"picFrame(5)", nullptr, {259, 233, 39, 43}, nullptr},
};

// QWidget has no text of its own, so each class that has one is tried in turn; check boxes are
// reached through QAbstractButton. Any other widget gives a null string, which compares equal to
// "".
QString textOf(QWidget* widget)
{
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return {};
}

TEST_F(WindowTest, EveryControlHasItsPlaceSizeContainerAndText)
{
    for (const Placement& expected : kPlacements) {
        SCOPED_TRACE(expected.name);
        QWidget* widget = window->findChild<QWidget*>(QLatin1String(expected.name));
        ASSERT_NE(widget, nullptr);
        switch (expected.size) {
        case Size::Exact:
            EXPECT_EQ(widget->geometry(), expected.geometry);
            break;
        // The size of these labels follows from their text and font, so it is held against the
        // label's own size hint.
        case Size::FitsText:
            EXPECT_EQ(widget->pos(), expected.geometry.topLeft());
            EXPECT_EQ(widget->size(), widget->sizeHint());
            break;
        case Size::GrowsDown:
            EXPECT_EQ(widget->pos(), expected.geometry.topLeft());
            EXPECT_EQ(widget->width(), expected.geometry.width());
            // Both limits count: the label is never lower than the 39 pixels of the table, and
            // never lower than its wrapped text needs at the width it really has.
            EXPECT_GE(widget->height(), std::max(expected.geometry.height(), widget->heightForWidth(widget->width())));
            break;
        }
        // A row without a container must sit directly in the window, whose object name is frmMain.
        const QString container = expected.container ? QLatin1String(expected.container) : QStringLiteral("frmMain");
        EXPECT_EQ(widget->parentWidget()->objectName(), container);
        if (expected.text) {
            EXPECT_EQ(textOf(widget), QLatin1String(expected.text));
        }
    }
}

TEST_F(WindowTest, EveryCaptionFitsItsControl)
{
    // ThemeFontTest.cpp makes the same measurements under a theme's large font; here they are made
    // with the font the application starts with.
    expectCaptionsFit(*window);
}

TEST_F(WindowTest, WindowIsAFixedToolWindowWithItsTitle)
{
    EXPECT_EQ(window->objectName(), "frmMain");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Trovik 1.0") + QString(15, QLatin1Char(' ')) + "(c) 2026 the Trovik developers");
    EXPECT_EQ(window->size(), QSize(474, 225));
    // Equal minimum and maximum sizes are what keeps the window from being resized, so both are
    // checked besides the current size.
    EXPECT_EQ(window->minimumSize(), QSize(474, 225));
    EXPECT_EQ(window->maximumSize(), QSize(474, 225));
    const Qt::WindowFlags flags = window->windowFlags();
    // A normal top-level window for Qt; what makes it a tool window is told to the window
    // manager directly (checked on a real X server).
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->palette().color(QPalette::Window), platform::colorFromValue(platform::kColorButtonFace));
    // Every control but the two links shows the window's dialog font.
    EXPECT_EQ(window->font(), platform::dialogFont());
    // findChildren goes down through all levels, so the controls inside the frames are covered as
    // well as those directly in the window.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->objectName() == "Label2" || child->objectName() == "lblMail")
            continue;
        EXPECT_EQ(child->font(), platform::dialogFont()) << child->objectName().toStdString();
    }
}

TEST_F(WindowTest, StartStateOfSwitchesPathsAndStart)
{
    EXPECT_FALSE(button("cmdStart")->isEnabled());
    EXPECT_TRUE(button("cmdQuit")->isEnabled());
    // The values are 1 for on and 0 for off: writing XBI starts on and writing SWUP off, and the
    // enabled states and colours below follow from that.
    EXPECT_EQ(check("chkXBI")->value(), 1);
    EXPECT_EQ(check("chkSWUP")->value(), 0);
    EXPECT_FALSE(check("chkXBI")->isTristate());
    EXPECT_FALSE(check("chkSWUP")->isTristate());
    for (const char* name : {"txtPackage", "txtXBI", "txtSWUP"}) {
        EXPECT_TRUE(box(name)->text().isEmpty()) << name;
        // QLineEdit stops at 32767 characters unless told otherwise, so a box left at that default
        // fails this check against 1048576.
        EXPECT_GT(box(name)->maxLength(), 1 << 20) << name;
    }
    EXPECT_TRUE(box("txtPackage")->isEnabled());
    EXPECT_TRUE(box("txtXBI")->isEnabled());
    EXPECT_TRUE(button("cmdXBI")->isEnabled());
    EXPECT_FALSE(box("txtSWUP")->isEnabled());
    EXPECT_FALSE(button("cmdSWUP")->isEnabled());
    EXPECT_EQ(platform::backColor(*box("txtPackage")), platform::kColorWindow);
    EXPECT_EQ(platform::backColor(*box("txtXBI")), platform::kColorWindow);
    EXPECT_EQ(platform::backColor(*box("txtSWUP")), platform::kColorInactiveBorder);
    // A disabled widget paints from the Disabled group of its palette, so the colour has to be
    // there too for the box to look inactive.
    EXPECT_EQ(box("txtSWUP")->palette().color(QPalette::Disabled, QPalette::Base),
        platform::colorFromValue(platform::kColorInactiveBorder));
    EXPECT_EQ(QApplication::focusWidget(), box("txtPackage"));
    // Neither button is a default: Enter in a path box starts nothing.
    EXPECT_FALSE(button("cmdStart")->isDefault() || button("cmdStart")->autoDefault());
    EXPECT_FALSE(button("cmdQuit")->isDefault() || button("cmdQuit")->autoDefault());
}

TEST_F(WindowTest, PicturesAtStart)
{
    platform::PictureBox* busy = picture("picZindel");
    EXPECT_TRUE(busy->tag().isEmpty());
    ASSERT_FALSE(busy->picture().isNull());
    // QImage counts images of different formats as unequal, so both are brought to ARGB32 first
    // and only the pixels decide. The busy picture starts out as the one in picFrame(1).
    EXPECT_EQ(busy->picture().toImage().convertToFormat(QImage::Format_ARGB32),
        frameHolder(1)->picture().toImage().convertToFormat(QImage::Format_ARGB32));
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        platform::PictureBox* holder = frameHolder(index);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->picture().size(), QSize(39, 43));
        // Wholly below the client area, and hidden: never seen, also in a window made larger.
        EXPECT_GE(holder->y(), window->height());
        // isHidden() tells that the holder itself was hidden, whereas isVisible() would also be
        // false just because a parent is not shown.
        EXPECT_TRUE(holder->isHidden());
        EXPECT_FALSE(holder->isVisible());
    }
    // The size check in the loop would pass if the holders had all been given one picture; this
    // tells at least two of them apart.
    EXPECT_NE(frameHolder(2)->picture().toImage(), frameHolder(1)->picture().toImage());
    // The busy picture lies over the mail link it overlaps.
    QWidget* mail = control("lblMail");
    // QRect::bottom() is the last row inside, 154 + 49 - 1 = 202, hence the added 1: the picture
    // ends at 203 and the link starts at 200, an overlap of 3 pixels.
    EXPECT_EQ(picture("picZindel")->geometry().bottom() + 1 - mail->y(), 3);
    // The point is 33,201 in the window, within the overlapping rows, and childAt() returns the
    // topmost visible child there. If the stacking order changed, it would be the label.
    EXPECT_EQ(window->childAt(mail->geometry().topLeft() + QPoint(30, 1)), picture("picZindel"));
}

TEST_F(WindowTest, LinkLabelsLookLikeLinksAndReportClicks)
{
    int opened = 0;
    // The opener counts the call and reports success through the comma expression. It holds a
    // reference to a local variable, so it has to be taken out again before the test ends.
    platform::setUrlOpener([&opened](const QUrl&) { return ++opened, true; });
    for (const char* name : {"Label2", "lblMail"}) {
        SCOPED_TRACE(name);
        auto* link = control<platform::LinkLabel>(name);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_TRUE(link->font().underline());
        EXPECT_DOUBLE_EQ(link->font().pointSizeF(), 8.25);
        EXPECT_EQ(link->font().family(), "Arial Narrow");
        // font() returns the family that was asked for, QFontInfo the one that was found. The test
        // therefore needs Liberation Sans Narrow installed and matched to Arial Narrow.
        EXPECT_EQ(QFontInfo(link->font()).family(), "Liberation Sans Narrow");
        EXPECT_FALSE(link->wordWrap());
        EXPECT_EQ(link->size(), link->sizeHint());
        EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(link->cursor().hotSpot(), QPoint(12, 1));
        // This count starts afresh for each link, while opened runs on over both and must end at
        // 2, one opening per click.
        int clicks = 0;
        QObject::connect(link, &platform::LinkLabel::clicked, [&clicks] { ++clicks; });
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(window->isVisible());
    }
    platform::setUrlOpener({});
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(control("Label2")->pos(), QPoint(6, 122));
    EXPECT_EQ(control("lblMail")->pos(), QPoint(3, 200));
    auto* request = control<QLabel>("Label1");
    EXPECT_EQ(request->pos(), QPoint(8, 84));
    EXPECT_EQ(request->width(), 82);
    EXPECT_TRUE(request->wordWrap());
    EXPECT_TRUE(request->alignment() & Qt::AlignHCenter);
    EXPECT_GE(request->height(), request->heightForWidth(82));
    EXPECT_EQ(request->text(), "Please send me all new firmware versions.");
}

TEST_F(WindowTest, SwitchesTakeAClickAnywhereInTheirBox)
{
    click(check("chkSWUP")); // on, so that both start from a known value and both are usable
    for (const char* name : {"chkXBI", "chkSWUP"}) {
        SCOPED_TRACE(name);
        platform::CheckBox* sw = check(name);
        // The points are the middle of the right edge, the bottom right corner and a spot near the
        // top left. In a box of 143 by 17 they are 142,8 and 142,16 and 1,1; the subtracted 1
        // keeps the first two on the last pixel inside.
        for (const QPoint at : {QPoint(sw->width() - 1, sw->height() / 2), QPoint(sw->width() - 1, sw->height() - 1),
                 QPoint(1, 1)}) {
            const int before = sw->value();
            QTest::mouseClick(sw, Qt::LeftButton, {}, at);
            // Each click must flip the value between 0 and 1, so a switch that starts at 1 goes to
            // 0, 1 and 0 over the three points.
            EXPECT_EQ(sw->value(), 1 - before) << "click at " << at.x() << "," << at.y();
        }
    }
}

TEST_F(WindowTest, TabVisitsTheUsableControlsInOrder)
{
    // The name is noted before Tab is pressed, so the first entry is the starting box and the
    // number of presses is the length of the list. Focus is put back on txtPackage at the start,
    // which makes each call independent of where the last one ended.
    auto focusChain = [this](int presses) {
        std::vector<QString> visited;
        box("txtPackage")->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < presses; ++i) {
            visited.push_back(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return visited;
    };
    // Seven controls can take focus at first, and the eighth entry shows that the chain closes.
    // The disabled txtSWUP, cmdSWUP and cmdStart are passed over.
    EXPECT_EQ(focusChain(8), (std::vector<QString>{"txtPackage", "cmdPackage", "txtXBI", "cmdXBI", "chkXBI", "chkSWUP",
                                 "cmdQuit", "txtPackage"}));

    // Once SWUP is on and Start usable, the skipped controls take their places.
    click(check("chkSWUP"));
    // The texts arrive as key presses, as from a person, and all three paths are filled before
    // Start is expected in the chain.
    type("txtPackage", "p");
    type("txtXBI", "x");
    type("txtSWUP", "s");
    // Ten controls and the return to the first: txtSWUP and cmdSWUP come in ahead of chkSWUP, and
    // cmdStart ahead of cmdQuit.
    EXPECT_EQ(focusChain(11), (std::vector<QString>{"txtPackage", "cmdPackage", "txtXBI", "cmdXBI", "chkXBI", "txtSWUP",
                                  "cmdSWUP", "chkSWUP", "cmdStart", "cmdQuit", "txtPackage"}));
}

} // namespace
} // namespace trovik::test
