/*
 * Drawings and layers of the vector kernel: set-up and release of the
 * state behind a handle, deep copies, layers, the background colour,
 * enumeration, and the query calls (counts, names, extent).
 *
 * The kernel owns only offset 0 of the caller's handle record; the view
 * rectangle, the render flag and the reader's word belong to others and
 * are never read or written here.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "store.h"

/* Sets up an empty drawing (no layers, background 0) behind the handle.
 * 1, 0 for a null handle, -1 when memory is not available.  What was at
 * offset 0 before is not looked at: it may be anything. */
extern "C" int32_t InitDrawing(void* drawing) {
    if (!drawing) return VK_RESULT_FAILED;
    DrawingState* state = NewState();
    if (!state) return VK_RESULT_NO_MEMORY;
    static_cast<DrawingHandle*>(drawing)->state = state;
    return VK_RESULT_OK;
}

extern "C" int32_t PrepareDrawing(void* drawing) {
    return StateOf(drawing) ? VK_RESULT_OK : VK_RESULT_FAILED;
}

extern "C" int32_t PrepareLoadTarget(void* drawing, int32_t flags) {
    (void)flags;
    return StateOf(drawing) ? VK_RESULT_OK : VK_RESULT_FAILED;
}

/* Releases everything the drawing holds and nulls its state; a handle that
 * holds no state is left alone.  1, or 0 for a null handle. */
extern "C" int32_t FreeDrawing(void* drawing) {
    if (!drawing) return VK_RESULT_FAILED;
    DrawingHandle* handle = static_cast<DrawingHandle*>(drawing);
    DrawingState* state = StateOf(drawing);
    if (state) ReleaseState(state);
    handle->state = nullptr;
    return VK_RESULT_OK;
}

/* Copies the arrays of a freshly copied object into the target's arena
 * and forgets cached outlines; 1 or -1. */
static int32_t CopyArrays(DrawingState* target, ObjectHead* head) {
    switch (head->type) {
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            ChainBody* body = static_cast<ChainBody*>(HeadBody(head));
            double* xy = nullptr;
            if (body->count > 0) {
                xy = static_cast<double*>(
                    ArenaAlloc(&target->data, sizeof(double) * 2 * static_cast<size_t>(body->count)));
                if (!xy) return VK_RESULT_NO_MEMORY;
                memcpy(xy, body->xy, sizeof(double) * 2 * static_cast<size_t>(body->count));
            }
            body->xy = xy;
            body->capacity = static_cast<uint32_t>(body->count > 0 ? body->count : 0);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: {
            FigureBody* body = static_cast<FigureBody*>(HeadBody(head));
            memset(body->outline, 0, sizeof body->outline);
            double* xy = nullptr;
            uint8_t* kinds = nullptr;
            if (body->count > 0) {
                size_t n = static_cast<size_t>(body->count);
                xy = static_cast<double*>(ArenaAlloc(&target->data, sizeof(double) * 2 * n));
                kinds = static_cast<uint8_t*>(ArenaAlloc(&target->data, n));
                if (!xy || !kinds) return VK_RESULT_NO_MEMORY;
                memcpy(xy, body->xy, sizeof(double) * 2 * n);
                memcpy(kinds, body->kinds, n);
            }
            body->xy = xy;
            body->kinds = kinds;
            body->capacity = static_cast<uint32_t>(body->count > 0 ? body->count : 0);
            return VK_RESULT_OK;
        }
        case VK_OBJECT_SYMBOL:
            memset(static_cast<SymbolBody*>(HeadBody(head))->outline, 0, sizeof(SymbolBody::outline));
            return VK_RESULT_OK;
        default: return VK_RESULT_OK;
    }
}

/* A new state holding a deep copy of source, or null (memory). */
static DrawingState* CloneState(const DrawingState* source) {
    DrawingState* copy = NewState();
    if (!copy) return nullptr;
    copy->background = source->background;
    if (CopyStyleTable(&copy->styles, &source->styles) != VK_RESULT_OK) {
        ReleaseState(copy);
        return nullptr;
    }
    for (int32_t i = 0; i < source->layerCount; ++i) {
        const Layer* from = source->layers[i];
        Layer* to = AppendLayer(copy, from->name, from->flags);
        if (!to) {
            ReleaseState(copy);
            return nullptr;
        }
        if (source->active == from) copy->active = to;
        /* the layer's slots go over in one piece; then the objects with
         * arrays get copies of their own */
        size_t bytes = 0;
        for (Chunk* chunk = from->first; chunk; chunk = chunk->next) bytes += chunk->used;
        if (bytes == 0) continue;
        unsigned char* slots = AppendSlots(copy, to, bytes, from->objectCount);
        if (!slots) {
            ReleaseState(copy);
            return nullptr;
        }
        unsigned char* put = slots;
        for (Chunk* chunk = from->first; chunk; chunk = chunk->next) {
            memcpy(put, ChunkData(chunk), chunk->used);
            put += chunk->used;
        }
        for (size_t at = 0; at < bytes;) {
            ObjectHead* head = reinterpret_cast<ObjectHead*>(slots + at);
            size_t slot = HeadSlot(head);
            if (slot == 0) break;
            if (CopyArrays(copy, head) != VK_RESULT_OK) {
                // This slot and the ones after it still point into the
                // source: clear them so that nothing of the source is
                // released with the copy.
                for (size_t rest = at; rest < bytes;) {
                    ObjectHead* other = reinterpret_cast<ObjectHead*>(slots + rest);
                    size_t size = HeadSlot(other);
                    if (size == 0) break;
                    memset(HeadBody(other), 0, size - sizeof(ObjectHead));
                    rest += size;
                }
                ReleaseState(copy);
                return nullptr;
            }
            at += slot;
        }
    }
    return copy;
}

