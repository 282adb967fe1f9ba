// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgramEnd.h"

#include <FormHandlers.h>

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trovik::platform {
class CheckBox;
class LinkLabel;
class PictureBox;
} // namespace trovik::platform

// The program's one window: the package and destination paths, the output switches, Start and
// Quit, the contact links and the busy picture. Each control's object name is its own name. The
// window makes the controls and routes their events to the handlers, which decide the rest.
class frmMain : public QWidget, private trovik::rules::FormControls {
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

private:
    void createControls();
    void connectHandlers();

    // FormControls
    std::u16string text(trovik::rules::PathBox box) const override;
    void setText(trovik::rules::PathBox box, std::u16string_view text) override;
    int value(trovik::rules::Switch sw) const override;
    void setEnabled(trovik::rules::Control control, bool enabled) override;
    void setBackColor(trovik::rules::PathBox box, int systemColor) override;
    std::u16string tag() const override;
    void setTag(std::u16string_view tag) override;
    void showFrame(int index) override;
    void showBusy(bool busy) override;
    std::int32_t handle() const override;
    std::string fileName(std::u16string_view path) const override;
    std::u16string shownName(std::string_view fileName) const override;
    void rememberFocus() override;
    void restoreFocus() override;
    void yieldToEvents() override;
    void endProgram() override;
    bool ending() const override;

    QLineEdit* pathBox(trovik::rules::PathBox box) const;
    std::optional<trovik::rules::PathBox> dropTarget(const QPoint& position) const;
    bool acceptFileDrag(QDropEvent& event) const;

    QGroupBox* framePackage = nullptr;
    QLineEdit* txtPackage = nullptr;
    QPushButton* cmdPackage = nullptr;
    QGroupBox* frameXBI = nullptr;
    QLineEdit* txtXBI = nullptr;
    QPushButton* cmdXBI = nullptr;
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
    std::array<trovik::platform::PictureBox*, 6> picFrame{};

    trovik::rules::FormHandlers handlers_{*this};
    QPointer<QWidget> focusBefore_;
    ProgramEnd programEnd_;
};
