// The layers of a picture and their painting onto a cairo context.  Layers
// are drawings loaded in vector mode, each with the unit and magnification
// the plug-in reported for its file, so that layers of different units line
// up by their real coordinates; each is painted in a colour of its own,
// with alpha, its clear shapes erasing only its own pixels.
#ifndef TOOLS_PAINT_H
#define TOOLS_PAINT_H

#include <cairo.h>

#include <memory>
#include <vector>

#include "frames.h"
#include "input.h"
#include "layers.h"
#include "pictureoptions.h"
#include "plugin.h"
#include "scale.h"

namespace gerbfilt {

struct PictureLayer {
    InputFile input;
    std::string identity; // the name its layer is told by (a zip's member: the member's name)
    LayerName name;
    Rgba colour;
    DrawingScale scale;
    std::unique_ptr<OwnedDrawing> drawing;
    double extent[4] = {0, 0, 0, 0}; // inches
    bool hasExtent = false;
    bool hasClear = false; // an object in the drawing's background colour (a clear shape)
    bool drill = false;    // an Excellon file: read by the drill reader, not the filter
    bool holes = false;    // drilled through the picture: every layer clear where it draws
};

// Whether the drawing holds an object painted in its background colour.
bool HasClearObjects(void* drawing);

// Sets cr so that painting into (0, 0, paintWidth, paintHeight) lands in
// the picture turned as the frame says, mirrored left to right first for a
// view from below.
void OrientPainting(cairo_t* cr, const Frame& frame, bool mirror);

// Paints the layers into (0, 0, width, height) of cr, over the background
// unless transparent; mirrored left to right for a view from below.  A
// layer's clear shapes erase its own pixels (cairo's CLEAR operator, in a
// group of the layer's own), except on the first layer over an opaque
// background, where painting them in the background colour is the same
// picture and vector surfaces keep it as shapes rather than an image.
// Layers of holes come last, through everything: cut out of a transparent
// picture (cairo's DEST_OUT, an image on vector surfaces), and in their
// colour, opaque, on an opaque one, where they show what lies beyond the
// board.
//
// The layers' groups go to *kept when it is given, for the caller to
// destroy after a vector surface is finished: a group that such a surface
// still refers to is otherwise copied when it goes (cairo 1.16's SVG
// surface then never freed the copy).
//
// Under a memory budget (options.memoryBudget) the painting stops, false
// and *overBudget true, once the process holds more than the budget (what
// a vector surface keeps of its page grows with every fill and stroke; on
// one, kept given, half of what the budget leaves when the painting
// starts, for the surface's writing of its page at the end).
bool PaintLayers(cairo_t* cr, const Frame& frame, std::vector<PictureLayer>& layers, const RenderOptions& options,
                 const Rgb& background, bool mirror, std::vector<cairo_pattern_t*>* kept, bool* overBudget);

} // namespace gerbfilt

#endif
