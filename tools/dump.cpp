// Writing a drawing as JSON Lines.  The text is made by hand rather than
// through a JSON library so that the keys keep the order that scripts and
// tests rely on and every number is printed in its shortest exact form.
#include "dump.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "host/VectorKernel.h"

namespace gerbfilt {

// NaN and the infinities have no JSON number form, so they go out as quoted strings and leave the
// line valid JSON. Every floating-point value of the dump passes through here.
void AppendNumber(std::string* out, double value) {
    if (std::isnan(value)) {
        out->append("\"nan\"");
        return;
    }
    if (std::isinf(value)) {
        out->append(value > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    // "-0" would read back as the integer 0: negative zero keeps its sign
    // only with a fraction.
    if (value == 0 && std::signbit(value)) {
        out->append("-0.0");
        return;
    }
    // The shortest text of a double is at most 24 characters, so the conversion cannot run out of
    // room. No terminator is written, so the length comes from r.ptr.
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, r.ptr);
}

// An int64_t holds every 32-bit value, signed or unsigned, so a large uint32_t prints as a
// positive number.
static void AppendInteger(std::string* out, int64_t value) {
    char buffer[32];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, r.ptr);
}

// Never fails: a number outside the list, such as 40, comes back as "type 40".
std::string ObjectTypeName(uint32_t type) {
    switch (type) {
        case VK_OBJECT_POINT: return "PointObject";
        case VK_OBJECT_LINE: return "LineObject";
        case VK_OBJECT_RECTANGLE: return "RectangleObject";
        case VK_OBJECT_POLYLINE: return "PolylineObject";
        case VK_OBJECT_POLYBEZIER: return "PolyBezierObject";
        case VK_OBJECT_POLYGON: return "PolygonObject";
        case VK_OBJECT_ELLIPSE: return "EllipseObject";
        case VK_OBJECT_CIRCLE: return "CircleObject";
        case VK_OBJECT_ARC: return "ArcObject";
        case VK_OBJECT_FIGURE: return "FigureObject";
        case VK_OBJECT_PIE: return "PieObject";
        case VK_OBJECT_CHORD: return "ChordObject";
        case VK_OBJECT_PATH: return "PathObject";
        case VK_OBJECT_SYMBOL: return "SymbolObject";
        case VK_OBJECT_GUIDE: return "MarkerObject15";
        case VK_OBJECT_NOTE: return "MarkerObject16";
        case VK_OBJECT_ANCHOR: return "MarkerObject17";
        case VK_OBJECT_CLOSED_POLYLINE: return "ClosedPolylineObject";
        case VK_OBJECT_CLOSED_BEZIER: return "ClosedBezierObject";
        default: return "type " + std::to_string(type);
    }
}

// Appends a 16-bit character string, zero-terminated within count, as a
// JSON string in UTF-8 (unpaired surrogates become U+FFFD).
static void AppendWideString(std::string* out, const uint16_t* text, int32_t count) {
    out->push_back('"');
    // Two limits apply: a zero ends the text early, and count stops a name that fills its array
    // without a zero.
    for (int32_t i = 0; i < count && text[i]; ++i) {
        uint32_t c = text[i];
        // The low half must also lie within count, so a high surrogate in the last place is not
        // paired with a unit beyond the end; it falls to the next branch and is replaced.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment skips
            // the low half, which would otherwise be read again as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // JSON forbids a bare quote, backslash or control character inside a string. Escaping them
        // also means that a line feed in a layer name cannot break the one-record-per-line form.
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out->append(escape);
        } else if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes, five bits then six: U+00E9 becomes C3 A9.
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes, four bits then six and six: the replacement character U+FFFD becomes EF
            // BF BD.
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Four bytes, for code points joined from a pair: U+1F600 becomes F0 9F 98 80.
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out->push_back('"');
}

static void AppendPoint(std::string* out, const VectorPoint& p) {
    out->push_back('[');
    AppendNumber(out, p.x);
    out->push_back(',');
    AppendNumber(out, p.y);
    out->push_back(']');
}

// Starts with a comma, as do the other field writers, because "layer" and "type" always come
// before it in the line. With count 0 it writes an empty array and does not touch points, so a
// null pointer is allowed then.
static void AppendPoints(std::string* out, const VectorPoint* points, int32_t count) {
    out->append(",\"points\":[");
    for (int32_t i = 0; i < count; ++i) {
        if (i) out->push_back(',');
        AppendPoint(out, points[i]);
    }
    out->push_back(']');
}

// Each kind is written as a number, in the order of the points, so entry i belongs to point i.
static void AppendKinds(std::string* out, const uint8_t* kinds, int32_t count) {
    out->append(",\"kinds\":[");
    for (int32_t i = 0; i < count; ++i) {
        if (i) out->push_back(',');
        AppendInteger(out, kinds[i]);
    }
    out->push_back(']');
}

static void AppendCentre(std::string* out, const VectorPoint& centre) {
    out->append(",\"centre\":");
    AppendPoint(out, centre);
}

// The key is copied without escaping, so it must be plain text such as the literals used here.
static void AppendField(std::string* out, const char* key, double value) {
    out->append(",\"");
    out->append(key);
    out->append("\":");
    AppendNumber(out, value);
}

static void AppendPen(std::string* out, const PenDescriptor& pen) {
    out->append(",\"pen\":{\"style\":");
    AppendInteger(out, pen.style);
    out->append(",\"width\":[");
    AppendInteger(out, pen.widthX);
    out->push_back(',');
    AppendInteger(out, pen.widthY);
    out->append("],\"colour\":");
    AppendInteger(out, pen.colour);
    out->push_back('}');
}

static void AppendBrush(std::string* out, const BrushDescriptor& brush) {
    out->append(",\"brush\":{\"style\":");
    AppendInteger(out, brush.style);
    out->append(",\"colour\":");
    AppendInteger(out, brush.colour);
    out->push_back('}');
}

// A record R of one point and a pen (a point, a marker).
template <typename R>
static void AppendPointAndPen(std::string* out, const R& o) {
    AppendPoints(out, &o.point, 1);
    AppendPen(out, o.pen);
}

// A record R of a chain of points and a pen (polylines and Bezier chains,
// open or closed).
template <typename R>
static void AppendChain(std::string* out, const R& o) {
    // A record without a point array counts as empty, whatever its count says, and still gets its
    // "points" key.
    AppendPoints(out, o.points, o.points ? o.count : 0);
    AppendPen(out, o.pen);
}

// A record R of points with their kinds and a pen (a figure, a path).
template <typename R>
static void AppendFigure(std::string* out, const R& o) {
    // Both arrays must be there; if one is null, both are written empty, so "points" and "kinds"
    // always have the same length.
    int32_t count = (o.points && o.kinds) ? o.count : 0;
    AppendPoints(out, o.points, count);
    AppendKinds(out, o.kinds, count);
    AppendPen(out, o.pen);
}

// Appends the geometry, pen and brush of a fetched record of type T.
static void AppendObjectFields(std::string* out, uint32_t type, const ObjectRecord& record) {
    // The type chooses which member of the record is read, so it must match the type the record
    // was fetched as. The one exception is a chord, which arrives in the pie's record.
    switch (type) {
        case VK_OBJECT_POINT: AppendPointAndPen(out, record.point); break;
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: AppendPointAndPen(out, record.marker); break;
        case VK_OBJECT_LINE: {
            const LineObject* o = &record.line;
            // The two ends are gathered into an array so that a line uses the same "points" key as
            // the longer shapes.
            VectorPoint points[2] = {o->first, o->second};
            AppendPoints(out, points, 2);
            AppendPen(out, o->pen);
            break;
        }
        case VK_OBJECT_RECTANGLE: {
            const RectangleObject* o = &record.rectangle;
            VectorPoint points[2] = {o->first, o->second};
            AppendPoints(out, points, 2);
            AppendPen(out, o->pen);
            AppendBrush(out, o->brush);
            break;
        }
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER: AppendChain(out, record.polyline); break;
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: AppendChain(out, record.closed); break;
        case VK_OBJECT_POLYGON: {
            const PolygonObject* o = &record.polygon;
            AppendPoints(out, o->points, o->points ? o->count : 0);
            out->append(",\"fill\":");
            AppendInteger(out, o->fillFlag);
            AppendPen(out, o->pen);
            AppendBrush(out, o->brush);
            break;
        }
        case VK_OBJECT_ELLIPSE: {
            const EllipseObject* o = &record.ellipse;
            AppendCentre(out, o->centre);
            out->append(",\"radii\":[");
            AppendNumber(out, o->radiusX);
            out->push_back(',');
            AppendNumber(out, o->radiusY);
            out->push_back(']');
            AppendPen(out, o->pen);
            AppendBrush(out, o->brush);
            break;
        }
        case VK_OBJECT_CIRCLE: {
            const CircleObject* o = &record.circle;
            AppendCentre(out, o->centre);
            AppendField(out, "radius", o->radius);
            AppendPen(out, o->pen);
            AppendBrush(out, o->brush);
            break;
        }
        case VK_OBJECT_ARC: {
            const ArcObject* o = &record.arc;
            AppendCentre(out, o->centre);
            AppendField(out, "radius", o->radius);
            AppendField(out, "start", o->startAngle);
            AppendField(out, "sweep", o->sweepAngle);
            AppendPen(out, o->pen);
            break;
        }
        // Both shapes share the pie's layout, and VisitForDump fetches a chord as a pie; only the
        // "type" number already written tells them apart.
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: {
            const PieObject* o = &record.pie;
            AppendCentre(out, o->centre);
            AppendField(out, "radius", o->radius);
            AppendField(out, "start", o->startAngle);
            AppendField(out, "sweep", o->sweepAngle);
            AppendPen(out, o->pen);
            AppendBrush(out, o->brush);
            break;
        }
        case VK_OBJECT_FIGURE: AppendFigure(out, record.figure); break;
        case VK_OBJECT_PATH: AppendFigure(out, record.path); break;
        case VK_OBJECT_SYMBOL: {
            const SymbolObject* o = &record.symbol;
            AppendCentre(out, o->centre);
            out->append(",\"sides\":");
            AppendInteger(out, o->sides);
            out->append(",\"flags\":");
            AppendInteger(out, o->flags);
            AppendField(out, "size", o->size);
            AppendPen(out, o->pen);
            break;
        }
        // A type in the fetched range without a case of its own adds nothing, leaving a line of
        // only layer and type.
        default: break;
    }
}

namespace {

// State of one dump, handed to the enumeration's visitor.
struct DumpState {
    void* drawing;      // the drawing being enumerated; not owned
    std::FILE* out;     // where the lines go; not owned
    std::string buffer; // text not yet written
};

} // namespace

// Called by the visitor once the buffer is large and by DumpDrawing at the end. Both do so after a
// complete line, so the buffer always restarts at the beginning of one.
static void Flush(DumpState* state) {
    if (!state->buffer.empty()) std::fwrite(state->buffer.data(), 1, state->buffer.size(), state->out);
    state->buffer.clear();
}

// Visitor: appends one object's line; 1 to go on, or the kernel's result
// when the object's record cannot be fetched.
static int32_t VisitForDump(void* unused, void* object, void* user) {
    (void)unused;
    DumpState* state = static_cast<DumpState*>(user);
    uint32_t type = ObjectTypeOf(object);
    std::string& out = state->buffer;
    out.append("{\"layer\":");
    AppendInteger(&out, GetObjectLayer(state->drawing, object));
    out.append(",\"type\":");
    AppendInteger(&out, type);
    // For a type outside the known range no record is fetched, and the line still goes out with
    // its layer and type so that the object is not lost from the listing.
    if (type >= VK_OBJECT_FIRST && type <= VK_OBJECT_LAST) {
        ObjectRecord record;
        std::memset(&record, 0, sizeof record);
        // Only the fetch and the release use the pie's type; the printed type and the choice of
        // fields keep the chord's.
        int32_t fetchType = type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : static_cast<int32_t>(type);
        int32_t result = GetObjectData(state->drawing, object, fetchType, &record);
        if (result != 1) {
            // Takes back the half-written line by cutting after the last line feed. If there is
            // none, the buffer holds only this line, since flushes happen between lines, and it is
            // emptied.
            out.resize(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
            return result;
        }
        AppendObjectFields(&out, type, record);
        // Released only after the text is made, because the fields are read from the record, and
        // under the same type it was fetched with.
        FreeObjectData(fetchType, &record);
    }
    out.append("}\n");
    // Writes in blocks of at least 65536 bytes, so a drawing of many objects neither calls fwrite
    // for each line nor gathers its whole text in memory.
    if (out.size() >= 1 << 16) Flush(state);
    return 1;
}

// Writes the head line first, then has the kernel call VisitForDump for the objects with the local
// state as its user pointer. The return value is the enumeration's own result.
int32_t DumpDrawing(void* drawing, const DumpHead& head, std::FILE* out) {
    DumpState state{drawing, out, std::string()};
    std::string& text = state.buffer;
    text.append("{\"drawing\":{\"view\":\"");
    // Copied without escaping, so the view must be a plain word and not null.
    text.append(head.view);
    text.append("\",");
    // When the scale is not known both keys are left out, so a reader of the dump can tell an
    // unknown unit from inches.
    if (head.known) {
        text.append(head.millimetres ? "\"unit\":\"millimetre\",\"magnification\":"
                                     : "\"unit\":\"inch\",\"magnification\":");
        AppendNumber(&text, head.magnification);
        text.push_back(',');
    }
    text.append("\"background\":");
    AppendInteger(&text, GetBackgroundColor(drawing));
    text.append(",\"layers\":[");
    int32_t layers = GetLayerCount(drawing);
    for (int32_t i = 0; i < layers; ++i) {
        // One unit more than the 64 passed on, and cleared for each layer, so a name the call
        // leaves unfilled prints as an empty string and not as the previous layer's.
        uint16_t name[65];
        std::memset(name, 0, sizeof name);
        GetLayerName(drawing, i, name, 64);
        if (i) text.push_back(',');
        AppendWideString(&text, name, 64);
    }
    text.append("]}}\n");
    int32_t result = EnumerateObjects(drawing, VisitForDump, &state, 0);
    // Runs after a failed enumeration too: the complete lines before the failing object may still
    // be in the buffer.
    Flush(&state);
    // The stream stays open for the caller, so the text is pushed out of the library's own buffer
    // here.
    std::fflush(out);
    return result;
}

} // namespace gerbfilt
