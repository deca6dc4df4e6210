// Pictures of real board files beside gerbv's pictures of the same files.
// Both are turned into masks (a pixel is artwork when its red channel is
// above half of the artwork's colour) and reduced to grids whose cells
// hold the fraction of their pixels that are artwork.
//
// The host's view: the raster load's whole picture, cropped to the box of
// its artwork, on a coarse grid.  The two grids must agree on average to
// within a margin; a mirrored picture and a picture of another file must
// not.  The files are mostly flashes and regions, whose shapes do not
// depend on the pen widths that the host's view rounds to whole units.
//
// The true view: every corpus file, in windows fine enough to see a
// trace's width (the file's thinnest pen two cells wide): gerbv draws each
// window by origin, size and resolution, and the filter's drawing is
// painted over the same box, pixel for pixel.  Windows sit on the thinnest
// trace, the middle of the board, the first flash and the first region.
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
#include "host/VectorKernel.h"
#include "kernels/painting.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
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

// gerbv's picture of the file with the size arguments given (the whole
// artwork in kSide x kSide pixels by default).
bool PeerMask(const std::string& file, Mask* mask, const std::string& size = "") {
    char name[] = "/tmp/gerbfilt-peer-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    std::string png = std::string(name) + ".png";
    std::string out;
    std::string window = size.empty() ? "-w " + std::to_string(kSide) + "x" + std::to_string(kSide) : size;
    int status = testsupport::RunCommand(
        "gerbv -x png " + window + " -B 0 -b '#000000' -f '#FF0000' -o '" + png + "' '" + file + "' >/dev/null 2>&1",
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

// ---- The true view in fine windows ----------------------------------------------

namespace {

const int kCells = 64;     // cells per side of a window
const int kCellPixels = 4; // pixels per cell side
// Calibrated on the corpus with a margin: matched windows differ by 0 to
// 0.071 (files without thin strokes, seen at a coarse resolution, differ in
// the pixels along edges: gerbv's pixels are in or out, ours are
// antialiased); an isolated trace moved by its width by 0.79 and more.
const double kTrueMatch = 0.12; // most that a window of ours may differ from gerbv's (WindowDifference)

// The filter's drawing of a file in the true view.
struct TrueDrawing {
    testsupport::TestDrawing drawing;
    FilterViewRecord view{};
    std::vector<testsupport::DrawnObject> objects;
    int32_t result = 0;
    explicit TrueDrawing(const std::string& path) {
        view.view = FLT_VIEW_TRUE;
        result = testsupport::LoadVectorView(path, drawing.get(), &view);
        objects = testsupport::CollectObjects(drawing.get());
    }
};

// A square window: its lower-left corner and side (inches).
struct Window {
    double x, y, side;
    const char* what;
};

// Our picture of a window: the drawing painted over the window's box as
// the command line paints a layer (clear objects erase what lies below).
Mask OurWindow(TrueDrawing& ours, const Window& w, int pixels) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    PaintView view;
    memset(&view, 0, sizeof view);
    double u = ours.view.unitsPerInch;
    view.box[0] = w.x * u;
    view.box[1] = w.y * u;
    view.box[2] = (w.x + w.side) * u;
    view.box[3] = (w.y + w.side) * u;
    view.antialias = 1;
    view.layerMode = 1;
    view.colour = 0x0000FF;
    cairo_push_group(cr);
    PaintDrawingView(cr, ours.drawing.get(), pixels, pixels, &view);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> red(static_cast<size_t>(pixels) * pixels);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x) red[static_cast<size_t>(y) * pixels + x] = data[y * stride + 4 * x + 2];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return MaskOfRed(pixels, pixels, red);
}

std::string Number(double v) {
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%.6f", v); /* gerbv reads no more decimals */
    return buffer;
}

// The mask shifted by (dx, dy) pixels (what leaves the picture is lost).
Mask Shifted(const Mask& mask, int dx, int dy) {
    Mask out = mask;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int sx = x - dx, sy = y - dy;
            bool on = sx >= 0 && sy >= 0 && sx < mask.width && sy < mask.height && mask.At(sx, sy);
            out.on[static_cast<size_t>(y) * mask.width + x] = on ? 1 : 0;
        }
    return out;
}

