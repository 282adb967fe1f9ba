// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBox.h"
#include "Shell.h"
#include "TempDir.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using trovik::platform::ShellExecuteA;

// Stands where the desktop's browser or mail program would, through Qt's own URL handlers.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in order and with repeats, so a test can tell one opening from two.
    std::vector<QString> opened;
public slots:
    // Qt calls this slot by the name passed to setUrlHandler(), so renaming it also means changing
    // the string "open" in CapturedUrls. Being called by name is also why the class needs Q_OBJECT
    // and the moc include at the end.
    void open(const QUrl& address) { opened.push_back(address.toString()); }
};

// Captures http, https and mailto for one test, so nothing really opens.
class CapturedUrls {
public:
    CapturedUrls()
    {
        // URL handlers are registered for the whole process, so two living CapturedUrls objects
        // would replace each other's recorder.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    ~CapturedUrls()
    {
        // The destructor body runs before the members are destroyed, so Qt has let go of the
        // recorder by the time it ceases to exist.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    const std::vector<QString>& opened() const { return recorder.opened; }

private:
    UrlRecorder recorder;
};

// The call as the window makes it: no owner, no operation, no parameters, "c:\", normal window.
std::int32_t openAsTheWindowDoes(const QString& file)
{
    return ShellExecuteA(0, u"", file.toStdU16String(), u"", u"c:\\", trovik::platform::kSwShowNormal);
}

// One row: the address handed over, the exact code expected back, and whether the desktop gets to
// see it. In the Windows convention for this call, a result above 32 means success, which is why
// the opening rows expect 33.
struct ShellCase {
    const char* file;
    std::int32_t result;
    bool opens;
};

// GoogleTest finds this by argument-dependent lookup and shows the address in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ShellCase& c, std::ostream* out)
{
    *out << '"' << c.file << '"';
}

class ShellExecuteTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellExecuteTest, HandsOnlyWebAndMailAddressesToTheDesktop)
{
    const ShellCase& c = GetParam();
    CapturedUrls urls;

    EXPECT_EQ(openAsTheWindowDoes(QString::fromUtf8(c.file)), c.result);

    if (c.opens) {
        ASSERT_EQ(urls.opened().size(), 1u);
        EXPECT_EQ(urls.opened().front().toLower(), QString::fromUtf8(c.file).toLower());
    } else {
        EXPECT_TRUE(urls.opened().empty());
    }
}

// The rows fall into three groups. Web and mail addresses open whatever their letter case. An
// empty string, or an accepted scheme with nothing behind it such as "mailto:", gives 2. Local
// paths, command lines and other schemes give 5, even where the text is a well-formed URL such as
// the ftp one.
INSTANTIATE_TEST_SUITE_P(Addresses, ShellExecuteTest, ::testing::Values(
    ShellCase{"http://trovik.example.org", 33, true},
    ShellCase{"https://www.example.org/", 33, true},
    ShellCase{"HTTP://WWW.EXAMPLE.ORG/TROVIK", 33, true},
    ShellCase{"mailto:trovik@example.org", 33, true},
    ShellCase{"", 2, false},
    ShellCase{"http://", 2, false},
    ShellCase{"mailto:", 2, false},
    ShellCase{"file:///bin/sh", 5, false},
    ShellCase{"/usr/bin/xterm", 5, false},
    ShellCase{"xterm -e sh", 5, false},
    ShellCase{"c:\\windows\\notepad.exe", 5, false},
    ShellCase{"javascript:alert(1)", 5, false},
    ShellCase{"ftp://www.example.org/", 5, false}));

TEST(ShellExecute, ReportsTheDesktopRefusingAnAddressAsNoAssociation)
{
    std::vector<QUrl> asked;
    // This opener takes the place of the desktop for the call below and refuses by returning
    // false. It holds a reference to the local vector.
    trovik::platform::setUrlOpener([&](const QUrl& address) {
        asked.push_back(address);
        return false;
    });

    const std::int32_t result = openAsTheWindowDoes(QStringLiteral("mailto:trovik@example.org"));
    // Reset before the assertions, because a failing ASSERT leaves the function at once and would
    // otherwise keep an opener that refers to a dead local vector.
    trovik::platform::setUrlOpener({});

    EXPECT_EQ(result, trovik::platform::kShellNoAssociation);
    EXPECT_FALSE(trovik::platform::shellSucceeded(result));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().toString(), QStringLiteral("mailto:trovik@example.org"));
}

