// How much of one picture's artwork another picture also has:
//
//   picture_overlap A.png B.png
//
// prints "WIDTH HEIGHT DARK_A DARK_B BOTH" for the region the two share
// (from the top left corner; pictures of the same frame differ at most by
// a pixel in size).  A pixel is dark, artwork, when it lies nearer to the
// picture's artwork colour than to its background: its largest channel
// difference from the background (the colour of the top left pixel, which
// a margin keeps clear) is more than half the largest in the picture.  Any
// PNG libpng reads, transformed to 8-bit RGB.  Exit status 1 when a
// picture cannot be read.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool Read(const char* path, Picture* picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Each pixel's largest channel difference from the background.
std::vector<int> Distances(const Picture& p) {
    std::vector<int> d(static_cast<size_t>(p.width) * p.height);
    const unsigned char* bg = p.rgb.data();
    for (size_t i = 0; i < d.size(); ++i) {
        const unsigned char* c = &p.rgb[3 * i];
        d[i] = std::max({std::abs(c[0] - bg[0]), std::abs(c[1] - bg[1]), std::abs(c[2] - bg[2])});
    }
    return d;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_overlap A.png B.png\n");
        return 2;
    }
    Picture a, b;
    if (!Read(argv[1], &a) || !Read(argv[2], &b)) {
        std::fprintf(stderr, "picture_overlap: cannot read %s\n", Read(argv[1], &a) ? argv[2] : argv[1]);
        return 1;
    }
    std::vector<int> da = Distances(a), db = Distances(b);
    int ma = *std::max_element(da.begin(), da.end()), mb = *std::max_element(db.begin(), db.end());
    int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    long long darkA = 0, darkB = 0, both = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool inA = ma > 0 && 2 * da[static_cast<size_t>(y) * a.width + x] > ma;
            bool inB = mb > 0 && 2 * db[static_cast<size_t>(y) * b.width + x] > mb;
            darkA += inA;
            darkB += inB;
            both += inA && inB;
        }
    }
    std::printf("%d %d %lld %lld %lld\n", w, h, darkA, darkB, both);
    return 0;
}
