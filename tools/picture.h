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

// Loads the layers, each with its real scale, frames their common extent
// and writes the picture.  A layer that fails to load is reported at once
// and left out (*allWell false), except in a picture of one file, whose
// failure is the picture's.  A stack (stacked) lies on a board's green
// unless a background was given; a side's bottom is mirrored.  Progress:
// the caller's bar, or (null) a bar of the picture's own over its layers.
// true when the picture was written; else false with the line to report
// in *message (empty when already reported) and *usage set when the size
// asked for is at fault.
bool DrawLayers(const Plugin& plugin, std::vector<PictureLayer>& layers, const std::string& output,
                PictureFormat format, const RenderOptions& options, bool stacked, LayerSide side, Progress* progress,
                bool* allWell, std::string* message, bool* usage);

// One input as SVG (pdf false) or PDF at its real size, in the foreground
// colour.  true when written; else false with the line to report in
// *message, and *usage set when the size asked for is at fault.
// The progress bar is told when the drawing starts.
bool RenderVectorFile(const Plugin& plugin, const InputFile& input, const std::string& output, bool pdf,
                      const RenderOptions& options, Progress* progress, std::string* message, bool* usage);

} // namespace gerbfilt

#endif
