// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QPushButton;

namespace trovik::platform {

// The small title bar a tool window draws itself where nobody else draws one (a Wayland
// compositor without server-side decorations, where Qt's own decoration would offer minimise
// and maximise and cut the title): the title, elided only where it does not fit, and a close
// box that closes the window as the window system's close box does. Dragging the bar moves
// the window.
class TitleBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 18;

    // Sits at the top of the window, across its whole width.
    explicit TitleBar(QWidget& window);

    // The title as it is drawn: the window's title, elided where the bar is too narrow.
    QString shownTitle() const;
    QPushButton* closeBox() const { return closeBox_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect titleRect() const;

    QPushButton* closeBox_;
};

// Gives a top-level window that title bar instead of the one the platform would draw: the
// window becomes frameless and one bar taller, and everything it held moves, unchanged, into
// its client area below the bar, so that every control keeps its place relative to that area
// and the window its tab order and focus. Call once, after the controls exist and before the
// window is first shown.
void drawOwnTitleBar(QWidget& window);

// The client area of a window that drawOwnTitleBar set up, or nullptr for any other window.
QWidget* ownClientArea(const QWidget& window);

} // namespace trovik::platform
