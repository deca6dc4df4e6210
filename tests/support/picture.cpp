/*
 * Decodes PNG files through libpng's simplified API and compares or prints single pixels. Both
 * readers begin with the header, choose an output format, size the buffer by it and then decode.
 * ReadPng writes straight into the caller's picture, so a failed decode leaves it changed;
 * ReadPngAlpha fills the picture only after success.
 */
#include "support/picture.h"

#include <cstdlib>

#include <png.h>
#include <string.h>

namespace testsupport {

bool ReadPng(const std::string& path, Picture* picture) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // Row stride 0 means rows without padding, as Picture::at assumes.
    bool ok = png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool ReadPngAlpha(const std::string& path, Picture* picture, std::vector<uint8_t>* alpha, bool* hasAlpha) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    *hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Overwrites the format found in the header, so the alpha flag has to be taken before this.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) return false;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    size_t pixels = static_cast<size_t>(picture->width) * picture->height;
    picture->rgb.resize(pixels * 3);
    alpha->resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        // Pixel 2 takes bytes 8 to 10 of rgba into 6 to 8 of rgb.
        memcpy(&picture->rgb[i * 3], &rgba[i * 4], 3);
        (*alpha)[i] = rgba[i * 4 + 3];
    }
    return true;
}

bool NearColour(const uint8_t* pixel, int r, int g, int b, int tolerance) {
    // Channels promote to int, so 250 against 255 differs by 5 and does not wrap.
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

std::string PixelText(const uint8_t* pixel) {
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

} // namespace testsupport
