// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgramEnd.h"

#include <QWidget>

#include <array>
#include <cstdint>

// Joins a Qt window to the form's handlers: events arrive through the protected overrides and the
// connected signals, go to handlers_, and come back as calls on the privately inherited
// FormControls. The widgets are plain pointers owned by Qt's parent tree and set once by
// createControls(). The remembered focus and the end flag outlive a single call, so a run that
// yields can find them changed.
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trovik::rules {
struct ChooserSettings;
}

namespace trovik::platform {
class CheckBox;
class LinkLabel;
class PictureBox;
} // namespace trovik::platform

// The program's one window: the package and destination paths, the output switches, Start and
// Quit, the contact links and the busy picture. Each control's object name is its own name.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void cmdStart_Click();
    void cmdQuit_Click();
    void chkXBI_Click();
    void chkSWUP_Click();
    void txtPackage_Change();
    void txtXBI_Change();
    void txtSWUP_Change();
    void cmdPackage_Click();
    void cmdXBI_Click();
    void cmdSWUP_Click();
    void Label2_Click();
    void lblMail_Click();

private:
    void createControls();
    void connectHandlers();
    void Form_Load();

    void SetStart();
    void SwapPic();
    std::int32_t Internet_URL(const QString& address);
    std::int32_t Internet_email(const QString& address);

    class RunSteps;
    void setRunControlsEnabled(bool enabled);
    void applyOutputSwitch(const trovik::platform::CheckBox& sw, QLineEdit& pathBox, QPushButton& chooser);

    // The path choosers: one dialog with the chooser's settings, then its write-back, which a
    // file dropped on the window runs too.
    using PathWriter = void (frmMain::*)(const QString& path);
    void choosePath(const trovik::rules::ChooserSettings& settings, PathWriter writeBack);
    void writePackagePath(const QString& path);
    void writeXbiPath(const QString& path);
    void writeSwupPath(const QString& path);
    PathWriter dropTarget(const QPoint& position) const;
    bool acceptFileDrag(QDropEvent& event) const;

    // This and the pointers below are null until createControls(), so no override that uses them
    // may run earlier.
    QGroupBox* framePackage = nullptr;
    QLineEdit* txtPackage = nullptr;
    QPushButton* cmdPackage = nullptr;
    QGroupBox* frameXBI = nullptr;
    QLineEdit* txtXBI = nullptr;
    QPushButton* cmdXBI = nullptr;
    // Held by its own type rather than as QCheckBox, because value() and setValue() are called on
    // it.
    trovik::platform::CheckBox* chkXBI = nullptr;
    QGroupBox* frameSWUP = nullptr;
    QLineEdit* txtSWUP = nullptr;
    QPushButton* cmdSWUP = nullptr;
    trovik::platform::CheckBox* chkSWUP = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdQuit = nullptr;
    QLabel* Label1 = nullptr;
    trovik::platform::LinkLabel* Label2 = nullptr;
    trovik::platform::LinkLabel* lblMail = nullptr;
    trovik::platform::PictureBox* picZindel = nullptr;
    // Six slots for frames 0 to 5, matching the loop that fills them and the index showFrame()
    // takes.
    std::array<trovik::platform::PictureBox*, 6> picFrame{};

    ProgramEnd programEnd_;
};
