// What a picture is asked to be: its colours, its size, its margin, its
// layers' colours (the options of `render`), and the largest picture
// gerbfilt draws.
#ifndef TOOLS_PICTUREOPTIONS_H
#define TOOLS_PICTUREOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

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
    int32_t width = 0;         // 0: not given
    int32_t height = 0;        // 0: not given
    int32_t dpi = 0;           // 0: not given
    bool hardEdges = false;    // --no-antialias
    bool recolour = false;     // a foreground or background was given
    Rgb foreground{200, 0, 0}; // the filter's dark colour
    Rgb background{0, 0, 0};
    bool quiet = false;
    std::string format;           // --format: png, svg, pdf; empty when not given
    double margin = 5;            // --margin: percent of the artwork's width and height added around it, half a side
    bool transparent = false;     // --transparent: no background (PNG with alpha, SVG without its rectangle)
    bool backgroundGiven = false; // --background was given
    bool stack = false;           // --stack: every input into one picture
    std::string side;             // --side top or bottom (a stack of that side's layers); empty: every layer
    std::vector<std::string> layerColours; // --colour KEY=COLOUR, KEY a layer kind or an input's name
};

// The largest picture gerbfilt draws: kMaxSide pixels a side, and for PNG
// at most kMaxPictureBytes for its pixels (the kernel's 24-bit bitmap and
// the painter's 32-bit surface of the same size, 7 bytes a pixel: about
// 12,400 x 12,400 pixels).
constexpr int32_t kMaxSide = 30000;
constexpr uint64_t kMaxPictureBytes = 1ull << 30;

// "W x H pixels (N MiB)".
std::string PictureText(int32_t width, int32_t height);
// Whether gerbfilt draws a picture of that size (raster: a PNG, whose
// pixels count); false with the reason in *message.
bool CheckPictureSize(int32_t width, int32_t height, bool raster, std::string* message);

} // namespace gerbfilt

#endif
