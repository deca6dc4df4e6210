// `gerbfilt render`: Gerber files to PNG through the filter's raster path,
// or to SVG and PDF by painting the loaded drawing onto Cairo's vector
// surfaces.
#ifndef TOOLS_RENDER_H
#define TOOLS_RENDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugin.h"

namespace gerbfilt {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// "#RRGGBB" or a name (black, white, red, green, blue, copper, gold, ...),
// case ignored; false when it is neither.
bool ParseColour(const std::string& text, Rgb* colour);
// The accepted names, for help texts.
std::string ColourNames();

struct RenderOptions {
    int32_t width = 0;          // 0: not given
    int32_t height = 0;         // 0: not given
    int32_t dpi = 0;            // 0: not given
    bool hardEdges = false;     // --no-antialias
    bool recolour = false;      // a foreground or background was given
    Rgb foreground{200, 0, 0};  // the filter's dark colour
    Rgb background{0, 0, 0};
    bool quiet = false;
    std::string format = "png"; // the extension of outputs named after their inputs (-o DIR)
};

// Renders every input; output is a file (one input) or a directory (each
// output named after its input, in options.format).  The exit status: 0 when all went
// well, 1 when any file failed (each reported), 2 for bad usage.
int RenderFiles(const Plugin& plugin, const std::vector<std::string>& inputs, const std::string& output,
                const RenderOptions& options);

}  // namespace gerbfilt

#endif
