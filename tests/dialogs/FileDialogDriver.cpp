// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialogDriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace trovik::test {

FileDialogDriver::FileDialogDriver(Step step, int timeoutMs)
    : step_(std::move(step))
    , timeoutMs_(timeoutMs)
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    clock_.start();
    timer_.start();
}

FileDialogDriver::~FileDialogDriver() = default;

void FileDialogDriver::poll()
{
    if (!ran_) {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            // Stopped while the step runs: it may open nested loops of its own.
            timer_.stop();
            ran_ = true;
            step_(*dialog);
            timer_.start();
            return;
        }
    }
    // Whatever is still open past the deadline is closed, so a test fails rather than hangs.
    if (clock_.elapsed() > timeoutMs_) {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }
}

QLineEdit* fileNameEdit(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void typeAndAccept(QFileDialog& dialog, const QString& name)
{
    QLineEdit* edit = fileNameEdit(dialog);
    if (!edit)
        return;
    // Without focus in the box the dialog rewrites it from its file list while the name is typed.
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog); // the offscreen platform leaves an active owner active
    // The focus check below says whether this worked; the wait only gives it time.
    (void)QTest::qWaitForWindowActive(&dialog);
    edit->setFocus();
    if (!edit->hasFocus())
        ADD_FAILURE() << "the file-name box did not get the focus";
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : name) {
        // QTest maps only ASCII characters to keys; others arrive as text, as from an input method.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

MessageBoxCatcher::MessageBoxCatcher()
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer_.stop();
            text_ = box->text();
            box->accept();
        }
    });
    timer_.start();
}

} // namespace trovik::test
