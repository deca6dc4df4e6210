/*
 * Objects of the vector kernel: records in and out, and rotation.
 *
 * AddObject and SetObjectData take a caller's record of one of the types
 * 1 to 19 and keep only what the type needs (points as x and y, the pen
 * and brush as a style index, arrays in the drawing's arena); GetObjectData
 * gives the record back with every other byte 0, point z included, and
 * arrays in fresh copies (imaging kernel blocks) that FreeObjectData
 * releases.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "store.h"

#define MODULE_TAG L"VectorKernel/objects"

#define BODY_MAX 64 /* bytes of the largest body */

/* The descriptor's size and type words (any alignment). */
static void ReadHeader(const void* record, uint32_t* size, uint32_t* type) {
    memcpy(size, record, 4);
    memcpy(type, static_cast<const unsigned char*>(record) + 4, 4);
}

/* The defaults of a new descriptor: its common header zeroed.  The caller
 * writes size, type and fields afterwards. */
extern "C" int32_t InitObjectDescriptor(void* descriptor) {
    if (!descriptor) return VK_RESULT_FAILED;
    memset(descriptor, 0, sizeof(ObjectDescriptor));
    return VK_RESULT_OK;
}

/* Whether an array of count points (and kinds when needed) may be taken
 * from these pointers. */
static int ArrayUsable(const VectorPoint* points, int32_t count, const uint8_t* kinds, int wantKinds) {
    if (count < 0 || count > STORE_MAX_POINTS) return 0;
    if (count > 0 && !points) return 0;
    if (count > 0 && wantKinds && !kinds) return 0;
    return 1;
}

/* Copies count points (x and y) and kinds into the object's arrays when
 * their capacity allows, else into new arena arrays of at least twice the
 * old capacity, so that repeated growth costs a bounded share of memory.
 * 1 or -1. */
static int32_t StoreArrays(DrawingState* state, const VectorPoint* points, int32_t count, const uint8_t* kindsIn,
                           double** xy, uint8_t** kinds, uint32_t* capacity) {
    size_t n = static_cast<size_t>(count);
    if (count > 0 && (!*xy || n > *capacity || (kinds && !*kinds))) {
        size_t room = n;
        if (*capacity > 0 && room < static_cast<size_t>(*capacity) * 2) room = static_cast<size_t>(*capacity) * 2;
        if (room > STORE_MAX_POINTS) room = n;
        double* newXy = static_cast<double*>(ArenaAlloc(&state->data, sizeof(double) * 2 * room));
        if (!newXy) return VK_RESULT_NO_MEMORY;
        uint8_t* newKinds = nullptr;
        if (kinds) {
            newKinds = static_cast<uint8_t*>(ArenaAlloc(&state->data, room));
            if (!newKinds) return VK_RESULT_NO_MEMORY;
        }
        *xy = newXy;
        if (kinds) *kinds = newKinds;
        *capacity = static_cast<uint32_t>(room);
    }
    for (size_t i = 0; i < n; ++i) {
        (*xy)[2 * i] = points[i].x;
        (*xy)[2 * i + 1] = points[i].y;
    }
    if (kinds && n > 0) memcpy(*kinds, kindsIn, n);
    return VK_RESULT_OK;
}

/* Interns the style of a pen (and a brush, or none) into *index; 1 or -1. */
static inline int32_t StyleIndex(DrawingState* state, const PenDescriptor* pen, const BrushDescriptor* brush,
                                 uint32_t* index) {
    Style style = MakeStyle(pen, brush);
    return FindStyle(&state->styles, &style, index);
}

/* Builds the body of a type from a record into `body` (BODY_MAX bytes,
 * zeroed).  `old` is the object's present body when a record is stored
 * back (its arrays may be reused), or null.  1, 0 for a record that cannot
 * be taken, -1 when memory is not available.  The record is read in place
 * (its fields at the host's 4-byte packing), only the fields its type
 * keeps. */
