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
#include "support/drawing_objects.h"
#include "support/parse_text.h"

namespace statetest {

struct Point {
    double x, y;
};

// One object of the drawing, reduced to what the tests look at.
struct DrawnObject {
    uint32_t type = 0;
    int32_t layer = -1;
    std::vector<Point> points; // line ends, rectangle corners, polygon vertices, or the centre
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

// The drawing's objects, reduced to what the tests here look at.
inline std::vector<DrawnObject> Collect(void* drawing) {
    std::vector<DrawnObject> objects;
    for (const testsupport::DrawnObject& o : testsupport::CollectObjects(drawing)) {
        DrawnObject d;
        d.type = o.type;
        d.layer = o.layer;
        for (size_t i = 0; i < o.xs.size(); ++i) d.points.push_back(Point{o.xs[i], o.ys[i]});
        d.radius = o.radius;
        d.start = o.start;
        d.sweep = o.sweep;
        objects.push_back(d);
    }
    return objects;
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
        run.objects = Collect(&drawing);
        run.layerCount = GetLayerCount(&drawing);
    }
    TearDownParse(&context); // releases the drawing's contents, not the record
    return run;
}

// The text with a tail that passes the text check of short files (whose
// last six bytes are not checked) and draws nothing.
inline std::string Padded(const std::string& text) {
    return text + "\nM02*\n";
}

} // namespace statetest

#endif
