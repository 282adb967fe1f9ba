// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the title bar it draws itself where the platform draws none (a Wayland
// compositor without decorations), set up here on the offscreen platform; the real window on
// Weston is tried in tests/wayland.
#include <frmMain.h>

#include <TitleBar.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace trovik::test {
namespace {

constexpr int kBar = platform::TitleBar::kHeight;

std::unique_ptr<frmMain> shown(bool ownTitleBar)
{
    auto window = std::make_unique<frmMain>();
    if (ownTitleBar)
        platform::drawOwnTitleBar(*window);
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

struct Placed {
    QString parent;
    QRect geometry;
    bool visible;
};

// Every control of the window by name, where it sits in what, and whether it is seen.
std::map<QString, Placed> controlsOf(const QWidget& window)
{
    std::map<QString, Placed> controls;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            controls[child->objectName()] = {child->parentWidget()->objectName(), child->geometry(), child->isVisible()};
    return controls;
}

std::vector<QString> tabChain(int presses)
{
    std::vector<QString> visited;
    for (int i = 0; i < presses; ++i) {
        visited.push_back(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return visited;
}

class OwnTitleBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shown(true);
        bar = window->findChild<platform::TitleBar*>();
        ASSERT_NE(bar, nullptr);
    }

    std::unique_ptr<frmMain> window;
    platform::TitleBar* bar = nullptr;
};

TEST_F(OwnTitleBar, SitsAboveTheUnchangedClientAreaInAFramelessWindow)
{
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(474, 225 + kBar));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 474, kBar));
    QWidget* area = platform::ownClientArea(*window);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->geometry(), QRect(0, kBar, 474, 225));
    // The close box at the bar's right end, and nothing else there to press.
    const QRect box = bar->closeBox()->geometry();
    EXPECT_TRUE(bar->rect().contains(box));
    EXPECT_GE(box.right(), bar->width() - 4);
    EXPECT_EQ(bar->findChildren<QAbstractButton*>().size(), 1);

    // Each control where it is in a window without the bar: the same place and size in the
    // same frame, the window's own now in its client area; the same ones seen and hidden.
    const std::unique_ptr<frmMain> plain = shown(false);
    std::map<QString, Placed> expected = controlsOf(*plain);
    const std::map<QString, Placed> controls = controlsOf(*window);
    ASSERT_GT(expected.size(), 20u);
    for (auto& [name, placed] : expected) {
        SCOPED_TRACE(name.toStdString());
        const auto found = controls.find(name);
        ASSERT_NE(found, controls.end());
        EXPECT_EQ(found->second.parent, placed.parent == "frmMain" ? QStringLiteral("clientArea") : placed.parent);
        EXPECT_EQ(found->second.geometry, placed.geometry);
        EXPECT_EQ(found->second.visible, placed.visible);
    }
    EXPECT_FALSE(controls.at("picFrame(0)").visible);
}

TEST_F(OwnTitleBar, KeyboardBehavesAsWithoutIt)
{
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "txtPackage");
    EXPECT_EQ(tabChain(8), (std::vector<QString>{"txtPackage", "cmdPackage", "txtXBI", "cmdXBI", "chkXBI", "chkSWUP",
                               "cmdQuit", "txtPackage"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cmdQuit");
    // Alt+Q still presses Quit, which hides the window.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::AltModifier);
    EXPECT_FALSE(window->isVisible());
}

// Counts the close events that reach a window.
class CloseCounter : public QObject {
public:
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

TEST_F(OwnTitleBar, CloseBoxClosesTheWindowAsTheWindowSystemsWould)
{
    QPushButton* box = bar->closeBox();
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    CloseCounter counter;
    window->installEventFilter(&counter);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(counter.closes, 1);
    // What ending the program does to the window.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isEnabled());
}

TEST_F(OwnTitleBar, ShowsTheTitleWholeAndElidesOnlyOneThatDoesNotFit)
{
    const QString title = window->windowTitle();
    const int room = bar->closeBox()->x();
    struct Case {
        QString title;
        bool whole;
    };
    const Case cases[] = {
        {title, true},
        {QStringLiteral("T"), true},
        {title + title + title, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        window->setWindowTitle(c.title);
        const QString shownTitle = bar->shownTitle();
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(shownTitle), room);
        if (c.whole) {
            EXPECT_EQ(shownTitle, c.title);
        } else {
            EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026)));
            EXPECT_TRUE(c.title.startsWith(shownTitle.chopped(1)));
            EXPECT_GT(shownTitle.size(), title.size() / 2); // cut at the end of the room, not before
        }
    }
}

TEST_F(OwnTitleBar, ReaderMeetsTheCloseBoxAmongTheWindowsControls)
{
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(frame, nullptr);
    std::vector<QString> names;
    bool closeBox = false;
    for (int i = 0; i < frame->childCount(); ++i) {
        QAccessibleInterface* child = frame->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(child->object()->objectName(), "clientArea");
        EXPECT_NE(child->object()->objectName(), "titleBar");
        names.push_back(child->object()->objectName());
        if (child->text(QAccessible::Name) == "Close" && child->role() == QAccessible::Button)
            closeBox = true;
    }
    EXPECT_TRUE(closeBox);
    EXPECT_NE(std::find(names.begin(), names.end(), "framePackage"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "cmdQuit"), names.end());
}

} // namespace
} // namespace trovik::test
