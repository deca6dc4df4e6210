/*
 * Holes and cuts: filled shapes with an open part, made of the kernel's
 * filled objects (rectangles, polygons under the non-zero rule, circles,
 * chords) and stroked arcs, so that the open part paints nothing and what
 * lies under it stays as it was.  A clear object would instead paint the
 * background colour over it.
 *
 * - A ring is one stroked full circle along its middle, the pen as wide as
 *   the ring: exact.
 * - A convex outline less a round hole is one polygon: the outline one way
 *   round, a bridge to the hole along the ray from the centre towards +x,
 *   the hole the other way round and the bridge back.  The bridge's two
 *   edges cancel and the hole winds to 0.  A hole that reaches the outline
 *   (no valid file has one) is cut back to the outline.
 * - A shape less a centred rectangle is the union of the shape's pieces
 *   beyond each of the rectangle's four sides: for a disc four chords, for
 *   a rectangle up to four rectangles, for a convex polygon up to four
 *   clipped convex polygons.  The pieces overlap at the corners, in one
 *   colour: exact.
 * - The quarters of a thermal, each the part of the ring beyond both gaps
 *   next to it, are one polygon, joined by edges there and back that
 *   cover nothing: one fill instead of four.
 * Arcs of a polygon are flattened into chords that stay within a
 * micrometre of the arc (ArcSteps, of the shape module).
 *
 * Polygon points are moved into a block that the parse keeps for them
 * (the builders' memo), which the kernel copies from.  The outline of a
 * thermal and the circle of a round hole are kept about their centre for
 * the next flash of the same sizes, so that a flash of a shape made before
 * only moves its points: the kept point plus the centre is the sum the
 * shape was made with, so the polygon is the same to the last bit.
 */
#include "holes.h"

#include <math.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "results.h"
#include "shape.h"
#include "state.h"

#define MODULE_TAG L"Common/holes"

static const double Pi = 3.14159265358979323846;
static void PutPoint(VectorPoint* point, double x, double y) {
    memset(point, 0, sizeof *point);
    point->x = x;
    point->y = y;
}

/* A block of count points, or none. */
static VectorPoint* TakePoints(int32_t count) {
    return static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(count), TAG_LINE));
}

/* Room for count points that are all written before the kernel is given
 * them: the memo's block, made larger (by half again at least) when it
 * is too small; none without memory. */
static VectorPoint* ScratchPoints(GraphicsState* state, int32_t count) {
    BuilderMemo* memo = &state->memo;
    if (count <= memo->scratchCapacity) return memo->scratch;
    int64_t wanted = memo->scratchCapacity + memo->scratchCapacity / 2;
    if (wanted < count) wanted = count;
    VectorPoint* block = TakePoints(static_cast<int32_t>(wanted));
    if (block == nullptr) return nullptr;
    FreeBlock(memo->scratch, TAG_LINE);
    memo->scratch = block;
    memo->scratchCapacity = static_cast<int32_t>(wanted);
    return block;
}

/* Whether the kept outline was made of these sizes (bit for bit). */
static bool HoldsOutline(const KeptOutline* kept, const double* key) {
    return kept->count > 0 && memcmp(kept->key, key, sizeof kept->key) == 0;
}

/* Room for an outline of count points about a centre, made of the sizes
 * in key, kept for the next shape of the same sizes; none without memory
 * (nothing is kept then). */
static VectorPoint* KeepOutline(KeptOutline* kept, const double* key, int32_t count) {
    kept->count = 0;
    if (count > kept->capacity) {
        VectorPoint* block = TakePoints(count);
        if (block == nullptr) return nullptr;
        FreeBlock(kept->points, TAG_LINE);
        kept->points = block;
        kept->capacity = count;
    }
    memcpy(kept->key, key, sizeof kept->key);
    kept->count = count;
    return kept->points;
}

void ReleaseKeptOutlines(GraphicsState* state) {
    BuilderMemo* memo = &state->memo;
    KeptOutline* kept[2] = {&memo->ring, &memo->hole};
    for (KeptOutline* outline : kept) {
        FreeBlock(outline->points, TAG_LINE);
        outline->points = nullptr;
        outline->count = outline->capacity = 0;
    }
    FreeBlock(memo->scratch, TAG_LINE);
    memo->scratch = nullptr;
    memo->scratchCapacity = 0;
}

