// PNG pictures read back for comparison: the rendering tests of the
// command-line host and the browser check.
#ifndef TESTS_SUPPORT_PICTURE_H
#define TESTS_SUPPORT_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace testsupport {

// An RGB picture, 3 bytes per pixel, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Whether the pixel is the colour within tolerance on every channel.
bool NearColour(const uint8_t* pixel, int r, int g, int b, int tolerance = 8);
// "r,g,b" of the pixel, for messages.
std::string PixelText(const uint8_t* pixel);

// Reads a PNG file as RGB into *picture; false when it cannot be read.
bool ReadPng(const std::string& path, Picture* picture);
// The same with the alpha of every pixel (255 for a PNG without alpha) in
// *alpha, rows top first; *hasAlpha tells whether the file has a channel.
bool ReadPngAlpha(const std::string& path, Picture* picture, std::vector<uint8_t>* alpha, bool* hasAlpha);

} // namespace testsupport

#endif
