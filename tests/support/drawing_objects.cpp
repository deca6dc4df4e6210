/*
 * Turns the kernel's drawing objects into plain values and prepares drawings, layers, graphics
 * states and patterned records for geometry tests. A TestDrawing holds its handle from InitDrawing
 * to FreeDrawing, and the load helpers fill the drawing they are given. CollectObjects then walks
 * the handles from ObjectHandles, fetches each record, copies what it needs and frees the record's
 * data. The record helpers at the end share one numbering of object types and fixed byte offsets
 * for the array pointers.
 */
#include "support/drawing_objects.h"

#include <string.h>
#include <unistd.h>

#include "support/corpus.h"
#include "support/host_calls.h"

namespace testsupport {

TestDrawing::TestDrawing() {
    memset(&handle, 0, sizeof handle);
    InitDrawing(&handle);
}

// Copying is deleted in the class, so one handle is not released by two destructors.
TestDrawing::~TestDrawing() {
    FreeDrawing(&handle);
}

// Copies first: the records are packed, their doubles not always aligned.
static void AddPoint(DrawnObject* out, const VectorPoint& p) {
    double x = p.x, y = p.y;
    out->xs.push_back(x);
    out->ys.push_back(y);
}

static void ReadPen(DrawnObject* out, const PenDescriptor& pen) {
    out->penWidthX = pen.widthX;
    out->penWidthY = pen.widthY;
    out->penColour = pen.colour;
}

static void ReadBrush(DrawnObject* out, const BrushDescriptor& brush) {
    out->hasBrush = true;
    out->brushColour = brush.colour;
    out->brushStyle = brush.style;
}

GraphicsState FreshState(int32_t operation) {
    GraphicsState state;
    // The fill covers the fields not named below and has to come first, or it would wipe the
    // values set after it.
    memset(&state, 0, sizeof state);
    state.operation = operation;
    state.pointsPerUnit = 72.0;
    state.magnification = 1.0;
    state.mirrorA = state.mirrorB = 1;
    state.scaleA = state.scaleB = 1.0;
    state.strokeWidthX = state.strokeWidthY = 1;
    state.buildObjects = 1;
    return state;
}

// Centre, radius, start and sweep of an arc, pie or chord.
template <typename Record>
static void ReadArc(DrawnObject* out, const Record& r) {
    // A template serves here because ArcObject and PieObject are separate types that use the same
    // member names for these values.
    AddPoint(out, r.centre);
    out->radius = r.radius;
    out->start = r.startAngle;
    out->sweep = r.sweepAngle;
}

std::vector<DrawnObject> CollectObjects(void* drawing) {
    std::vector<DrawnObject> objects;
    for (void* object : ObjectHandles(drawing)) {
        DrawnObject out;
        // The type is the second 32-bit word of the object, at byte 4. It is needed before the
        // fetch, since GetObjectData must be told which record to fill.
        uint32_t type = reinterpret_cast<const uint32_t*>(object)[1];
        out.type = type;
        out.layer = GetObjectLayer(drawing, object);
        // The buffer is aligned to 8 because it is read through record pointers below, and zeroed
        // so that fields the kernel leaves alone read as zero.
        alignas(8) unsigned char record[VK_MAX_RECORD * 2];
        memset(record, 0, sizeof record);
        // A chord (12) is fetched as a pie (11), while out.type keeps 12 so tests can still tell
        // them apart.
        int32_t fetch = type == 12 ? 11 : static_cast<int32_t>(type);
        if (GetObjectData(drawing, object, fetch, record) != 1) {
            // An object that cannot be fetched still takes its place in the list, with only layer
            // and type set, so positions keep matching the enumeration order. There is nothing to
            // free on this path.
            objects.push_back(out);
            continue;
        }
        switch (type) {
            case 2: {
                auto* r = reinterpret_cast<LineObject*>(record);
                AddPoint(&out, r->first);
                AddPoint(&out, r->second);
                ReadPen(&out, r->pen);
                break;
            }
            case 3: {
                auto* r = reinterpret_cast<RectangleObject*>(record);
                AddPoint(&out, r->first);
                AddPoint(&out, r->second);
                ReadPen(&out, r->pen);
                ReadBrush(&out, r->brush);
                break;
            }
            case 6: {
                auto* r = reinterpret_cast<PolygonObject*>(record);
                // The points belong to the fetched record, so they are copied out before
                // FreeObjectData below. A null array gives no points, whatever the count says.
                for (int32_t i = 0; i < r->count && r->points; ++i) AddPoint(&out, r->points[i]);
                ReadPen(&out, r->pen);
                ReadBrush(&out, r->brush);
                out.fillFlag = r->fillFlag;
                break;
            }
            case 8: {
                auto* r = reinterpret_cast<CircleObject*>(record);
                AddPoint(&out, r->centre);
                out.radius = r->radius;
                ReadPen(&out, r->pen);
                ReadBrush(&out, r->brush);
                break;
            }
            case 9: {
                auto* r = reinterpret_cast<ArcObject*>(record);
                ReadArc(&out, *r);
                ReadPen(&out, r->pen);
                break;
            }
            case 11:
            case 12: {
                auto* r = reinterpret_cast<PieObject*>(record);
                ReadArc(&out, *r);
                ReadPen(&out, r->pen);
                ReadBrush(&out, r->brush);
                break;
            }
            // Types without a case, such as polylines (4), keep just their layer and type.
            default: break;
        }
        // Freeing takes the type used for the fetch, not the object's own: 11 for a chord.
        FreeObjectData(fetch, record);
        objects.push_back(out);
    }
    return objects;
}

int32_t LoadGerberText(const std::string& text, void* drawing) {
    std::string path = WriteTempFile(text);
    int32_t result = LoadVector(path, drawing);
    // The temporary file must last until the load returns, and is removed whatever the result.
    unlink(path.c_str());
    return result;
}

int32_t LoadGerberFile(const std::string& path, void* drawing) {
    return LoadVector(SourcePath(path), drawing);
}

std::vector<std::string> LayerNames(void* drawing) {
    std::vector<std::string> names;
    int32_t count = GetLayerCount(drawing);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t name[65];
        memset(name, 0, sizeof name);
        // The kernel is offered 64 of the 65 units, so the last one stays zero as a terminator.
        // The loop below narrows each unit to a char, which keeps ASCII names intact.
        GetLayerName(drawing, i, name, 64);
        std::string text;
        for (int j = 0; j < 64 && name[j] != 0; ++j) text.push_back(static_cast<char>(name[j]));
        names.push_back(text);
    }
    return names;
}

