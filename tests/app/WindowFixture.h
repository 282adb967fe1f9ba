// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <frmMain.h>

#include <CheckBox.h>
#include <MessageBox.h>
#include <PictureBox.h>
#include <TempDir.h>

#include <QApplication>
#include <QGroupBox>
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
