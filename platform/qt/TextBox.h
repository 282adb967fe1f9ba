// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

namespace trovik::platform {

// A single-line text box for paths.
// - Alt with a letter never types: such a key is an access key, and one that no enabled
//   button takes (Alt+S while Start is disabled) does nothing rather than add its letter.
// - Dropped files and URLs are never inserted as text; the box leaves them to its window,
//   which decides what a dropped file means. Dropped plain text is inserted as usual.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace trovik::platform
