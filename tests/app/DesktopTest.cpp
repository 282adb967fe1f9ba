// SPDX-License-Identifier: GPL-3.0-or-later
// What a person meets at the keyboard and through a screen reader.
#include "WindowFixture.h"

#include <Shell.h>

#include <QAccessible>
#include <QUrl>

#include <filesystem>

namespace trovik::test {
namespace {

TEST_F(WindowTest, AltWithALetterNeverTypesIntoAPathBox)
{
    TempDir dir;
    const std::filesystem::path package = dir / "update.exe";
    writeFile(package, concat({filler(100), marker(), filler(50, 1)}));
    const QString packagePath = QString::fromStdString(package.string());

    type("txtPackage", packagePath);
    ASSERT_FALSE(button("cmdStart")->isEnabled());
    // Start's access key while Start is disabled, and keys that no control takes.
    for (Qt::Key key : {Qt::Key_S, Qt::Key_X, Qt::Key_K, Qt::Key_Z, Qt::Key_5})
        QTest::keyClick(box("txtPackage"), key, Qt::AltModifier);
    QTest::keyClick(box("txtPackage"), Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(box("txtPackage")->text(), packagePath);
    EXPECT_TRUE(messages.empty());

    type("txtXBI", QString::fromStdString((dir / "update.xbi").string()));
    QTest::keyClick(box("txtXBI"), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(box("txtXBI")->text(), QString::fromStdString((dir / "update.xbi").string()));

    // Once Start is enabled its access key runs the split, from inside a path box too.
    ASSERT_TRUE(button("cmdStart")->isEnabled());
    QTest::keyClick(box("txtXBI"), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(readFile(dir / "update.xbi"), concat({marker(), filler(50, 1)}));
    EXPECT_TRUE(messages.empty());
}

QAccessibleInterface* accessible(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(face, nullptr) << widget->objectName().toStdString();
    return face;
}

TEST_F(WindowTest, AScreenReaderHearsWhatEachButtonLinkAndTheBusyPictureIs)
{
    const struct {
        const char* control;
        QString name;
    } named[] = {
        {"cmdPackage", "Choose the flash package"},
        {"cmdXBI", "Choose the XBI file"},
        {"cmdSWUP", "Choose the SWUP file"},
        {"Label2", "Open the web page trovik.example.org"},
        {"lblMail", "Write a mail to trovik@example.org"},
    };
    for (const auto& expected : named) {
        SCOPED_TRACE(expected.control);
        QAccessibleInterface* face = accessible(control(expected.control));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), expected.name);
        EXPECT_FALSE(face->state().invisible);
    }
    for (const char* link : {"Label2", "lblMail"})
        EXPECT_EQ(accessible(control(link))->role(), QAccessible::Link) << link;

    // Pressing a link through the reader opens it as a click does.
    QStringList opened;
    platform::setUrlOpener([&](const QUrl& address) {
        opened << address.toString();
        return true;
    });
    QAccessibleActionInterface* action = accessible(control("lblMail"))->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    platform::setUrlOpener({});
    EXPECT_EQ(opened, QStringList{"mailto:trovik@example.org"});

    // The busy picture is an image with a name; the hidden frame holders are nothing to hear.
    QAccessibleInterface* busy = accessible(control("picZindel"));
    EXPECT_EQ(busy->role(), QAccessible::Graphic);
    EXPECT_EQ(busy->text(QAccessible::Name), "Busy");
    EXPECT_FALSE(busy->state().invisible);
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        QAccessibleInterface* face = accessible(frameHolder(index));
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->state().invisible);
    }
}

} // namespace
} // namespace trovik::test
