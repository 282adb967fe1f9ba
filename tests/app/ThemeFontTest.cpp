// SPDX-License-Identifier: GPL-3.0-or-later
// The window under a platform theme that gives the application a large font of its own, some
// time after start, the way qt6ct does on a desktop. The theme reads a configuration that this
// program writes before the application starts; run it on an X server.
#include "WindowFixture.h"

#include <DialogFont.h>

#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>

namespace trovik::test {
namespace {

const int kThemePointSize = 12;

class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen = seen || event->type() == QEvent::Paint;
        return false;
    }
    bool seen = false;
};

TEST(ThemeFont, TheWindowKeepsItsFontAndEveryCaptionFits)
{
    // The theme applies its font shortly after start; wait for it, so that the window is
    // looked at with the theme in force.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::font().pointSize(), kThemePointSize, 5000);

    frmMain window;
    PaintWatch painted;
    window.installEventFilter(&painted);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // And whatever the theme does once a window is up: it comes as events posted meanwhile, all
    // handled by the time the window has painted and the posted events are through.
    QTRY_VERIFY(painted.seen);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    ASSERT_EQ(QApplication::font().pointSize(), kThemePointSize) << "the theme's font is not in force";
    EXPECT_EQ(window.font(), platform::dialogFont());
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->objectName() == "Label2" || child->objectName() == "lblMail") {
            EXPECT_EQ(child->font().family(), "Arial Narrow");
            continue;
        }
        EXPECT_EQ(child->font(), platform::dialogFont()) << child->objectName().toStdString();
        EXPECT_NEAR(QFontInfo(child->font()).pointSizeF(), 8.0, 0.5) << child->objectName().toStdString();
    }
    expectCaptionsFit(window);
}

} // namespace
} // namespace trovik::test

int main(int argc, char** argv)
{
    // The theme's configuration: a font of its own, larger than the window is laid out for.
    QTemporaryDir config;
    if (!config.isValid() || !QDir(config.path()).mkpath(QStringLiteral("qt6ct")))
        return 2;
    QFile settings(config.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
    if (!settings.open(QIODevice::WriteOnly))
        return 2;
    settings.write("[Appearance]\nstyle=Fusion\n\n[Fonts]\n"
                   "general=\"DejaVu Sans,12,-1,5,50,0,0,0,0,0\"\n"
                   "fixed=\"DejaVu Sans Mono,12,-1,5,50,0,0,0,0,0\"\n");
    settings.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
