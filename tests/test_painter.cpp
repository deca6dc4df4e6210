// The vector kernel's painter, seen through the bitmap it paints: where
// objects land, in which colour, in which order, with or without
// anti-aliasing, and what it does with drawings that cannot be painted.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <set>
#include <vector>

#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/painting.h"
#include "support/paint_drawing.h"

namespace {

const uint32_t kRed = 0x00336699; // red 0x99, green 0x66, blue 0x33: a swap shows
const uint32_t kDark = 200;

using testsupport::Brush;
using testsupport::Pen;
using testsupport::Point;
using Drawing = testsupport::PaintDrawing;

// The painted bitmap, read back row by row.
struct Picture {
    int width = 0, height = 0, bytesPerLine = 0;
    std::vector<uint8_t> rows; // bitmap rows, bottom-up
    // The colour word 0x00BBGGRR of the pixel x, y counted from the top.
    uint32_t At(int x, int yFromTop) const {
        const uint8_t* pixel = &rows[static_cast<size_t>(height - 1 - yFromTop) * bytesPerLine + 3 * x];
        return static_cast<uint32_t>(pixel[2]) | static_cast<uint32_t>(pixel[1]) << 8 |
               static_cast<uint32_t>(pixel[0]) << 16;
    }
    std::set<uint32_t> Colours() const {
        std::set<uint32_t> colours;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) colours.insert(At(x, y));
        return colours;
    }
    int Count(uint32_t colour) const {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) count += At(x, y) == colour;
        return count;
    }
};

// Paints the drawing as the raster path does: a bitmap filled with 0, the
// view set to the bitmap, the render flag for hard edges.
Picture Render(Drawing& drawing, int width, int height, bool hardEdges = false, int viewLeft = 0, int viewRight = -1) {
    Picture picture;
    BitmapDescription bitmap;
    EXPECT_EQ(BitmapInit(&bitmap, 272, width, height, 24), 1);
    EXPECT_EQ(BitmapAllocate(&bitmap, 1), 1);
    void* context = BitmapCreateDC(&bitmap);
    EXPECT_NE(context, nullptr);
    BitmapFill(&bitmap, 0);
    DrawingHandle* handle = drawing.handle();
    handle->viewLeft = viewLeft;
    handle->viewTop = 0;
    handle->viewRight = viewRight < 0 ? width : viewRight;
    handle->viewBottom = height;
    handle->renderFlag = hardEdges ? 1 : 0;
    EXPECT_EQ(PaintDrawing(context, handle, 1), 1);
    BitmapDeleteDC(context);
    picture.width = width;
    picture.height = height;
    picture.bytesPerLine = bitmap.bytesPerLine;
    picture.rows.resize(static_cast<size_t>(height) * bitmap.bytesPerLine);
    BitmapAccess(&bitmap);
    for (int row = 0; row < height; ++row)
        BitmapGetRow(&bitmap, &picture.rows[static_cast<size_t>(row) * bitmap.bytesPerLine], row, bitmap.bytesPerLine);
    BitmapRelease(&bitmap);
    BitmapFree(&bitmap);
    return picture;
}

// Every object of the drawing was stored: a failed step fails the test.
#define REQUIRE_DRAWING(drawing) ASSERT_TRUE((drawing).ok()) << "the drawing's objects were not all stored"

TEST(Painter, FilledCircleLandsInPlaceAndColourWithYUp) {
    Drawing drawing;
    drawing.Frame(0, 0, 10, 10);
    drawing.Circle(2, 8, 1, kRed); // near the top left of the drawing
    REQUIRE_DRAWING(drawing);
    Picture picture = Render(drawing, 100, 100);
    EXPECT_EQ(picture.At(20, 20), kRed); // 10 pixels per unit; the drawing's top is the top row
    EXPECT_EQ(picture.At(20, 80), 0u);   // not mirrored to the bottom
    EXPECT_EQ(picture.At(80, 20), 0u);
    EXPECT_EQ(picture.At(20, 31), 0u); // the fill alone: no pen of a whole unit around it
    EXPECT_EQ(picture.At(28, 20), kRed);
}

TEST(Painter, LaterObjectsPaintOverEarlierOnesSoClearCutsHoles) {
    Drawing drawing;
    drawing.Frame(0, 0, 10, 10);
    drawing.Circle(5, 5, 3, kDark);
    drawing.Circle(5, 5, 1, 0); // clear
    REQUIRE_DRAWING(drawing);
    Picture picture = Render(drawing, 100, 100);
    EXPECT_EQ(picture.At(50, 50), 0u);
    EXPECT_EQ(picture.At(50 + 20, 50), kDark);
    EXPECT_EQ(picture.At(50, 50 - 20), kDark);
}