TEST(ShellExecute, OpensWithTheDefaultOrTheOpenOperationOnly)
{
    CapturedUrls urls;
    const std::u16string web = u"http://trovik.example.org";

    EXPECT_EQ(ShellExecuteA(0, u"open", web, {}, {}, 1), 33);
    EXPECT_EQ(ShellExecuteA(0, u"print", web, {}, {}, 1), 31);
    EXPECT_EQ(ShellExecuteA(0, u"runas", web, {}, {}, 1), 31);

    // A single entry after three calls shows that "print" and "runas" were turned down before the
    // address reached the desktop, not merely reported as failed.
    EXPECT_EQ(urls.opened(), std::vector<QString>{QString::fromStdU16String(web)});
}

// The window as the user sees it: every control's name, enabled state, visibility and text,
// the switches' values, the title and where the focus is.
QStringList windowState(QWidget& window)
{
    QStringList state{window.windowTitle(), window.isVisible() ? "shown" : "hidden"};
    if (QWidget* focus = QApplication::focusWidget())
        state << "focus " + focus->objectName();
    // findChildren() descends through the frames as well. Widgets without an object name are
    // skipped, since a line about them could not be told from another in a failed comparison.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->objectName().isEmpty())
            continue;
        QString line = control->objectName() + (control->isEnabled() ? " enabled" : " disabled")
            + (control->isVisible() ? " visible" : " hidden");
        // A widget that is none of these three kinds, such as a frame, still contributes its
        // enabled and visible state.
        if (auto* box = qobject_cast<QLineEdit*>(control))
            line += " text " + box->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            line += " text " + button->text() + (button->isChecked() ? " checked" : "");
        else if (auto* label = qobject_cast<QLabel*>(control))
            line += " text " + label->text();
        state << line;
    }
    return state;
}