int32_t AddRing(void* drawing, GraphicsState* state, double cx, double cy, double outer, double inner, int32_t dark) {
    double points = (outer - inner) / state->magnification * state->pointsPerUnit;
    return AddArcObject(drawing, state, cx, cy, (outer + inner) / 2.0, 0.0, 360.0, 0.0, points, points, dark);
}

/* Point i of a convex outline taken counter-clockwise (way -1 reads the
 * outline backwards), i taken round the count. */
static const VectorPoint& OutlinePoint(const VectorPoint* outline, int32_t count, int32_t way, int32_t i) {
    i %= count;
    return outline[way > 0 ? i : count - 1 - i];
}

/* How far from the centre the ray towards (ux, uy) leaves the convex
 * outline (counter-clockwise about the centre). */
static double OutlineReach(const VectorPoint* outline, int32_t count, int32_t way, double cx, double cy, double ux,
                           double uy) {
    double reach = HUGE_VAL;
    for (int32_t i = 0; i < count; ++i) {
        const VectorPoint& p = OutlinePoint(outline, count, way, i);
        const VectorPoint& q = OutlinePoint(outline, count, way, i + 1);
        double nx = q.y - p.y, ny = p.x - q.x; /* outward normal of the edge */
        double towards = nx * ux + ny * uy;
        if (towards <= 0.0) continue;
        double t = (nx * (p.x - cx) + ny * (p.y - cy)) / towards;
        if (t < reach) reach = t;
    }
    return reach;
}

/* Sorts a few doubles in place (insertion sort: the lists are the steps of
 * one hole and the corners of one outline). */
static void SortValues(double* values, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        double v = values[i];
        int32_t j = i;
        for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
        values[j] = v;
    }
}

/*
 * The hole's boundary, clockwise from the ray towards +x and back to it,
 * with its count: the circle of the radius about the centre, kept in the
 * memo (*relative set: its points are about the centre), or, where the
 * circle leaves the outline, the outline (the corners inside the circle
 * kept), into *hole, a new block.  1, 0 when the hole covers the whole
 * outline, -1 without memory.
 */
static int32_t HoleBoundary(GraphicsState* state, const VectorPoint* outline, int32_t count, int32_t way, double cx,
                            double cy, double radius, double nearest, VectorPoint** hole, int32_t* holeCount,
                            bool* relative) {
    if (radius < nearest) {
        KeptOutline* kept = &state->memo.hole;
        const double key[KeptOutlineKeys] = {radius, state->magnification, state->pointsPerUnit, 0.0, 0.0, 0.0};
        if (!HoldsOutline(kept, key)) {
            int32_t steps = ArcSteps(state, radius, 2.0 * Pi);
            VectorPoint* points = KeepOutline(kept, key, steps + 1);
            if (points == nullptr) return ResultNoMemory;
            for (int32_t i = 0; i <= steps; ++i) {
                double angle = i == steps ? 0.0 : -2.0 * Pi * i / steps;
                PutPoint(&points[i], radius * cos(angle), radius * sin(angle));
            }
        }
        *hole = kept->points;
        *holeCount = kept->count;
        *relative = true;
        return ResultSuccess;
    }
    int32_t steps = ArcSteps(state, radius, 2.0 * Pi);
    double farthest = 0.0;
    for (int32_t i = 0; i < count; ++i) farthest = fmax(farthest, hypot(outline[i].x - cx, outline[i].y - cy));
    if (radius >= farthest) return ResultNothing;
    /* the turns (clockwise, from +x) of the circle's steps and of the
     * outline's corners, in order */
    int32_t turns = steps + count;
    double* at = static_cast<double*>(AllocBlock(sizeof(double), static_cast<size_t>(turns), TAG_LINE));
    if (at == nullptr) return ResultNoMemory;
    for (int32_t i = 0; i < steps; ++i) at[i] = 2.0 * Pi * i / steps;
    for (int32_t i = 0; i < count; ++i) {
        double turn = -atan2(outline[i].y - cy, outline[i].x - cx);
        at[steps + i] = turn < 0.0 ? turn + 2.0 * Pi : turn;
    }
    SortValues(at, turns);
    VectorPoint* points = TakePoints(turns + 1);
    if (points == nullptr) {
        FreeBlock(at, TAG_LINE);
        return ResultNoMemory;
    }
    for (int32_t i = 0; i <= turns; ++i) {
        double angle = i == turns ? 0.0 : -at[i];
        double ux = cos(angle), uy = sin(angle);
        double reach = fmin(radius, OutlineReach(outline, count, way, cx, cy, ux, uy));
        PutPoint(&points[i], cx + reach * ux, cy + reach * uy);
    }
    FreeBlock(at, TAG_LINE);
    *hole = points;
    *holeCount = turns + 1;
    return ResultSuccess;
}

