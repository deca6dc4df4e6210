// How much of one picture's artwork another picture also has:
//
//   picture_overlap A.png B.png [DIFFERENCE.png]
//
// prints "WIDTH HEIGHT DARK_A DARK_B BOTH NEAR_A NEAR_B" for the region the
// two share (NEAR_A: the dark pixels of A with a dark pixel of B at most a
// pixel away, across or diagonally; NEAR_B the other way round), from
// their bottom left corners: pictures of one frame, y upwards, begin at
// the frame's origin there, and differ at most by a pixel in size, which a
// rounding of their height puts at the top.  A pixel is dark, artwork,
// when it lies nearer to the picture's artwork colour than to its
// background: its largest channel difference from the background (the
// colour of the top left pixel, which a margin keeps clear) is more than
// half the largest in the picture.  Any PNG libpng reads, transformed to
// 8-bit RGB.  DIFFERENCE.png, when given, shows the shared region: dark in
// both grey, in A alone red, in B alone blue, in neither white.  Exit
// status 1 when a picture cannot be read or the difference cannot be
// written.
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
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: picture_overlap A.png B.png [DIFFERENCE.png]\n");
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
    // the dark pixels of the shared region, rows counted from the bottom of
    // each picture
    std::vector<char> darkOfA(static_cast<size_t>(w) * h), darkOfB(darkOfA.size());
    for (int y = 0; y < h; ++y) {
        size_t rowA = static_cast<size_t>(a.height - h + y) * a.width;
        size_t rowB = static_cast<size_t>(b.height - h + y) * b.width;
        for (int x = 0; x < w; ++x) {
            darkOfA[static_cast<size_t>(y) * w + x] = ma > 0 && 2 * da[rowA + x] > ma;
            darkOfB[static_cast<size_t>(y) * w + x] = mb > 0 && 2 * db[rowB + x] > mb;
        }
    }
    // whether the picture is dark at a pixel or one of its eight neighbours
    auto near = [w, h](const std::vector<char>& dark, int x, int y) {
        for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j)
            for (int i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i)
                if (dark[static_cast<size_t>(j) * w + i]) return true;
        return false;
    };
    long long darkA = 0, darkB = 0, both = 0, nearA = 0, nearB = 0;
    std::vector<unsigned char> difference(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool inA = darkOfA[static_cast<size_t>(y) * w + x] != 0;
            bool inB = darkOfB[static_cast<size_t>(y) * w + x] != 0;
            darkA += inA;
            darkB += inB;
            both += inA && inB;
            nearA += inA && (inB || near(darkOfB, x, y));
            nearB += inB && (inA || near(darkOfA, x, y));
            unsigned char* out = &difference[(static_cast<size_t>(y) * w + x) * 3];
            out[0] = inA && inB ? 128 : inA ? 230 : inB ? 20 : 255;
            out[1] = inA && inB ? 128 : inA || inB ? 20 : 255;
            out[2] = inA && inB ? 128 : inB ? 230 : inA ? 20 : 255;
        }
    }
    std::printf("%d %d %lld %lld %lld %lld %lld\n", w, h, darkA, darkB, both, nearA, nearB);
    if (argc == 4) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w);
        image.height = static_cast<png_uint_32>(h);
        image.format = PNG_FORMAT_RGB;
        if (!png_image_write_to_file(&image, argv[3], 0, difference.data(), 0, nullptr)) {
            std::fprintf(stderr, "picture_overlap: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
