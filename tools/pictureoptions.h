// What a picture is asked to be: its colours, its size, its margin, its
// layers' colours (the options of `render`), and the largest picture
// gerbfilt draws.
#ifndef TOOLS_PICTUREOPTIONS_H
#define TOOLS_PICTUREOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "layers.h"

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
    bool foregroundGiven = false; // --foreground was given: a single layer's colour
    bool stack = false;           // --stack: every input into one picture
    std::string side;             // --side top or bottom (a stack of that side's layers); empty: every layer
    std::vector<std::string> layerColours; // --colour KEY=COLOUR, KEY a layer kind or an input's name
    uint64_t memoryBudget = 0;             // --max-memory: the whole run's (0: none)
    std::string board;                     // --board STEM: the board of a folder or zip holding several
    bool list = false;                     // --list: the layers that would be drawn, not drawn
    std::string window;                    // --window X0,Y0,X1,Y1: the region drawn; empty: the whole board
    int32_t rotate = 0;                    // --rotate: degrees counter-clockwise, 0, 90, 180 or 270
    bool hostView = false;                 // --host-view: what a host of the three exports gets; else the true view
};

// One --colour KEY=COLOUR: KEY a file (as given, or its name) or a layer
// kind.
struct LayerColour {
    std::string key;
    Rgba colour;
};
// The pairs of --colour; false with the line to report for a malformed one.
bool ParseLayerColours(const std::vector<std::string>& pairs, std::vector<LayerColour>* colours, std::string* message);
// Whether the key names a layer of that name (as given) and kind.
bool ColourFits(const std::string& key, const std::string& name, LayerKind kind);
// Whether the key is a layer kind ("copper", ..., "drill", "other").
bool IsKindKey(const std::string& key);

// A region of a board asked for with --window: four numbers, each in the
// board's unit or in millimetres or inches.
struct Window {
    enum Unit { Board, Millimetre, Inch };
    double box[4] = {0, 0, 0, 0}; // x0, y0, x1, y1 as given
    Unit unit[4] = {Board, Board, Board, Board};
};

// "X0,Y0,X1,Y1", each number with mm or in after it or none; a unit after
// the last number alone stands for all four.  false with the reason in
// *message when it is not four numbers or the region is empty.
bool ParseWindow(const std::string& text, Window* window, std::string* message);
// The window in inches, numbers without a unit in millimetres or inches as
// the board's first layer is.
void WindowInInches(const Window& window, bool boardInMillimetres, double box[4]);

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
