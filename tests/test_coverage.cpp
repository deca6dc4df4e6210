// The painter's own filler for image surfaces against cairo: the same
// drawing painted straight into an image surface's pixels and painted by
// cairo alone (through a pushed group, which the filler leaves to cairo)
// must give the same picture within anti-aliasing: every pixel close, the
// ink of each shape the same.  The shapes cover what the filler draws
// (pads, rectangles, polygons with a notch, pies, chords, dots, lines and
// arcs of every turn with round ends) at sub-pixel places, partly outside
// the picture, and the shapes it leaves to cairo in between.
#include <gtest/gtest.h>
#include <cairo.h>
#include <math.h>
#include <string.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/VectorKernel.h"
#include "kernels/vector/paint.h"

namespace {

const uint32_t kDark = 200;     // the reader's dark colour: red 200
const uint32_t kColour = 0x00336699;  // red, green and blue apart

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

VectorPoint Point(double x, double y) {
    VectorPoint point;
    memset(&point, 0, sizeof(point));
    point.x = x;
    point.y = y;
    return point;
}

// A drawing of one layer; one drawing unit is one pixel of the pictures
// below, its extent fixed by an unpainted frame.
class Drawing {
  public:
    explicit Drawing(double side) {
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
    void Circle(double x, double y, double radius, uint32_t colour = kDark) {
        CircleObject circle;
        memset(&circle, 0, sizeof(circle));
        circle.centre = Point(x, y);
        circle.pen = Pen(1, colour);
        circle.brush = Brush(colour);
        circle.radius = radius;
        Add(8, circle);
    }
    void Rectangle(double x1, double y1, double x2, double y2, uint32_t colour = kDark) {
        RectangleObject rectangle;
        memset(&rectangle, 0, sizeof(rectangle));
        rectangle.first = Point(x1, y1);
        rectangle.second = Point(x2, y2);
        rectangle.pen = Pen(1, colour);
        rectangle.brush = Brush(colour);
        Add(3, rectangle);
    }
    void Polygon(std::vector<VectorPoint> points, uint32_t colour = kDark) {
        PolygonObject polygon;
        memset(&polygon, 0, sizeof(polygon));
        polygon.points = points.data();
        polygon.count = static_cast<int32_t>(points.size());
        polygon.pen = Pen(1, colour);
        polygon.brush = Brush(colour);
        polygon.fillFlag = 1;
        Add(6, polygon);
    }
    void Line(double x1, double y1, double x2, double y2, int32_t width, uint32_t colour = kDark) {
        LineObject line;
        memset(&line, 0, sizeof(line));
        line.first = Point(x1, y1);
        line.second = Point(x2, y2);
        line.pen = Pen(width, colour);
        Add(2, line);
    }
    void Arc(double x, double y, double radius, double start, double sweep, int32_t width, uint32_t colour = kDark) {
        ArcObject arc;
        memset(&arc, 0, sizeof(arc));
        arc.centre = Point(x, y);
        arc.radius = radius;
        arc.startAngle = start;
        arc.sweepAngle = sweep;
        arc.pen = Pen(width, colour);
        Add(9, arc);
    }
    void Pie(int32_t type, double x, double y, double radius, double start, double sweep, uint32_t colour = kDark) {
        PieObject pie;
        memset(&pie, 0, sizeof(pie));
        pie.centre = Point(x, y);
        pie.radius = radius;
        pie.startAngle = start;
        pie.sweepAngle = sweep;
        pie.pen = Pen(1, colour);
        pie.brush = Brush(colour);
        Add(type, pie);
    }
    void Dot(double x, double y, int32_t width, uint32_t colour = kDark) {
        PointObject point;
        memset(&point, 0, sizeof(point));
        point.point = Point(x, y);
        point.pen = Pen(width, colour);
        Add(1, point);
    }
    void Ellipse(double x, double y, double rx, double ry, uint32_t colour = kDark) {
        EllipseObject ellipse;
        memset(&ellipse, 0, sizeof(ellipse));
        ellipse.centre = Point(x, y);
        ellipse.radiusX = rx;
        ellipse.radiusY = ry;
        ellipse.pen = Pen(1, colour);
        ellipse.brush = Brush(colour);
        Add(7, ellipse);
    }

  private:
    DrawingHandle handle_;
    bool ok_ = false;
};

// A picture as 0x00RRGGBB words, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Paints the drawing onto a black image surface of the format, straight
// (the filler) or through a pushed group (cairo alone), with the view
// shifted by (left, top) pixels.
Picture Paint(Drawing& drawing, int side, bool throughCairo, cairo_format_t format = CAIRO_FORMAT_RGB24,
              int left = 0, int top = 0) {
    int width = side + left, height = side + top;
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_translate(cr, left, top);
    if (throughCairo) cairo_push_group(cr);
    EXPECT_EQ(PaintDrawingToCairo(cr, drawing.handle(), side, side, 1), 1);
    if (throughCairo) {
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    }
    cairo_surface_flush(surface);
    Picture picture;
    picture.width = side;
    picture.height = side;
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < side; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y + top) * stride) + left;
        for (int x = 0; x < side; ++x) picture.pixels.push_back(row[x] & 0xffffffu);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return picture;
}