static inline __attribute__((always_inline)) int32_t EncodeBodyInline(DrawingState* state, uint32_t type,
                                                                      const void* record, const void* old, void* body) {
    uint32_t index = 0;
    switch (type) {
        case VK_OBJECT_POINT:
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: {
            const PointObject* r = static_cast<const PointObject*>(record);
            if (StyleIndex(state, &r->pen, nullptr, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            PointBody b = {r->point.x, r->point.y, index};
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_LINE:
        case VK_OBJECT_RECTANGLE: {
            /* a line's pen sits where a rectangle's does; only a rectangle
             * has a brush */
            const RectangleObject* r = static_cast<const RectangleObject*>(record);
            if (StyleIndex(state, &r->pen, type == VK_OBJECT_RECTANGLE ? &r->brush : nullptr, &index) != VK_RESULT_OK)
                return VK_RESULT_NO_MEMORY;
            SegmentBody b = {r->first.x, r->first.y, r->second.x, r->second.y, index};
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            /* the chain types share the points, count and pen; only a
             * polygon has a brush and a fill flag */
            const PolygonObject* r = static_cast<const PolygonObject*>(record);
            VectorPoint* points = r->points;
            int32_t count = r->count;
            if (!ArrayUsable(points, count, nullptr, 0)) return VK_RESULT_FAILED;
            if (StyleIndex(state, &r->pen, type == VK_OBJECT_POLYGON ? &r->brush : nullptr, &index) != VK_RESULT_OK)
                return VK_RESULT_NO_MEMORY;
            ChainBody b;
            memset(&b, 0, sizeof b);
            if (old) {
                memcpy(&b, old, sizeof b);
            }
            double* xy = b.xy;
            uint32_t capacity = b.capacity;
            if (StoreArrays(state, points, count, nullptr, &xy, nullptr, &capacity) != VK_RESULT_OK) {
                return VK_RESULT_NO_MEMORY;
            }
            b.xy = xy;
            b.capacity = capacity;
            b.count = count;
            b.style = index;
            b.fillFlag = type == VK_OBJECT_POLYGON ? r->fillFlag : 0;
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_ELLIPSE: {
            const EllipseObject* r = static_cast<const EllipseObject*>(record);
            if (StyleIndex(state, &r->pen, &r->brush, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            EllipseBody b = {r->centre.x, r->centre.y, r->radiusX, r->radiusY, index};
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_CIRCLE: {
            const CircleObject* r = static_cast<const CircleObject*>(record);
            if (StyleIndex(state, &r->pen, &r->brush, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            CircleBody b = {r->centre.x, r->centre.y, r->radius, index};
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_ARC: {
            const ArcObject* r = static_cast<const ArcObject*>(record);
            if (StyleIndex(state, &r->pen, nullptr, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            ArcBody b = {r->centre.x, r->centre.y, r->radius, r->startAngle, r->sweepAngle, index};
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: {
            const PieObject* r = static_cast<const PieObject*>(record);
            if (StyleIndex(state, &r->pen, &r->brush, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            ArcBody b = {r->centre.x, r->centre.y, r->radius, r->startAngle, r->sweepAngle, index};
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: {
            VectorPoint* points;
            int32_t count;
            uint8_t* kinds;
            const PenDescriptor* pen;
            if (type == VK_OBJECT_FIGURE) {
                const FigureObject* r = static_cast<const FigureObject*>(record);
                points = r->points, count = r->count, kinds = r->kinds, pen = &r->pen;
            } else {
                const PathObject* r = static_cast<const PathObject*>(record);
                points = r->points, count = r->count, kinds = r->kinds, pen = &r->pen;
            }
            if (!ArrayUsable(points, count, kinds, 1)) return VK_RESULT_FAILED;
            if (StyleIndex(state, pen, nullptr, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            FigureBody b;
            memset(&b, 0, sizeof b);
            if (old) memcpy(&b, old, sizeof b);
            double* xy = b.xy;
            uint8_t* kindsKept = b.kinds;
            uint32_t capacity = b.capacity;
            if (StoreArrays(state, points, count, kinds, &xy, &kindsKept, &capacity) != VK_RESULT_OK) {
                return VK_RESULT_NO_MEMORY;
            }
            b.xy = xy;
            b.kinds = kindsKept;
            b.capacity = capacity;
            b.count = count;
            b.style = index;
            memset(b.outline, 0, sizeof b.outline);
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_SYMBOL: {
            const SymbolObject* r = static_cast<const SymbolObject*>(record);
            if (StyleIndex(state, &r->pen, nullptr, &index) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
            SymbolBody b;
            memset(&b, 0, sizeof b);
            b.cx = r->centre.x;
            b.cy = r->centre.y;
            b.size = r->size;
            b.sides = r->sides;
            b.flags = r->flags;
            b.style = index;
            memcpy(body, &b, sizeof b);
            return VK_RESULT_OK;
        }
        default: return VK_RESULT_FAILED;
    }
}

/* EncodeBody out of line, for the less common paths. */
static __attribute__((noinline)) int32_t EncodeBody(DrawingState* state, uint32_t type, const void* record,
                                                    const void* old, void* body) {
    return EncodeBodyInline(state, type, record, old, body);
}

/* Whether a caller's record may be taken as a record of `type`. */
static int RecordFits(const void* record, int32_t type, int checkType) {
    if (!record || type < VK_OBJECT_FIRST || type > VK_OBJECT_LAST) return 0;
    uint32_t size, recordType;
    ReadHeader(record, &size, &recordType);
    if (size < RecordSize(static_cast<uint32_t>(type))) return 0;
    if (checkType && recordType != static_cast<uint32_t>(type)) return 0;
    return 1;
}

/* Adds a copy of the record to the layer (null: the active one).  1 and
 * the object's handle in *objectOut when given; 0 when there is no such
 * layer, the type is unknown, the record is smaller than its type's or
 * names another type, or an array count is negative or huge; -1 when
 * memory is not available. */
extern "C" int32_t AddObject(void* drawing, void* layer, int32_t type, const void* descriptor, void** objectOut) {
    DrawingState* state = StateOf(drawing);
    if (!state || !RecordFits(descriptor, type, 1)) return VK_RESULT_FAILED;
    Layer* target = state->active;
    if (layer) {
        target = nullptr;
        for (int32_t i = state->layerCount - 1; i >= 0 && !target; --i) {
            if (state->layers[i] == layer) target = state->layers[i];
        }
    }
    if (!target) return VK_RESULT_FAILED;
    size_t slot = SlotSize(static_cast<uint32_t>(type));
    Chunk* last = target->last;
    if (last && last->capacity - last->used >= slot) {
        /* room in the layer's last chunk: the body is built in the free
         * slot and the slot is taken only when that succeeded */
        ObjectHead* head = reinterpret_cast<ObjectHead*>(ChunkData(last) + last->used);
        ReadyFor(&state->objects, reinterpret_cast<unsigned char*>(head) + slot);
        int32_t result = EncodeBodyInline(state, static_cast<uint32_t>(type), descriptor, nullptr, HeadBody(head));
        if (result != VK_RESULT_OK) return result;
        head->word0 = HeadWord(target->index, slot);
        head->type = static_cast<uint32_t>(type);
        last->used += slot;
        target->objectCount++;
        state->objectCount++;
        if (objectOut) *objectOut = head;
        return VK_RESULT_OK;
    }
    alignas(8) unsigned char body[BODY_MAX];
    memset(body, 0, sizeof body);
    int32_t result = EncodeBody(state, static_cast<uint32_t>(type), descriptor, nullptr, body);
    if (result != VK_RESULT_OK) return result;
    ObjectHead* head = AppendObjectWith(state, target, static_cast<uint32_t>(type), slot, body);
    if (!head) return VK_RESULT_NO_MEMORY;
    if (objectOut) *objectOut = head;
    return VK_RESULT_OK;
}

/* A fresh copy of count stored points as VectorPoints (z 0), or
 * null when count is 0 or memory fails (*failed set then). */
static VectorPoint* CopyPointsOut(const double* xy, int32_t count, int* failed) {
    if (count <= 0) return nullptr;
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(static_cast<size_t>(count), sizeof(VectorPoint), VK_TAG));
    if (!points) {
        *failed = 1;
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        points[i].x = xy[2 * i];
        points[i].y = xy[2 * i + 1];
    }
    return points;
}

static uint8_t* CopyKindsOut(const uint8_t* kinds, int32_t count, int* failed) {
    if (count <= 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(AllocBlock(1, static_cast<size_t>(count), VK_TAG));
    if (!out) {
        *failed = 1;
        return nullptr;
    }
    memcpy(out, kinds, static_cast<size_t>(count));
    return out;
}

/* The style an object's style index names, or a zero style for an index
 * outside the table. */
static inline const Style* StyleAt(const DrawingState* state, uint32_t index) {
    static const Style kNone = {};
    return index < state->styles.count ? &state->styles.items[index] : &kNone;
}

/* Zeroes the N bytes of a record (N at least 16) with 16-byte stores, the
 * last one overlapping where N is not a multiple of 16.  The compiler's
 * own memset of such sizes is a string instruction that takes most of a
 * fetch's time. */
template <size_t N>
static inline void ZeroRecord(void* record) {
    static_assert(N >= 16, "a record of at least 16 bytes");
    typedef long long Pair __attribute__((vector_size(16)));
    const Pair zero = {0, 0};
    unsigned char* bytes = static_cast<unsigned char*>(record);
#pragma GCC unroll 32
    for (size_t at = 0; at + 16 <= N; at += 16) memcpy(bytes + at, &zero, 16);
    if (N % 16 != 0) memcpy(bytes + N - 16, &zero, 16);
}

/* The record's size and type words. */
static inline void PutHeader(unsigned char* out, uint32_t size, uint32_t type) {
    memcpy(out, &size, 4);
    memcpy(out + 4, &type, 4);
}

/* PutPoint, PutPen and PutBrush fill the fields of a zeroed record. */
static inline void PutPoint(VectorPoint* point, double x, double y) {
    point->x = x;
    point->y = y;
}

static inline void PutPen(const Style* style, PenDescriptor* pen) {
    pen->recordSize = sizeof(PenDescriptor);
    pen->style = style->penStyle;
    pen->widthX = style->penWidthX;
    pen->widthY = style->penWidthY;
    pen->colour = style->penColour;
}

static inline void PutBrush(const Style* style, BrushDescriptor* brush) {
    brush->recordSize = sizeof(BrushDescriptor);
    brush->kind = style->brushKind;
    brush->style = style->brushStyle;
    brush->colour = style->brushColour;
    brush->hatch = static_cast<uint64_t>(style->brushHatchLow) | (static_cast<uint64_t>(style->brushHatchHigh) << 32);
}

/* `out` as a record of type R, zeroed, with its size and type words
 * written. */
template <typename R>
static inline R* StartRecord(unsigned char* out, uint32_t type) {
    R* r = reinterpret_cast<R*>(out);
    ZeroRecord<sizeof(R)>(r);
    PutHeader(out, sizeof(R), type);
    return r;
}

/* The pen and brush of a filled shape's record R. */
template <typename R>
static inline void PutPenAndBrush(const Style* style, R* r) {
    PutPen(style, &r->pen);
    PutBrush(style, &r->brush);
}

/* A record R of points and a pen (a chain, or with kinds a figure or a
 * path), its arrays handed over. */
template <typename R>
static inline R* PutChain(unsigned char* out, uint32_t type, VectorPoint* points, int32_t count, const Style* style) {
    R* r = StartRecord<R>(out, type);
    r->points = points;
    r->count = count;
    PutPen(style, &r->pen);
    return r;
}

/* A record R of a centre, a pen and a brush (ellipse, circle, pie). */
template <typename R>
static inline R* PutRound(unsigned char* out, uint32_t type, double cx, double cy, const Style* style) {
    R* r = StartRecord<R>(out, type);
    PutPoint(&r->centre, cx, cy);
    PutPenAndBrush(style, r);
    return r;
}

/* Fills `out` (room for the type's record, 4-aligned) from a stored
 * object: the record's bytes are zeroed, then its fields written.  The
 * arrays are copied before anything is written, so that on failure `out`
 * is left as it was.  1, or -1 (an array copy failed; nothing is left
 * allocated). */
static int32_t DecodeBody(const DrawingState* state, ObjectHead* head, unsigned char* out) {
    const void* body = HeadBody(head);
    uint32_t type = head->type;
    int failed = 0;
    switch (type) {
        case VK_OBJECT_POINT:
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: {
            const PointBody* b = static_cast<const PointBody*>(body);
            PointObject* r = StartRecord<PointObject>(out, type);
            PutPoint(&r->point, b->x, b->y);
            PutPen(StyleAt(state, b->style), &r->pen);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_LINE: {
            const SegmentBody* b = static_cast<const SegmentBody*>(body);
            LineObject* r = StartRecord<LineObject>(out, type);
            PutPoint(&r->first, b->x1, b->y1);
            PutPoint(&r->second, b->x2, b->y2);
            PutPen(StyleAt(state, b->style), &r->pen);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_RECTANGLE: {
            const SegmentBody* b = static_cast<const SegmentBody*>(body);
            RectangleObject* r = StartRecord<RectangleObject>(out, type);
            PutPoint(&r->first, b->x1, b->y1);
            PutPoint(&r->second, b->x2, b->y2);
            PutPenAndBrush(StyleAt(state, b->style), r);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER:
        case VK_OBJECT_POLYGON: {
            /* the chain records without a brush share one layout */
            const ChainBody* b = static_cast<const ChainBody*>(body);
            VectorPoint* points = CopyPointsOut(b->xy, b->count, &failed);
            if (failed) return VK_RESULT_NO_MEMORY;
            const Style* style = StyleAt(state, b->style);
            if (type != VK_OBJECT_POLYGON) {
                PutChain<PolylineObject>(out, type, points, b->count, style);
                return VK_RESULT_OK;
            }
            PolygonObject* r = PutChain<PolygonObject>(out, type, points, b->count, style);
            PutBrush(style, &r->brush);
            r->fillFlag = b->fillFlag;
            return VK_RESULT_OK;
        }
        case VK_OBJECT_ELLIPSE: {
            const EllipseBody* b = static_cast<const EllipseBody*>(body);
            EllipseObject* r = PutRound<EllipseObject>(out, type, b->cx, b->cy, StyleAt(state, b->style));
            r->radiusX = b->rx;
            r->radiusY = b->ry;
            return VK_RESULT_OK;
        }
        case VK_OBJECT_CIRCLE: {
            const CircleBody* b = static_cast<const CircleBody*>(body);
            CircleObject* r = PutRound<CircleObject>(out, type, b->cx, b->cy, StyleAt(state, b->style));
            r->radius = b->r;
            return VK_RESULT_OK;
        }
        case VK_OBJECT_ARC: {
            const ArcBody* b = static_cast<const ArcBody*>(body);
            ArcObject* r = StartRecord<ArcObject>(out, type);
            PutPoint(&r->centre, b->cx, b->cy);
            PutPen(StyleAt(state, b->style), &r->pen);
            r->radius = b->r;
            r->startAngle = b->start;
            r->sweepAngle = b->sweep;
            return VK_RESULT_OK;
        }
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: {
            const ArcBody* b = static_cast<const ArcBody*>(body);
            PieObject* r = PutRound<PieObject>(out, type, b->cx, b->cy, StyleAt(state, b->style));
            r->radius = b->r;
            r->startAngle = b->start;
            r->sweepAngle = b->sweep;
            return VK_RESULT_OK;
        }
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: {
            const FigureBody* b = static_cast<const FigureBody*>(body);
            VectorPoint* points = CopyPointsOut(b->xy, b->count, &failed);
            uint8_t* kinds = CopyKindsOut(b->kinds, b->count, &failed);
            if (failed) {
                FreeBlock(points, VK_TAG);
                FreeBlock(kinds, VK_TAG);
                return VK_RESULT_NO_MEMORY;
            }
            const Style* style = StyleAt(state, b->style);
            if (type == VK_OBJECT_FIGURE)
                PutChain<FigureObject>(out, type, points, b->count, style)->kinds = kinds;
            else
                PutChain<PathObject>(out, type, points, b->count, style)->kinds = kinds;
            return VK_RESULT_OK;
        }
        case VK_OBJECT_SYMBOL: {
            const SymbolBody* b = static_cast<const SymbolBody*>(body);
            SymbolObject* r = StartRecord<SymbolObject>(out, type);
            PutPoint(&r->centre, b->cx, b->cy);
            r->sides = b->sides;
            r->flags = b->flags;
            r->size = b->size;
            PutPen(StyleAt(state, b->style), &r->pen);
            return VK_RESULT_OK;
        }
        default: return VK_RESULT_FAILED;
    }
}

/* Whether an object of type `stored` may be fetched or stored with the
 * type number `asked`: its own, or 11 for a chord. */
static int TypeMatches(uint32_t stored, int32_t asked) {
    return static_cast<uint32_t>(asked) == stored || (asked == VK_OBJECT_PIE && stored == VK_OBJECT_CHORD);
}

/* Fills the caller's record (the object type's size) completely; its type
 * word is the object's own, 12 for a chord fetched as 11.  1; 0 for an
 * unknown object or a wrong type; -1 when an array copy fails. */
extern "C" int32_t GetObjectData(void* drawing, void* object, int32_t type, void* record) {
    DrawingState* state = StateOf(drawing);
    ObjectHead* head = FindObject(state, object);
    if (!head || !record || !TypeMatches(head->type, type)) return VK_RESULT_FAILED;
    /* the records are packed to 4 bytes: a record so aligned is filled in
     * place, any other through a buffer of our own */
    if ((reinterpret_cast<uintptr_t>(record) & 3) == 0) {
        return DecodeBody(state, head, static_cast<unsigned char*>(record));
    }
    alignas(8) unsigned char out[VK_MAX_RECORD];
    int32_t result = DecodeBody(state, head, out);
    if (result != VK_RESULT_OK) return result;
    memcpy(record, out, RecordSize(head->type));
    return VK_RESULT_OK;
}

/* Releases the arrays of a record that GetObjectData filled and nulls
 * them (count 0).  1, or 0 for a null record or an unknown type. */
extern "C" int32_t FreeObjectData(int32_t type, void* record) {
    if (!record || type < VK_OBJECT_FIRST || type > VK_OBJECT_LAST) return VK_RESULT_FAILED;
    unsigned char* bytes = static_cast<unsigned char*>(record);
    void* none = nullptr;
    int32_t zero = 0;
    void* pointer;
    switch (type) {
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH:
            memcpy(&pointer, bytes + 44, sizeof pointer);
            FreeBlock(pointer, VK_TAG);
            memcpy(bytes + 44, &none, sizeof none);
            // fall through: the points and count sit where a chain's do
            [[fallthrough]];
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER:
            memcpy(&pointer, bytes + 32, sizeof pointer);
            FreeBlock(pointer, VK_TAG);
            memcpy(bytes + 32, &none, sizeof none);
            memcpy(bytes + 40, &zero, sizeof zero);
            return VK_RESULT_OK;
        default: return VK_RESULT_OK;
    }
}

/* Stores a record back into an object of the same type (a chord takes 11
 * too); arrays are copied, reusing the object's own when large enough.
 * 1; 0 for an unknown object, wrong type or unusable record; -1 when
 * memory is not available (the object is then unchanged). */
extern "C" int32_t SetObjectData(void* drawing, void* object, int32_t type, const void* record) {
    DrawingState* state = StateOf(drawing);
    ObjectHead* head = FindObject(state, object);
    if (!head || !TypeMatches(head->type, type)) return VK_RESULT_FAILED;
    if (!RecordFits(record, static_cast<int32_t>(head->type), 0)) return VK_RESULT_FAILED;
    alignas(8) unsigned char body[BODY_MAX];
    memset(body, 0, sizeof body);
    int32_t result = EncodeBody(state, head->type, record, HeadBody(head), body);
    if (result != VK_RESULT_OK) return result;
    DropOutline(state, head);
    memcpy(HeadBody(head), body, SlotSize(head->type) - sizeof(ObjectHead));
    return VK_RESULT_OK;
}

/* ---- Rotation --------------------------------------------------------- */

struct Turn {
    double c; /* cosine */
    double s; /* sine */
};

/* The turn by `angle` degrees; multiples of 90 are exact.  *quarter is the
 * number of quarter turns (0 to 3) when the angle is a multiple of 90,
 * else -1. */
static Turn MakeTurn(double angle, int* quarter) {
    double a = fmod(angle, 360.0);
    if (a < 0) a += 360.0;
    if (a >= 360.0) a = 0.0;
    Turn turn;
    *quarter = -1;
    if (a == 0.0)
        *quarter = 0;
    else if (a == 90.0)
        *quarter = 1;
    else if (a == 180.0)
        *quarter = 2;
    else if (a == 270.0)
        *quarter = 3;
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    if (*quarter >= 0) {
        turn.c = kCos[*quarter];
        turn.s = kSin[*quarter];
    } else {
        turn.c = cos(a * M_PI / 180.0);
        turn.s = sin(a * M_PI / 180.0);
    }
    return turn;
}

static void TurnAbout(const Turn* turn, double cx, double cy, double* x, double* y) {
    double dx = *x - cx, dy = *y - cy;
    *x = cx + dx * turn->c - dy * turn->s;
    *y = cy + dx * turn->s + dy * turn->c;
}

/* Turns both ends of a line or corners of a rectangle about (cx, cy)
 * (through copies: the packed body's doubles need not be aligned). */
static void TurnEnds(const Turn* turn, double cx, double cy, SegmentBody* b) {
    double x1 = b->x1, y1 = b->y1, x2 = b->x2, y2 = b->y2;
    TurnAbout(turn, cx, cy, &x1, &y1);
    TurnAbout(turn, cx, cy, &x2, &y2);
    b->x1 = x1;
    b->y1 = y1;
    b->x2 = x2;
    b->y2 = y2;
}

/* Turns count pairs about their mean. */
static void TurnPairs(const Turn* turn, double* xy, int32_t count) {
    if (count <= 0) return;
    double sx = 0, sy = 0;
    for (int32_t i = 0; i < count; ++i) {
        sx += xy[2 * i];
        sy += xy[2 * i + 1];
    }
    double cx = sx / count, cy = sy / count;
    for (int32_t i = 0; i < count; ++i) TurnAbout(turn, cx, cy, &xy[2 * i], &xy[2 * i + 1]);
}

/* Makes the object (a rectangle or an ellipse, whose slot is larger than
 * a chain's) a filled PolygonObject of the points; 1 or -1. */
static int32_t BecomePolygon(DrawingState* state, ObjectHead* head, const double* xy, int32_t count, uint32_t style) {
    double* stored = static_cast<double*>(ArenaAlloc(&state->data, sizeof(double) * 2 * static_cast<size_t>(count)));
    if (!stored) return VK_RESULT_NO_MEMORY;
    memcpy(stored, xy, sizeof(double) * 2 * static_cast<size_t>(count));
    ChainBody chain;
    memset(&chain, 0, sizeof chain);
    chain.xy = stored;
    chain.count = count;
    chain.capacity = static_cast<uint32_t>(count);
    chain.style = style;
    chain.fillFlag = 1;
    memset(HeadBody(head), 0, HeadSlot(head) - sizeof(ObjectHead));
    memcpy(HeadBody(head), &chain, sizeof chain);
    head->type = VK_OBJECT_POLYGON;
    return VK_RESULT_OK;
}

#define ELLIPSE_POINTS 72

/* Turns the object by rotation->z degrees about the mean of its defining
 * points: line and rectangle ends, polygon and path points, the centre of
 * arcs, pies and chords (their start angle moves).  Circles, points,
 * markers and symbols look the same turned about their centre and stay as
 * they are.  A rectangle turned by other than a multiple of 90 degrees
 * becomes a filled PolygonObject of its four corners, an ellipse one of 72
 * points (a multiple of 180 leaves it, an odd multiple of 90 swaps its
 * radii); the handle stays valid.  A non-finite angle leaves the object.
 * 1; 0 for an unknown object or null rotation; -1 when memory fails. */
extern "C" int32_t RotateObject(void* drawing, const VectorPoint* rotation, void* object, int32_t flags, int32_t mode) {
    (void)flags;
    (void)mode;
    DrawingState* state = StateOf(drawing);
    ObjectHead* head = FindObject(state, object);
    if (!head || !rotation) return VK_RESULT_FAILED;
    double angle = rotation->z;
    if (!isfinite(angle)) return VK_RESULT_OK;
    int quarter;
    Turn turn;
    if (state->turnKnown && memcmp(&state->turnAngle, &angle, sizeof angle) == 0) {
        turn.c = state->turnCos;
        turn.s = state->turnSin;
        quarter = state->turnQuarter;
    } else {
        turn = MakeTurn(angle, &quarter);
        state->turnAngle = angle;
        state->turnCos = turn.c;
        state->turnSin = turn.s;
        state->turnQuarter = quarter;
        state->turnKnown = 1;
    }
    if (quarter == 0) return VK_RESULT_OK;
    void* body = HeadBody(head);
    switch (head->type) {
        case VK_OBJECT_LINE: {
            SegmentBody* b = static_cast<SegmentBody*>(body);
            double cx = (b->x1 + b->x2) / 2, cy = (b->y1 + b->y2) / 2;
            TurnEnds(&turn, cx, cy, b);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_RECTANGLE: {
            SegmentBody* b = static_cast<SegmentBody*>(body);
            double cx = (b->x1 + b->x2) / 2, cy = (b->y1 + b->y2) / 2;
            if (quarter > 0) {
                TurnEnds(&turn, cx, cy, b);
                return VK_RESULT_OK;
            }
            double xy[8] = {b->x1, b->y1, b->x2, b->y1, b->x2, b->y2, b->x1, b->y2};
            for (int i = 0; i < 4; ++i) TurnAbout(&turn, cx, cy, &xy[2 * i], &xy[2 * i + 1]);
            return BecomePolygon(state, head, xy, 4, b->style);
        }
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            ChainBody* b = static_cast<ChainBody*>(body);
            TurnPairs(&turn, b->xy, b->count);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: {
            FigureBody* b = static_cast<FigureBody*>(body);
            DropOutline(state, head);
            TurnPairs(&turn, b->xy, b->count);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_ELLIPSE: {
            EllipseBody* b = static_cast<EllipseBody*>(body);
            if (quarter == 2) return VK_RESULT_OK;
            if (quarter == 1 || quarter == 3) {
                double rx = b->rx;
                b->rx = b->ry;
                b->ry = rx;
                return VK_RESULT_OK;
            }
            double xy[2 * ELLIPSE_POINTS];
            for (int i = 0; i < ELLIPSE_POINTS; ++i) {
                double t = 2 * M_PI * i / ELLIPSE_POINTS;
                xy[2 * i] = b->cx + b->rx * cos(t);
                xy[2 * i + 1] = b->cy + b->ry * sin(t);
                TurnAbout(&turn, b->cx, b->cy, &xy[2 * i], &xy[2 * i + 1]);
            }
            return BecomePolygon(state, head, xy, ELLIPSE_POINTS, b->style);
        }
        case VK_OBJECT_ARC:
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: {
            ArcBody* b = static_cast<ArcBody*>(body);
            b->start += angle;
            return VK_RESULT_OK;
        }
        default: return VK_RESULT_OK;
    }
}