int32_t AddOutlineLessCircle(void* drawing, GraphicsState* state, double cx, double cy, const VectorPoint* outline,
                             int32_t count, double radius, int32_t dark) {
    if (count < 3) return ResultSuccess;
    double twiceArea = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const VectorPoint& p = outline[i];
        const VectorPoint& q = outline[(i + 1) % count];
        twiceArea += (p.x - cx) * (q.y - cy) - (q.x - cx) * (p.y - cy);
    }
    int32_t way = twiceArea < 0.0 ? -1 : 1;
    /* the edge that the ray from the centre towards +x leaves through, the
     * point where it does, and the nearest edge */
    int32_t edge = -1;
    double crossX = 0.0, nearest = HUGE_VAL;
    for (int32_t i = 0; i < count; ++i) {
        const VectorPoint& p = OutlinePoint(outline, count, way, i);
        const VectorPoint& q = OutlinePoint(outline, count, way, i + 1);
        double length = hypot(q.x - p.x, q.y - p.y);
        if (length > 0.0) nearest = fmin(nearest, ((q.y - p.y) * (p.x - cx) - (q.x - p.x) * (p.y - cy)) / length);
        double py = p.y - cy, qy = q.y - cy;
        if (edge < 0 && py < 0.0 && qy >= 0.0) {
            double x = (p.x - cx) + ((q.x - cx) - (p.x - cx)) * (-py / (qy - py));
            if (x > 0.0) {
                edge = i;
                crossX = cx + x;
            }
        }
    }
    /* an outline that does not hold the centre has no room for the hole */
    if (edge < 0 || !(nearest > 0.0)) return ResultSuccess;
    VectorPoint* hole = nullptr;
    int32_t holeCount = 0;
    bool relative = false;
    int32_t made = HoleBoundary(state, outline, count, way, cx, cy, radius, nearest, &hole, &holeCount, &relative);
    if (made != ResultSuccess) return made == ResultNothing ? ResultSuccess : made;
    int32_t total = count + 2 + holeCount;
    VectorPoint* points = ScratchPoints(state, total);
    int32_t result = ResultNoMemory;
    if (points != nullptr) {
        int32_t n = 0;
        PutPoint(&points[n++], crossX, cy);
        for (int32_t i = 1; i <= count; ++i) {
            const VectorPoint& p = OutlinePoint(outline, count, way, edge + i);
            PutPoint(&points[n++], p.x, p.y);
        }
        PutPoint(&points[n++], crossX, cy);
        if (relative) {
            for (int32_t i = 0; i < holeCount; ++i) PutPoint(&points[n++], cx + hole[i].x, cy + hole[i].y);
        } else {
            for (int32_t i = 0; i < holeCount; ++i) PutPoint(&points[n++], hole[i].x, hole[i].y);
        }
        result = AddPolygonObject(drawing, state, points, total, 0.0, dark);
    }
    if (!relative) FreeBlock(hole, TAG_LINE);
    return result;
}

/* The four half-planes beyond a centred rectangle's sides: the direction
 * of each side's outward normal in degrees. */
static const double SideAngles[4] = {0.0, 90.0, 180.0, 270.0};

/* How far beyond the centre the side of a rectangle of half sizes (a, b)
 * lies along SideAngles[side], less the offset (dx, dy) of a shape's own
 * centre from the rectangle's. */
static double SideDistance(int32_t side, double a, double b, double dx, double dy) {
    switch (side) {
        case 0: return a - dx;
        case 1: return b - dy;
        case 2: return a + dx;
        default: return b + dy;
    }
}