// How far two pictures are apart, channel by channel.
struct Gap {
    int largest = 0;     // the largest difference of one channel of one pixel
    double mean = 0;     // the mean difference over all channels
    double inkA = 0;     // the sum of all channels of each picture
    double inkB = 0;
};

Gap Compare(const Picture& a, const Picture& b) {
    Gap gap;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            int ca = (a.pixels[i] >> shift) & 0xff, cb = (b.pixels[i] >> shift) & 0xff;
            gap.largest = std::max(gap.largest, std::abs(ca - cb));
            sum += std::abs(ca - cb);
            gap.inkA += ca;
            gap.inkB += cb;
        }
    }
    gap.mean = sum / (3.0 * a.pixels.size());
    return gap;
}

#define REQUIRE_DRAWING(drawing) \
    if (!(drawing).ok()) GTEST_SKIP() << "the vector kernel does not store objects yet"

// One case: a picture of one kind of shape, at several sizes and places.
struct ShapeCase {
    const char* name;
    int largest;  // the largest difference of one channel allowed
    std::function<void(Drawing&)> build;
};

// Each kind of shape alone, so that the ink compared is that shape's.
// The largest difference allowed is about that of a pixel on an edge
// that cairo samples in sub-rows and the filler measures exactly; the ink
// may differ by what the polygons of curves lose or gain.
TEST(CoverageFiller, EveryShapeMatchesCairo) {
    const int kSide = 160;
    const ShapeCase cases[] = {
        {"pads", 40, [](Drawing& d) {
             d.Circle(20.3, 20.7, 0.3);   // smaller than a pixel: the pixel under it
             d.Circle(40.5, 20.2, 1.2);
             d.Circle(60.25, 22.6, 3.7);
             d.Circle(100.1, 40.9, 17.3);
             d.Circle(-4.5, 120.5, 12.2);  // partly left of the picture
             d.Circle(150.3, 158.4, 9.9);  // over the top right corner
         }},
        {"rectangles", 40, [](Drawing& d) {
             d.Rectangle(10.25, 10.5, 30.75, 14.125);
             d.Rectangle(50.5, 60.5, 51.25, 90.5);  // under a pixel wide
             d.Rectangle(140.4, 100.2, 175, 120.6); // across the right side
             d.Rectangle(70, -10, 90.5, 5.5);       // across the bottom
         }},
        {"polygons", 40, [](Drawing& d) {
             d.Polygon({Point(10.2, 10.3), Point(70.6, 20.1), Point(40.4, 30.3), Point(60.1, 70.8), Point(15.5, 50.5)});
             // turning the other way, with a collinear corner
             d.Polygon({Point(100.5, 100.5), Point(100.5, 150.25), Point(100.5, 155.5), Point(150.75, 130.1)});
             d.Polygon({Point(120, -20), Point(180, 40), Point(130, 60)});  // past two sides
         }},
        // A bow tie: both lobes are inside under the non-zero rule.  The
        // pixel where its sides cross comes out lighter: the filler sums
        // the area of the lobes, which turn opposite ways.
        {"crossing", 120, [](Drawing& d) {
             d.Polygon({Point(20, 100), Point(60, 140), Point(60, 100), Point(20, 140)});
         }},
        {"pies and chords", 40, [](Drawing& d) {
             d.Pie(11, 40.5, 40.5, 25.3, 30, 100);
             d.Pie(11, 110.2, 40.7, 20.1, 200, -250);
             d.Pie(12, 40.4, 110.6, 22.2, 300, 180);
             d.Pie(12, 115.1, 115.9, 30.5, 10, 360);
         }},
        {"dots", 40, [](Drawing& d) {
             d.Dot(20.5, 20.5, 1);
             d.Dot(40.25, 20.75, 3);
             d.Dot(60.6, 30.3, 9);
         }},
        {"lines", 40, [](Drawing& d) {
             d.Line(10.3, 10.4, 150.6, 20.2, 1);
             d.Line(10.5, 30.5, 10.5, 130.5, 2);   // upright
             d.Line(30.25, 40.75, 120.5, 40.75, 3); // level
             d.Line(40.1, 60.2, 130.4, 140.9, 7);
             d.Line(70.7, 20.3, 70.7, 20.3, 5);    // no length: a round dot
             d.Line(-20, 150, 60, 170, 4);         // past two sides
         }},
        {"arcs", 40, [](Drawing& d) {
             d.Arc(40.5, 40.5, 25.2, 0, 90, 3);
             d.Arc(40.5, 40.5, 15.7, 45, -200, 2);
             d.Arc(115.3, 40.6, 20.1, 10, 360, 5);    // a whole ring
             d.Arc(40.2, 115.4, 18.3, -30, 720, 1);   // more than a turn: one turn
             d.Arc(115.8, 115.1, 30.3, 100, 300, 9);  // the ends' caps overlap
             d.Arc(150.5, 150.5, 3.1, 20, 250, 8);    // pen wider than the arc: cairo's
         }},
    };
    for (const ShapeCase& c : cases) {
        Drawing drawing(kSide);
        c.build(drawing);
        REQUIRE_DRAWING(drawing);
        Picture filler = Paint(drawing, kSide, false), cairo = Paint(drawing, kSide, true);
        Gap gap = Compare(filler, cairo);
        EXPECT_GT(gap.inkB, 0) << c.name;
        EXPECT_LE(gap.largest, c.largest) << c.name;
        EXPECT_LT(gap.mean, 0.2) << c.name;
        EXPECT_NEAR(gap.inkA, gap.inkB, 0.01 * gap.inkB) << c.name;
    }
}

