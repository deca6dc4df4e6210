/*
 * Paths of the vector kernel: the outlines it keeps for figures (type 10)
 * and symbols (type 14), and the paths it builds from closed polyline and
 * closed Bezier records (types 18 and 19).
 *
 * A path's figures start with a point of kind 6; lines end at points of
 * kind 2 and Bezier segments take three points of kind 4.  No kind closes
 * a figure here: a closed outline carries its own closing line.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "store.h"

#define MODULE_TAG L"VectorKernel/paths"

#define SYMBOL_MIN_SIDES 3
#define SYMBOL_MAX_SIDES 360

/* One block holding a path record and its arrays, count points;
 * the arrays are zeroed.  Null when memory is not available. */
static KernelPath* NewOutline(int32_t count) {
    size_t head = (sizeof(KernelPath) + 7) & ~static_cast<size_t>(7);
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    unsigned char* block = static_cast<unsigned char*>(AllocBlock(1, head + n * sizeof(VectorPoint) + n, VK_TAG));
    if (!block) return nullptr;
    KernelPath* path = reinterpret_cast<KernelPath*>(block);
    path->count = count;
    path->points = n ? reinterpret_cast<VectorPoint*>(block + head) : nullptr;
    path->kinds = n ? block + head + n * sizeof(VectorPoint) : nullptr;
    return path;
}

/* The figure's points and kinds as a path (an empty path for an empty
 * figure), or null. */
static KernelPath* FigureOutline(const FigureBody* body) {
    KernelPath* path = NewOutline(body->count);
    if (!path) return nullptr;
    for (int32_t i = 0; i < body->count; ++i) {
        path->points[i].x = body->xy[2 * i];
        path->points[i].y = body->xy[2 * i + 1];
        path->kinds[i] = body->kinds[i];
    }
    return path;
}

/* The symbol's regular polygon, closed by a line back to its first
 * corner, or null. */
static KernelPath* SymbolOutline(const SymbolBody* body) {
    int32_t sides = body->sides;
    if (sides < SYMBOL_MIN_SIDES) sides = SYMBOL_MIN_SIDES;
    if (sides > SYMBOL_MAX_SIDES) sides = SYMBOL_MAX_SIDES;
    KernelPath* path = NewOutline(sides + 1);
    if (!path) return nullptr;
    for (int32_t i = 0; i < sides; ++i) {
        double t = 2 * M_PI * i / sides;
        path->points[i].x = body->cx + body->size * cos(t);
        path->points[i].y = body->cy + body->size * sin(t);
        path->kinds[i] = i == 0 ? VK_KIND_MOVE : VK_KIND_LINE;
    }
    path->points[sides] = path->points[0];
    path->kinds[sides] = VK_KIND_LINE;
    return path;
}

/* Keeps a freshly made outline in the object's slot unless another
 * reader kept one first; the kept one, or null when none could be made.
 * Readers may ask for the same object's outline from several threads at
 * once (no writer runs then): the slot is set once, atomically, and the
 * loser's copy released. */
static KernelPath* KeepOutline(DrawingState* state, KernelPath** slot, KernelPath* made) {
    if (!made) return nullptr;
    KernelPath* expected = nullptr;
    if (__atomic_compare_exchange_n(slot, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        __atomic_add_fetch(&state->outlineCount, 1, __ATOMIC_RELAXED);
        return made;
    }
    FreeBlock(made, VK_TAG);
    return expected;
}

/* The outline of a figure, or of a symbol whose flags hold bit 0x20 and
 * whose size is not negative; kept by the drawing and valid until the
 * object changes or the drawing is freed.  Null for every other object,
 * or when memory is not available. */
extern "C" KernelPath* GetObjectPath(void* drawing, void* object) {
    DrawingState* state = StateOf(drawing);
    ObjectHead* head = FindObject(state, object);
    if (!head) return nullptr;
    if (head->type == VK_OBJECT_FIGURE) {
        FigureBody* body = static_cast<FigureBody*>(HeadBody(head));
        KernelPath** outline = OutlineOf(body->outline);
        KernelPath* kept = __atomic_load_n(outline, __ATOMIC_ACQUIRE);
        return kept ? kept : KeepOutline(state, outline, FigureOutline(body));
    }
    if (head->type == VK_OBJECT_SYMBOL) {
        SymbolBody* body = static_cast<SymbolBody*>(HeadBody(head));
        if (!(body->flags & VK_SYMBOL_OUTLINE) || !(body->size >= 0)) return nullptr;
        KernelPath** outline = OutlineOf(body->outline);
        KernelPath* kept = __atomic_load_n(outline, __ATOMIC_ACQUIRE);
        return kept ? kept : KeepOutline(state, outline, SymbolOutline(body));
    }
    return nullptr;
}

/* Fills path with the closed figure of a type 18 record (a start, lines,
 * a line back to the start) or a type 19 record (a start, the complete
 * Bezier triples, a line back to the start; points left over after the
 * last triple are passed over).  The arrays are kernel blocks; FreePath
 * releases them.  1; 0 for another type, a count below 1 or missing
 * points; -1 when memory is not available. */
extern "C" int32_t BuildPath(const void* record, KernelPath* path) {
    if (!record || !path) return VK_RESULT_FAILED;
    uint32_t type;
    memcpy(&type, static_cast<const unsigned char*>(record) + 4, sizeof type);
    if (type != VK_OBJECT_CLOSED_POLYLINE && type != VK_OBJECT_CLOSED_BEZIER) return VK_RESULT_FAILED;
    ClosedPolylineObject r;
    memcpy(&r, record, sizeof r);
    if (r.count < 1 || r.count > STORE_MAX_POINTS || !r.points) return VK_RESULT_FAILED;
    int32_t used = r.type == VK_OBJECT_CLOSED_POLYLINE ? r.count : 1 + (r.count - 1) / 3 * 3;
    int32_t count = used + 1;
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(count), VK_TAG));
    uint8_t* kinds = static_cast<uint8_t*>(AllocBlock(1, static_cast<size_t>(count), VK_TAG));
    if (!points || !kinds) {
        FreeBlock(points, VK_TAG);
        FreeBlock(kinds, VK_TAG);
        return VK_RESULT_NO_MEMORY;
    }
    uint8_t inner = r.type == VK_OBJECT_CLOSED_POLYLINE ? VK_KIND_LINE : VK_KIND_BEZIER;
    for (int32_t i = 0; i < used; ++i) {
        points[i] = r.points[i];
        kinds[i] = i == 0 ? VK_KIND_MOVE : inner;
    }
    points[used] = r.points[0];
    kinds[used] = VK_KIND_LINE;
    path->count = count;
    path->points = points;
    path->kinds = kinds;
    return VK_RESULT_OK;
}

/* Releases the arrays of a path that BuildPath filled and empties it. */
extern "C" int32_t FreePath(KernelPath* path) {
    if (!path) return VK_RESULT_FAILED;
    FreeBlock(path->points, VK_TAG);
    FreeBlock(path->kinds, VK_TAG);
    path->points = nullptr;
    path->kinds = nullptr;
    path->count = 0;
    return VK_RESULT_OK;
}