int32_t AddCircleLessRectangle(void* drawing, GraphicsState* state, double cx, double cy, double qx, double qy,
                               double radius, double a, double b, int32_t dark) {
    if (!(radius > 0.0)) return ResultSuccess;
    double distance[4];
    for (int32_t side = 0; side < 4; ++side) {
        distance[side] = SideDistance(side, a, b, qx - cx, qy - cy);
        /* a half-plane that holds the whole disc: the disc alone */
        if (distance[side] <= -radius)
            return AddCircleObject(drawing, state, qx, qy, radius / state->magnification, dark);
    }
    for (int32_t side = 0; side < 4; ++side) {
        if (!(distance[side] < radius)) continue;
        double half = acos(distance[side] / radius) * (180.0 / Pi);
        double start = SideAngles[side] - half;
        if (start < 0.0) start += 360.0;
        int32_t result = AddChordObject(drawing, state, qx, qy, radius, start, 2.0 * half, dark);
        if (result != ResultSuccess) return result;
    }
    return ResultSuccess;
}

int32_t AddRectangleLessRectangle(void* drawing, GraphicsState* state, double cx, double cy, double halfWidth,
                                  double halfHeight, double a, double b, int32_t dark) {
    if (!(halfWidth > 0.0) || !(halfHeight > 0.0)) return ResultSuccess;
    int32_t result = ResultSuccess;
    if (b < halfHeight) {
        result = AddRectangleObject(drawing, state, cx - halfWidth, cy + b, cx + halfWidth, cy + halfHeight, 0.0, dark);
        if (result != ResultSuccess) return result;
        result = AddRectangleObject(drawing, state, cx - halfWidth, cy - halfHeight, cx + halfWidth, cy - b, 0.0, dark);
        if (result != ResultSuccess) return result;
    }
    if (a < halfWidth) {
        double side = fmin(b, halfHeight);
        result = AddRectangleObject(drawing, state, cx - halfWidth, cy - side, cx - a, cy + side, 0.0, dark);
        if (result != ResultSuccess) return result;
        result = AddRectangleObject(drawing, state, cx + a, cy - side, cx + halfWidth, cy + side, 0.0, dark);
    }
    return result;
}

/* How far a point lies beyond the centre along a side's normal. */
static double Along(int32_t side, double x, double y) {
    switch (side) {
        case 0: return x;
        case 1: return y;
        case 2: return -x;
        default: return -y;
    }
}

int32_t AddOutlineLessRectangle(void* drawing, GraphicsState* state, double cx, double cy, const VectorPoint* outline,
                                int32_t count, double a, double b, int32_t dark) {
    if (count < 3) return ResultSuccess;
    VectorPoint* piece = ScratchPoints(state, count + 1);
    if (piece == nullptr) return ResultNoMemory;
    int32_t result = ResultSuccess;
    for (int32_t side = 0; side < 4 && result == ResultSuccess; ++side) {
        double limit = side % 2 == 0 ? a : b;
        /* the outline clipped to the half-plane beyond the side */
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) {
            const VectorPoint& p = outline[i];
            const VectorPoint& q = outline[(i + 1) % count];
            double dp = Along(side, p.x - cx, p.y - cy) - limit;
            double dq = Along(side, q.x - cx, q.y - cy) - limit;
            if (dp >= 0.0) PutPoint(&piece[n++], p.x, p.y);
            if ((dp >= 0.0) != (dq >= 0.0)) {
                double t = dp / (dp - dq);
                PutPoint(&piece[n++], p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
            }
        }
        double twiceArea = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const VectorPoint& p = piece[i];
            const VectorPoint& q = piece[(i + 1) % n];
            twiceArea += p.x * q.y - q.x * p.y;
        }
        if (n >= 3 && twiceArea != 0.0) result = AddPolygonObject(drawing, state, piece, n, 0.0, dark);
    }
    return result;
}

/*
 * The ring quarters' polygon about the centre (0, 0) into the kept outline
 * (made of the sizes in key): the first quarter turned by the angle, each
 * next one a quarter turn on, then the four as one polygon: each
 * quarter's outline from its first corner round to it again, the first
 * quarter's first corner joined to each other's by an edge there and
 * back, which covers nothing.  1, or -1 without memory.
 */