/* Replaces the target's contents by a deep copy of source (layers, names,
 * active layer, objects, background).  1; 0 for bad arguments; -1 when
 * memory fails, the target then keeping what it held. */
extern "C" int32_t CopyDrawing(void* target, const void* source, int32_t flags) {
    (void)flags;
    DrawingState* to = StateOf(target);
    DrawingState* from = StateOf(source);
    if (!to || !from) return VK_RESULT_FAILED;
    DrawingState* copy = CloneState(from);
    if (!copy) return VK_RESULT_NO_MEMORY;
    ReleaseState(to);
    static_cast<DrawingHandle*>(target)->state = copy;
    return VK_RESULT_OK;
}

/* Adds a layer named as the descriptor says (at most 63 characters kept);
 * it does not become active.  1 and the layer's handle in *layerOut;
 * 0 for bad arguments; -1 when memory is not available. */
extern "C" int32_t AddLayer(void* drawing, const LayerDescriptor* layer, void** layerOut, int32_t flags) {
    (void)flags;
    DrawingState* state = StateOf(drawing);
    if (!state || !layer || layer->recordSize < sizeof(LayerDescriptor)) return VK_RESULT_FAILED;
    if (state->layerCount >= STORE_MAX_LAYERS) return VK_RESULT_FAILED;
    uint32_t words[3] = {layer->flags0, layer->flags1, layer->flags2};
    Layer* added = AppendLayer(state, layer->name, words);
    if (!added) return VK_RESULT_NO_MEMORY;
    if (layerOut) *layerOut = added;
    return VK_RESULT_OK;
}

/* The layer behind a handle when it belongs to this drawing, else null. */
static Layer* FindLayer(DrawingState* state, const void* handle) {
    if (!state || !handle) return nullptr;
    for (int32_t i = state->layerCount - 1; i >= 0; --i) {
        if (state->layers[i] == handle) return state->layers[i];
    }
    return nullptr;
}

extern "C" int32_t SetActiveLayer(void* drawing, void* layer) {
    DrawingState* state = StateOf(drawing);
    Layer* found = FindLayer(state, layer);
    if (!found) return VK_RESULT_FAILED;
    state->active = found;
    return VK_RESULT_OK;
}

extern "C" int32_t GetActiveLayer(void* drawing, void** layerOut) {
    DrawingState* state = StateOf(drawing);
    if (!state || !state->active) return VK_RESULT_FAILED;
    if (layerOut) *layerOut = state->active;
    return VK_RESULT_OK;
}

extern "C" uint32_t GetBackgroundColor(void* drawing) {
    DrawingState* state = StateOf(drawing);
    return state ? state->background : 0;
}

extern "C" int32_t SetBackgroundColor(void* drawing, uint32_t colour) {
    DrawingState* state = StateOf(drawing);
    if (!state) return VK_RESULT_FAILED;
    state->background = colour;
    return VK_RESULT_OK;
}

/* Visits the objects, layers in creation order and objects in the order
 * added.  Objects added by the visitor to the layer being walked are not
 * visited, so that a visitor cannot keep the walk going forever.  1 when
 * every visit returned 1, else the first other result. */
extern "C" int32_t EnumerateObjects(void* drawing, ObjectVisitor visit, void* user, int32_t flags) {
    (void)flags;
    DrawingState* state = StateOf(drawing);
    if (!state || !visit) return VK_RESULT_FAILED;
    int32_t layers = state->layerCount;
    for (int32_t i = 0; i < layers && i < state->layerCount; ++i) {
        Layer* layer = state->layers[i];
        int64_t left = layer->objectCount;
        for (Chunk* chunk = layer->first; chunk && left > 0; chunk = chunk->next) {
            for (size_t at = 0; at < chunk->used && left > 0;) {
                ObjectHead* head = reinterpret_cast<ObjectHead*>(ChunkData(chunk) + at);
                size_t slot = HeadSlot(head);
                if (slot == 0) break;
                int32_t result = visit(nullptr, head, user);
                if (result != VK_RESULT_OK) return result;
                at += slot;
                --left;
            }
        }
    }
    return VK_RESULT_OK;
}

