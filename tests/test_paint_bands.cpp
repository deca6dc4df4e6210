// The painter cuts a device context's picture into bands of rows painted by
// threads of their own: whatever the number of threads, the pixels are the
// ones painted in one piece on one thread, byte for byte.  Band edges fall
// across objects, batches reach into several bands, fills of rectangles
// only in one band meet curves of the same batch in another, objects in the
// background colour cut holes across band edges, and views start above or
// below the surface's first row.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/vector/paint.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"
#include "support/paint_drawing.h"

namespace {

const uint32_t kRed = 0x00336699;
const uint32_t kGreen = 0x0022aa11;
const uint32_t kBackground = 0x001e3d0b;

using testsupport::Brush;
using testsupport::Pen;
using testsupport::Point;
using Drawing = testsupport::PaintDrawing;

// The bitmap's pixels after painting the drawing with `threads` threads
// into a bitmap of width x height filled with the background colour; the
// view spans the bitmap's width and the rows viewTop .. viewTop +
// viewHeight - 1 (the whole height when viewHeight is 0).
std::vector<uint8_t> Paint(DrawingHandle* drawing, int width, int height, bool hardEdges, int threads, int viewTop = 0,
                           int viewHeight = 0) {
    BitmapDescription bitmap;
    EXPECT_EQ(BitmapInit(&bitmap, 272, width, height, 24), 1);
    EXPECT_EQ(BitmapAllocate(&bitmap, 1), 1);
    void* context = BitmapCreateDC(&bitmap);
    EXPECT_NE(context, nullptr);
    BitmapFill(&bitmap, kBackground);
    drawing->viewLeft = 0;
    drawing->viewTop = viewTop;
    drawing->viewRight = width;
    drawing->viewBottom = viewTop + (viewHeight > 0 ? viewHeight : height);
    drawing->renderFlag = hardEdges ? 1 : 0;
    EXPECT_EQ(PaintDrawingInBands(context, drawing, threads), 1);
    BitmapDeleteDC(context);
    std::vector<uint8_t> pixels(bitmap.pixels, bitmap.pixels + bitmap.imageSize);
    BitmapFree(&bitmap);
    return pixels;
}

// The first row (from the top) where two paintings differ, or -1.
int FirstDifferentRow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int height) {
    if (a.size() != b.size()) return -2;
    size_t line = height > 0 ? a.size() / static_cast<size_t>(height) : 0;
    for (int row = height - 1; row >= 0; --row) {
        if (memcmp(&a[static_cast<size_t>(row) * line], &b[static_cast<size_t>(row) * line], line) != 0) {
            return height - 1 - row;
        }
    }
    return -1;
}

// Paints the drawing at each size, with and without anti-aliasing, with
// 2, 3 and 8 threads, and compares every picture with one thread's.
void ExpectSameInBands(DrawingHandle* drawing, const std::vector<std::pair<int, int>>& sizes, const std::string& what) {
    for (const auto& size : sizes) {
        for (bool hard : {false, true}) {
            std::vector<uint8_t> one = Paint(drawing, size.first, size.second, hard, 1);
            for (int threads : {2, 3, 8}) {
                std::vector<uint8_t> banded = Paint(drawing, size.first, size.second, hard, threads);
                EXPECT_EQ(FirstDifferentRow(one, banded, size.second), -1)
                    << what << " at " << size.first << " x " << size.second << (hard ? " hard" : " smooth") << ", "
                    << threads << " threads";
            }
        }
    }
}

