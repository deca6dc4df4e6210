#include "pictureoptions.h"

#include "names.h"

namespace gerbfilt {

namespace {

struct NamedColour {
    const char* name;
    Rgb colour;
};

const NamedColour kColours[] = {
    {"black", {0, 0, 0}},        {"white", {255, 255, 255}}, {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},       {"yellow", {255, 255, 0}},  {"copper", {184, 115, 51}}, {"gold", {255, 215, 0}},
    {"silver", {192, 192, 192}}, {"grey", {128, 128, 128}},  {"gray", {128, 128, 128}},  {"orange", {255, 165, 0}},
    {"purple", {128, 0, 128}},   {"navy", {0, 0, 128}},      {"darkgreen", {0, 100, 0}},
};

// The memory a raster picture of width x height needs while it is drawn.
uint64_t PictureBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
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
    if (raster && PictureBytes(width, height) > kMaxPictureBytes) {
        *message = "a picture of " + PictureText(width, height) + " is more than the " +
                   std::to_string(kMaxPictureBytes >> 20) + " MiB a picture may take";
        return false;
    }
    return true;
}

} // namespace gerbfilt