// Shows a real window with both ways out of it intercepted: message boxes are answered at once and
// noted in shown, and addresses go to urls. A test can therefore click freely without blocking on
// a dialog or starting a browser.
class ContactLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trovik::platform::setMessageBoxHandler([this](const QString& prompt, int, const QString&) {
            shown.push_back(prompt);
            return trovik::platform::kMsgOk;
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        // Some tests install an opener that refers to their own local variables. Clearing it here
        // covers the ones that do not reset it themselves, also after a failed ASSERT.
        trovik::platform::setUrlOpener({});
        trovik::platform::setMessageBoxHandler({});
    }

    QWidget& control(const char* name)
    {
        auto* found = window.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    void click(const char* name) { QTest::mouseClick(&control(name), Qt::LeftButton); }

    QString caption(const char* name) { return qobject_cast<QLabel*>(&control(name))->text(); }

    std::vector<QString> shown;
    // Declared before the window, so it is destroyed after it: the addresses stay captured for as
    // long as the window exists.
    CapturedUrls urls;
    frmMain window;
};

TEST_F(ContactLinksTest, Label2OpensTheFullWebAddressThoughItShowsItWithoutTheScheme)
{
    EXPECT_EQ(caption("Label2"), QStringLiteral("trovik.example.org"));

    click("Label2");

    EXPECT_EQ(urls.opened(), std::vector<QString>{QStringLiteral("http://trovik.example.org")});
    EXPECT_TRUE(shown.empty());
}

TEST_F(ContactLinksTest, LblMailOpensAMailToTheAddressAndNothingElse)
{
    EXPECT_EQ(caption("lblMail"), QStringLiteral("trovik@example.org"));

    click("lblMail");

    EXPECT_EQ(urls.opened(), std::vector<QString>{QStringLiteral("mailto:trovik@example.org")});
    EXPECT_TRUE(shown.empty());
}

TEST_F(ContactLinksTest, OnlyAClickOpensAndEachClickOpensOnce)
{
    QTest::mousePress(&control("Label2"), Qt::LeftButton);
    // The release point lies five pixels left of and above the label, so the press is abandoned
    // rather than completed as a click.
    QTest::mouseRelease(&control("Label2"), Qt::LeftButton, {}, QPoint(-5, -5));
    QTest::mouseClick(&control("lblMail"), Qt::RightButton);
    EXPECT_TRUE(urls.opened().empty());

    click("Label2");
    click("Label2");
    // Two quick clicks on one link count as two openings; they are not merged into one.
    EXPECT_EQ(urls.opened().size(), 2u);
}

TEST_F(ContactLinksTest, ARefusedOpenLeavesTheWindowAsItWasAndShowsNothing)
{
    std::vector<QString> asked;
    trovik::platform::setUrlOpener([&](const QUrl& address) {
        asked.push_back(address.toString());
        return false;
    });
    // Typed before the snapshot, so that the comparison would also notice a refused opening that
    // cleared or reset a path box.
    QTest::keyClicks(&control("txtPackage"), "/no/such/update.exe");
    const QStringList before = windowState(window);

    click("Label2");
    click("lblMail");
    // Delivers what the clicks may have queued, so a delayed change or message would show up
    // before the comparison.
    QApplication::processEvents();

    // Both addresses must have been asked for; without this check the test would also pass if the
    // clicks did nothing.
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("http://trovik.example.org"),
                                           QStringLiteral("mailto:trovik@example.org")}));
    EXPECT_EQ(windowState(window), before);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ContactLinksTest, AClickDuringARunIsHandledBetweenTwoBlocksAndTheRunGoesOn)
{
    using namespace trovik::test;
    TempDir dir;
    // The package is 6 MiB of filler, then the marker, then 3 MiB of other filler. The expected
    // XBI file is the marker with what follows it, so image serves both as the package's end and
    // as the expected result.
    Bytes package = filler(6 * 1024 * 1024, 1);
    const Bytes image = [] {
        Bytes bytes = marker();
        const Bytes tail = filler(3 * 1024 * 1024, 2);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    }();
    package.insert(package.end(), image.begin(), image.end());
    writeFile(dir / "update.exe", package);
    QTest::keyClicks(&control("txtPackage"), QString::fromStdString((dir / "update.exe").string()));
    QTest::keyClicks(&control("txtXBI"), QString::fromStdString((dir / "update.xbi").string()));
    ASSERT_TRUE(control("cmdStart").isEnabled());

    // Runs at the run's first yield, from inside the Start handler.
    bool clickedDuringRun = false;
    // Queued before Start is clicked, since that click returns only once the run is over. The
    // callback uses locals by reference, which is sound because it fires while this function is
    // still waiting in the click.
    QTimer::singleShot(0, &window, [&] {
        // Start and the package frame are both disabled during a run, so this proves the links
        // were clicked inside it and not before or after.
        clickedDuringRun = !control("cmdStart").isEnabled() && !control("framePackage").isEnabled();
        click("Label2");
        click("lblMail");
    });
    click("cmdStart");

    EXPECT_TRUE(clickedDuringRun);
    EXPECT_EQ(urls.opened(), (std::vector<QString>{QStringLiteral("http://trovik.example.org"),
                                                   QStringLiteral("mailto:trovik@example.org")}));
    EXPECT_TRUE(control("cmdStart").isEnabled());
    // Compared inside EXPECT_TRUE, so a mismatch does not make GoogleTest print megabytes of
    // bytes.
    EXPECT_TRUE(readFile(dir / "update.xbi") == image);
    EXPECT_TRUE(shown.empty());
}

} // namespace

#include "ContactLinksTest.moc"
