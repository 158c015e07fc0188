// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/WindowFit.h"

#include <algorithm>

namespace runtime {

// Compares outer sizes, inside plus frame, with the free area: a window that lies wholly within it
// comes back unchanged, while any other is limited per axis and then centred on both, even when
// only one edge sticks out.
ScreenRect fitWindow(const ScreenRect& designed, const FrameWidths& frame,
                     const ScreenRect& available)
{
    const int frameWidth = designed.width + frame.left + frame.right;
    const int frameHeight = designed.height + frame.top + frame.bottom;
    // The drawn corner is the frame's, so both frame widths count towards the far edges; touching
    // an edge still fits.
    const bool fitsWhereDrawn = designed.left >= available.left && designed.top >= available.top &&
                                designed.left + frameWidth <= available.left + available.width &&
                                designed.top + frameHeight <= available.top + available.height;
    if (fitsWhereDrawn)
        return designed;
    ScreenRect fitted;
    // With 800 free, a frame of 4 + 4 and 1000 drawn, this gives 792; the floor of 1 keeps the
    // size positive when the frame uses up the area.
    fitted.width =
        std::max(1, std::min(designed.width, available.width - frame.left - frame.right));
    fitted.height =
        std::max(1, std::min(designed.height, available.height - frame.top - frame.bottom));
    const int outerWidth = fitted.width + frame.left + frame.right;
    const int outerHeight = fitted.height + frame.top + frame.bottom;
    // Centred; a frame wider than the whole area keeps its top left corner on the screen.
    fitted.left = available.left + std::max(0, (available.width - outerWidth) / 2);
    fitted.top = available.top + std::max(0, (available.height - outerHeight) / 2);
    return fitted;
}

} // namespace runtime
