// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <QAccessible>
#include <QMetaObject>

#include <filesystem>
#include <fstream>
#include <set>

namespace trovik::test {
namespace {

// Walks the window's accessibility tree as a screen reader would and checks that it agrees with
// what is on screen. collect() follows child() from the frame down and gathers the nodes, and the
// first test then compares that list with named controls and hidden frame holders. The second test
// keeps one interface across a whole run and reads its state during and after the run. Both take
// the window and its helpers from the WindowTest fixture.
QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Every interface a reader reaches from the window, depth first.
void collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& found)
{
    found.push_back(node);
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        if (!child)
            continue;
        // child() and indexOfChild() must be inverses: a reader that starts at a node and asks for
        // its position in the parent has to get back the index that led there.
        EXPECT_EQ(node->indexOfChild(child), index) << child->object()->objectName().toStdString();
        collect(child, found);
    }
}

TEST_F(WindowTest, ScreenReadersMeetAFrameNamedByItsTitleAndOnlyWhatIsSeen)
{
    QAccessibleInterface* frame = accessible(window.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), window->windowTitle());

    std::vector<QAccessibleInterface*> tree;
    collect(frame, tree);
    std::set<QObject*> objects;
    for (QAccessibleInterface* node : tree) {
        const std::string name = node->object()->objectName().toStdString();
        objects.insert(node->object());
        EXPECT_NE(node->role(), QAccessible::NoRole) << name;
        EXPECT_FALSE(node->state().invisible) << name;
        if (auto* widget = qobject_cast<QWidget*>(node->object())) {
            EXPECT_TRUE(widget->isVisible()) << name;
        }
    }
    // These pictures are missing from the tree altogether, which is stricter than being present
    // and marked invisible.
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(objects.count(frameHolder(index)), 0u) << "picFrame(" << index << ")";
    for (const char* name : {"txtPackage", "cmdQuit", "chkSWUP", "Label1", "Label2", "lblMail", "picZindel"})
        EXPECT_EQ(objects.count(control(name)), 1u) << name;

    QAccessibleInterface* busy = accessible(picture("picZindel"));
    EXPECT_EQ(busy->role(), QAccessible::Graphic);
    EXPECT_EQ(busy->text(QAccessible::Name), "Busy");
    EXPECT_EQ(busy->parent()->object(), window.get());
    EXPECT_FALSE(busy->state().busy);
    EXPECT_FALSE(busy->state().focusable);
}

TEST_F(WindowTest, TheBusyPictureIsBusyWhileARunLasts)
{
    TempDir dir;
    const std::filesystem::path package = dir / "p.exe";
    writeFile(package, concat({filler(3 * 8192), marker(), filler(8192)}));
    type("txtPackage", QString::fromStdString(package.string()));
    type("txtXBI", QString::fromStdString((dir / "p.xbi").string()));

    QAccessibleInterface* busy = accessible(picture("picZindel"));
    bool observed = false;
    bool busyDuringRun = false;
    // The interface is sampled inside the callback because clickStart() returns after the run,
    // when the busy state has already been cleared. The observed flag tells a run that never
    // yielded from one that yielded without showing busy.
    QMetaObject::invokeMethod( // runs in the run's first yield
        window.get(), [&] { observed = true, busyDuringRun = busy->state().busy && busy->state().animated; },
        Qt::QueuedConnection);
    clickStart();
    ASSERT_TRUE(observed) << "the run never yielded";
    EXPECT_TRUE(busyDuringRun);
    EXPECT_FALSE(busy->state().busy);
    EXPECT_FALSE(busy->state().animated);
}

} // namespace
} // namespace trovik::test