static int32_t RingQuartersAbout(const GraphicsState* state, double outer, double inner, double halfGap,
                                 double degrees, KeptOutline* kept, const double* key) {
    double outerFrom = asin(halfGap / outer);
    int32_t outerSteps = ArcSteps(state, outer, Pi / 2.0 - 2.0 * outerFrom);
    int32_t innerSteps = 0;
    double innerFrom = 0.0;
    if (inner > halfGap) {
        innerFrom = asin(halfGap / inner);
        innerSteps = ArcSteps(state, inner, Pi / 2.0 - 2.0 * innerFrom);
    }
    int32_t count = outerSteps + 1 + (inner > halfGap ? innerSteps + 1 : 1);
    int32_t total = 4 * count + 6;
    VectorPoint* local = TakePoints(count);
    if (local == nullptr) return ResultNoMemory;
    VectorPoint* points = KeepOutline(kept, key, total);
    if (points == nullptr) {
        FreeBlock(local, TAG_LINE);
        return ResultNoMemory;
    }
    double c, s;
    TurnOf(degrees, &c, &s);
    int32_t n = 0;
    for (int32_t i = 0; i <= outerSteps; ++i) {
        double angle = outerFrom + (Pi / 2.0 - 2.0 * outerFrom) * i / outerSteps;
        double x = outer * cos(angle), y = outer * sin(angle);
        PutPoint(&local[n++], x * c - y * s, x * s + y * c);
    }
    if (inner > halfGap) {
        for (int32_t i = 0; i <= innerSteps; ++i) {
            double angle = Pi / 2.0 - innerFrom - (Pi / 2.0 - 2.0 * innerFrom) * i / innerSteps;
            double x = inner * cos(angle), y = inner * sin(angle);
            PutPoint(&local[n++], x * c - y * s, x * s + y * c);
        }
    } else {
        PutPoint(&local[n++], halfGap * c - halfGap * s, halfGap * s + halfGap * c);
    }
    n = 0;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        int32_t first = n;
        for (int32_t i = 0; i < count; ++i) {
            double x = local[i].x, y = local[i].y;
            for (int32_t k = 0; k < quarter; ++k) {
                double turned = -y;
                y = x;
                x = turned;
            }
            PutPoint(&points[n++], x, y);
        }
        points[n++] = points[first];
        if (quarter == 1 || quarter == 2) points[n++] = points[0];
    }
    FreeBlock(local, TAG_LINE);
    return ResultSuccess;
}

int32_t AddRingQuarters(void* drawing, GraphicsState* state, double cx, double cy, double outer, double inner,
                        double halfGap, double degrees, int32_t dark) {
    if (inner < 0.0) inner = 0.0;
    if (halfGap < 0.0) halfGap = 0.0;
    /* nothing is left of a ring without width, or cut away by its gaps */
    if (!(outer > inner) || !(halfGap * sqrt(2.0) < outer)) return ResultSuccess;
    KeptOutline* kept = &state->memo.ring;
    const double key[KeptOutlineKeys] = {outer, inner, halfGap, degrees, state->magnification, state->pointsPerUnit};
    if (!HoldsOutline(kept, key) && RingQuartersAbout(state, outer, inner, halfGap, degrees, kept, key) != ResultSuccess)
        return ResultNoMemory;
    int32_t total = kept->count;
    VectorPoint* points = ScratchPoints(state, total);
    if (points == nullptr) return ResultNoMemory;
    for (int32_t i = 0; i < total; ++i) PutPoint(&points[i], cx + kept->points[i].x, cy + kept->points[i].y);
    return AddPolygonObject(drawing, state, points, total, 0.0, dark);
}

void TurnOf(double degrees, double* c, double* s) {
    double turn = fmod(degrees, 360.0);
    if (turn < 0.0) turn += 360.0;
    if (turn == 0.0) {
        *c = 1.0;
        *s = 0.0;
    } else if (turn == 90.0) {
        *c = 0.0;
        *s = 1.0;
    } else if (turn == 180.0) {
        *c = -1.0;
        *s = 0.0;
    } else if (turn == 270.0) {
        *c = 0.0;
        *s = -1.0;
    } else {
        double radians = degrees * (Pi / 180.0);
        *c = cos(radians);
        *s = sin(radians);
    }
}
