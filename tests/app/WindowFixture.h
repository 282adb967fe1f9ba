// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <frmMain.h>

#include <CheckBox.h>
#include <MessageBox.h>
#include <PictureBox.h>
#include <TempDir.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trovik::test {

struct ShownMessage {
    QString prompt;
    int style = 0;
    QString title;
    bool startEnabled = true; // what cmdStart was while the box was up
};

// Every caption is drawn whole within its control, in the font the control shows.
inline void expectCaptionsFit(frmMain& window)
{
    for (const char* name : {"cmdStart", "cmdQuit", "cmdPackage"}) {
        auto* button = window.findChild<QPushButton*>(QLatin1String(name));
        const QString shown = QString(button->text()).remove(QLatin1Char('&'));
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shown) + 4, button->width()) << name;
        EXPECT_LE(button->fontMetrics().height() + 4, button->height()) << name;
    }
    for (const char* name : {"chkXBI", "chkSWUP"}) {
        auto* box = window.findChild<QCheckBox*>(QLatin1String(name));
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
            + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        EXPECT_LE(indicator + box->fontMetrics().horizontalAdvance(box->text()), box->width()) << name;
        EXPECT_LE(box->fontMetrics().height(), box->height()) << name;
    }
    for (const char* name : {"framePackage", "frameXBI", "frameSWUP"}) {
        auto* frame = window.findChild<QGroupBox*>(QLatin1String(name));
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()), frame->width()) << name;
        // The caption sits above the path box, which starts 20 pixels into the frame.
        EXPECT_LE(frame->fontMetrics().height(), 20) << name;
    }
    auto* request = window.findChild<QLabel*>(QStringLiteral("Label1"));
    EXPECT_LE(request->heightForWidth(82), 39); // three lines, clear of the web link below
    EXPECT_LE(request->geometry().bottom(), window.findChild<QWidget*>(QStringLiteral("Label2"))->y());
}

// A fresh, shown and active main window per test; message boxes are recorded and answered
// instead of waiting for a person.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<frmMain>();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        platform::setMessageBoxHandler([this](const QString& prompt, int style, const QString& title) {
            messages.push_back({prompt, style, title, button("cmdStart")->isEnabled()});
            return platform::kMsgOk;
        });
    }

    void TearDown() override
    {
        platform::setMessageBoxHandler({});
        window.reset();
    }

    template <typename Control = QWidget>
    Control* control(const char* name) const
    {
        auto* found = window->findChild<Control*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* box(const char* name) const { return control<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    platform::CheckBox* check(const char* name) const { return control<platform::CheckBox>(name); }
    platform::PictureBox* picture(const char* name) const { return control<platform::PictureBox>(name); }
    platform::PictureBox* frameHolder(int index) const
    {
        return window->findChild<platform::PictureBox*>(QStringLiteral("picFrame(%1)").arg(index));
    }

    // Types into a path box the way a person does: focus it, then press the keys.
    void type(const char* boxName, const QString& text)
    {
        QLineEdit* target = box(boxName);
        target->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(target, text);
    }

    void click(QWidget* target) { QTest::mouseClick(target, Qt::LeftButton); }

    // Clicks Start with the mouse; the click returns when the run has ended.
    void clickStart()
    {
        ASSERT_TRUE(button("cmdStart")->isEnabled()) << "Start is disabled";
        click(button("cmdStart"));
    }

    std::unique_ptr<frmMain> window;
    std::vector<ShownMessage> messages;
};

} // namespace trovik::test