// A pseudo-random board: pads round and square, outlines convex and not,
// level and upright polygons, traces, arcs, pies, chords, ellipses, dots,
// objects smaller than a pixel, paths, and holes and cut-outs of the
// background colour, many across where band edges fall.
void Scatter(Drawing& drawing, int count, uint32_t seed) {
    uint32_t state = seed;
    auto next = [&state](double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    };
    static const uint8_t kKinds[5] = {VK_KIND_MOVE, VK_KIND_LINE, VK_KIND_BEZIER, VK_KIND_BEZIER, VK_KIND_BEZIER};
    for (int i = 0; i < count; ++i) {
        double x = next(0, 1000), y = next(0, 1000), size = next(0.05, 40);
        int pick = static_cast<int>(next(0, 14));
        double colourPick = next(0, 1);
        uint32_t colour = colourPick < 0.2 ? 0 : (colourPick < 0.3 ? kGreen : kRed);
        switch (pick) {
            case 0: drawing.Circle(x, y, size, colour); break;
            case 1: drawing.Rectangle(x, y, x + size, y + next(0.05, 40), colour); break;
            case 2:
                drawing.Polygon({Point(x, y), Point(x + size, y), Point(x + size, y + size), Point(x, y + size)},
                                colour);
                break;
            case 3:
                drawing.Polygon({Point(x, y), Point(x + size, y + size / 3), Point(x + size / 2, y + size)}, colour);
                break;
            case 4:
                drawing.Polygon({Point(x, y), Point(x + size, y), Point(x + size / 2, y + size / 4),
                                 Point(x + size / 2, y + size), Point(x, y + size)},
                                colour);
                break;
            case 5:
                drawing.Line(x, y, x + next(-200, 200), y + next(-200, 200), static_cast<int32_t>(next(0, 12)), colour);
                break;
            case 6: {
                ArcObject arc;
                memset(&arc, 0, sizeof(arc));
                arc.centre = Point(x, y);
                arc.radius = size;
                arc.startAngle = next(-360, 360);
                arc.sweepAngle = next(-400, 400);
                arc.pen = Pen(static_cast<int32_t>(next(0, 6)), colour);
                drawing.Add(9, arc);
                break;
            }
            case 7:
            case 8: {
                PieObject pie;
                memset(&pie, 0, sizeof(pie));
                pie.centre = Point(x, y);
                pie.radius = size;
                pie.startAngle = next(0, 360);
                pie.sweepAngle = next(-300, 300);
                pie.pen = Pen(1, colour);
                pie.brush = Brush(colour);
                drawing.Add(pick == 7 ? 11 : 12, pie);
                break;
            }
            case 9: {
                EllipseObject ellipse;
                memset(&ellipse, 0, sizeof(ellipse));
                ellipse.centre = Point(x, y);
                ellipse.radiusX = size;
                ellipse.radiusY = next(0.05, 40);
                ellipse.pen = Pen(1, colour);
                ellipse.brush = Brush(colour);
                drawing.Add(7, ellipse);
                break;
            }
            case 10: {
                PointObject point;
                memset(&point, 0, sizeof(point));
                point.point = Point(x, y);
                point.pen = Pen(static_cast<int32_t>(next(0, 9)), colour);
                drawing.Add(1, point);
                break;
            }
            case 11: drawing.Circle(x, y, 0.01, colour); break;
            case 12: {
                VectorPoint points[5] = {Point(x, y), Point(x + size, y + 30), Point(x - 20, y + size),
                                         Point(x + 5, y + 2 * size), Point(x + 3 * size, y - 10)};
                PathObject path;
                memset(&path, 0, sizeof(path));
                path.points = points;
                path.kinds = const_cast<uint8_t*>(kKinds);
                path.count = 5;
                path.pen = Pen(static_cast<int32_t>(next(0, 4)), colour);
                drawing.Add(13, path);
                break;
            }
            default:
                drawing.Rectangle(x, y, x + 0.02, y + 0.03, colour); // under a pixel
                break;
        }
    }
}

// Every object of the drawing was stored: a failed step fails the test.
#define REQUIRE_DRAWING(drawing) ASSERT_TRUE((drawing).ok()) << "the drawing's objects were not all stored"

const std::vector<std::pair<int, int>> kSizes = {{64, 64},   {100, 128},  {96, 129},   {130, 200},
                                                 {777, 333}, {200, 1031}, {1000, 1000}};

TEST(PaintBandsConcurrency, AScatteredBoardIsTheSameInEveryBanding) {
    Drawing drawing;
    Scatter(drawing, 4000, 7);
    REQUIRE_DRAWING(drawing);
    ExpectSameInBands(drawing.handle(), kSizes, "scattered board");
}