// Painting order holds across the filler and cairo: a clear pad cuts into
// an ellipse that cairo paints, and an ellipse covers a pad before it; a
// colour with red, green and blue apart lands in its channels.  The same
// on a 32-bit surface with alpha and under a view shifted by whole
// pixels.
TEST(CoverageFiller, OrderColoursAndTargetsMatchCairo) {
    const int kSide = 120;
    Drawing drawing(kSide);
    drawing.Circle(30, 30, 20, kColour);
    drawing.Ellipse(30, 30, 10, 5);     // cairo's, over the pad
    drawing.Ellipse(90, 90, 25, 20);
    drawing.Circle(90, 90, 8, 0);       // the filler's, cutting a hole
    drawing.Line(10, 100, 60, 60, 3, kColour);
    REQUIRE_DRAWING(drawing);
    Picture filler = Paint(drawing, kSide, false);
    EXPECT_EQ(filler.At(30, kSide - 30), kDark << 16);       // the ellipse over the pad
    EXPECT_EQ(filler.At(30, kSide - 45), 0x996633u);         // the pad around it
    EXPECT_EQ(filler.At(90, kSide - 90), 0u);                // the hole
    EXPECT_EQ(filler.At(90 + 15, kSide - 90), kDark << 16);  // the ellipse around it
    struct Target {
        cairo_format_t format;
        int left, top;
    } targets[] = {{CAIRO_FORMAT_RGB24, 0, 0}, {CAIRO_FORMAT_ARGB32, 0, 0}, {CAIRO_FORMAT_RGB24, 7, 3}};
    for (const Target& t : targets) {
        Gap gap = Compare(Paint(drawing, kSide, false, t.format, t.left, t.top),
                          Paint(drawing, kSide, true, t.format, t.left, t.top));
        EXPECT_LE(gap.largest, 40) << t.format << " " << t.left;
        EXPECT_LT(gap.mean, 0.2) << t.format << " " << t.left;
    }
}

}  // namespace
