// Where artwork goes in a picture.  A Frame places artwork, measured in
// inches, in a picture: the artwork's extent grown by the margin, and the
// picture's size in pixels from --dpi, --width and --height.
#ifndef TOOLS_FRAMES_H
#define TOOLS_FRAMES_H

#include <cstdint>

#include "pictureoptions.h"

namespace gerbfilt {

// Where artwork measured in inches goes in a picture (y upwards).
struct Frame {
    double extent[4] = {0, 0, 0, 0}; // the artwork: min x, min y, max x, max y
    double view[4] = {0, 0, 0, 0};   // the extent grown by the margin: what the picture shows
    int32_t width = 0;               // pixels of the picture
    int32_t height = 0;
    double pixelsPerInch = 0;
    int32_t quarterTurns = 0; // the picture turned counter-clockwise by this many quarter turns (--rotate)
    int32_t paintWidth = 0;   // the artwork's pixels before it is turned: width and height, or swapped
    int32_t paintHeight = 0;
};

// The frame of an extent (inches) for the options' --dpi, --width,
// --height (or 1000 x 1000 fitted) and --margin.  A side past the largest
// picture is kMaxSide + 1, for CheckPictureSize to refuse.
Frame MakeFrame(const double extent[4], const RenderOptions& options);

// The frame turned counter-clockwise by degrees (0, 90, 180 or 270): a
// quarter or three quarters swap its width and height.
void TurnFrame(Frame* frame, int32_t degrees);

// The pixels of the picture that the extent covers (the picture less the
// margin), for a painter that fits the extent into a rectangle.
void ExtentPixels(const Frame& frame, int32_t* left, int32_t* top, int32_t* width, int32_t* height);

} // namespace gerbfilt

#endif
