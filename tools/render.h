// `gerbfilt render`: Gerber files to PNG through the filter's raster path,
// or to SVG and PDF by painting the loaded drawing onto Cairo's vector
// surfaces.
#ifndef TOOLS_RENDER_H
#define TOOLS_RENDER_H

#include <string>
#include <vector>

#include "input.h"
#include "pictureoptions.h"
#include "plugin.h"

namespace gerbfilt {

// Renders every input; output is a file (one input), "-" for standard
// output (one input), or a directory (each output named after the whole
// name of its input: board.GTL -> DIR/board.GTL.png, in options.format).
// The exit status: 0 when all went well, 1 when any file failed (each
// reported), 2 for bad usage (a size beyond the largest picture included).
int RenderFiles(const Plugin& plugin, const std::vector<InputFile>& inputs, const std::string& output,
                const RenderOptions& options);

} // namespace gerbfilt

#endif