TEST(Painter, HardEdgesGiveOnlyTheObjectColours) {
    Drawing drawing;
    drawing.Circle(3, 3, 2.3, kDark);
    LineObject line;
    memset(&line, 0, sizeof(line));
    line.first = Point(0, 0);
    line.second = Point(7, 5.3);
    line.pen = Pen(0, kDark);
    drawing.Add(2, line);
    REQUIRE_DRAWING(drawing);
    std::set<uint32_t> hard = Render(drawing, 97, 61, true).Colours();
    EXPECT_EQ(hard, (std::set<uint32_t>{0u, kDark}));
    EXPECT_GT(Render(drawing, 97, 61, false).Colours().size(), 2u); // smooth edges blend
}

TEST(Painter, FitsTheExtentCentredWithItsAspect) {
    Drawing drawing;
    RectangleObject square;
    memset(&square, 0, sizeof(square));
    square.first = Point(-1, -1);
    square.second = Point(1, 1);
    square.pen = Pen(0, kRed);
    square.brush = Brush(kRed);
    drawing.Add(3, square);
    REQUIRE_DRAWING(drawing);
    // A square drawing in a 100 x 50 view: a 50 x 50 square in the middle.
    Picture wide = Render(drawing, 100, 50, true);
    EXPECT_EQ(wide.Count(kRed), 50 * 50);
    EXPECT_EQ(wide.At(24, 25), 0u);
    EXPECT_EQ(wide.At(25, 25), kRed);
    EXPECT_EQ(wide.At(74, 25), kRed);
    EXPECT_EQ(wide.At(75, 25), 0u);
    // The view rectangle is where it goes: the right half of the bitmap only.
    Picture right = Render(drawing, 100, 50, true, 50, 100);
    EXPECT_EQ(right.Count(kRed), 50 * 50);
    EXPECT_EQ(right.At(49, 10), 0u);
    EXPECT_EQ(right.At(50, 10), kRed);
    EXPECT_EQ(right.At(99, 49), kRed);
}

