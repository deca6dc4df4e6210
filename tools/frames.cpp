/*
 * Turns an artwork's extent in inches into a picture size in pixels and one scale for both axes.
 * MakeFrame comes first and fills the whole frame. TurnFrame may follow, once, since it copies the
 * current width and height as the unturned size before it swaps them. ExtentPixels only reads the
 * finished frame.
 */
#include "frames.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gerbfilt {

namespace {

// Without a size the picture fits in this square.
const int32_t kDefaultFit = 1000;

} // namespace

Frame MakeFrame(const double extent[4], const RenderOptions& options) {
    Frame frame;
    for (int i = 0; i < 4; ++i) frame.extent[i] = extent[i];
    double w = std::max(0.0, extent[2] - extent[0]), h = std::max(0.0, extent[3] - extent[1]);
    // The margin is a percentage of the whole side, half of it at each end: 10 on 2 inches adds
    // 0.1 inch left and right.
    double share = options.margin / 100.0 / 2.0;
    frame.view[0] = extent[0] - share * w;
    frame.view[1] = extent[1] - share * h;
    frame.view[2] = extent[2] + share * w;
    frame.view[3] = extent[3] + share * h;
    double vw = frame.view[2] - frame.view[0], vh = frame.view[3] - frame.view[1];
    auto side = [](double pixels) -> int32_t {
        // Written as a negation so that NaN also gives 1.
        if (!(pixels >= 1)) return 1;
        // Tested before the cast, so that a huge side cannot overflow int32_t.
        if (pixels > kMaxSide) return kMaxSide + 1;
        return static_cast<int32_t>(std::lround(pixels));
    };
    if (options.dpi > 0) {
        frame.width = side(vw * options.dpi);
        frame.height = side(vh * options.dpi);
    } else if (options.width > 0 && options.height > 0) {
        frame.width = options.width;
        frame.height = options.height;
    } else if (options.width > 0) {
        frame.width = options.width;
        // A 3 x 2 inch view at width 600 gets height 400.
        frame.height = vw > 0 ? side(options.width * vh / vw) : options.width;
    } else if (options.height > 0) {
        frame.height = options.height;
        frame.width = vh > 0 ? side(options.height * vw / vh) : options.height;
    } else if (vw >= vh) {
        frame.width = kDefaultFit;
        frame.height = vw > 0 ? side(kDefaultFit * vh / vw) : kDefaultFit;
    } else {
        frame.height = kDefaultFit;
        frame.width = side(kDefaultFit * vw / vh);
    }
    // An axis without length gives INFINITY, so the other axis sets the scale; the smaller scale
    // keeps the whole view inside the picture.
    double byWidth = vw > 0 ? frame.width / vw : INFINITY, byHeight = vh > 0 ? frame.height / vh : INFINITY;
    frame.pixelsPerInch = std::min(byWidth, byHeight);
    if (!std::isfinite(frame.pixelsPerInch)) frame.pixelsPerInch = options.dpi > 0 ? options.dpi : 1.0;
    frame.paintWidth = frame.width;
    frame.paintHeight = frame.height;
    return frame;
}

void TurnFrame(Frame* frame, int32_t degrees) {
    // The second modulo brings negative turns into 0 to 3: -90 gives 3.
    frame->quarterTurns = ((degrees / 90) % 4 + 4) % 4;
    // the artwork is painted as it lies, then the picture turned about it
    frame->paintWidth = frame->width;
    frame->paintHeight = frame->height;
    if (frame->quarterTurns % 2) std::swap(frame->width, frame->height);
}

void ExtentPixels(const Frame& frame, int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
    double w = (frame.extent[2] - frame.extent[0]) * frame.pixelsPerInch;
    double h = (frame.extent[3] - frame.extent[1]) * frame.pixelsPerInch;
    *width = static_cast<int32_t>(std::max(1L, std::min<long>(frame.width, std::lround(w))));
    *height = static_cast<int32_t>(std::max(1L, std::min<long>(frame.height, std::lround(h))));
    *left = (frame.width - *width) / 2;
    *top = (frame.height - *height) / 2;
}

} // namespace gerbfilt
