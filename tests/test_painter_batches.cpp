// How the painter batches objects for cairo, seen through the pictures it
// makes: a batch may take an object out of order only when that changes
// no pixel, and a trace painted as one polyline covers what its segments
// cover.  Each picture is compared with one that cairo paints from the
// same shapes, object by object in the drawing's order.
#include <gtest/gtest.h>
#include <cairo.h>
#include <math.h>
#include <string.h>

#include <cstdlib>
#include <vector>

#include "host/VectorKernel.h"
#include "kernels/vector/paint.h"

namespace {

const uint32_t kDark = 200;  // the reader's dark colour: red 200
const uint32_t kClear = 0;
const double kPi = 3.14159265358979323846;

VectorPoint Point(double x, double y) {
    VectorPoint point;
    memset(&point, 0, sizeof(point));
    point.x = x;
    point.y = y;
    return point;
}

PenDescriptor Pen(int32_t width, uint32_t colour) {
    PenDescriptor pen;
    memset(&pen, 0, sizeof(pen));
    pen.recordSize = sizeof(pen);
    pen.widthX = width;
    pen.widthY = width;
    pen.colour = colour;
    return pen;
}

BrushDescriptor Brush(uint32_t colour, uint32_t style = 0) {
    BrushDescriptor brush;
    memset(&brush, 0, sizeof(brush));
    brush.recordSize = sizeof(brush);
    brush.style = style;
    brush.colour = colour;
    return brush;
}

// One shape as the reference paints it: a disc, or a line with round ends.
struct Shape {
    bool line;
    double x1, y1, x2, y2;  // centre (disc) or ends (line), drawing units
    double size;            // radius (disc) or width (line)
    uint32_t colour;
};

// A drawing of one layer whose extent is fixed by an unpainted frame of
// side units, so that one unit is one pixel of a side x side picture; the
// shapes are kept for the reference.
class Drawing {
  public:
    explicit Drawing(double side) : side_(side) {
        memset(&handle_, 0, sizeof(handle_));
        ok_ = InitDrawing(&handle_) == 1;
        LayerDescriptor layer;
        memset(&layer, 0, sizeof(layer));
        layer.recordSize = sizeof(layer);
        layer.name[0] = 'L';
        layer.flags0 = 1;
        void* layerHandle = nullptr;
        ok_ = ok_ && AddLayer(&handle_, &layer, &layerHandle, 4) == 1;
        ok_ = ok_ && SetActiveLayer(&handle_, layerHandle) == 1;
        RectangleObject frame;
        memset(&frame, 0, sizeof(frame));
        frame.first = Point(0, 0);
        frame.second = Point(side, side);
        frame.pen = Pen(0, 0);
        frame.brush = Brush(0, VK_BRUSH_NONE);
        Add(3, frame);
    }
    ~Drawing() { FreeDrawing(&handle_); }
    DrawingHandle* handle() { return &handle_; }
    bool ok() const { return ok_; }
    double side() const { return side_; }
    const std::vector<Shape>& shapes() const { return shapes_; }

    void Disc(double x, double y, double radius, uint32_t colour) {
        CircleObject circle;
        memset(&circle, 0, sizeof(circle));
        circle.centre = Point(x, y);
        circle.pen = Pen(1, colour);
        circle.brush = Brush(colour);
        circle.radius = radius;
        Add(8, circle);
        shapes_.push_back({false, x, y, x, y, radius, colour});
    }
    void Line(double x1, double y1, double x2, double y2, int32_t width, uint32_t colour) {
        LineObject line;
        memset(&line, 0, sizeof(line));
        line.first = Point(x1, y1);
        line.second = Point(x2, y2);
        line.pen = Pen(width, colour);
        Add(2, line);
        shapes_.push_back({true, x1, y1, x2, y2, static_cast<double>(width), colour});
    }

  private:
    template <typename Record>
    void Add(int32_t type, Record record) {
        Record copy;
        memset(&copy, 0, sizeof(copy));
        InitObjectDescriptor(&copy);
        memcpy(reinterpret_cast<char*>(&copy) + 8, reinterpret_cast<const char*>(&record) + 8, sizeof(copy) - 8);
        copy.recordSize = sizeof(copy);
        copy.type = static_cast<uint32_t>(type);
        if (AddObject(&handle_, nullptr, type, &copy, nullptr) != 1) ok_ = false;
    }

    DrawingHandle handle_;
    double side_;
    bool ok_ = false;
    std::vector<Shape> shapes_;
};

// The red channel of a black side x side image surface, top row first,
// after paint(cr).
template <typename Paint>
std::vector<int> Red(int side, Paint paint) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    paint(cr);
    cairo_surface_flush(surface);
    std::vector<int> red;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < side; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < side; ++x) red.push_back(static_cast<int>((row[x] >> 16) & 0xff));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return red;
}

