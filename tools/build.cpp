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

#include "host/VectorKernel.h"
#include "kernelalloc.h"

namespace gerbfilt {

namespace {

// The JSON of a line, its text and the points read from it are held in
// blocks of the kernel: a line as large as the memory budget is refused
// there (std::bad_alloc) instead of taking the machine's memory first.
using json = nlohmann::basic_json<std::map, std::vector, std::string, bool, int64_t, uint64_t, double, KernelAllocator>;
using LineText = std::basic_string<char, std::char_traits<char>, KernelAllocator<char>>;
template <typename T>
using KernelVector = std::vector<T, KernelAllocator<T>>;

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

// The points of an object line that the reader took aside (LineSax)
// instead of holding each [x, y] as JSON values.
struct PointsAside {
    bool taken = false; // "points" was a list of [x, y] and is here, not in the JSON
    KernelVector<VectorPoint> list;
};

// The "points" of the object; exactly `count` of them unless count is -1.
KernelVector<VectorPoint> ReadPoints(const json& object, int64_t count, PointsAside* aside) {
    const json& value = Member(object, "points", "points");
    if (!value.is_array()) throw FieldFault{"points", "expected a list of [x, y]"};
    size_t size = aside->taken ? aside->list.size() : value.size();
    if (count >= 0 && static_cast<int64_t>(size) != count)
        throw FieldFault{"points", "expected " + std::to_string(count) + (count == 1 ? " point" : " points")};
    if (size > static_cast<size_t>(INT32_MAX)) throw FieldFault{"points", "too many points"};
    if (aside->taken) return std::move(aside->list);
    KernelVector<VectorPoint> points;
    points.reserve(value.size());
    for (const json& p : value) points.push_back(ReadPoint(p, "points"));
    return points;
}

KernelVector<uint8_t> ReadKinds(const json& object, size_t count) {
    const json& value = Member(object, "kinds", "kinds");
    if (!value.is_array()) throw FieldFault{"kinds", "expected a list of integers"};
    if (value.size() != count) throw FieldFault{"kinds", "expected one kind per point"};
    KernelVector<uint8_t> kinds;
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
    PointsAside* aside; // the line's points, when the reader took them aside
    ObjectRecord record;
    KernelVector<VectorPoint> points;
    KernelVector<uint8_t> kinds;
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
    line->points = ReadPoints(object, -1, line->aside);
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
            o->point = ReadPoints(object, 1, line->aside)[0];
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: {
            MarkerObject* o = Prepare<MarkerObject>(line, VK_SIZE_MARKER, type);
            o->point = ReadPoints(object, 1, line->aside)[0];
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_LINE: {
            LineObject* o = Prepare<LineObject>(line, VK_SIZE_LINE, type);
            KernelVector<VectorPoint> p = ReadPoints(object, 2, line->aside);
            o->first = p[0];
            o->second = p[1];
            ReadPen(object, &o->pen);
            break;
        }
        case VK_OBJECT_RECTANGLE: {
            RectangleObject* o = Prepare<RectangleObject>(line, VK_SIZE_RECTANGLE, type);
            KernelVector<VectorPoint> p = ReadPoints(object, 2, line->aside);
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

// Reads the JSON of one line as the parser finds it (SAX), into the
// line's JSON value, except the "points" of the object when they are a
// list of [x, y] numbers: those go straight into a list of points (28
// bytes each, where JSON values take several small blocks a point), the
// JSON holding an empty list in their place.  "points" of any other form
// stay JSON, so that their fault is found and told as for any field.
class LineSax {
public:
    LineSax(json* root, PointsAside* aside) : root_(root), aside_(aside) {}

    const std::string& error() const { return error_; }

    bool null() { return Value(json(nullptr)); }
    bool boolean(bool value) { return Value(json(value)); }
    bool number_integer(int64_t value) { return Number(json(value), static_cast<double>(value)); }
    bool number_unsigned(uint64_t value) { return Number(json(value), static_cast<double>(value)); }
    bool number_float(double value, const std::string&) { return Number(json(value), value); }
    bool string(std::string& value) {
        if (depth_ == 2 && (value == "inf" || value == "-inf" || value == "nan"))
            return Number(json(value), ReadDouble(json(value), "points"));
        return Value(json(std::move(value)));
    }
    bool binary(json::binary_t& value) { return Value(json(std::move(value))); }
    bool start_object(size_t) { return Open(json::object()); }
    bool key(std::string& name) {
        key_ = name;
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(size_t) {
        if (depth_ == 0 && stack_.size() == 1 && key_ == "points") {
            // the points of the object: taken aside while they are [x, y]
            (*stack_.back())[key_] = json::array();
            aside_->taken = true;
            aside_->list.clear();
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            depth_ = 2;
            count_ = 0;
            return true;
        }
        if (depth_ == 2) PutBack();
        return Open(json::array());
    }
    bool end_array() {
        if (depth_ == 1) {
            depth_ = 0;
            return true;
        }
        if (depth_ == 2 && count_ == 2) {
            VectorPoint p;
            std::memset(&p, 0, sizeof p);
            p.x = values_[0];
            p.y = values_[1];
            aside_->list.push_back(p);
            depth_ = 1;
            return true;
        }
        if (depth_ == 2) PutBack();
        stack_.pop_back();
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& fault) {
        error_ = fault.what();
        return false;
    }

private:
    bool Number(json value, double number) {
        if (depth_ == 2 && count_ < 2) {
            pending_[count_] = std::move(value);
            values_[count_++] = number;
            return true;
        }
        return Value(std::move(value));
    }
    // Anything but [x, y] among the points: they become JSON again, up
    // to the value at hand, and the rest is read as JSON.
    void PutBack() {
        json& list = (*stack_.back())["points"];
        for (const VectorPoint& p : aside_->list) {
            double x = p.x, y = p.y; // the packed record's fields are not aligned
            list.push_back(json::array({x, y}));
        }
        aside_->taken = false;
        aside_->list.clear();
        aside_->list.shrink_to_fit();
        stack_.push_back(&list);
        if (depth_ == 2) {
            list.push_back(json::array());
            stack_.push_back(&list.back());
            for (int i = 0; i < count_; ++i) stack_.back()->push_back(std::move(pending_[i]));
        }
        depth_ = 0;
    }
    bool Value(json value) {
        if (depth_ != 0) PutBack();
        if (stack_.empty())
            *root_ = std::move(value);
        else if (stack_.back()->is_array())
            stack_.back()->push_back(std::move(value));
        else
            (*stack_.back())[key_] = std::move(value);
        return true;
    }
    bool Open(json value) {
        if (depth_ != 0) PutBack();
        if (stack_.empty()) {
            *root_ = std::move(value);
            stack_.push_back(root_);
        } else if (stack_.back()->is_array()) {
            stack_.back()->push_back(std::move(value));
            stack_.push_back(&stack_.back()->back());
        } else {
            json& slot = (*stack_.back())[key_];
            slot = std::move(value);
            stack_.push_back(&slot);
        }
        return true;
    }

    json* root_;
    PointsAside* aside_;
    std::vector<json*> stack_; // the objects and lists open, the innermost last
    std::string key_;          // the key of the value to come, in an object
    int depth_ = 0;            // in the points taken aside: 1 in the list, 2 in a point
    int count_ = 0;            // numbers of the point at hand
    double values_[2] = {0, 0};
    json pending_[2];   // the same as JSON, for PutBack
    std::string error_; // the parser's fault
};

// A fault of a kernel call, its result appended to the text.
FieldFault KernelFault(const std::string& field, const std::string& what, int32_t result) {
    return FieldFault{field, what + " (result " + std::to_string(result) + ")"};
}

// The state of one build across its lines.
struct Builder {
    void* drawing;             // not owned
    DrawingScale* scale;       // not owned: the unit and magnification of line 1
    std::vector<void*> layers; // kernel handles, in the order of line 1
    int64_t activeLayer = -1;  // index made active last
};

// The reading that line 1 tells of: its view ("host" or "true"), unit
// ("inch" or "millimetre", inch when not given) and magnification (a finite
// number above 0, 1 when not given), all of them optional.
void ReadReading(const json& head, DrawingScale* scale) {
    auto view = head.find("view");
    if (view != head.end() && (!view->is_string() || (*view != "host" && *view != "true")))
        throw FieldFault{"view", "expected \"host\" or \"true\""};
    *scale = DrawingScale();
    auto unit = head.find("unit");
    if (unit != head.end()) {
        if (!unit->is_string() || (*unit != "inch" && *unit != "millimetre"))
            throw FieldFault{"unit", "expected \"inch\" or \"millimetre\""};
        scale->millimetres = *unit == "millimetre";
        scale->known = true;
    }
    auto magnification = head.find("magnification");
    if (magnification != head.end()) {
        double m = ReadDouble(*magnification, "magnification");
        if (!(m > 0) || !std::isfinite(m)) throw FieldFault{"magnification", "expected a finite number above 0"};
        scale->magnification = m;
        scale->known = true;
    }
    scale->unitsPerInch = scale->magnification * (scale->millimetres ? 25.4 : 1);
}

// Line 1: the reading, background colour and layers.
void ReadHeader(const json& line, Builder* builder) {
    const json& head = Member(line, "drawing", "drawing");
    if (!head.is_object()) throw FieldFault{"drawing", "expected an object"};
    ReadReading(head, builder->scale);
    uint32_t background = ReadNamedU32(head, "background", "background");
    const json& names = Member(head, "layers", "layers");
    if (!names.is_array()) throw FieldFault{"layers", "expected a list of names"};
    KernelVector<std::vector<uint16_t>> wide;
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
        if (!w.empty()) std::memcpy(layer.name, w.data(), w.size() * sizeof(uint16_t)); // "" has no data
        layer.flags0 = 1;
        void* handle = nullptr;
        result = AddLayer(builder->drawing, &layer, &handle, 4);
        if (result != 1) throw KernelFault("layers", "the kernel refused a layer", result);
        builder->layers.push_back(handle);
    }
}

// An object line: checked in full, then added to its layer.
void ReadObjectLine(const json& line, PointsAside* aside, Builder* builder) {
    int64_t layer = ReadInteger(Member(line, "layer", "layer"), "layer", 0, INT32_MAX);
    if (layer >= static_cast<int64_t>(builder->layers.size()))
        throw FieldFault{"layer", builder->layers.empty()
                                      ? std::string("no layers are named on line 1")
                                      : "expected an index below " + std::to_string(builder->layers.size())};
    uint32_t type = static_cast<uint32_t>(ReadInteger(Member(line, "type", "type"), "type", 1, 19));
    ObjectLine object;
    object.aside = aside;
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

bool IsBlank(const LineText& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// The words of the JSON library's exception without its name
// ("[json.exception.parse_error.101] parse error at line 1, column 3: ..."
// gives "column 3: ...").
std::string ParserReason(const std::string& what) {
    size_t column = what.find("column ");
    if (column != std::string::npos) return what.substr(column);
    size_t name = what.find("] ");
    return name != std::string::npos && what[0] == '[' ? what.substr(name + 2) : what;
}

// The next line of input into *text, without its line feed; false at the
// end of input when no character is left.  The line grows in the kernel's
// blocks, so that one longer than the budget ends in std::bad_alloc (which
// std::getline would turn into a failed stream).
bool ReadLine(std::istream& input, LineText* text) {
    text->clear();
    std::streambuf* buffer = input.rdbuf();
    bool any = false;
    for (;;) {
        int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            input.setstate(std::ios::eofbit);
            return any;
        }
        any = true;
        if (c == '\n') return true;
        text->push_back(static_cast<char>(c));
    }
}

// The message of a line that the memory budget cannot hold, as the filter's
// own for a load that ran out.
const char* const kNoMemory = "out of memory, or the file asks for more than --max-memory";

} // namespace

bool BuildDrawing(std::istream& input, void* drawing, DrawingScale* scale, BuildError* error) {
    *scale = DrawingScale();
    Builder builder{drawing, scale, {}, -1};
    LineText text;
    int64_t number = 0;
    bool header = true;
    try {
        for (;;) {
            ++number; // before the reading, which may run out of memory
            if (!ReadLine(input, &text)) {
                --number;
                break;
            }
            if (IsBlank(text)) continue;
            json line;
            PointsAside points;
            LineSax sax(&line, &points);
            if (!json::sax_parse(text.begin(), text.end(), &sax)) {
                // A syntax fault, or a number beyond a double (1e999).  The
                // parser's text names its exception and "line 1" of the one
                // line it saw; the column and the reason are what helps.
                *error = BuildError{number, "", "not valid JSON (" + ParserReason(sax.error()) + ")"};
                return false;
            }
            text.clear();
            text.shrink_to_fit();
            if (!line.is_object()) throw FieldFault{"", "expected a JSON object"};
            if (header) {
                ReadHeader(line, &builder);
                header = false;
            } else {
                ReadObjectLine(line, &points, &builder);
            }
        }
    } catch (const FieldFault& fault) {
        *error = BuildError{number, fault.field, fault.what};
        return false;
    } catch (const std::bad_alloc&) {
        *error = BuildError{number, "", kNoMemory};
        return false;
    } catch (const std::length_error&) {
        *error = BuildError{number, "", kNoMemory};
        return false;
    } catch (const std::exception& e) {
        *error = BuildError{number, "", ParserReason(e.what())};
        return false;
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
