/*
 * Turns the text of the picture options into values and decides whether a picture of a given size
 * may be drawn. Colours go through one parser: a layer's KEY=COLOUR pair adds an alpha to it, and
 * the rest is left to the plain hex or name lookup. A window is read in two steps, because a bare
 * number takes the board's unit: the text is parsed first, and the conversion to inches follows
 * once that unit is known. The parsers and the size check return false on bad input, and those
 * that take a message fill it with the reason. No state is kept between calls.
 */
#include "pictureoptions.h"

#include <cmath>
#include <cstdlib>

#include "names.h"

namespace gerbfilt {

namespace {

struct NamedColour {
    const char* name;
    Rgb colour;
};

// Names must be lower case here, since the lookup lowers the user's text and not the table. The
// order is also that of the list in the help text.
const NamedColour kColours[] = {
    {"black", {0, 0, 0}},        {"white", {255, 255, 255}}, {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},       {"yellow", {255, 255, 0}},  {"copper", {184, 115, 51}}, {"gold", {255, 215, 0}},
    {"silver", {192, 192, 192}}, {"grey", {128, 128, 128}},  {"gray", {128, 128, 128}},  {"orange", {255, 165, 0}},
    {"purple", {128, 0, 128}},   {"navy", {0, 0, 128}},      {"darkgreen", {0, 100, 0}},
};

// The memory a raster picture of width x height needs while it is drawn.
uint64_t PictureBytes(int32_t width, int32_t height) {
    // Tested before the casts, as a negative side would turn into a huge unsigned number.
    if (width <= 0 || height <= 0) return 0;
    uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // Bitmap lines are padded to a multiple of 4 bytes: 5 pixels are 120 bits, so (120 + 31) / 32
    // * 4 = 16 bytes. The surface needs 20, and one spare bitmap line is counted, so 5 x 2 pixels
    // take 36 * 2 + 16 = 88 bytes.
    uint64_t bitmapLine = (w * 24 + 31) / 32 * 4;
    uint64_t surfaceLine = w * 4;
    return (bitmapLine + surfaceLine) * h + bitmapLine;
}

} // namespace

bool ParseColour(const std::string& text, Rgb* colour) {
    std::string t = Lower(text);
    if (t.size() == 7 && t[0] == '#') {
        unsigned value = 0;
        if (!ParseHex(t.substr(1), &value)) return false;
        // The casts keep the low byte of each shift: #B87333 gives 184, 115, 51, the same as
        // copper.
        colour->r = static_cast<uint8_t>(value >> 16);
        colour->g = static_cast<uint8_t>(value >> 8);
        colour->b = static_cast<uint8_t>(value);
        return true;
    }
    for (const NamedColour& named : kColours) {
        if (t == named.name) {
            *colour = named.colour;
            return true;
        }
    }
    return false;
}

std::string ColourNames() {
    std::string names;
    for (const NamedColour& named : kColours) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return names;
}

std::string PictureText(int32_t width, int32_t height) {
    // Rounded up to whole MiB: 1000 x 1000 pixels need 7,003,000 bytes and are shown as 7 MiB.
    uint64_t mib = (PictureBytes(width, height) + (1u << 20) - 1) >> 20;
    return std::to_string(width) + " x " + std::to_string(height) + " pixels (" + std::to_string(mib) + " MiB)";
}

bool CheckPictureSize(int32_t width, int32_t height, bool raster, std::string* message) {
    if (width > kMaxSide || height > kMaxSide) {
        *message =
            (width > kMaxSide ? (height > kMaxSide ? "the picture is more than " : "the picture's width is more than ")
                              : "the picture's height is more than ") +
            std::to_string(kMaxSide) + " pixels";
        return false;
    }
    // Only a raster is held to the memory limit. At 30000 pixels wide a line takes 210,000 bytes,
    // so a height of 5112 passes and 5113 is refused, far below the side limit.
    if (raster && PictureBytes(width, height) > kMaxPictureBytes) {
        *message = "a picture of " + PictureText(width, height) + " is more than the " +
                   std::to_string(kMaxPictureBytes >> 20) + " MiB a picture may take";
        return false;
    }
    return true;
}

namespace {

// "#RRGGBB", "#RRGGBBAA" or a colour name (opaque); false when it is none.
bool ParseColourWithAlpha(const std::string& text, Rgba* colour) {
    std::string t = Lower(text);
    // Nine characters mean an alpha in the last two digits: #FF000080 is red with alpha 128. Other
    // text is left to ParseColour and comes out opaque.
    if (t.size() == 9 && t[0] == '#') {
        Rgb rgb;
        unsigned alpha = 0;
        if (!ParseHex(t.substr(7), &alpha)) return false;
        if (!ParseColour(t.substr(0, 7), &rgb)) return false;
        *colour = Rgba{rgb.r, rgb.g, rgb.b, static_cast<uint8_t>(alpha)};
        return true;
    }
    Rgb rgb;
    if (!ParseColour(t, &rgb)) return false;
    *colour = Rgba{rgb.r, rgb.g, rgb.b, 255};
    return true;
}

} // namespace

// Pairs are appended to *colours, which is not cleared. The first malformed pair ends the work,
// and those before it stay in the list.
bool ParseLayerColours(const std::vector<std::string>& pairs, std::vector<LayerColour>* colours, std::string* message) {
    for (const std::string& pair : pairs) {
        // Split at the last equals sign, because a file name may hold one and a colour never does:
        // a=b.gbr=red has the key a=b.gbr.
        size_t equals = pair.rfind('=');
        LayerColour colour;
        if (equals == std::string::npos || equals == 0 ||
            !ParseColourWithAlpha(pair.substr(equals + 1), &colour.colour)) {
            *message = "gerbfilt: --colour " + pair +
                       ": expected KEY=COLOUR, KEY a file or one of copper, mask, "
                       "paste, silkscreen, outline, drill, other, COLOUR #RRGGBB, #RRGGBBAA or a name";
            return false;
        }
        colour.key = pair.substr(0, equals);
        colours->push_back(colour);
    }
    return true;
}

bool ColourFits(const std::string& key, const std::string& name, LayerKind kind) {
    // File names must match exactly, in full or by base name; only a layer kind ignores case.
    return key == name || key == BaseName(name) || Lower(key) == LayerKindName(kind);
}

bool IsKindKey(const std::string& key) {
    // A new layer kind must be added to this list, or its name is not recognised as a kind.
    for (LayerKind k : {LayerKind::Copper, LayerKind::Mask, LayerKind::Paste, LayerKind::Silkscreen, LayerKind::Outline,
                        LayerKind::Drill, LayerKind::Other})
        if (Lower(key) == LayerKindName(k)) return true;
    return false;
}

bool ParseWindow(const std::string& text, Window* window, std::string* message) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        // Empty pieces are kept, so 1,,2,3 still counts as four parts and is refused below for its
        // second number.
        parts.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (parts.size() != 4) {
        *message = "expected X0,Y0,X1,Y1: four numbers";
        return false;
    }
    bool anyUnit = false;
    for (size_t i = 0; i < 4; ++i) {
        std::string part = Lower(parts[i]);
        Window::Unit unit = Window::Board;
        if (EndsWith(part, "mm")) {
            unit = Window::Millimetre;
            part.resize(part.size() - 2);
        } else if (EndsWith(part, "in")) {
            unit = Window::Inch;
            part.resize(part.size() - 2);
        }
        char* end = nullptr;
        double value = std::strtod(part.c_str(), &end);
        // The empty test is needed because strtod stops at the end of an empty string without
        // complaint. The finite test turns away inf, nan and overflow such as 1e999, which strtod
        // accepts.
        if (part.empty() || *end != '\0' || !std::isfinite(value)) {
            *message = "\"" + parts[i] + "\" is not a number (with mm or in, or without a unit)";
            return false;
        }
        window->box[i] = value;
        window->unit[i] = unit;
        // The last number is not counted, so a unit on it alone can be told from units given one
        // by one. In 1mm,2,3,4mm the 2 and 3 stay in the board's unit.
        anyUnit = anyUnit || (unit != Window::Board && i < 3);
    }
    // 1,2,3,4mm: the last number's unit for all of them
    if (!anyUnit)
        for (Window::Unit& unit : window->unit) unit = window->unit[3];
    // Compared only when both ends share a unit, since the raw numbers mean nothing otherwise:
    // from 10mm to 1in is a real span although 1 is less than 10.
    if (window->unit[0] == window->unit[2] && window->box[2] <= window->box[0]) {
        *message = "the window is empty: X1 must be more than X0";
        return false;
    }
    if (window->unit[1] == window->unit[3] && window->box[3] <= window->box[1]) {
        *message = "the window is empty: Y1 must be more than Y0";
        return false;
    }
    return true;
}

void WindowInInches(const Window& window, bool boardInMillimetres, double box[4]) {
    for (int i = 0; i < 4; ++i) {
        // A bare number follows the board: 25.4 becomes 1 on a millimetre board and stays 25.4 on
        // an inch board.
        bool mm = window.unit[i] == Window::Millimetre || (window.unit[i] == Window::Board && boardInMillimetres);
        box[i] = mm ? window.box[i] / 25.4 : window.box[i];
    }
}

} // namespace gerbfilt
