// SPDX-License-Identifier: GPL-3.0-or-later
#include <CheckBox.h>
#include <CommandButton.h>
#include <DialogFont.h>
#include <EventLoop.h>
#include <LinkLabel.h>
#include <MessageBox.h>
#include <PictureBox.h>
#include <SystemColor.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>


namespace trovik::platform {
namespace {

class PaintCounter : public QObject {
public:
    PaintCounter() { sincePaint.start(); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            sincePaint.restart();
        }
        return false;
    }
    // Runs events until no paint has come for the given time.
    bool quietFor(int milliseconds)
    {
        return QTest::qWaitFor([&] { return sincePaint.elapsed() > milliseconds; }, 5000);
    }
    int paints = 0;
    QElapsedTimer sincePaint;
};

// The holder owns the window, so the returned pointer lasts as long as the holder keeps it.
// Activation completes asynchronously, hence the wait; EXPECT is used because the ASSERT macros
// need a function returning void.
QWidget* shownActiveWindow(std::unique_ptr<QWidget>& holder)
{
    holder = std::make_unique<QWidget>();
    holder->resize(200, 100);
    holder->show();
    QApplication::setActiveWindow(holder.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(holder.get()));
    return holder.get();
}

TEST(MessageBox, RealBoxIsAModalWarningWithOkOnlyTitledTrovikAndOwnedByTheActiveWindow)
{
    std::unique_ptr<QWidget> owner;
    shownActiveWindow(owner);

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    bool modal = false;
    QTimer answer;
    // MsgBox does not return until the box is answered, so the box has to be read and clicked from
    // this timer, which fires in the box's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick before the box is up finds no modal widget and leaves the timer running for the
        // next try, 10 ms later.
        if (!box)
            return;
        answer.stop();
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        parent = box->parentWidget();
        modal = box->isModal();
        // The click comes last because it closes the box and lets MsgBox return; the values above
        // are copies that outlive it.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(10);

    const int result = MsgBox(QStringLiteral("Error: <b>cannot open</b> \"/x\""), kMsgOkOnly | kMsgExclamation);

    EXPECT_EQ(result, kMsgOk);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(title, "Trovik");
    EXPECT_EQ(text, "Error: <b>cannot open</b> \"/x\"");
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(parent, owner.get());
    EXPECT_TRUE(modal);
}

TEST(MessageBox, HandlerReadsAndAnswersInsteadOfAPerson)
{
    QString seenPrompt, seenTitle;
    int seenStyle = -1;
    setMessageBoxHandler([&](const QString& prompt, int style, const QString& title) {
        seenPrompt = prompt;
        seenStyle = style;
        seenTitle = title;
        return 7;
    });
    EXPECT_EQ(MsgBox(QStringLiteral("Error: This is not a Siemens Flash Package.")), 7);
    // The handler refers to this test's local variables, so it must be removed before they go out
    // of scope.
    setMessageBoxHandler({});
    EXPECT_EQ(seenPrompt, "Error: This is not a Siemens Flash Package.");
    EXPECT_EQ(seenStyle, 48);
    EXPECT_EQ(seenTitle, "Trovik");
}

TEST(SystemColor, ValuesMapToThePaletteOrToTheirRgb)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(colorFromValue(kColorWindow), palette.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(colorFromValue(kColorInactiveBorder), palette.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(colorFromValue(kColorButtonFace), palette.color(QPalette::Active, QPalette::Button));
    EXPECT_NE(colorFromValue(kColorWindow), colorFromValue(kColorInactiveBorder)); // a switched-off box looks off
    // Plain values carry red in the lowest byte and blue in the third: 0x00123456 gives red 0x56,
    // green 0x34, blue 0x12.
    EXPECT_EQ(colorFromValue(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(colorFromValue(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(colorFromValue(0x00123456), QColor(0x56, 0x34, 0x12));
}

TEST(SystemColor, BackColorOfAnEditHoldsWhenDisabledAndIsRemembered)
{
    QLineEdit edit;
    EXPECT_EQ(backColor(edit), 0u);
    setBackColor(edit, kColorInactiveBorder);
    edit.setEnabled(false);
    EXPECT_EQ(backColor(edit), kColorInactiveBorder);
    // A widget paints from the palette group of its current state, so a colour set in the Active
    // group alone would vanish once the edit is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(edit.palette().color(group, QPalette::Base), colorFromValue(kColorInactiveBorder));
    // Drawn that way, too.
    edit.resize(60, 20);
    const QImage drawn = edit.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(30, 10), colorFromValue(kColorInactiveBorder));

    QWidget window;
    auto* surface = new QWidget(&window);
    setBackColor(*surface, 0x000000FF);
    // Qt leaves the background of a plain child widget to its parent unless autoFillBackground is
    // on, and it fills with the Window role, not the Base role an edit uses.
    EXPECT_TRUE(surface->autoFillBackground());
    EXPECT_EQ(surface->palette().color(QPalette::Window), QColor(255, 0, 0));
}

TEST(CheckBox, ValuesAreZeroOneAndTwoAndAClickToggles)
{
    CheckBox box(QStringLiteral("switch"));
    box.resize(100, 20);
    EXPECT_EQ(box.value(), 0);
    box.setValue(1);
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    box.setValue(0);
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    box.setValue(2);
    EXPECT_EQ(box.value(), 2);
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);

    // A click from greyed lands on a two-state value and stays two-state.
    int clicks = 0;
    QObject::connect(&box, &QCheckBox::clicked, [&] { ++clicks; });
    // The point lies at the left end, where the indicator is drawn. Qt's own three-state cycle
    // would go from 2 to 0; here the clicks must give 1, 0, 1.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(box.value(), 1);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(box.value(), 0);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(clicks, 3);
}

QPixmap solid(QColor color, QSize size = {39, 43})
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

TEST(PictureBox, DrawsAtTopLeftOnButtonFaceAndKeepsItsSize)
{
    PictureBox box;
    box.resize(43, 49);
    QPixmap picture(10, 10);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 5, 5, Qt::red);
    }
    box.setPicture(picture);
    box.setTag(QStringLiteral("3"));
    EXPECT_EQ(box.size(), QSize(43, 49));
    EXPECT_EQ(box.tag(), "3");
    const QImage drawn = box.grab().toImage();
    // Three samples: (2, 2) is in the red 5 by 5 corner, (7, 7) in the transparent rest of the 10
    // by 10 picture, (30, 40) outside the picture.
    EXPECT_EQ(drawn.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(7, 7), colorFromValue(kColorButtonFace)); // transparent shows the box
    EXPECT_EQ(drawn.pixelColor(30, 40), colorFromValue(kColorButtonFace));

    PictureBox holder;
    holder.setAutoSize(true);
    holder.setPicture(solid(Qt::blue));
    EXPECT_EQ(holder.size(), QSize(39, 43));
}

// Each new picture is painted in the next turn of the event loop, once, and shown as it is.
TEST(PictureBox, ANewPictureIsPaintedOnceInTheNextTurn)
{
    PictureBox box;
    box.resize(39, 43);
    PaintCounter counter;
    box.installEventFilter(&counter);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY(counter.paints > 0); // the first paint of the new window
    ASSERT_TRUE(counter.quietFor(50));

    for (const QColor colour : {QColor(Qt::red), QColor(Qt::cyan)}) {
        const int paintsBefore = counter.paints;
        box.setPicture(solid(colour));
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, paintsBefore + 1);
        ASSERT_TRUE(counter.quietFor(50));
        EXPECT_EQ(counter.paints, paintsBefore + 1); // nothing left pending
    }
    box.removeEventFilter(&counter);
    EXPECT_EQ(box.grab().toImage().pixelColor(5, 5), QColor(Qt::cyan));
}

TEST(LinkLabel, ReportsAClickOnlyForTheLeftButtonPressedAndReleasedOnIt)
{
    QWidget window;
    window.resize(200, 60);
    LinkLabel label(QStringLiteral("www.example.org"), &window);
    label.adjustSize();
    window.show();
    int clicks = 0;
    QObject::connect(&label, &LinkLabel::clicked, [&] { ++clicks; });
    const QPoint inside(3, 3);

    QTest::mouseClick(&label, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&label, Qt::RightButton, {}, inside);
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&label, Qt::LeftButton, {}, inside);
    // The release is still sent to the label, as Qt does for a held button, but its position is
    // outside, so the count must stay at 1.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() + 20, 3));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(label.text(), "www.example.org");
    EXPECT_FALSE(label.wordWrap());
}