extern "C" int32_t GetLayerCount(void* drawing) {
    DrawingState* state = StateOf(drawing);
    return state ? state->layerCount : 0;
}

/* Copies the name of layer `index`, zero-terminated, into at most
 * `capacity` characters of name (the terminator included).  1 or 0. */
extern "C" int32_t GetLayerName(void* drawing, int32_t index, uint16_t* name, int32_t capacity) {
    DrawingState* state = StateOf(drawing);
    if (!state || !name || capacity < 1 || index < 0 || index >= state->layerCount) return VK_RESULT_FAILED;
    const uint16_t* from = state->layers[index]->name;
    int32_t i = 0;
    for (; i < capacity - 1 && i < 64 && from[i]; ++i) name[i] = from[i];
    name[i] = 0;
    return VK_RESULT_OK;
}

extern "C" int32_t GetObjectLayer(void* drawing, void* object) {
    ObjectHead* head = FindObject(StateOf(drawing), object);
    return head ? static_cast<int32_t>(HeadLayer(head)) : -1;
}

extern "C" int64_t GetObjectCount(void* drawing) {
    DrawingState* state = StateOf(drawing);
    return state ? state->objectCount : 0;
}

extern "C" int32_t GetPenInfo(const PenDescriptor* pen, PenInfo* info) {
    if (!pen || !info) return VK_RESULT_FAILED;
    info->style = pen->style;
    info->widthX = pen->widthX;
    info->widthY = pen->widthY;
    info->colour = pen->colour;
    return VK_RESULT_OK;
}

extern "C" int32_t GetBrushInfo(const BrushDescriptor* brush, BrushInfo* info) {
    if (!brush || !info) return VK_RESULT_FAILED;
    info->style = brush->style;
    info->colour = brush->colour;
    info->hatch = brush->hatch;
    return VK_RESULT_OK;
}

extern "C" int32_t CopyPoint(VectorPoint* target, const VectorPoint* source) {
    if (!target || !source) return VK_RESULT_FAILED;
    memmove(target, source, sizeof(VectorPoint));
    return VK_RESULT_OK;
}

/* ---- Extent ---------------------------------------------------------- */

struct Extent {
    double box[4]; /* minX, minY, maxX, maxY */
    int any;       /* 1 once something was added */
};

/* Finite and within the absurd bound: a NaN fails the comparison, an
 * infinity the bound. */
static inline int Usable(double v) {
    return fabs(v) <= STORE_ABSURD;
}

/* Widens the extent by the box (x0, y0) - (x1, y1). */
static inline void Widen(Extent* extent, double x0, double y0, double x1, double y1) {
    if (!extent->any) {
        extent->box[0] = x0;
        extent->box[1] = y0;
        extent->box[2] = x1;
        extent->box[3] = y1;
        extent->any = 1;
        return;
    }
    if (x0 < extent->box[0]) extent->box[0] = x0;
    if (y0 < extent->box[1]) extent->box[1] = y0;
    if (x1 > extent->box[2]) extent->box[2] = x1;
    if (y1 > extent->box[3]) extent->box[3] = y1;
}

/* Adds the square of half-size h about (x, y); unusable values add nothing. */
static inline void AddPoint(Extent* extent, double x, double y, double h) {
    if (!Usable(x) || !Usable(y) || !Usable(h)) return;
    Widen(extent, x - h, y - h, x + h, y + h);
}

/* Adds a box about a centre; h is added around it. */
static void AddBox(Extent* extent, double cx, double cy, double rx, double ry, double h) {
    if (!Usable(cx) || !Usable(cy) || !Usable(rx) || !Usable(ry)) return;
    rx = fabs(rx);
    ry = fabs(ry);
    AddPoint(extent, cx - rx, cy - ry, h);
    AddPoint(extent, cx + rx, cy + ry, h);
}

/* Adds a circular arc (its ends and the axis crossings it passes), and the
 * centre too for a pie. */