bool AddActiveLayer(void* drawing) {
    LayerDescriptor layer;
    memset(&layer, 0, sizeof layer);
    layer.recordSize = sizeof layer;
    void* handle = nullptr;
    // The order matters: SetActiveLayer runs only after AddLayer has succeeded and handed back the
    // layer.
    return AddLayer(drawing, &layer, &handle, 0) == 1 && SetActiveLayer(drawing, handle) == 1;
}

// Indexed directly by object type, with slot 0 as a filler. Types 15 to 17 share the marker size,
// so a new type must go in at its own number.
static const size_t kRecordSizes[20] = {0,
                                        VK_SIZE_POINT,
                                        VK_SIZE_LINE,
                                        VK_SIZE_RECTANGLE,
                                        VK_SIZE_POLYLINE,
                                        VK_SIZE_POLYBEZIER,
                                        VK_SIZE_POLYGON,
                                        VK_SIZE_ELLIPSE,
                                        VK_SIZE_CIRCLE,
                                        VK_SIZE_ARC,
                                        VK_SIZE_FIGURE,
                                        VK_SIZE_PIE,
                                        VK_SIZE_CHORD,
                                        VK_SIZE_PATH,
                                        VK_SIZE_SYMBOL,
                                        VK_SIZE_MARKER,
                                        VK_SIZE_MARKER,
                                        VK_SIZE_MARKER,
                                        VK_SIZE_CLOSEDPOLYLINE,
                                        VK_SIZE_CLOSEDBEZIER};

size_t RecordSize(int type) {
    return type >= 1 && type <= 19 ? kRecordSizes[type] : 0;
}

// ShapeOf in host_calls.cpp marks the same types as holding points, and the same two as holding
// kinds; the lists have to change together.
bool HasPointArray(int type) {
    return type == 4 || type == 5 || type == 6 || type == 10 || type == 13 || type == 18 || type == 19;
}

bool HasKindArray(int type) {
    return type == 10 || type == 13;
}

void PatternRecord(int type, int seed, unsigned char* record, VectorPoint* points, uint8_t* kinds) {
    // The bytes run from 0x21 to 0x5d, so none is zero: byte 10 with seed 3 becomes 0x21 + 13 =
    // 0x2e. Seeds that differ by a multiple of 61 give the same pattern. The header and pointers
    // are written over this fill afterwards.
    for (size_t i = 0; i < VK_MAX_RECORD; ++i) record[i] = static_cast<unsigned char>(0x21 + (i + seed) % 61);
    uint32_t size = static_cast<uint32_t>(RecordSize(type)), word = static_cast<uint32_t>(type);
    memcpy(record, &size, 4);
    memcpy(record + 4, &word, 4);
    if (HasPointArray(type)) {
        int32_t count = 3;
        // Only the addresses are stored, so the caller's arrays must outlive the use of the
        // record, and points must hold at least the three entries that count announces.
        memcpy(record + 32, &points, sizeof points);
        memcpy(record + 40, &count, sizeof count);
    }
    // Offset 44 follows the 4-byte count and is no multiple of 8, hence memcpy instead of a
    // pointer store.
    if (HasKindArray(type)) memcpy(record + 44, &kinds, sizeof kinds);
}

} // namespace testsupport