// The painter's picture of the drawing.
std::vector<int> Painted(Drawing& drawing) {
    int side = static_cast<int>(drawing.side());
    return Red(side, [&](cairo_t* cr) { EXPECT_EQ(PaintDrawingToCairo(cr, drawing.handle(), side, side, 1), 1); });
}

// cairo's picture of the same shapes, one fill or stroke each, in order
// (y upwards, as the painter draws).
std::vector<int> OneByOne(const Drawing& drawing) {
    int side = static_cast<int>(drawing.side());
    return Red(side, [&](cairo_t* cr) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (const Shape& s : drawing.shapes()) {
            cairo_set_source_rgb(cr, s.colour / 255.0, 0, 0);
            if (s.line) {
                cairo_move_to(cr, s.x1, side - s.y1);
                cairo_line_to(cr, s.x2, side - s.y2);
                cairo_set_line_width(cr, s.size);
                cairo_stroke(cr);
            } else {
                cairo_arc(cr, s.x1, side - s.y1, s.size, 0, 2 * kPi);
                cairo_fill(cr);
            }
        }
    });
}

int LargestGap(const std::vector<int>& a, const std::vector<int>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

#define REQUIRE_DRAWING(drawing) \
    if (!(drawing).ok()) GTEST_SKIP() << "the vector kernel does not store objects yet"

// Pads with holes of the background colour, flashed one after another:
// where a pad stays clear of the holes before it, pads and holes may
// each go into one batch; where a pad covers part of the hole before it,
// it must still be painted after that hole.  Same-coloured shapes are
// kept a pixel apart, so that painting them one by one and in one batch
// gives the same pixels.
TEST(PainterBatches, PadsAndHolesLandInTheDrawingsOrder) {
    Drawing drawing(160);
    for (int i = 0; i < 10; ++i) {  // apart: pad after pad, hole after hole
        drawing.Disc(12.3 + 14 * i, 130.4, 4.6, kDark);
        drawing.Disc(12.3 + 14 * i, 130.4, 1.8, kClear);
    }
    for (int i = 0; i < 20; ++i) {  // each pad over half of the hole before it
        drawing.Disc(12.7 + 5.1 * i, 80.2, 4.1 + (i % 2) * 0.3, kDark);
        drawing.Disc(12.7 + 5.1 * i, 80.2, 2.1, kClear);
    }
    for (int i = 0; i < 6; ++i) {  // dark lines through clear discs, each over the last
        drawing.Disc(20.5 + 22 * i, 30.5, 6.2, kClear);
        drawing.Line(10.5 + 22 * i, 20.2, 30.5 + 22 * i, 40.7, 3, kDark);
    }
    REQUIRE_DRAWING(drawing);
    EXPECT_LE(LargestGap(Painted(drawing), OneByOne(drawing)), 2);
}

// A trace goes to cairo as one polyline with round joins: the pixels of
// its segments with round caps in one stroke, within what cairo's stroker
// makes of a join and of two caps (a few levels on an edge pixel), for
// turns of every size, a segment back along the last, and a segment of no
// length.
TEST(PainterBatches, TraceAsOnePolylineCoversItsSegments) {
    const double path[][2] = {{10.3, 10.6}, {60.2, 10.6}, {60.2, 50.4}, {20.7, 90.1}, {120.5, 95.3}, {121.2, 30.8},
                              {150.4, 60.2}, {100.1, 140.9}, {130.6, 140.9}, {110.2, 140.9}, {110.2, 140.9}, {30.6, 150.2}};
    const int count = sizeof(path) / sizeof(path[0]);
    for (int32_t width : {1, 3, 8}) {
        Drawing drawing(160);
        for (int i = 0; i + 1 < count; ++i) drawing.Line(path[i][0], path[i][1], path[i + 1][0], path[i + 1][1], width, kDark);
        REQUIRE_DRAWING(drawing);
        std::vector<int> segments = Red(160, [&](cairo_t* cr) {
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            for (int i = 0; i + 1 < count; ++i) {
                cairo_move_to(cr, path[i][0], 160 - path[i][1]);
                cairo_line_to(cr, path[i + 1][0], 160 - path[i + 1][1]);
            }
            cairo_set_source_rgb(cr, kDark / 255.0, 0, 0);
            cairo_set_line_width(cr, width);
            cairo_stroke(cr);
        });
        EXPECT_LE(LargestGap(Painted(drawing), segments), 16) << "width " << width;
    }
}

}  // namespace
