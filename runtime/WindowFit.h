// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace runtime {

// A rectangle on the screen: left, top, width, height.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The widths of a window's frame around its inside, as the window manager draws it (all 0 without
// one).
struct FrameWidths {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const FrameWidths&) const = default;
};

// Where a window goes whose frame's top left corner and inside size were drawn as `designed`, on a
// screen whose free area (without panels) is `available`: where it was drawn when the whole frame
// fits there; else with its inside as drawn, or shrunk to what the free area leaves beside the
// frame, in the middle of the free area. The inside is never made larger than drawn.
ScreenRect fitWindow(const ScreenRect& designed, const FrameWidths& frame,
                     const ScreenRect& available);

} // namespace runtime