TEST(Painter, ArcsSweepFromPositiveXTowardsPositiveY) {
    struct Case {
        int32_t type;
        double start, sweep;
        double insideX, insideY;   // drawing point that must be painted
        double outsideX, outsideY; // and one that must not
    } cases[] = {
        {9, 0, 90, 0.7071 * 8, 0.7071 * 8, 0.7071 * 8, -0.7071 * 8},
        {9, 90, -90, 0.7071 * 8, 0.7071 * 8, -0.7071 * 8, 0.7071 * 8},
        {11, 0, 90, 3, 3, 3, -3},
        {11, 180, 90, -3, -3, 3, -3},
        {12, 0, 180, 0, 7, 0, -1},
        {12, 270, 180, 7, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Drawing drawing;
        drawing.Frame(-10, -10, 10, 10);
        if (c.type == 9) {
            ArcObject arc;
            memset(&arc, 0, sizeof(arc));
            arc.centre = Point(0, 0);
            arc.pen = Pen(1, kRed);
            arc.radius = 8;
            arc.startAngle = c.start;
            arc.sweepAngle = c.sweep;
            drawing.Add(9, arc);
        } else {
            PieObject pie;
            memset(&pie, 0, sizeof(pie));
            pie.centre = Point(0, 0);
            pie.pen = Pen(1, kRed);
            pie.brush = Brush(kRed);
            pie.radius = 8;
            pie.startAngle = c.start;
            pie.sweepAngle = c.sweep;
            drawing.Add(c.type, pie);
        }
        REQUIRE_DRAWING(drawing);
        Picture picture = Render(drawing, 200, 200, true);
        auto at = [&](double x, double y) {
            return picture.At(static_cast<int>(100 + x * 10), static_cast<int>(100 - y * 10));
        };
        EXPECT_EQ(at(c.insideX, c.insideY), kRed) << "type " << c.type << " start " << c.start << " sweep " << c.sweep;
        EXPECT_EQ(at(c.outsideX, c.outsideY), 0u) << "type " << c.type << " start " << c.start << " sweep " << c.sweep;
    }
}

// Every printing type paints something of its colour; markers paint nothing.
TEST(Painter, EveryObjectTypePaints) {
    VectorPoint chain[4] = {Point(0, 0), Point(4, 0), Point(4, 3), Point(0, 3)};
    VectorPoint bezier[4] = {Point(0, 0), Point(1, 4), Point(3, 4), Point(4, 0)};
    uint8_t kinds[4] = {VK_KIND_MOVE, VK_KIND_LINE, VK_KIND_LINE, VK_KIND_LINE_CLOSE};
    for (int32_t type = 1; type <= 19; ++type) {
        Drawing drawing;
        drawing.Frame(-5, -5, 5, 5, 0); // frame in the background colour
        ObjectRecord record;
        memset(&record, 0, sizeof(record));
        PenDescriptor pen = Pen(1, kRed);
        BrushDescriptor brush = Brush(kRed);
        switch (type) {
            case 1:
                record.point.point = Point(1, 1);
                record.point.pen = pen;
                drawing.Add(type, record.point);
                break;
            case 2:
                record.line.first = Point(0, 0);
                record.line.second = Point(4, 3);
                record.line.pen = pen;
                drawing.Add(type, record.line);
                break;
            case 3:
                record.rectangle.first = Point(0, 0);
                record.rectangle.second = Point(4, 3);
                record.rectangle.pen = pen;
                record.rectangle.brush = brush;
                drawing.Add(type, record.rectangle);
                break;
            case 4:
            case 5:
            case 18:
            case 19:
                record.polyline.points = type == 4 || type == 18 ? chain : bezier;
                record.polyline.count = 4;
                record.polyline.pen = pen;
                drawing.Add(type, record.polyline);
                break;
            case 6:
                record.polygon.points = chain;
                record.polygon.count = 4;
                record.polygon.pen = pen;
                record.polygon.brush = brush;
                record.polygon.fillFlag = 1;
                drawing.Add(type, record.polygon);
                break;
            case 7:
                record.ellipse.centre = Point(1, 1);
                record.ellipse.radiusX = 3;
                record.ellipse.radiusY = 1.5;
                record.ellipse.pen = pen;
                record.ellipse.brush = brush;
                drawing.Add(type, record.ellipse);
                break;
            case 8:
                record.circle.centre = Point(1, 1);
                record.circle.radius = 2;
                record.circle.pen = pen;
                record.circle.brush = brush;
                drawing.Add(type, record.circle);
                break;
            case 9:
                record.arc.centre = Point(0, 0);
                record.arc.radius = 3;
                record.arc.startAngle = 10;
                record.arc.sweepAngle = 200;
                record.arc.pen = pen;
                drawing.Add(type, record.arc);
                break;
            case 10:
                record.figure.points = chain;
                record.figure.count = 4;
                record.figure.kinds = kinds;
                record.figure.pen = pen;
                drawing.Add(type, record.figure);
                break;
            case 11:
            case 12:
                record.pie.centre = Point(0, 0);
                record.pie.radius = 3;
                record.pie.startAngle = 30;
                record.pie.sweepAngle = 120;
                record.pie.pen = pen;
                record.pie.brush = brush;
                drawing.Add(type, record.pie);
                break;
            case 13:
                record.path.points = chain;
                record.path.count = 4;
                record.path.kinds = kinds;
                record.path.pen = pen;
                drawing.Add(type, record.path);
                break;
            case 14:
                record.symbol.centre = Point(0, 0);
                record.symbol.sides = 5;
                record.symbol.size = 3;
                record.symbol.pen = pen;
                drawing.Add(type, record.symbol);
                break;
            default:
                record.marker.point = Point(1, 1);
                record.marker.pen = pen;
                drawing.Add(type, record.marker);
                break;
        }
        REQUIRE_DRAWING(drawing);
        int painted = Render(drawing, 60, 60, true).Count(kRed);
        if (type >= 15 && type <= 17) {
            EXPECT_EQ(painted, 0) << "type " << type;
        } else {
            EXPECT_GT(painted, 0) << "type " << type;
        }
    }
}

TEST(Painter, UnpaintableObjectsAreSkippedAndTheRestStillLands) {
    Drawing drawing;
    drawing.Frame(0, 0, 10, 10);
    drawing.Circle(NAN, 5, 1, kDark);
    drawing.Circle(5, 5, 1e12, kDark);
    drawing.Circle(5, 5, INFINITY, kDark);
    std::vector<VectorPoint> huge(200000);
    for (size_t i = 0; i < huge.size(); ++i) {
        double angle = 2 * M_PI * i / huge.size();
        huge[i] = Point(5 + 4 * cos(angle * 7), 5 + 4 * sin(angle * 3)); // many crossings
    }
    huge[1000] = Point(1e300, -1e300);
    PolygonObject polygon;
    memset(&polygon, 0, sizeof(polygon));
    polygon.points = huge.data();
    polygon.count = static_cast<int32_t>(huge.size());
    polygon.pen = Pen(1, kDark);
    polygon.brush = Brush(kDark);
    drawing.Add(6, polygon);
    LineObject line;
    memset(&line, 0, sizeof(line));
    line.first = Point(1, 1);
    line.second = Point(9, 9);
    line.pen = Pen(0x7fffffff, kDark); // a pen far wider than any picture
    drawing.Add(2, line);
    drawing.Circle(2, 8, 1, kRed);
    REQUIRE_DRAWING(drawing);
    Picture picture = Render(drawing, 100, 100, true);
    EXPECT_EQ(picture.At(20, 20), kRed);
    EXPECT_EQ(picture.At(50, 50), 0u);
    EXPECT_EQ(picture.Count(kDark), 0);

    // A view of no size, and a bitmap of no rows, paint nothing and survive.
    Picture empty = Render(drawing, 0, 0);
    EXPECT_EQ(empty.height, 0);
    Picture flat = Render(drawing, 40, 0);
    EXPECT_EQ(flat.height, 0);
}

TEST(Painter, TinyFilledObjectsStillShow) {
    Drawing drawing;
    drawing.Frame(0, 0, 1000, 1000);
    drawing.Circle(500, 500, 0.01, kRed); // a thousandth of a pixel
    REQUIRE_DRAWING(drawing);
    EXPECT_EQ(Render(drawing, 100, 100, true).Count(kRed), 1);
}

TEST(Painter, FitSizeTakesTheDrawingsAspect) {
    Drawing drawing;
    drawing.Frame(0, 0, 10, 5);
    REQUIRE_DRAWING(drawing);
    struct Case {
        int32_t mode, width, height, fittedWidth, fittedHeight;
    } cases[] = {
        {1, 400, 400, 400, 400}, // mode 1 leaves the size
        {0, 400, 400, 400, 200}, {2, 100, 400, 100, 50},
        {0, 300, 100, 200, 100}, {0, 1, 400, 1, 1}, // never below one pixel
        {0, 0, 400, 0, 400},                        // nothing to fit
    };
    for (const Case& c : cases) {
        int32_t width = c.width, height = c.height;
        EXPECT_EQ(FitSize(drawing.handle(), c.mode, &width, &height), 1);
        EXPECT_EQ(width, c.fittedWidth) << c.mode << " " << c.width << "x" << c.height;
        EXPECT_EQ(height, c.fittedHeight) << c.mode << " " << c.width << "x" << c.height;
    }
    Drawing tall;
    tall.Frame(0, 0, 1, 1000);
    int32_t width = 400, height = 400;
    EXPECT_EQ(FitSize(tall.handle(), 0, &width, &height), 1);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 400);

    Drawing empty; // no extent: unchanged
    width = 123;
    height = 45;
    EXPECT_EQ(FitSize(empty.handle(), 0, &width, &height), 1);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 45);
    EXPECT_EQ(FitSize(empty.handle(), 0, nullptr, &height), 0);
}

