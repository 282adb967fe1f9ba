#include "Shell.h"

#include <QDesktopServices>
#include <QObject>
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
    std::vector<QString> opened;
public slots:
    void open(const QUrl& address) { opened.push_back(address.toString()); }
};

// Captures http, https and mailto for one test, so nothing really opens.
class CapturedUrls {
public:
    CapturedUrls()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    ~CapturedUrls()
    {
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
    return ShellExecuteA(nullptr, QString(), file, QString(), QStringLiteral("c:\\"),
                         trovik::platform::kSwShowNormal);
}

struct ShellCase {
    const char* file;
    std::int32_t result;
    bool opens;
};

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

INSTANTIATE_TEST_SUITE_P(Addresses, ShellExecuteTest, ::testing::Values(
    ShellCase{"http://www.example.org/trovik", 33, true},
    ShellCase{"https://www.example.org/", 33, true},
    ShellCase{"HTTP://WWW.EXAMPLE.ORG/TROVIK", 33, true},
    ShellCase{"mailto:trovik@example.org", 33, true},
    ShellCase{"", 2, false},
    ShellCase{"http://", 2, false},
    ShellCase{"mailto:", 2, false},
    ShellCase{"file:///bin/sh", 5, false},
    ShellCase{"/usr/bin/xterm", 5, false},
    ShellCase{"xterm -e sh", 2, false},
    ShellCase{"c:\\windows\\notepad.exe", 2, false},
    ShellCase{"javascript:alert(1)", 5, false},
    ShellCase{"ftp://www.example.org/", 5, false}));

TEST(ShellExecute, ReportsTheDesktopRefusingAnAddressAsNoAssociation)
{
    std::vector<QUrl> asked;
    trovik::platform::setUrlOpener([&](const QUrl& address) {
        asked.push_back(address);
        return false;
    });

    const std::int32_t result = openAsTheWindowDoes(QStringLiteral("mailto:trovik@example.org"));
    trovik::platform::setUrlOpener({});

    EXPECT_EQ(result, trovik::platform::kShellNoAssociation);
    EXPECT_FALSE(trovik::platform::shellSucceeded(result));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().toString(), QStringLiteral("mailto:trovik@example.org"));
}

TEST(ShellExecute, OpensWithTheDefaultOrTheOpenOperationOnly)
{
    CapturedUrls urls;
    const QString web = QStringLiteral("http://www.example.org/trovik");

    EXPECT_EQ(ShellExecuteA(nullptr, QStringLiteral("open"), web, {}, {}, 1), 33);
    EXPECT_EQ(ShellExecuteA(nullptr, QStringLiteral("print"), web, {}, {}, 1), 31);
    EXPECT_EQ(ShellExecuteA(nullptr, QStringLiteral("runas"), web, {}, {}, 1), 31);

    EXPECT_EQ(urls.opened(), std::vector<QString>{web});
}

} // namespace

#include "ContactLinksTest.moc"