static void AddArc(Extent* extent, const ArcBody* arc, int withCentre, double h) {
    double r = fabs(arc->r);
    if (!Usable(arc->cx) || !Usable(arc->cy) || !Usable(r) || !Usable(arc->start) || !Usable(arc->sweep)) return;
    if (withCentre) AddPoint(extent, arc->cx, arc->cy, h);
    if (fabs(arc->sweep) >= 360.0) {
        AddBox(extent, arc->cx, arc->cy, r, r, h);
        return;
    }
    double start = arc->sweep < 0 ? arc->start + arc->sweep : arc->start;
    double sweep = fabs(arc->sweep);
    start = fmod(start, 360.0);
    if (start < 0) start += 360.0;
    const double toRadians = M_PI / 180.0;
    AddPoint(extent, arc->cx + r * cos(start * toRadians), arc->cy + r * sin(start * toRadians), h);
    AddPoint(extent, arc->cx + r * cos((start + sweep) * toRadians), arc->cy + r * sin((start + sweep) * toRadians), h);
    static const double kAxisX[4] = {1, 0, -1, 0};
    static const double kAxisY[4] = {0, 1, 0, -1};
    for (int k = 0; k < 8; ++k) {
        double axis = 90.0 * k;
        if (axis >= start && axis <= start + sweep)
            AddPoint(extent, arc->cx + r * kAxisX[k % 4], arc->cy + r * kAxisY[k % 4], h);
    }
}

/* The points' box first, then h about it: rounding is monotone, so the
 * least x - h is the least x, less h, and the box is the one that adding
 * the points one by one gives. */
static void AddPairs(Extent* extent, const double* xy, int32_t count, double h) {
    if (!Usable(h)) return;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        double x = xy[2 * i], y = xy[2 * i + 1];
        if (!(Usable(x) & Usable(y))) continue;
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
        ++used;
    }
    if (used) Widen(extent, minX - h, minY - h, maxX + h, maxY + h);
}

/* Adds one object; markers print nothing and add nothing. */
static void AddObjectExtent(const DrawingState* state, ObjectHead* head, Extent* extent) {
    const void* body = HeadBody(head);
    const uint32_t* styleWord = StyleWord(head);
    uint32_t styleIndex = styleWord ? *styleWord : UINT32_MAX;
    double h = 0;
    if (styleIndex < state->styles.count) {
        const Style& style = state->styles.items[styleIndex];
        int32_t width = style.penWidthX;
        /* a filled shape is painted as its fill alone, its pen unused */
        uint32_t type = head->type;
        bool filled = (type == VK_OBJECT_RECTANGLE || type == VK_OBJECT_POLYGON || type == VK_OBJECT_ELLIPSE ||
                       type == VK_OBJECT_CIRCLE || type == VK_OBJECT_PIE || type == VK_OBJECT_CHORD) &&
                      style.brushStyle != VK_BRUSH_NONE;
        if (width > 0 && !filled) h = width / 2.0;
    }
    switch (head->type) {
        case VK_OBJECT_POINT: {
            const PointBody* p = static_cast<const PointBody*>(body);
            AddPoint(extent, p->x, p->y, h);
            break;
        }
        case VK_OBJECT_LINE:
        case VK_OBJECT_RECTANGLE: {
            const SegmentBody* s = static_cast<const SegmentBody*>(body);
            AddPoint(extent, s->x1, s->y1, h);
            AddPoint(extent, s->x2, s->y2, h);
            break;
        }
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            const ChainBody* c = static_cast<const ChainBody*>(body);
            AddPairs(extent, c->xy, c->count, h);
            break;
        }
        case VK_OBJECT_ELLIPSE: {
            const EllipseBody* e = static_cast<const EllipseBody*>(body);
            AddBox(extent, e->cx, e->cy, e->rx, e->ry, h);
            break;
        }
        case VK_OBJECT_CIRCLE: {
            const CircleBody* c = static_cast<const CircleBody*>(body);
            AddBox(extent, c->cx, c->cy, c->r, c->r, h);
            break;
        }
        case VK_OBJECT_ARC:
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: AddArc(extent, static_cast<const ArcBody*>(body), head->type == VK_OBJECT_PIE, h); break;
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: {
            const FigureBody* f = static_cast<const FigureBody*>(body);
            AddPairs(extent, f->xy, f->count, h);
            break;
        }
        case VK_OBJECT_SYMBOL: {
            const SymbolBody* s = static_cast<const SymbolBody*>(body);
            AddBox(extent, s->cx, s->cy, s->size, s->size, h);
            break;
        }
        default: break;
    }
}

/* The bounding box of every printing object, half the pen's width x
 * included around the geometry of what is stroked (a filled shape's pen is
 * not painted); non-finite and absurd values are passed
 * over.  1 and box = minX, minY, maxX, maxY, or 0 when nothing has an
 * extent. */
extern "C" int32_t GetDrawingExtent(void* drawing, double* box) {
    DrawingState* state = StateOf(drawing);
    if (!state || !box) return VK_RESULT_FAILED;
    Extent extent;
    memset(&extent, 0, sizeof extent);
    ObjectCursor cursor;
    StartCursor(&cursor, state);
    for (ObjectHead* head = NextObject(&cursor); head; head = NextObject(&cursor))
        AddObjectExtent(state, head, &extent);
    if (!extent.any) return VK_RESULT_FAILED;
    memcpy(box, extent.box, sizeof extent.box);
    return VK_RESULT_OK;
}
