// Pictures at the board's real size, and whole boards in one picture.
//
// A Frame places artwork, measured in inches, in a picture: the artwork's
// extent grown by the margin, and the picture's size in pixels from --dpi,
// --width and --height.  Layers are drawings loaded in vector mode, each
// with the unit and magnification the plug-in reported for its file, so
// that layers of different units line up by their real coordinates; each
// is painted in a colour of its own, with alpha, its clear shapes erasing
// only its own pixels.  PNG, SVG (physical width and height, the viewBox in
// the first layer's drawing units, each layer its colour through a
// luminance mask of its coverage) and PDF (a page of the board's size).
#ifndef TOOLS_STACK_H
#define TOOLS_STACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "input.h"
#include "layers.h"
#include "plugin.h"
#include "progress.h"
#include "render.h"

namespace gerbfilt {

// Where artwork measured in inches goes in a picture (y upwards).
struct Frame {
    double extent[4] = {0, 0, 0, 0}; // the artwork: min x, min y, max x, max y
    double view[4] = {0, 0, 0, 0};   // the extent grown by the margin: what the picture shows
    int32_t width = 0;               // pixels
    int32_t height = 0;
    double pixelsPerInch = 0;
};

// The frame of an extent (inches) for the options' --dpi, --width,
// --height (or 1000 x 1000 fitted) and --margin.  A side past the largest
// picture is kMaxSide + 1, for CheckPictureSize to refuse.
Frame MakeFrame(const double extent[4], const RenderOptions& options);

// The pixels of the picture that the extent covers (the picture less the
// margin), for a painter that fits the extent into a rectangle.
void ExtentPixels(const Frame& frame, int32_t* left, int32_t* top, int32_t* width, int32_t* height);

// Renders inputs into one picture at output (a file, or - for standard
// output), each in its colour: a stack (--stack, a folder, --side), or a
// single SVG or PDF (one input, in the foreground colour).  A folder in
// inputs stands for its files, those that are not Gerber skipped with a
// line each.  The exit status: 0, 1 when a file failed or was skipped
// (the picture is written with the rest), 2 for bad usage.
int RenderPicture(const Plugin& plugin, const std::vector<InputFile>& inputs, const std::string& output,
                  const RenderOptions& options);

// One input as SVG (pdf false) or PDF at its real size, in the foreground
// colour.  true when written; else false with the line to report in
// *message, and *usage set when the size asked for is at fault.
// The progress bar is told when the drawing starts.
bool RenderVectorFile(const Plugin& plugin, const InputFile& input, const std::string& output, bool pdf,
                      const RenderOptions& options, Progress* progress, std::string* message, bool* usage);

} // namespace gerbfilt

#endif
