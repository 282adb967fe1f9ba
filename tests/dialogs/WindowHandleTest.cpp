// SPDX-License-Identifier: GPL-3.0-or-later
#include <WindowHandle.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace trovik::platform;

// Checks the mapping between widgets and integer handles in both directions: a live widget keeps
// one positive number, null and 0 stand for each other, and numbers without a live widget give
// null.
TEST(WindowHandle, GivesEachWindowAStablePositiveNumberAndBack)
{
    QWidget first;
    QWidget second;
    const std::int32_t firstHandle = handleOf(&first);
    EXPECT_GT(firstHandle, 0);
    EXPECT_EQ(handleOf(&first), firstHandle);
    EXPECT_NE(handleOf(&second), firstHandle);
    EXPECT_EQ(widgetOf(firstHandle), &first);
    EXPECT_EQ(widgetOf(handleOf(&second)), &second);

    EXPECT_EQ(handleOf(nullptr), 0);
    EXPECT_EQ(widgetOf(0), nullptr);
    EXPECT_EQ(widgetOf(-1), nullptr);
    EXPECT_EQ(widgetOf(0x7FFFFFFF), nullptr);
}

TEST(WindowHandle, ClosedWindowsHandleNamesNothingAndIsNotReused)
{
    auto window = std::make_unique<QWidget>();
    const std::int32_t handle = handleOf(window.get());
    // Only the number is left after this; it must neither resolve to the destroyed widget nor be
    // given to the next one.
    window.reset();
    EXPECT_EQ(widgetOf(handle), nullptr);

    QWidget next;
    EXPECT_NE(handleOf(&next), handle);
}
