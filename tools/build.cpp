// Building a drawing from JSON Lines.  Each line is checked completely
// before its object reaches the kernel; the first fault stops the build
// and names its line and field.
#include "build.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dump.h"
#include "host/VectorKernel.h"

namespace gerbfilt {

namespace {

using nlohmann::json;

// A fault in one field of the current line.
struct FieldFault {
    std::string field;
    std::string what;
};

const json& Member(const json& object, const char* key, const std::string& field) {
    auto it = object.find(key);
    if (it == object.end()) throw FieldFault{field, "missing"};
    return *it;
}

double ReadDouble(const json& value, const std::string& field) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    }
    throw FieldFault{field, "expected a number"};
}

int64_t ReadInteger(const json& value, const std::string& field, int64_t low, int64_t high) {
    bool ok = false;
    int64_t n = 0;
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        ok = u <= static_cast<uint64_t>(high);
        n = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
        ok = true;
    }
    if (!ok || n < low || n > high)
        throw FieldFault{field, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high)};
    return n;
}

uint32_t ReadU32(const json& value, const std::string& field) {
    return static_cast<uint32_t>(ReadInteger(value, field, 0, 0xFFFFFFFFll));
}

int32_t ReadI32(const json& value, const std::string& field) {
    return static_cast<int32_t>(ReadInteger(value, field, INT32_MIN, INT32_MAX));
}

// The value, when it is a list of two.
const json& ReadPair(const json& value, const std::string& field, const char* expected) {
    if (!value.is_array() || value.size() != 2) throw FieldFault{field, expected};
    return value;
}

VectorPoint ReadPoint(const json& value, const std::string& field) {
    ReadPair(value, field, "expected [x, y]");
    VectorPoint p;
    std::memset(&p, 0, sizeof p);
    p.x = ReadDouble(value[0], field);
    p.y = ReadDouble(value[1], field);
    return p;
}

// The "points" of the object; exactly `count` of them unless count is -1.
std::vector<VectorPoint> ReadPoints(const json& object, int64_t count) {
    const json& value = Member(object, "points", "points");
    if (!value.is_array()) throw FieldFault{"points", "expected a list of [x, y]"};
    if (count >= 0 && static_cast<int64_t>(value.size()) != count)
        throw FieldFault{"points", "expected " + std::to_string(count) + (count == 1 ? " point" : " points")};
    if (value.size() > static_cast<size_t>(INT32_MAX)) throw FieldFault{"points", "too many points"};
    std::vector<VectorPoint> points;
    points.reserve(value.size());
    for (const json& p : value) points.push_back(ReadPoint(p, "points"));
    return points;
}

std::vector<uint8_t> ReadKinds(const json& object, size_t count) {
    const json& value = Member(object, "kinds", "kinds");
    if (!value.is_array()) throw FieldFault{"kinds", "expected a list of integers"};
    if (value.size() != count) throw FieldFault{"kinds", "expected one kind per point"};
    std::vector<uint8_t> kinds;
    kinds.reserve(count);
    for (const json& k : value) kinds.push_back(static_cast<uint8_t>(ReadInteger(k, "kinds", 0, 255)));
    return kinds;
}

// The member `key` of the object, read as a number, a point or an unsigned
// 32-bit integer; faults name the key, or `field` where given.
double ReadNamed(const json& object, const char* key) {
    return ReadDouble(Member(object, key, key), key);
}

VectorPoint ReadNamedPoint(const json& object, const char* key) {
    return ReadPoint(Member(object, key, key), key);
}

uint32_t ReadNamedU32(const json& object, const char* key, const std::string& field) {
    return ReadU32(Member(object, key, field), field);
}

void ReadPen(const json& object, PenDescriptor* pen) {
    const json& value = Member(object, "pen", "pen");
    if (!value.is_object()) throw FieldFault{"pen", "expected an object"};
    std::memset(pen, 0, sizeof *pen);
    pen->recordSize = sizeof(PenDescriptor);
    pen->style = ReadNamedU32(value, "style", "pen.style");
    const json& width = ReadPair(Member(value, "width", "pen.width"), "pen.width", "expected [x, y]");
    pen->widthX = ReadI32(width[0], "pen.width");
    pen->widthY = ReadI32(width[1], "pen.width");
    pen->colour = ReadNamedU32(value, "colour", "pen.colour");
}

void ReadBrush(const json& object, BrushDescriptor* brush) {
    const json& value = Member(object, "brush", "brush");
    if (!value.is_object()) throw FieldFault{"brush", "expected an object"};
    std::memset(brush, 0, sizeof *brush);
    brush->recordSize = sizeof(BrushDescriptor);
    brush->style = ReadNamedU32(value, "style", "brush.style");
    brush->colour = ReadNamedU32(value, "colour", "brush.colour");
}

// UTF-8 (as the JSON parser has checked it) to 16-bit characters.
std::vector<uint16_t> ToWide(const std::string& text) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            code = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            extra = 1;
        }
        ++i;
        for (size_t k = 0; k < extra && i < text.size(); ++k, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(code));
        }
    }
    return out;
}

