// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window drawn for a place and size goes on a screen that may be smaller.
#include <gtest/gtest.h>

#include "runtime/WindowFit.h"

namespace {

using runtime::FrameWidths;
using runtime::ScreenRect;

TEST(WindowFit, KeepsTheDrawnPlaceWhereItFitsElseFitsTheFreeAreaAndCentres)
{
    // The shell window: its frame at 203, 135, its inside 696 x 480.
    const ScreenRect drawn{203, 135, 696, 480};
    const FrameWidths none{};
    const FrameWidths openbox{1, 21, 1, 5};
    const struct {
        const char* what;
        FrameWidths frame;
        ScreenRect available;
        ScreenRect placed;
    } cases[] = {
        {"1024 x 768 without a window manager", none, {0, 0, 1024, 768}, drawn},
        {"1024 x 768 with a frame", openbox, {0, 0, 1024, 768}, drawn},
        {"a frame that just fits", openbox, {0, 0, 203 + 698, 135 + 506}, drawn},
        // One pixel short at the right: the window moves in whole, to the middle.
        {"one pixel short", openbox, {0, 0, 203 + 697, 768}, {101, 131, 696, 480}},
        // 1024 x 768 at a scale of 2: the free area is 512 x 384.
        {"scaled twice, without a window manager", none, {0, 0, 512, 384}, {0, 0, 512, 384}},
        {"scaled twice, with a frame", openbox, {0, 0, 512, 384}, {0, 0, 510, 358}},
        // A panel at the top: the window keeps below it.
        {"a panel of 30 pixels at the top", none, {0, 30, 800, 570}, {52, 75, 696, 480}},
        {"a narrow and tall screen", none, {0, 0, 600, 1000}, {0, 260, 600, 480}},
        {"a second screen to the right", none, {1024, 0, 1280, 1024}, {1316, 272, 696, 480}},
        {"a drawn place left of the free area", none, {300, 0, 1000, 800}, {452, 160, 696, 480}},
    };
    for (const auto& c : cases) {
        const ScreenRect placed = runtime::fitWindow(drawn, c.frame, c.available);
        EXPECT_EQ(placed, c.placed) << c.what << ": " << placed.left << "," << placed.top << " "
                                    << placed.width << "x" << placed.height;
        // Whatever the case, the frame lies inside the free area.
        EXPECT_GE(placed.left, c.available.left) << c.what;
        EXPECT_GE(placed.top, c.available.top) << c.what;
        EXPECT_LE(placed.left + placed.width + c.frame.left + c.frame.right,
                  c.available.left + c.available.width)
            << c.what;
        EXPECT_LE(placed.top + placed.height + c.frame.top + c.frame.bottom,
                  c.available.top + c.available.height)
            << c.what;
    }
}

} // namespace
