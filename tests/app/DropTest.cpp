// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <functional>

namespace trovik::test {
namespace {

// Sends synthetic drags to the main window and compares its three path boxes before and after.
// Each drop goes through the fixture's drop(), which plays enter, move and drop on the native
// window and boils the outcome down to one action, IgnoreAction meaning refused. A table of cases
// runs through one test with a new window per row; three further tests cover Start becoming
// enabled, plain text, and drops in the middle of a run. The expected texts are built from a
// temporary directory, so they are worked out while a test runs.
struct Boxes {
    QString package;
    QString xbi;
    QString swup;
    bool operator==(const Boxes&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison of Boxes fails, so it has
// to stay in the same namespace as Boxes.
void PrintTo(const Boxes& b, std::ostream* out)
{
    *out << "{" << b.package.toStdString() << ", " << b.xbi.toStdString() << ", " << b.swup.toStdString() << "}";
}

// Public, so the table's rows can set the window up.
class DropTest : public WindowTest {
public:
    using WindowTest::box;
    using WindowTest::check;
    using WindowTest::control;

    void SetUp() override
    {
        WindowTest::SetUp();
        package = path("update.exe");
        // No test here starts a run on these two files, so a few bytes without a marker are
        // enough.
        writeFile(package.toStdString(), {1, 2, 3});
        other = path("other.bin");
        writeFile(other.toStdString(), {4, 5});
        std::filesystem::create_directory(dir / "folder");
    }

    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }
    static QUrl url(const QString& file) { return QUrl::fromLocalFile(file); }

    // Reads all three texts at once, so a comparison also catches a change in a box the drop was
    // not aimed at.
    Boxes boxes() const { return {box("txtPackage")->text(), box("txtXBI")->text(), box("txtSWUP")->text()}; }

    // Drags the data over the control and lets go there, the way the window system delivers a
    // drop to the window: enter, move, drop. Returns whether the drop was taken, and with what.
    Qt::DropAction drop(QWidget* onto, QMimeData* data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
    {
        // The events go to the window rather than to the control, so the control's centre is
        // converted to window coordinates and Qt finds the widget under that point itself.
        const QPoint at = onto->mapTo(window.get(), onto->rect().center());
        QWindow* handle = window->windowHandle();
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &enter);
        QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        // The answer to the move decides. After a refusal a real drag would end in a leave, not a
        // drop, and the leave also ends the drag for the window before the next one begins.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(handle, &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent dropped(at, offered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &dropped);
        // An event that was not accepted may still carry a proposed action, so acceptance is
        // checked first.
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }

    TempDir dir;
    QString package;
    QString other;
};

// The caller owns the result. drop() only borrows it, so the tests hold it in a unique_ptr that
// outlives the call.
QMimeData* urls(const QList<QUrl>& list)
{
    auto* data = new QMimeData;
    data->setUrls(list);
    return data;
}

QMimeData* text(const QString& content)
{
    auto* data = new QMimeData;
    data->setText(content);
    return data;
}

// One row of the table. The members that need paths are functions taking the fixture, because the
// table is built before any temporary directory exists; the test calls before, then data, then
// after once the drop is over.
struct DropCase {
    const char* what;
    std::function<void(DropTest&)> before; // state of the window before the drop
    const char* onto;
    std::function<QMimeData*(DropTest&)> data;
    Qt::DropActions offered;
    std::function<Boxes(DropTest&)> after;
    bool taken;
};

// The XBI text is empty so that a derived path shows up as a change.
const Boxes kStart{"typed.exe", "", "swup.bin"};

// The click toggles the switch, so this relies on a new window starting with SWUP off. Calling it
// twice on one window would turn it off again.
void typedState(DropTest& t)
{
    t.box("txtPackage")->setText(kStart.package);
    t.box("txtXBI")->setText(kStart.xbi);
    QTest::mouseClick(t.check("chkSWUP"), Qt::LeftButton);
    t.box("txtSWUP")->setText(kStart.swup);
}

// The second click turns SWUP off again while its text stays, which is why the rows using this
// still expect all of kStart.
void swupOff(DropTest& t)
{
    typedState(t);
    QTest::mouseClick(t.check("chkSWUP"), Qt::LeftButton);
}

const Qt::DropActions kFileManager = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

const DropCase kCases[] = {
    {"package file on the package box derives the XBI path", typedState, "txtPackage",
        [](DropTest& t) { return urls({t.url(t.package)}); }, kFileManager,
        [](DropTest& t) { return Boxes{t.package, t.path("update.xbi"), kStart.swup}; }, true},
    {"package file on a label outside the output frames", typedState, "Label1",
        [](DropTest& t) { return urls({t.url(t.package)}); }, kFileManager,
        [](DropTest& t) { return Boxes{t.package, t.path("update.xbi"), kStart.swup}; }, true},
    {"package file on the busy picture", typedState, "picZindel",
        [](DropTest& t) { return urls({t.url(t.package)}); }, Qt::CopyAction,
        [](DropTest& t) { return Boxes{t.package, t.path("update.xbi"), kStart.swup}; }, true},
    {"file on the package frame's button", typedState, "cmdPackage",
        [](DropTest& t) { return urls({t.url(t.other)}); }, Qt::LinkAction,
        [](DropTest& t) { return Boxes{t.other, t.path("other.xbi"), kStart.swup}; }, true},
    {"file on the XBI box", typedState, "txtXBI",
        [](DropTest& t) { return urls({t.url(t.other)}); }, kFileManager,
        [](DropTest& t) { return Boxes{kStart.package, t.other, kStart.swup}; }, true},
    {"file on the SWUP box", typedState, "txtSWUP",
        [](DropTest& t) { return urls({t.url(t.other)}); }, kFileManager,
        [](DropTest& t) { return Boxes{kStart.package, kStart.xbi, t.other}; }, true},
    {"the package itself on the SWUP box gets its last character replaced",
        [](DropTest& t) { typedState(t); t.box("txtPackage")->setText(t.package); }, "txtSWUP",
        [](DropTest& t) { return urls({t.url(t.package)}); }, kFileManager,
        [](DropTest& t) { return Boxes{t.package, kStart.xbi, t.path("update.ex_")}; }, true},
    {"a file given as file: text alone is a file", typedState, "txtXBI",
        [](DropTest& t) { return text(t.url(t.other).toString()); }, Qt::CopyAction,
        [](DropTest& t) { return Boxes{kStart.package, t.other, kStart.swup}; }, true},
    {"inside an output frame but off its box", typedState, "chkXBI",
        [](DropTest& t) { return urls({t.url(t.other)}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"on the disabled SWUP box", swupOff, "txtSWUP",
        [](DropTest& t) { return urls({t.url(t.other)}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"on the disabled Start button", swupOff, "cmdStart",
        [](DropTest& t) { return urls({t.url(t.other)}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"two files", typedState, "txtPackage",
        [](DropTest& t) { return urls({t.url(t.package), t.url(t.other)}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"a remote address", typedState, "txtPackage",
        [](DropTest&) { return urls({QUrl("https://example.org/update.exe")}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"a file on another machine", typedState, "txtXBI",
        [](DropTest&) { return urls({QUrl("file://elsewhere.invalid/tmp/update.exe")}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"a folder", typedState, "txtPackage",
        [](DropTest& t) { return urls({t.url(t.path("folder"))}); }, kFileManager,
        [](DropTest&) { return kStart; }, false},
    {"a file offered for moving only, which would cost the source its file", typedState, "txtPackage",
        [](DropTest& t) { return urls({t.url(t.package)}); }, Qt::MoveAction,
        [](DropTest&) { return kStart; }, false},
    {"plain text on the window outside the boxes", typedState, "Label1",
        [](DropTest&) { return text("words"); }, Qt::CopyAction,
        [](DropTest&) { return kStart; }, false},
};

TEST_F(DropTest, EachDropChangesWhatItShouldAndNothingElse)
{
    for (const DropCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new window per row keeps one row's texts and switch from reaching the next. The old
        // window is destroyed only after the new one has been built.
        window = std::make_unique<frmMain>();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        c.before(*this);
        std::unique_ptr<QMimeData> data(c.data(*this));
        const Qt::DropAction action = drop(control(c.onto), data.get(), c.offered);
        EXPECT_EQ(boxes(), c.after(*this));
        if (c.taken) {
            // Never a move: the source would delete the file it thinks it handed over.
            EXPECT_TRUE(action == Qt::CopyAction || action == Qt::LinkAction) << action;
        } else {
            EXPECT_EQ(action, Qt::IgnoreAction);
        }
        // A refusal has to be silent as well: no message box may appear for any row.
        EXPECT_TRUE(messages.empty());
    }
}

// One drop fills both the package and the XBI box, and that is enough to enable Start.
TEST_F(DropTest, AFileDroppedOnThePackageBoxEnablesStartAsTheChooserDoes)
{
    EXPECT_FALSE(button("cmdStart")->isEnabled());
    std::unique_ptr<QMimeData> data(urls({url(package)}));
    drop(box("txtPackage"), data.get());
    EXPECT_EQ(box("txtXBI")->text(), path("update.xbi"));
    EXPECT_TRUE(button("cmdStart")->isEnabled());
}

// Unlike the table's row with file: text, a bare path is not taken as a file. It lands in the box
// as typed characters, and no XBI path is derived from it.
TEST_F(DropTest, PlainTextDroppedIntoABoxIsInsertedAsText)
{
    std::unique_ptr<QMimeData> data(text("/a/typed/path.exe"));
    EXPECT_NE(drop(box("txtPackage"), data.get(), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(box("txtPackage")->text(), "/a/typed/path.exe");
    EXPECT_EQ(box("txtXBI")->text(), "");
}

TEST_F(DropTest, NothingIsTakenDuringARun)
{
    // A package that keeps the run busy long enough to drop onto the window in its middle.
    const std::filesystem::path big = dir / "big.exe";
    writeFile(big, filler(16));
    // Growing the file fills it with zeros up to 64 MiB without writing them. The marker is then
    // appended behind them, so the run has all of that to get through before finding it.
    std::filesystem::resize_file(big, 64u << 20);
    {
        Bytes tail = marker();
        // Opened with r+b because a mode such as wb would cut the file back to nothing.
        std::FILE* f = std::fopen(big.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    box("txtPackage")->setText(QString::fromStdString(big.string()));
    box("txtXBI")->setText(path("big.xbi"));
    std::unique_ptr<QMimeData> data(urls({url(other)}));
    std::vector<Qt::DropAction> during;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // A disabled Start button is the sign that a run is under way. One pass adds all three
        // results, so the size check makes later ticks do nothing.
        if (!button("cmdStart")->isEnabled() && during.size() < 3) {
            during.push_back(drop(box("txtPackage"), data.get()));
            during.push_back(drop(control("Label1"), data.get()));
            during.push_back(drop(box("txtXBI"), data.get()));
        }
    });
    // With an interval of zero the timer fires whenever the run lets the window handle events. It
    // is active only around clickStart(), so the drops can happen only inside that call.
    probe.start(0);
    clickStart();
    probe.stop();
    // Without this check the loop below would pass on an empty list, having tested nothing.
    ASSERT_EQ(during.size(), 3u) << "the run ended before the drops";
    for (Qt::DropAction action : during)
        EXPECT_EQ(action, Qt::IgnoreAction);
    EXPECT_EQ(box("txtPackage")->text(), QString::fromStdString(big.string()));
    EXPECT_EQ(box("txtXBI")->text(), path("big.xbi"));
}

} // namespace
} // namespace trovik::test