TEST(Painter, PaintsOntoAnyCairoContext) {
    Drawing drawing;
    drawing.Frame(0, 0, 10, 10);
    drawing.Circle(2, 8, 1, kRed);
    REQUIRE_DRAWING(drawing);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
    cairo_t* cr = cairo_create(surface);
    EXPECT_EQ(PaintDrawingToCairo(cr, drawing.handle(), 100, 100, 0), 1);
    EXPECT_EQ(PaintDrawingToCairo(cr, drawing.handle(), 0, 100, 0), 1);
    EXPECT_EQ(PaintDrawingToCairo(nullptr, drawing.handle(), 100, 100, 0), 0);
    cairo_surface_flush(surface);
    const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                            20 * cairo_image_surface_get_stride(surface));
    EXPECT_EQ(row[20] & 0xffffff, 0x996633u); // cairo's order: red high
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A layer painted with a view of its own: the box chosen is what fills the
// target; in layer mode every dark object takes the layer's colour and the
// clear ones (colour 0, the background) erase what lies below them in the
// group, or paint in the colour given for them.
TEST(Painter, PaintsALayerInAViewOfTheCallersChoosing) {
    Drawing drawing;
    drawing.Rectangle(2, 2, 8, 8, kRed);
    drawing.Rectangle(4, 4, 6, 6, 0); // a clear hole
    REQUIRE_DRAWING(drawing);
    struct Case {
        const char* what;
        double box[4];
        int32_t layerMode;
        int x, y;          // a pixel of the 100 x 100 target (y down)
        uint32_t expected; // cairo's 0xAARRGGBB, over an opaque green ground
    } cases[] = {
        {"own colours, the extent's box", {2, 2, 8, 8}, 0, 10, 10, 0xff996633u},
        {"own colours: the hole in colour 0", {2, 2, 8, 8}, 0, 50, 50, 0xff000000u},
        {"a box twice the extent: the square in its middle", {0, 0, 10, 10}, 0, 10, 10, 0xff00ff00u},
        {"a box twice the extent: the square in its middle", {0, 0, 10, 10}, 0, 25, 25, 0xff996633u},
        {"layer colour", {2, 2, 8, 8}, 1, 10, 10, 0xff0000ffu},
        {"layer: the hole erases the group, the ground shows", {2, 2, 8, 8}, 1, 50, 50, 0xff00ff00u},
        {"layer, clear painted: the hole in its colour", {2, 2, 8, 8}, 2, 50, 50, 0xffffffffu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
        PaintView view;
        memset(&view, 0, sizeof(view));
        memcpy(view.box, c.box, sizeof(view.box));
        view.layerMode = c.layerMode;
        view.colour = 0xff0000u;      // blue, as 0x00BBGGRR
        view.clearColour = 0xffffffu; // white
        cairo_push_group(cr);
        EXPECT_EQ(PaintDrawingView(cr, drawing.handle(), 100, 100, &view), 1);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_surface_flush(surface);
        const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                                c.y * cairo_image_surface_get_stride(surface));
        EXPECT_EQ(row[c.x], c.expected) << std::hex << row[c.x];
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // boxes that are not finite or turned inside out paint nothing
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    PaintView view;
    memset(&view, 0, sizeof(view));
    double bad[][4] = {{0, 0, NAN, 1}, {5, 0, 1, 1}, {0, 0, INFINITY, 1}};
    for (const auto& box : bad) {
        memcpy(view.box, box, sizeof(view.box));
        EXPECT_EQ(PaintDrawingView(cr, drawing.handle(), 10, 10, &view), 0);
    }
    EXPECT_EQ(PaintDrawingView(cr, drawing.handle(), 10, 10, nullptr), 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Painting in pieces (for a surface that keeps all it is given until it is
// finished): each time the objects painted hold the piece's points, the
// target is handed over at the end of a batch, so that a picture painted in
// pieces onto one surface is the picture painted in one piece, byte for
// byte; a hand-over that gives no target stops the painting.
struct Pieces {
    int handed = 0;
    int stopAt = 0; // hand-over that gives no target; 0: none
};

cairo_t* SameTargetAgain(void* user, cairo_t* done) {
    Pieces* pieces = static_cast<Pieces*>(user);
    ++pieces->handed;
    return pieces->handed == pieces->stopAt ? nullptr : done;
}

TEST(Painter, APictureInPiecesIsThePictureInOnePiece) {
    Drawing drawing;
    drawing.Frame(0, 0, 100, 100);
    for (int i = 0; i < 400; ++i) {
        drawing.Circle(5 + i % 20 * 4.5, 5 + i / 20 * 4.5, 2, i % 3 ? kRed : kDark);
        if (i % 5 == 0) drawing.Circle(5 + i % 20 * 4.5, 5 + i / 20 * 4.5, 0.8, 0); // a clear hole
    }
    REQUIRE_DRAWING(drawing);
    std::vector<uint32_t> pictures[2];
    for (int inPieces = 0; inPieces < 2; ++inPieces) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 300);
        cairo_t* cr = cairo_create(surface);
        PaintView view;
        memset(&view, 0, sizeof(view));
        double box[4] = {0, 0, 100, 100};
        memcpy(view.box, box, sizeof box);
        view.antialias = 1;
        Pieces pieces;
        if (inPieces) {
            view.chunkPoints = 64;
            view.nextChunk = SameTargetAgain;
            view.chunkUser = &pieces;
        }
        EXPECT_EQ(PaintDrawingView(cr, drawing.handle(), 300, 300, &view), 1);
        if (inPieces) {
            EXPECT_GT(pieces.handed, 20);
        }
        cairo_surface_flush(surface);
        const uint32_t* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        pictures[inPieces].assign(data, data + 300 * 300);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 300);
    cairo_t* cr = cairo_create(surface);
    PaintView view;
    memset(&view, 0, sizeof(view));
    double box[4] = {0, 0, 100, 100};
    memcpy(view.box, box, sizeof box);
    Pieces pieces;
    pieces.stopAt = 3;
    view.chunkPoints = 64;
    view.nextChunk = SameTargetAgain;
    view.chunkUser = &pieces;
    EXPECT_EQ(PaintDrawingView(cr, drawing.handle(), 300, 300, &view), 0);
    EXPECT_EQ(pieces.handed, 3);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
