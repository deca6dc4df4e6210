// The raster load's pictures of real board files beside gerbv's pictures of
// the same files.  Both are turned into masks (a pixel is artwork when its
// red channel is above half of the artwork's colour), cropped to the box of
// their artwork, and reduced to a coarse grid whose cells hold the fraction
// of their pixels that are artwork.  The two grids must agree on average
// to within a margin; a mirrored picture and a picture of another file must
// not.  The files are mostly flashes and regions, whose shapes do not
// depend on the pen widths that the load rounds to whole drawing units.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "support/corpus.h"
#include "support/host_calls.h"

namespace {

const int kSide = 600; // pictures of kSide x kSide pixels, the artwork centred
const int kGrid = 24;  // cells per side of the comparison grid

// A picture reduced to whether each pixel is artwork.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> on; // row-major, top row first
    bool At(int x, int y) const { return on[static_cast<size_t>(y) * width + x] != 0; }
};

// The red channel of an RGB picture, top row first, as a mask: on where it
// is above half of the largest red value.  An empty picture gives no pixel.
Mask MaskOfRed(int width, int height, const std::vector<uint8_t>& red) {
    Mask mask;
    mask.width = width;
    mask.height = height;
    mask.on.assign(red.size(), 0);
    uint8_t top = 0;
    for (uint8_t r : red) top = std::max(top, r);
    if (top == 0) return mask;
    for (size_t i = 0; i < red.size(); ++i) mask.on[i] = red[i] * 2 > top ? 1 : 0;
    return mask;
}

Mask Mirrored(const Mask& mask) {
    Mask out = mask;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            out.on[static_cast<size_t>(y) * mask.width + x] = mask.At(mask.width - 1 - x, y) ? 1 : 0;
    return out;
}

// The mask cropped to the box of its artwork and reduced to kGrid x kGrid
// cells, each the fraction of its pixels that are on.  Empty without
// artwork.
std::vector<double> Grid(const Mask& mask) {
    int minX = mask.width, minY = mask.height, maxX = -1, maxY = -1;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.At(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) return {};
    int w = maxX - minX + 1, h = maxY - minY + 1;
    std::vector<double> on(kGrid * kGrid, 0.0), all(kGrid * kGrid, 0.0);
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            int cx = static_cast<int>(static_cast<int64_t>(x - minX) * kGrid / w);
            int cy = static_cast<int>(static_cast<int64_t>(y - minY) * kGrid / h);
            all[cy * kGrid + cx] += 1;
            on[cy * kGrid + cx] += mask.At(x, y) ? 1 : 0;
        }
    for (int i = 0; i < kGrid * kGrid; ++i) on[i] = all[i] > 0 ? on[i] / all[i] : 0.0;
    return on;
}

// Mean absolute difference of two grids' cells; 1 when either is empty.
double Difference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || b.empty() || a.size() != b.size()) return 1.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

// ---- Our picture: the raster load, rows to the callback ----------------------

struct Rows {
    int width = 0;
    std::vector<uint8_t> red; // top row first
};

int32_t TakeRow(uint64_t, LoadTargetRecord*, const uint8_t* row, int32_t, int32_t, int32_t, uint64_t userData) {
    Rows* rows = reinterpret_cast<Rows*>(userData);
    for (int x = 0; x < rows->width; ++x) rows->red.push_back(row[3 * x + 2]); // blue, green, red
    return 1;
}

bool OurMask(const std::string& file, Mask* mask) {
    Rows rows;
    rows.width = kSide;
    if (testsupport::LoadRows(file, kSide, kSide, TakeRow, &rows) != 1) return false;
    if (rows.red.size() != static_cast<size_t>(kSide) * kSide) return false;
    *mask = MaskOfRed(kSide, kSide, rows.red);
    return true;
}

// ---- gerbv's picture ---------------------------------------------------------------

bool HaveGerbv() {
    std::string out;
    return testsupport::RunCommand("command -v gerbv >/dev/null 2>&1 && echo yes", &out) == 0 && out == "yes\n";
}

