// A whole parse of a small Gerber text, in-process, for the graphics-state
// and parameter-command tests.  The text goes to a temporary file and is
// read by ParseGerber; the graphics state is copied out as the parse left
// it and, when objects are built into a drawing of the test's own, every
// object is copied out too, before the context is torn down.
#ifndef TESTS_STATE_PARSE_H
#define TESTS_STATE_PARSE_H

#include <cstdint>
#include <string>
#include <vector>

#include "Common/parser.h"
#include "Common/state.h"
#include "host/VectorKernel.h"
#include "support/parse_text.h"

namespace statetest {

struct Point {
    double x, y;
};

// One object of the drawing, reduced to what the tests look at.
struct DrawnObject {
    uint32_t type = 0;
    int32_t layer = -1;
    std::vector<Point> points;  // line ends, polygon vertices, or the centre
    double radius = 0, start = 0, sweep = 0;
};

struct ParseRun {
    bool opened = false;
    int32_t result = -100;
    GraphicsState state{};
    std::vector<DrawnObject> objects;
    int32_t layerCount = 0;

    size_t Count(uint32_t type) const {
        size_t n = 0;
        for (const DrawnObject& o : objects) n += o.type == type ? 1 : 0;
        return n;
    }
    const DrawnObject* First(uint32_t type) const {
        for (const DrawnObject& o : objects)
            if (o.type == type) return &o;
        return nullptr;
    }
};

struct Collector {
    void* drawing;
    std::vector<DrawnObject>* out;
};

inline Point ToPoint(const VectorPoint& p) { return Point{p.x, p.y}; }

inline int32_t CollectObject(void*, void* object, void* user) {
    Collector* c = static_cast<Collector*>(user);
    DrawnObject o;
    o.type = reinterpret_cast<const uint32_t*>(object)[1];
    o.layer = GetObjectLayer(c->drawing, object);
    alignas(8) unsigned char record[VK_MAX_RECORD] = {};
    if (GetObjectData(c->drawing, object, static_cast<int32_t>(o.type), record) == 1) {
        switch (o.type) {
        case 2: {
            const LineObject* line = reinterpret_cast<const LineObject*>(record);
            o.points = {ToPoint(line->first), ToPoint(line->second)};
            break;
        }
        case 6: {
            const PolygonObject* polygon = reinterpret_cast<const PolygonObject*>(record);
            for (int32_t i = 0; i < polygon->count; ++i) o.points.push_back(ToPoint(polygon->points[i]));
            break;
        }
        case 8: {
            const CircleObject* circle = reinterpret_cast<const CircleObject*>(record);
            o.points = {ToPoint(circle->centre)};
            o.radius = circle->radius;
            break;
        }
        case 9: {
            const ArcObject* arc = reinterpret_cast<const ArcObject*>(record);
            o.points = {ToPoint(arc->centre)};
            o.radius = arc->radius;
            o.start = arc->startAngle;
            o.sweep = arc->sweepAngle;
            break;
        }
        case 11:
        case 12: {
            const PieObject* pie = reinterpret_cast<const PieObject*>(record);
            o.points = {ToPoint(pie->centre)};
            o.radius = pie->radius;
            o.start = pie->startAngle;
            o.sweep = pie->sweepAngle;
            break;
        }
        default:
            break;
        }
        FreeObjectData(static_cast<int32_t>(o.type), record);
    }
    c->out->push_back(o);
    return 1;
}

// Reads text (exactly as given) through ParseGerber.  build: objects are
// added to a drawing that the test owns and copied out; otherwise the
// parse owns its drawing and builds nothing.
inline ParseRun RunParse(const std::string& text, bool build = false) {
    ParseRun run;
    DrawingHandle drawing{};
    ParseContext context{};
    if (build) {
        InitDrawing(&drawing);
        context.ownsDrawing = 0;
        context.buildObjects = 1;
        context.drawing = &drawing;
    } else {
        context.ownsDrawing = 1;
        context.buildObjects = 0;
    }
    run.result = testsupport::ParseText(&context, text);
    run.opened = run.result != testsupport::kNotOpened;
    run.state = context.state;
    if (build && run.opened) {
        Collector collector{&drawing, &run.objects};
        EnumerateObjects(&drawing, CollectObject, &collector, 0);
        run.layerCount = GetLayerCount(&drawing);
    }
    TearDownParse(&context);  // releases the drawing's contents, not the record
    return run;
}

// The text with a tail that passes the text check of short files (whose
// last six bytes are not checked) and draws nothing.
inline std::string Padded(const std::string& text) { return text + "\nM02*\n"; }

}  // namespace statetest

#endif
