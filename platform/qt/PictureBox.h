// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace trovik::platform {

// A borderless box that draws its picture at its top-left corner on the button-face background
// and carries a free-text tag that is never displayed.
//
// The picture is exact at every moment, but the screen follows at most at display rate: a box
// whose picture changes on every 8 KiB block would otherwise spend far more time repainting
// than the block costs. The newest picture is always shown in the end.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    void setPicture(const QPixmap& picture);

    const QString& tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    // With auto-size on the box takes the size of each picture it is given.
    void setAutoSize(bool autoSize);

    // Whether the picture tells of work in progress; screen readers are told when it changes.
    bool busy() const { return busy_; }
    void setBusy(bool busy);

    static constexpr int kMinRepaintIntervalMs = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRepaint();
    void repaintNow();

    QPixmap picture_;
    QString tag_;
    bool autoSize_ = false;
    bool busy_ = false;
    QElapsedTimer sinceRepaint_;
    QTimer deferredRepaint_;
};

} // namespace trovik::platform