bool ReadRed(const std::string& path, int* width, int* height, std::vector<uint8_t>* red) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    png_image_free(&image);
    if (!ok) return false;
    red->resize(rgb.size() / 3);
    for (size_t i = 0; i < red->size(); ++i) (*red)[i] = rgb[3 * i];
    return true;
}

bool PeerMask(const std::string& file, Mask* mask) {
    char name[] = "/tmp/gerbfilt-peer-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    std::string png = std::string(name) + ".png";
    std::string out;
    int status =
        testsupport::RunCommand("gerbv -x png -w " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                                    " -B 0 -b '#000000' -f '#FF0000' -o '" + png + "' '" + file + "' >/dev/null 2>&1",
                                &out);
    int width = 0, height = 0;
    std::vector<uint8_t> red;
    bool ok = status == 0 && ReadRed(png, &width, &height, &red);
    remove(png.c_str());
    remove(name);
    if (ok) *mask = MaskOfRed(width, height, red);
    return ok;
}

// ---- The comparison ------------------------------------------------------------------

struct Pair {
    std::string file;
    std::vector<double> ours, peer, oursMirrored;
};

class RenderPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
        if (!HaveGerbv()) GTEST_SKIP() << "gerbv is not installed: no peer pictures to compare with";
    }

    // Both pictures of a corpus file as grids; false when either fails.
    bool Load(const std::string& relative, Pair* pair) {
        pair->file = testsupport::CorpusDir() + "/" + relative;
        Mask ours, peer;
        if (!OurMask(pair->file, &ours)) return false;
        if (!PeerMask(pair->file, &peer)) return false;
        pair->ours = Grid(ours);
        pair->peer = Grid(peer);
        pair->oursMirrored = Grid(Mirrored(ours));
        return !pair->ours.empty() && !pair->peer.empty();
    }
};

// Calibrated on these files with a margin: their grids differ by 0.003 to
// 0.04 of a cell on average; mirrored pictures and pictures of other files
// by 0.1 and more.
const double kMatch = 0.06;

struct PeerCase {
    const char* file;
    const char* what;
};

const PeerCase kCases[] = {
    {"gerbv/test-polygon-fill-1.gbx", "regions with arcs, rectangle and obround flashes"},
    {"limesdr/LimeSDR-USB_1v4.GTL", "copper pours cut by clear regions, arcs"},
    {"herovco/herovco_back-CuTop.gtl", "a pour with clear cut-outs and thermal spokes"},
    {"gerbv/1.grb", "macro pads, regions, single-quadrant arcs"},
    {"buspirate/BusPirate-v3.9-SSOP.GTS", "a solder mask of rectangle and circle flashes"},
};

TEST_F(RenderPeer, ArtworkMatchesGerbvOnACoarseGrid) {
    std::vector<Pair> pairs;
    for (const PeerCase& c : kCases) {
        SCOPED_TRACE(c.file);
        Pair pair;
        ASSERT_TRUE(Load(c.file, &pair)) << "one of the two pictures could not be made";
        double difference = Difference(pair.ours, pair.peer);
        printf("  %-36s %.4f  (%s)\n", c.file, difference, c.what);
        EXPECT_LT(difference, kMatch) << c.what;
        pairs.push_back(pair);
    }

    // The comparer tells pictures apart: ours mirrored left to right, and
    // ours of one file beside gerbv's of the next.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& pair = pairs[i];
        const Pair& other = pairs[(i + 1) % pairs.size()];
        double mirrored = Difference(pair.oursMirrored, pair.peer);
        double crossed = Difference(pair.ours, other.peer);
        printf("  %-36s mirrored %.4f, against %s %.4f\n", kCases[i].file, mirrored,
               kCases[(i + 1) % pairs.size()].file, crossed);
        EXPECT_GT(mirrored, kMatch) << kCases[i].file << " mirrored";
        EXPECT_GT(crossed, kMatch) << kCases[i].file << " against another file";
    }
}

} // namespace