// The cells of a window's mask, each the fraction of its pixels that are
// artwork.
std::vector<double> Cells(const Mask& mask) {
    std::vector<double> cells(kCells * kCells, 0.0);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.At(x, y)) cells[(y / kCellPixels) * kCells + x / kCellPixels] += 1.0 / (kCellPixels * kCellPixels);
    return cells;
}

// How much two windows differ: the cells' differences over the artwork of
// both (0 the same, 1 nothing in common); -1 when neither has artwork.
double WindowDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double differ = 0, all = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        differ += std::fabs(a[i] - b[i]);
        all += a[i] + b[i];
    }
    return all > 0 ? differ / all : -1;
}

// The cells of a window within reachCells cells of a trace's line (the
// others emptied): within 1, the trace itself (a pen is two cells).
std::vector<double> Band(std::vector<double> cells, const testsupport::DrawnObject& trace, const Window& w,
                         double unitsPerInch, int reachCells) {
    double ax = trace.xs[0] / unitsPerInch, ay = trace.ys[0] / unitsPerInch;
    double bx = trace.xs[1] / unitsPerInch, by = trace.ys[1] / unitsPerInch;
    double length = std::hypot(bx - ax, by - ay), cell = w.side / kCells, reach = reachCells * cell;
    for (int row = 0; row < kCells; ++row)
        for (int column = 0; column < kCells; ++column) {
            double x = w.x + (column + 0.5) * cell, y = w.y + w.side - (row + 0.5) * cell;
            double t = length > 0 ? ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / (length * length) : 0;
            t = std::min(1.0, std::max(0.0, t));
            if (std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) > reach)
                cells[row * kCells + column] = 0;
        }
    return cells;
}

// The share of one mask's artwork pixels that the other has too.
double Shared(const Mask& of, const Mask& by) {
    double on = 0, both = 0;
    for (size_t i = 0; i < of.on.size(); ++i) {
        on += of.on[i];
        both += of.on[i] && by.on[i];
    }
    return on > 0 ? both / on : 1;
}

} // namespace

