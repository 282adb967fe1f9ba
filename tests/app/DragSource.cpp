// SPDX-License-Identifier: GPL-3.0-or-later
// A file manager in small: a window that starts a drag of one file when it is pressed, the
// way a file manager offers a file (as a URL, to copy, move or link). Lets a test drop a file
// onto the real program over X's drag-and-drop protocol.
//
//   trovik_drag_source FILE
//
// Prints "accepted" or "refused" when the drag has ended, then stays a while: like a file
// manager it must be there when the target asks it for the data after the drop.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget {
public:
    explicit Source(QString file)
        : file_(std::move(file))
    {
        setWindowTitle(QStringLiteral("trovik drag source"));
        setFixedSize(120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QFileInfo(file_).absoluteFilePath())});
        data->setText(QUrl::fromLocalFile(QFileInfo(file_).absoluteFilePath()).toString());
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n", action == Qt::IgnoreAction ? "refused" : "accepted");
        std::fflush(stdout);
        QTimer::singleShot(10000, qApp, &QApplication::quit);
    }

private:
    QString file_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Source source(app.arguments().value(1));
    // Clear of the window it drags to, also where no window manager places windows.
    const QRect screen = source.screen()->availableGeometry();
    source.move(screen.right() - 200, screen.bottom() - 150);
    source.show();
    return app.exec();
}
