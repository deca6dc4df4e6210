// One picture of one or more layers at the board's real size: the layers
// loaded in vector mode, framed on their common extent and written as PNG
// (painted into an image), SVG or PDF.
#ifndef TOOLS_PICTURE_H
#define TOOLS_PICTURE_H

#include <string>
#include <vector>

#include "input.h"
#include "layers.h"
#include "names.h"
#include "paint.h"
#include "pictureoptions.h"
#include "plugin.h"
#include "progress.h"

namespace gerbfilt {

// How a picture is framed beyond its layers' common extent.
struct FrameRule {
    // A board: framed on its outline layer when it has one, so that both
    // sides of the board share one frame.
    bool fitOutline = false;
    // Layers loaded for their extent alone (a board's other side), so that
    // a board without an outline is framed on all of its layers.
    std::vector<PictureLayer>* alsoFramed = nullptr;
};

// Loads the layers, each with its real scale, frames their common extent
// (or the rule's, or --window) and writes the picture, turned by --rotate.
// An Excellon layer is read by the drill reader; holes layers are drilled
// through the others.  In a stack a layer with nothing to draw is named
// once as empty and is no failure.  A layer that fails to load is reported at once
// and left out (*allWell false), except in a picture of one file, whose
// failure is the picture's.  A stack (stacked) lies on a board's green
// unless a background was given; a side's bottom is mirrored.  Progress:
// the caller's bar, or (null) a bar of the picture's own over its layers.
// true when the picture was written; else false with the line to report
// in *message (empty when already reported) and *usage set when the size
// asked for is at fault.
bool DrawLayers(const Plugin& plugin, std::vector<PictureLayer>& layers, const std::string& output,
                PictureFormat format, const RenderOptions& options, bool stacked, LayerSide side, Progress* progress,
                bool* allWell, std::string* message, bool* usage, const FrameRule& rule = FrameRule());

// One input as a picture of the format at its real size, in the
// foreground colour (a drill file's holes as dots).  true when written; else false with the line to report in
// *message, and *usage set when the size asked for is at fault.
// The progress bar is told when the drawing starts.
bool RenderOneFile(const Plugin& plugin, const InputFile& input, const std::string& output, PictureFormat format,
                   const RenderOptions& options, Progress* progress, std::string* message, bool* usage);

} // namespace gerbfilt

#endif