// The object record of one line, with the arrays that it points into.
struct ObjectLine {
    ObjectRecord record;
    std::vector<VectorPoint> points;
    std::vector<uint8_t> kinds;
};

template <typename T>
T* Prepare(ObjectLine* line, uint32_t size, uint32_t type) {
    T* o = reinterpret_cast<T*>(&line->record);
    o->recordSize = size;
    o->type = type;
    return o;
}

// The "points" of a record with a point list; line keeps the array.
template <typename T>
void ReadPointList(const json& object, ObjectLine* line, T* o) {
    line->points = ReadPoints(object, -1);
    o->points = line->points.data();
    o->count = static_cast<int32_t>(line->points.size());
}

// The same with the "kinds" of a figure or path, one per point.
template <typename T>
void ReadKindList(const json& object, ObjectLine* line, T* o) {
    ReadPointList(object, line, o);
    line->kinds = ReadKinds(object, line->points.size());
    o->kinds = line->kinds.data();
}

// Centre, radius, start and sweep of an arc, pie or chord.
template <typename T>
void ReadArcFields(const json& object, T* o) {
    o->centre = ReadNamedPoint(object, "centre");
    o->radius = ReadNamed(object, "radius");
    o->startAngle = ReadNamed(object, "start");
    o->sweepAngle = ReadNamed(object, "sweep");
}