TEST_F(RenderPeer, EveryFileInTheTrueViewMatchesGerbvInWindowsThatSeeTraces) {
    int alonePassed = 0; // files whose thinnest trace stands alone
    for (const std::string& path : testsupport::CorpusFiles()) {
        std::string file = path.substr(testsupport::CorpusDir().size() + 1);
        SCOPED_TRACE(file);
        TrueDrawing ours(path);
        ASSERT_EQ(ours.result, 1);
        double u = ours.view.unitsPerInch;
        // the thinnest pen (inches), and the stroke that has it
        double pen = 0;
        const testsupport::DrawnObject* trace = nullptr;
        for (const testsupport::DrawnObject& o : ours.objects)
            if ((o.type == 2 || o.type == 9) && o.penWidthX > 0 && (pen == 0 || o.penWidthX / u < pen)) {
                pen = o.penWidthX / u;
                trace = o.type == 2 ? &o : trace;
            }
        double box[4];
        ASSERT_EQ(GetDrawingExtent(ours.drawing.get(), box), 1);
        double x0 = box[0] / u, y0 = box[1] / u, x1 = box[2] / u, y1 = box[3] / u;
        if (pen == 0) pen = std::max(x1 - x0, y1 - y0) / kCells; // no strokes: the board in one window's cells
        // a whole number of dots per inch, the window's side a whole number of them
        double dpi = std::max(1.0, std::round(kCellPixels / (pen / 2)));
        double side = kCells * kCellPixels / dpi;
        std::vector<Window> windows;
        auto around = [&](double x, double y, const char* what) {
            /* inside the drawing's box where it is larger (outside it, a
             * negative image's background is the drawing's box for us and
             * everything for gerbv), the corner to the millionth of an inch
             * that gerbv is given */
            double left = x - side / 2, bottom = y - side / 2;
            if (x1 - x0 > side) left = std::min(std::max(left, x0), x1 - side);
            if (y1 - y0 > side) bottom = std::min(std::max(bottom, y0), y1 - side);
            windows.push_back({std::round(left * 1e6) / 1e6, std::round(bottom * 1e6) / 1e6, side, what});
        };
        if (trace != nullptr)
            around((trace->xs[0] + trace->xs[1]) / 2 / u, (trace->ys[0] + trace->ys[1]) / 2 / u, "the thinnest trace");
        around((x0 + x1) / 2, (y0 + y1) / 2, "the middle");
        for (const testsupport::DrawnObject& o : ours.objects)
            if (o.type == 8 || o.type == 3) {
                around(o.type == 8 ? o.xs[0] / u : (o.xs[0] + o.xs[1]) / 2 / u,
                       o.type == 8 ? o.ys[0] / u : (o.ys[0] + o.ys[1]) / 2 / u, "the first flash");
                break;
            }
        for (const testsupport::DrawnObject& o : ours.objects)
            if (o.type == 6 && o.xs.size() > 4) {
                around(*std::min_element(o.xs.begin(), o.xs.end()) / u, *std::min_element(o.ys.begin(), o.ys.end()) / u,
                       "a corner of the first region");
                break;
            }
        int pixels = kCells * kCellPixels;
        for (const Window& w : windows) {
            SCOPED_TRACE(w.what);
            Mask peer, mine = OurWindow(ours, w, pixels);
            std::string size = "--origin=" + Number(w.x) + "x" + Number(w.y) + " -w " + std::to_string(pixels) + "x" +
                               std::to_string(pixels) + " --dpi=" + std::to_string(static_cast<long>(dpi));
            ASSERT_TRUE(PeerMask(path, &peer, size));
            ASSERT_EQ(peer.width, pixels);
            ASSERT_EQ(peer.height, pixels);
            std::vector<double> a = Cells(mine), b = Cells(peer);
            double difference = WindowDifference(a, b);
            if (difference < 0) continue; // nothing there in either
            printf(
                "  %-52s %-28s at (%.4f, %.4f), pen %.4f in, %4.0f dpi: %.3f  (gerbv's artwork ours %.3f, ours "
                "gerbv's %.3f)\n",
                file.c_str(), w.what, w.x, w.y, pen, dpi, difference, Shared(peer, mine), Shared(mine, peer));
            EXPECT_LT(difference, kTrueMatch);
            if (&w == &windows[0] && trace != nullptr) {
                // Where the trace stands alone (gerbv's artwork near it is
                // about the trace's own), the comparison sees its width:
                // ours moved across the trace by it no longer matches.
                double dx = trace->xs[1] - trace->xs[0], dy = trace->ys[1] - trace->ys[0], length = std::hypot(dx, dy);
                std::vector<double> theirs = Band(b, *trace, w, u, 4), alone = Band(b, *trace, w, u, 1);
                double near = 0, own = 0;
                for (size_t i = 0; i < theirs.size(); ++i) {
                    near += theirs[i];
                    own += alone[i];
                }
                if (length > 0 && own > 0 && near < 1.5 * own) {
                    int px = static_cast<int>(std::lround(-dy / length * 2 * kCellPixels));
                    int py = static_cast<int>(std::lround(-dx / length * 2 * kCellPixels));
                    double moved = WindowDifference(Band(Cells(Shifted(mine, px, py)), *trace, w, u, 4), theirs);
                    printf("  %-52s the trace moved by its width: %.3f\n", file.c_str(), moved);
                    EXPECT_GT(moved, kTrueMatch) << "ours moved by the pen's width";
                    ++alonePassed;
                }
            }
        }
    }
    // the check of a trace's width was made on enough files to mean something
    EXPECT_GE(alonePassed, 10);
}
