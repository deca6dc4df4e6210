// Test helpers for the painter: pens, brushes and points as the readers
// build them, and a one-layer drawing that objects are added to by shape.
#ifndef TESTS_SUPPORT_PAINT_DRAWING_H
#define TESTS_SUPPORT_PAINT_DRAWING_H

#include <string.h>

#include <vector>

#include "host/VectorKernel.h"

namespace testsupport {

inline PenDescriptor Pen(int32_t width, uint32_t colour) {
    PenDescriptor pen;
    memset(&pen, 0, sizeof(pen));
    pen.recordSize = sizeof(pen);
    pen.widthX = width;
    pen.widthY = width;
    pen.colour = colour;
    return pen;
}

inline BrushDescriptor Brush(uint32_t colour, uint32_t style = 0) {
    BrushDescriptor brush;
    memset(&brush, 0, sizeof(brush));
    brush.recordSize = sizeof(brush);
    brush.style = style;
    brush.colour = colour;
    return brush;
}

inline VectorPoint Point(double x, double y) {
    VectorPoint point;
    memset(&point, 0, sizeof(point));
    point.x = x;
    point.y = y;
    return point;
}

// A drawing with one active layer; ok() turns false when any step or any
// added object fails.  Filled shapes get the reader's pen of filled shapes,
// one drawing unit wide.
class PaintDrawing {
public:
    PaintDrawing() {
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
    }
    ~PaintDrawing() { FreeDrawing(&handle_); }
    PaintDrawing(const PaintDrawing&) = delete;
    PaintDrawing& operator=(const PaintDrawing&) = delete;
    DrawingHandle* handle() { return &handle_; }
    bool ok() const { return ok_; }

    // Adds a record of the given type; its header is set here.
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
    void Circle(double x, double y, double radius, uint32_t colour) {
        CircleObject circle;
        memset(&circle, 0, sizeof(circle));
        circle.centre = Point(x, y);
        circle.pen = Pen(1, colour);
        circle.brush = Brush(colour);
        circle.radius = radius;
        Add(8, circle);
    }
    void Rectangle(double x1, double y1, double x2, double y2, uint32_t colour) {
        RectangleObject rectangle;
        memset(&rectangle, 0, sizeof(rectangle));
        rectangle.first = Point(x1, y1);
        rectangle.second = Point(x2, y2);
        rectangle.pen = Pen(1, colour);
        rectangle.brush = Brush(colour);
        Add(3, rectangle);
    }
    // An unfilled rectangle with a zero-width pen: fixes the extent.
    void Frame(double x1, double y1, double x2, double y2, uint32_t colour = 1) {
        RectangleObject frame;
        memset(&frame, 0, sizeof(frame));
        frame.first = Point(x1, y1);
        frame.second = Point(x2, y2);
        frame.pen = Pen(0, colour);
        frame.brush = Brush(0, VK_BRUSH_NONE);
        Add(3, frame);
    }
    void Polygon(std::vector<VectorPoint> points, uint32_t colour) {
        PolygonObject polygon;
        memset(&polygon, 0, sizeof(polygon));
        polygon.points = points.data();
        polygon.count = static_cast<int32_t>(points.size());
        polygon.pen = Pen(1, colour);
        polygon.brush = Brush(colour);
        polygon.fillFlag = 1;
        Add(6, polygon);
    }
    void Line(double x1, double y1, double x2, double y2, int32_t width, uint32_t colour) {
        LineObject line;
        memset(&line, 0, sizeof(line));
        line.first = Point(x1, y1);
        line.second = Point(x2, y2);
        line.pen = Pen(width, colour);
        Add(2, line);
    }

private:
    DrawingHandle handle_;
    bool ok_ = false;
};

} // namespace testsupport

#endif