TEST(CommandButton, AccessKeyClicksAtOnceAndNotWhileDisabled)
{
    std::unique_ptr<QWidget> window;
    // Qt matches access keys against the active window, so the key press would go nowhere in an
    // inactive one.
    shownActiveWindow(window);
    auto* start = new CommandButton(QStringLiteral("&Start"), window.get());
    start->show();
    int clicks = 0;
    QObject::connect(start, &QPushButton::clicked, [&] { ++clicks; });
    EXPECT_FALSE(start->autoDefault());

    // A plain QPushButton answers its access key with an animated press that reports the click
    // from a timer about 100 ms later; the check below would then still see 0.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1); // with no event loop running in between
    start->setEnabled(false);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

TEST(DialogFont, ReachesWidgetsThatExistAlreadyAndOutlivesALaterApplicationFont)
{
    const QFont before = QApplication::font();
    QWidget window;
    auto* child = new QLineEdit(&window);
    useDialogFont(window);
    EXPECT_EQ(window.font(), dialogFont());
    EXPECT_EQ(child->font(), dialogFont());
    EXPECT_EQ(QFontInfo(child->font()).family(), "Liberation Sans");
    EXPECT_EQ(child->font().pointSizeF(), 8.0);

    // What a platform theme does some time after start: a font of its own for the application
    // and for a class of controls.
    QFont themeFont(QStringLiteral("DejaVu Serif"), 12, QFont::Bold, true);
    QApplication::setFont(themeFont);
    QApplication::setFont(themeFont, "QLineEdit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    EXPECT_EQ(window.font(), dialogFont());
    EXPECT_EQ(child->font(), dialogFont());
    EXPECT_FALSE(child->font().bold());
    EXPECT_FALSE(child->font().italic());
    QApplication::setFont(before, "QLineEdit");
    QApplication::setFont(before);
}

TEST(EventLoop, YieldRunsPostedCallsAndPaints)
{
    QWidget widget;
    widget.resize(50, 50);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    PaintCounter counter;
    widget.installEventFilter(&counter);
    bool ran = false;
    // Neither step acts at once: the queued call waits for event processing, and update() merely
    // schedules a paint. One yield has to carry out both.
    QMetaObject::invokeMethod(&widget, [&] { ran = true; }, Qt::QueuedConnection);
    widget.update();
    yieldToEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(counter.paints, 1);
}

TEST(EventLoop, EndProgramEndsTheEventLoopWithStatusZero)
{
    // The zero timer fires once exec() has started its loop; a quit requested earlier would have
    // no loop to end.
    QTimer::singleShot(0, [] { endProgram(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
} // namespace trovik::platform
