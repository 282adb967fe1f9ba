// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

class QFileDialog;
class QLineEdit;

namespace trovik::test {

// Plays the person at the next modal file dialog: waits for it to appear and runs the step
// with it from inside the dialog's own event loop. Whatever modal window is still open when
// the time is up is closed, so that a test fails instead of hanging.
class FileDialogDriver {
public:
    using Step = std::function<void(QFileDialog& dialog)>;

    explicit FileDialogDriver(Step step, int timeoutMs = 10000);
    ~FileDialogDriver();
    FileDialogDriver(const FileDialogDriver&) = delete;
    FileDialogDriver& operator=(const FileDialogDriver&) = delete;

    bool ran() const { return ran_; }

private:
    void poll();

    Step step_;
    int timeoutMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool ran_ = false;
};

// The dialog's file-name box.
QLineEdit* fileNameEdit(QFileDialog& dialog);

// Types the name into the file-name box as a person would, replacing what it held, and
// presses Return.
void typeAndAccept(QFileDialog& dialog, const QString& name);

// Answers the next modal message box with OK and hands back its text; empty when none came.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    const QString& text() const { return text_; }

private:
    QTimer timer_;
    QString text_;
};

} // namespace trovik::test