// Rectangles alone in the upper rows and circles of the same batch (same
// colour, painted in a row) in the lower rows: cairo fills a path of
// rectangles only in another way than one with curves, so the upper band
// must fill its rectangles as the whole batch is filled.  The same with
// level and upright polygons, and with the curve first.
TEST(PaintBandsConcurrency, BatchesOfBoxesInOneBandAndCurvesInAnother) {
    for (int order = 0; order < 3; ++order) {
        Drawing drawing;
        if (order == 2) drawing.Circle(500.3, 30.7, 12.3, kRed);
        for (int i = 0; i < 40; ++i) {
            double x = 10.37 + 24.61 * i, y = 970.13 - (i % 7) * 3.71;
            if (order == 1) {
                drawing.Polygon({Point(x, y), Point(x + 11.3, y), Point(x + 11.3, y + 7.9), Point(x, y + 7.9)}, kRed);
            } else {
                drawing.Rectangle(x, y, x + 11.3, y + 7.9, kRed);
            }
        }
        if (order != 2) drawing.Circle(500.3, 30.7, 12.3, kRed);
        drawing.Line(0, 0, 1000, 0, 1, kGreen); // the extent's corners
        drawing.Line(0, 1000, 1000, 1000, 1, kGreen);
        REQUIRE_DRAWING(drawing);
        ExpectSameInBands(drawing.handle(), {{257, 257}, {300, 1000}}, "order " + std::to_string(order));
    }
}

// Polygons of many points, enough that a batch ends at its points before
// its count of objects: where a batch ends comes from the objects, not
// from the rows shown, so every banding cuts the batches alike.  Some of
// them overlap across where those batches end.
TEST(PaintBandsConcurrency, BatchesOfLargePolygonsEndAlikeInEveryBanding) {
    Drawing drawing;
    for (int i = 0; i < 300; ++i) {
        std::vector<VectorPoint> ring;
        double cx = 100 + (i * 37) % 800, cy = 100 + (i * 53) % 800, r = 30 + i % 40;
        for (int k = 0; k < 999; ++k) {
            double t = 2 * 3.14159265358979323846 * k / 999;
            ring.push_back(Point(cx + r * cos(t), cy + r * sin(t)));
        }
        drawing.Polygon(ring, i % 50 == 49 ? kGreen : kRed);
    }
    drawing.Line(0, 0, 1000, 0, 1, kGreen); // the extent's corners
    drawing.Line(0, 1000, 1000, 1000, 1, kGreen);
    REQUIRE_DRAWING(drawing);
    ExpectSameInBands(drawing.handle(), {{257, 257}, {300, 1000}}, "large polygons");
}

// Large pads with holes and cut-outs of the background colour across the
// band edges, and traces in the background colour over them.
TEST(PaintBandsConcurrency, ClearPartsCutTheSameHolesAcrossBandEdges) {
    Drawing drawing;
    for (int i = 0; i < 12; ++i) {
        double y = 40.0 + 80.0 * i + 0.37 * i;
        drawing.Circle(200, y, 38.2, kRed);
        drawing.Circle(200, y, 13.7, 0);
        drawing.Rectangle(400.2, y - 35.1, 520.9, y + 35.3, kRed);
        drawing.Rectangle(430.6, y - 5.2, 490.1, y + 6.6, 0);
        drawing.Polygon({Point(700, y - 30), Point(760, y), Point(700, y + 30), Point(720, y)}, kRed);
        drawing.Line(150, y - 20, 800, y + 20, 3, 0);
    }
    drawing.Line(0, 0, 1000, 1000, 1, kGreen);
    REQUIRE_DRAWING(drawing);
    ExpectSameInBands(drawing.handle(), {{128, 128}, {500, 1000}, {333, 2000}}, "pads with holes");
}

// A view that starts above the surface, or below its first row, or ends
// past its last row: the bands cover only the rows the view reaches.
TEST(PaintBandsConcurrency, ViewsReachingPastTheSurface) {
    Drawing drawing;
    Scatter(drawing, 1500, 11);
    REQUIRE_DRAWING(drawing);
    struct Case {
        int top, height;
    } cases[] = {{-150, 700}, {37, 400}, {-20, 900}, {300, 1200}};
    for (const Case& c : cases) {
        for (bool hard : {false, true}) {
            std::vector<uint8_t> one = Paint(drawing.handle(), 300, 600, hard, 1, c.top, c.height);
            std::vector<uint8_t> banded = Paint(drawing.handle(), 300, 600, hard, 8, c.top, c.height);
            EXPECT_EQ(FirstDifferentRow(one, banded, 600), -1) << "view from " << c.top << ", " << c.height << " rows";
        }
    }
}