// Fills line->record from the JSON object of the given type.
void ReadObject(const json& object, uint32_t type, ObjectLine* line) {
    switch (type) {
        case VK_OBJECT_POINT: {
            PointObject* o = Prepare<PointObject>(line, VK_SIZE_POINT, type);
            o->point = ReadPoints(object, 1)[0];
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: {
            MarkerObject* o = Prepare<MarkerObject>(line, VK_SIZE_MARKER, type);
            o->point = ReadPoints(object, 1)[0];
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_LINE: {
            LineObject* o = Prepare<LineObject>(line, VK_SIZE_LINE, type);
            std::vector<VectorPoint> p = ReadPoints(object, 2);
            o->first = p[0];
            o->second = p[1];
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_RECTANGLE: {
            RectangleObject* o = Prepare<RectangleObject>(line, VK_SIZE_RECTANGLE, type);
            std::vector<VectorPoint> p = ReadPoints(object, 2);
            o->first = p[0];
            o->second = p[1];
            ReadPen(object, &o->pen);
            ReadBrush(object, &o->brush);
            break;
        }
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER: {
            PolylineObject* o = Prepare<PolylineObject>(line, VK_SIZE_POLYLINE, type);
            ReadPointList(object, line, o);
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            ClosedPolylineObject* o = Prepare<ClosedPolylineObject>(line, VK_SIZE_CLOSEDPOLYLINE, type);
            ReadPointList(object, line, o);
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_POLYGON: {
            PolygonObject* o = Prepare<PolygonObject>(line, VK_SIZE_POLYGON, type);
            ReadPointList(object, line, o);
            auto fill = object.find("fill");
            o->fillFlag = fill == object.end() ? 1 : ReadU32(*fill, "fill");
            ReadPen(object, &o->pen);
            ReadBrush(object, &o->brush);
            break;
        }
        case VK_OBJECT_ELLIPSE: {
            EllipseObject* o = Prepare<EllipseObject>(line, VK_SIZE_ELLIPSE, type);
            o->centre = ReadNamedPoint(object, "centre");
            const json& radii = ReadPair(Member(object, "radii", "radii"), "radii", "expected [rx, ry]");
            o->radiusX = ReadDouble(radii[0], "radii");
            o->radiusY = ReadDouble(radii[1], "radii");
            ReadPen(object, &o->pen);
            ReadBrush(object, &o->brush);
            break;
        }
        case VK_OBJECT_CIRCLE: {
            CircleObject* o = Prepare<CircleObject>(line, VK_SIZE_CIRCLE, type);
            o->centre = ReadNamedPoint(object, "centre");
            o->radius = ReadNamed(object, "radius");
            ReadPen(object, &o->pen);
            ReadBrush(object, &o->brush);
            break;
        }
        case VK_OBJECT_ARC: {
            ArcObject* o = Prepare<ArcObject>(line, VK_SIZE_ARC, type);
            ReadArcFields(object, o);
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: {
            PieObject* o = Prepare<PieObject>(line, type == VK_OBJECT_PIE ? VK_SIZE_PIE : VK_SIZE_CHORD, type);
            ReadArcFields(object, o);
            ReadPen(object, &o->pen);
            ReadBrush(object, &o->brush);
            break;
        }
        case VK_OBJECT_FIGURE: {
            FigureObject* o = Prepare<FigureObject>(line, VK_SIZE_FIGURE, type);
            ReadKindList(object, line, o);
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_PATH: {
            PathObject* o = Prepare<PathObject>(line, VK_SIZE_PATH, type);
            ReadKindList(object, line, o);
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_SYMBOL: {
            SymbolObject* o = Prepare<SymbolObject>(line, VK_SIZE_SYMBOL, type);
            o->centre = ReadNamedPoint(object, "centre");
            o->sides = ReadI32(Member(object, "sides", "sides"), "sides");
            o->flags = ReadNamedU32(object, "flags", "flags");
            o->size = ReadNamed(object, "size");
            ReadPen(object, &o->pen);
            break;
        }
        default: throw FieldFault{"type", "expected an integer from 1 to 19"};
    }
}

// A fault of a kernel call, its result appended to the text.
FieldFault KernelFault(const std::string& field, const std::string& what, int32_t result) {
    return FieldFault{field, what + " (result " + std::to_string(result) + ")"};
}

// The state of one build across its lines.
struct Builder {
    void* drawing;             // not owned
    std::vector<void*> layers; // kernel handles, in the order of line 1
    int64_t activeLayer = -1;  // index made active last
};

// Line 1: background colour and layers.
void ReadHeader(const json& line, Builder* builder) {
    const json& head = Member(line, "drawing", "drawing");
    if (!head.is_object()) throw FieldFault{"drawing", "expected an object"};
    uint32_t background = ReadNamedU32(head, "background", "background");
    const json& names = Member(head, "layers", "layers");
    if (!names.is_array()) throw FieldFault{"layers", "expected a list of names"};
    std::vector<std::vector<uint16_t>> wide;
    for (const json& name : names) {
        if (!name.is_string()) throw FieldFault{"layers", "expected a list of names"};
        std::vector<uint16_t> w = ToWide(name.get_ref<const std::string&>());
        if (w.size() > 63) throw FieldFault{"layers", "a name longer than 63 characters"};
        wide.push_back(std::move(w));
    }
    int32_t result = SetBackgroundColor(builder->drawing, background);
    if (result != 1) throw KernelFault("background", "the kernel refused it", result);
    for (const std::vector<uint16_t>& w : wide) {
        LayerDescriptor layer;
        std::memset(&layer, 0, sizeof layer);
        layer.recordSize = sizeof layer;
        std::memcpy(layer.name, w.data(), w.size() * sizeof(uint16_t));
        layer.flags0 = 1;
        void* handle = nullptr;
        result = AddLayer(builder->drawing, &layer, &handle, 4);
        if (result != 1) throw KernelFault("layers", "the kernel refused a layer", result);
        builder->layers.push_back(handle);
    }
}

// An object line: checked in full, then added to its layer.
void ReadObjectLine(const json& line, Builder* builder) {
    int64_t layer = ReadInteger(Member(line, "layer", "layer"), "layer", 0, INT32_MAX);
    if (layer >= static_cast<int64_t>(builder->layers.size()))
        throw FieldFault{"layer", builder->layers.empty()
                                      ? std::string("no layers are named on line 1")
                                      : "expected an index below " + std::to_string(builder->layers.size())};
    uint32_t type = static_cast<uint32_t>(ReadInteger(Member(line, "type", "type"), "type", 1, 19));
    ObjectLine object;
    std::memset(&object.record, 0, sizeof object.record);
    InitObjectDescriptor(&object.record);
    ReadObject(line, type, &object);
    if (builder->activeLayer != layer) {
        int32_t result = SetActiveLayer(builder->drawing, builder->layers[static_cast<size_t>(layer)]);
        if (result != 1) throw KernelFault("layer", "the kernel refused it", result);
        builder->activeLayer = layer;
    }
    int32_t result = AddObject(builder->drawing, nullptr, static_cast<int32_t>(type), &object.record, nullptr);
    if (result != 1) throw KernelFault("", "the kernel did not add the object", result);
}

bool IsBlank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

} // namespace

bool BuildDrawing(std::istream& input, void* drawing, BuildError* error) {
    Builder builder{drawing, {}, -1};
    std::string text;
    int64_t number = 0;
    bool header = true;
    while (std::getline(input, text)) {
        ++number;
        if (IsBlank(text)) continue;
        json line;
        try {
            line = json::parse(text);
        } catch (const json::parse_error& e) {
            // The parser's text names its exception and "line 1" of the one
            // line it saw; the column and the reason are what helps.
            std::string why = e.what();
            size_t column = why.find("column ");
            if (column != std::string::npos) why = why.substr(column);
            *error = BuildError{number, "", "not valid JSON (" + why + ")"};
            return false;
        }
        try {
            if (!line.is_object()) throw FieldFault{"", "expected a JSON object"};
            if (header) {
                ReadHeader(line, &builder);
                header = false;
            } else {
                ReadObjectLine(line, &builder);
            }
        } catch (const FieldFault& fault) {
            *error = BuildError{number, fault.field, fault.what};
            return false;
        } catch (const json::exception& e) {
            *error = BuildError{number, "", e.what()};
            return false;
        }
    }
    if (input.bad()) {
        *error = BuildError{number, "", "read failed"};
        return false;
    }
    if (header) {
        *error = BuildError{number + 1, "drawing", "missing (the first line names the background and layers)"};
        return false;
    }
    return true;
}

} // namespace gerbfilt