// Gerber files as the reader builds them: the corpus, and a layer of pads,
// traces, regions and clear parts written here.
TEST(PaintBandsConcurrency, CorpusFilesAreTheSameInEveryBanding) {
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0500*%\n%ADD11R,0.0600X0.0400*%\n%ADD12O,0.0800X0.0300*%\n";
    for (int i = 0; i < 60; ++i) {
        text += "D10*\nX" + std::to_string(1000 + 311 * i) + "Y" + std::to_string(2000 + 173 * (i % 13)) + "D03*\n";
        text += "D11*\nX" + std::to_string(1500 + 257 * i) + "Y" + std::to_string(9000 - 211 * (i % 17)) + "D03*\n";
        text += "D12*\nX" + std::to_string(900 + 199 * i) + "Y" + std::to_string(500 + 389 * (i % 11)) + "D03*\n";
        text += "D10*\nX" + std::to_string(1000 + 311 * i) + "Y" + std::to_string(2000 + 173 * (i % 13)) + "D02*\nX" +
                std::to_string(3000 + 97 * i) + "Y" + std::to_string(8000 - 51 * i) + "D01*\n";
    }
    text +=
        "%LPC*%\nD10*\nX1000Y1000D02*\nX18000Y9500D01*\nG36*\nX5000Y5000D02*\nX9000Y5000D01*\nY7000D01*\n"
        "X5000D01*\nY5000D01*\nG37*\n%LPD*%\nG36*\nX6000Y5500D02*\nX8000Y5500D01*\nX7000Y6800D01*\nX6000Y5500D01*\n"
        "G37*\nM02*\n";
    {
        DrawingHandle drawing;
        memset(&drawing, 0, sizeof drawing);
        InitDrawing(&drawing);
        ASSERT_EQ(testsupport::LoadGerberText(text, &drawing), 1);
        ExpectSameInBands(&drawing, {{129, 129}, {640, 641}, {2000, 500}}, "written layer");
        FreeDrawing(&drawing);
    }
    std::vector<std::string> files = testsupport::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << testsupport::CorpusDir();
    // in the host's view and in the true view (pens of their real width,
    // thermals and holed pads as polygons of many points)
    for (const std::string& file : files) {
        for (int32_t view : {FLT_VIEW_HOST, FLT_VIEW_TRUE}) {
            DrawingHandle drawing;
            memset(&drawing, 0, sizeof drawing);
            InitDrawing(&drawing);
            FilterViewRecord record{};
            record.view = view;
            if (testsupport::LoadVectorView(file, &drawing, &record) == 1) {
                for (bool hard : {false, true}) {
                    std::vector<uint8_t> one = Paint(&drawing, 600, 600, hard, 1);
                    std::vector<uint8_t> banded = Paint(&drawing, 600, 600, hard, 8);
                    EXPECT_EQ(FirstDifferentRow(one, banded, 600), -1)
                        << file << (view == FLT_VIEW_TRUE ? " true view" : " host view") << (hard ? " hard" : " smooth");
                }
            }
            FreeDrawing(&drawing);
        }
    }
}

TEST(PaintBandsConcurrency, ArgumentsThatAreNotAPainting) {
    Drawing drawing;
    drawing.Circle(0, 0, 1, kRed);
    REQUIRE_DRAWING(drawing);
    BitmapDescription bitmap;
    ASSERT_EQ(BitmapInit(&bitmap, 272, 200, 200, 24), 1);
    ASSERT_EQ(BitmapAllocate(&bitmap, 1), 1);
    void* context = BitmapCreateDC(&bitmap);
    ASSERT_NE(context, nullptr);
    drawing.handle()->viewLeft = 0;
    drawing.handle()->viewTop = 0;
    drawing.handle()->viewRight = 200;
    drawing.handle()->viewBottom = 200;
    EXPECT_EQ(PaintDrawingInBands(context, drawing.handle(), -1), 0);
    EXPECT_EQ(PaintDrawingInBands(nullptr, drawing.handle(), 4), 0);
    EXPECT_EQ(PaintDrawingInBands(context, nullptr, 4), 0);
    EXPECT_EQ(PaintDrawingInBands(&bitmap, drawing.handle(), 4), 0);    // not a context
    EXPECT_EQ(PaintDrawingInBands(context, drawing.handle(), 1000), 1); // more threads than rows
    drawing.handle()->viewBottom = 0;
    EXPECT_EQ(PaintDrawingInBands(context, drawing.handle(), 4), 1); // an empty view paints nothing
    BitmapDeleteDC(context);
    BitmapFree(&bitmap);
}

} // namespace
