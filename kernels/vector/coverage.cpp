/*
 * The painter's own filler for the shapes that boards are made of: pads,
 * traces and arcs a few pixels to a few hundred pixels across.  Cairo
 * spends some ten thousand instructions on each fill or stroke whatever
 * its size; this filler spends a few per pixel of the shape's box and per
 * row that each edge crosses, so that a board of half a million objects
 * paints in a fraction of the time.
 *
 * Method.  The outline's edges are accumulated into a float cell per
 * pixel of the outline's box: an edge adds, in each pixel row that it
 * crosses, its signed height there split between the cells it passes
 * through by the area that lies to their right.  A running sum along a row
 * then gives each pixel the signed share of its area inside the outline;
 * its absolute value, capped at 1, is the pixel's coverage (non-zero
 * winding: overlapping parts of one outline, turning either way, cover
 * once).  The coverage is blended over the pixel as cairo's OVER blends an
 * opaque colour through an 8-bit mask.  Curves become polygons whose
 * corners stay within a tenth of a pixel of the curve.
 *
 * Clipping.  Points are moved into the target's rectangle before the
 * edges are laid down: a point moved sideways onto the rectangle's left
 * or right side still covers what lies beside it inside, a point moved up
 * or down turns its edge's part outside into a flat edge that covers
 * nothing, so the pixels inside come out as without clipping.
 */
#include "coverage.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const double kPi = 3.14159265358979323846;
const double kTolerance = 0.1;   /* pixels between a curve and its polygon */
const double kMaxStep = kPi / 4; /* at least 8 corners a circle */
const size_t kPrefetchCells = 4096; /* boxes whose pixels are fetched ahead */

bool GrowPoints(Outline* outline, int32_t more) {
    if (outline->count + more <= outline->capacity) return true;
    int64_t room = static_cast<int64_t>(outline->capacity) * 2 + more + 64;
    if (room > 0x7fffffff / 2) return false;
    double* grown = static_cast<double*>(realloc(outline->xy, sizeof(double) * 2 * static_cast<size_t>(room)));
    if (!grown) return false;
    outline->xy = grown;
    outline->capacity = static_cast<int32_t>(room);
    return true;
}

/* The angle between the corners of an arc of this radius. */
double ArcStep(double radius) {
    if (radius <= kTolerance * 2) return kMaxStep;
    double step = 2 * acos(1 - kTolerance / radius);
    return step < kMaxStep ? step : kMaxStep;
}

/* The corners of an arc: n + 1 of them from `from` to `to`, the ends on
 * the circle and those between at `inner` times the radius. */
void ArcCorners(Outline* outline, double cx, double cy, double radius, double from, double to, int32_t n, double inner) {
    if (!GrowPoints(outline, n + 1)) {
        outline->failed = 1;
        return;
    }
    double delta = (to - from) / n;
    double c = cos(delta), s = sin(delta);
    double ux = cos(from), uy = sin(from);
    double* xy = outline->xy + 2 * static_cast<size_t>(outline->count);
    for (int32_t i = 0; i <= n; ++i) {
        double r = (i == 0 || i == n) ? radius : radius * inner;
        if (i == n) {
            ux = cos(to);
            uy = sin(to);
        }
        xy[0] = cx + r * ux;
        xy[1] = cy + r * uy;
        xy += 2;
        double nx = ux * c - uy * s;
        uy = ux * s + uy * c;
        ux = nx;
    }
    outline->count += n + 1;
}

int32_t StepsFor(double radius, double sweep) {
    double steps = ceil(fabs(sweep) / ArcStep(radius));
    if (!(steps >= 1)) return 1;
    return steps > 100000 ? 100000 : static_cast<int32_t>(steps);
}

/* The factor that gives a regular polygon of corner angle `delta` the
 * area of its circle. */
double AreaFactor(double delta) {
    delta = fabs(delta);
    return delta > 1e-9 ? sqrt(delta / sin(delta)) : 1.0;
}

/* ceil of a value that is not negative */
inline int32_t CeilOf(double v) {
    int32_t i = static_cast<int32_t>(v);
    return i < v ? i + 1 : i;
}

/* Lays one edge into the cells (box coordinates, already inside the box
 * of `width` pixels and `height` rows; rows hold width + 2 cells).  Each
 * row's crossing is kept inside the box, so that rounding in the slope
 * never reaches a cell outside it. */
void AddEdge(float* cells, int32_t width, double x0, double y0, double x1, double y1) {
    int32_t rowCells = width + 2;
    if (y0 == y1) return;
    double dir = 1.0;
    if (y0 > y1) {
        double t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
        dir = -1.0;
    }
    double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    int32_t first = static_cast<int32_t>(y0); /* y0, y1 >= 0: truncation floors */
    int32_t last = CeilOf(y1);
    for (int32_t y = first; y < last; ++y) {
        float* row = cells + static_cast<size_t>(y) * rowCells;
        double top = y > y0 ? y : y0;
        double bottom = y + 1 < y1 ? y + 1 : y1;
        double dy = bottom - top;
        double xnext = y + 1 >= y1 ? x1 : x + dxdy * dy;
        if (xnext < 0) xnext = 0;
        if (xnext > width) xnext = width;
        double d = dy * dir;
        double xa = x < xnext ? x : xnext, xb = x < xnext ? xnext : x;
        int32_t ia = static_cast<int32_t>(xa);
        double xaFloor = ia;
        int32_t ib = CeilOf(xb);
        double xbCeil = ib;
        if (ib <= ia + 1) {
            double mid = 0.5 * (x + xnext) - xaFloor;
            row[ia] += static_cast<float>(d - d * mid);
            row[ia + 1] += static_cast<float>(d * mid);
        } else {
            double s = 1.0 / (xb - xa);
            double fa = xa - xaFloor;
            double a0 = 0.5 * s * (1 - fa) * (1 - fa);
            double fb = xb - xbCeil + 1;
            double am = 0.5 * s * fb * fb;
            row[ia] += static_cast<float>(d * a0);
            if (ib == ia + 2) {
                row[ia + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                double a1 = s * (1.5 - fa);
                row[ia + 1] += static_cast<float>(d * (a1 - a0));
                float step = static_cast<float>(d * s);
                for (int32_t i = ia + 2; i < ib - 1; ++i) row[i] += step;
                double a2 = a1 + (ib - ia - 3) * s;
                row[ib - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            row[ib] += static_cast<float>(d * am);
        }
        x = xnext;
    }
}

/* OVER of an opaque colour 0xffRRGGBB through an 8-bit coverage, per
 * channel (s m + d (255 - m)) / 255 rounded, two channels at a time. */
inline uint32_t Blend(uint32_t source, uint32_t target, uint32_t m) {
    uint32_t n = 255 - m;
    uint32_t rb = (source & 0xff00ffu) * m + (target & 0xff00ffu) * n + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    uint32_t ag = ((source >> 8) & 0xff00ffu) * m + ((target >> 8) & 0xff00ffu) * n + 0x800080u;
    ag = (ag + ((ag >> 8) & 0xff00ffu)) & 0xff00ff00u;
    return rb | ag;
}

double Clamp(double v, double low, double high) {
    return v < low ? low : (v > high ? high : v);
}

/* The steps of a half turn at this radius, from the outline's last one
 * when the radius is the same (pads and pens repeat). */
const OutlineTurn* TurnFor(Outline* outline, double radius) {
    OutlineTurn* turn = &outline->turn;
    if (turn->steps > 0 && turn->radius == radius) return turn;
    double steps = ceil(kPi / ArcStep(radius));
    turn->steps = steps > 50000 ? 50000 : static_cast<int32_t>(steps);
    double delta = kPi / turn->steps;
    turn->radius = radius;
    turn->c = cos(delta);
    turn->s = sin(delta);
    turn->factor = AreaFactor(delta);
    return turn;
}

/* Half a circle about (cx, cy), from the direction (ux, uy) (a unit
 * vector) turning towards larger device angles for sense 1, smaller for
 * -1; the ends on the circle, the corners between at the radius of equal
 * area. */
void HalfTurn(Outline* outline, double cx, double cy, double radius, double ux, double uy, int32_t sense) {
    const OutlineTurn* turn = TurnFor(outline, radius);
    int32_t n = turn->steps;
    if (!GrowPoints(outline, n + 1)) {
        outline->failed = 1;
        return;
    }
    double c = turn->c, s = sense * turn->s, inner = radius * turn->factor;
    double* xy = outline->xy + 2 * static_cast<size_t>(outline->count);
    double startX = radius * ux, startY = radius * uy;
    xy[0] = cx + startX;
    xy[1] = cy + startY;
    for (int32_t i = 1; i < n; ++i) {
        double nx = ux * c - uy * s;
        uy = ux * s + uy * c;
        ux = nx;
        xy[2 * i] = cx + inner * ux;
        xy[2 * i + 1] = cy + inner * uy;
    }
    xy[2 * n] = cx - startX; /* half a turn on: the opposite point */
    xy[2 * n + 1] = cy - startY;
    outline->count += n + 1;
}

}  // namespace

void OutlineReset(Outline* outline) {
    outline->count = 0;
    outline->contours = 0;
    outline->failed = 0;
}

void OutlineRelease(Outline* outline) {
    free(outline->xy);
    free(outline->starts);
    free(outline->cells);
    memset(outline, 0, sizeof(*outline));
}

void OutlineBegin(Outline* outline) {
    if (outline->contours >= outline->contourRoom) {
        int32_t room = outline->contourRoom * 2 + 8;
        int32_t* grown = static_cast<int32_t*>(realloc(outline->starts, sizeof(int32_t) * static_cast<size_t>(room)));
        if (!grown) {
            outline->failed = 1;
            return;
        }
        outline->starts = grown;
        outline->contourRoom = room;
    }
    outline->starts[outline->contours++] = outline->count;
}

void OutlinePoint(Outline* outline, double x, double y) {
    if (!GrowPoints(outline, 1)) {
        outline->failed = 1;
        return;
    }
    outline->xy[2 * static_cast<size_t>(outline->count)] = x;
    outline->xy[2 * static_cast<size_t>(outline->count) + 1] = y;
    outline->count++;
}

void OutlineArc(Outline* outline, double cx, double cy, double radius, double from, double to) {
    int32_t n = StepsFor(radius, to - from);
    ArcCorners(outline, cx, cy, radius, from, to, n, AreaFactor((to - from) / n));
}

void OutlineCircle(Outline* outline, double cx, double cy, double radius) {
    const OutlineTurn* turn = TurnFor(outline, radius);
    int32_t n = 2 * turn->steps;
    if (!GrowPoints(outline, n)) {
        outline->failed = 1;
        return;
    }
    OutlineBegin(outline);
    /* every corner at the radius of equal area */
    double r = radius * turn->factor, ux = 1, uy = 0;
    double* xy = outline->xy + 2 * static_cast<size_t>(outline->count);
    for (int32_t i = 0; i < n; ++i, xy += 2) {
        xy[0] = cx + r * ux;
        xy[1] = cy + r * uy;
        double nx = ux * turn->c - uy * turn->s;
        uy = ux * turn->s + uy * turn->c;
        ux = nx;
    }
    outline->count += n;
}

void OutlineCapsule(Outline* outline, double x1, double y1, double x2, double y2, double halfWidth) {
    double dx = x2 - x1, dy = y2 - y1;
    double length = sqrt(dx * dx + dy * dy);
    if (!(length > 1e-9)) {
        OutlineCircle(outline, x1, y1, halfWidth);
        return;
    }
    double ux = dx / length, uy = dy / length;
    OutlineBegin(outline);
    /* round the far end from its right side, then the near end from its left */
    HalfTurn(outline, x2, y2, halfWidth, uy, -ux, 1);
    HalfTurn(outline, x1, y1, halfWidth, -uy, ux, 1);
}

void OutlineArcStroke(Outline* outline, double cx, double cy, double radius, double from, double to, double halfWidth) {
    if (fabs(to - from) >= 2 * kPi) {
        /* a whole ring: the caps lie inside it */
        OutlineBegin(outline);
        OutlineArc(outline, cx, cy, radius + halfWidth, from, from + 2 * kPi);
        OutlineBegin(outline);
        OutlineArc(outline, cx, cy, radius - halfWidth, from + 2 * kPi, from);
        return;
    }
    int32_t sense = to > from ? 1 : -1;
    double toX = cos(to), toY = sin(to), fromX = cos(from), fromY = sin(from);
    OutlineBegin(outline);
    OutlineArc(outline, cx, cy, radius + halfWidth, from, to);
    HalfTurn(outline, cx + radius * toX, cy + radius * toY, halfWidth, toX, toY, sense);
    OutlineArc(outline, cx, cy, radius - halfWidth, to, from);
    HalfTurn(outline, cx + radius * fromX, cy + radius * fromY, halfWidth, -fromX, -fromY, sense);
}

int32_t FillOutline(Outline* outline, const CoverageTarget* target, uint32_t rgb) {
    if (outline->failed) return 0;
    if (outline->count < 3) return 1;
    const double* xy = outline->xy;
    double minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (int32_t i = 0; i < outline->count; ++i) {
        double x = xy[2 * i], y = xy[2 * i + 1];
        if (!isfinite(x) || !isfinite(y)) return 0;
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
    double left = fmax(floor(minX), target->left), right = fmin(ceil(maxX), target->right);
    double top = fmax(floor(minY), target->top), bottom = fmin(ceil(maxY), target->bottom);
    if (!(left < right && top < bottom)) return 1;
    int32_t boxLeft = static_cast<int32_t>(left), boxTop = static_cast<int32_t>(top);
    int32_t width = static_cast<int32_t>(right) - boxLeft, height = static_cast<int32_t>(bottom) - boxTop;
    int32_t rowCells = width + 2;
    size_t cellCount = static_cast<size_t>(rowCells) * static_cast<size_t>(height);
    if (cellCount > kCoverageCellLimit) return 0;
    if (cellCount > outline->cellRoom) {
        /* cells are kept zero between fills: the sweep clears what it read */
        float* cells = static_cast<float*>(calloc(cellCount, sizeof(float)));
        if (!cells) return 0;
        free(outline->cells);
        outline->cells = cells;
        outline->cellRoom = cellCount;
    }
    /* the box's pixels are asked for now, so that they arrive from memory
     * while the edges are laid down */
    if (cellCount <= kPrefetchCells) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* line = target->data + static_cast<size_t>(boxTop + y) * target->stride + 4 * static_cast<size_t>(boxLeft);
            for (int32_t x = 0; x < width; x += 16) __builtin_prefetch(line + 4 * static_cast<size_t>(x), 1, 3);
            __builtin_prefetch(line + 4 * static_cast<size_t>(width - 1), 1, 3);
        }
    }
    float* cells = outline->cells;
    for (int32_t c = 0; c < outline->contours; ++c) {
        int32_t first = outline->starts[c];
        int32_t end = c + 1 < outline->contours ? outline->starts[c + 1] : outline->count;
        if (end - first < 2) continue;
        double px = Clamp(xy[2 * (end - 1)] - boxLeft, 0, width), py = Clamp(xy[2 * (end - 1) + 1] - boxTop, 0, height);
        for (int32_t i = first; i < end; ++i) {
            double qx = Clamp(xy[2 * i] - boxLeft, 0, width), qy = Clamp(xy[2 * i + 1] - boxTop, 0, height);
            AddEdge(cells, width, px, py, qx, qy);
            px = qx;
            py = qy;
        }
    }
    uint32_t source = 0xff000000u | (rgb & 0xffffffu);
    for (int32_t y = 0; y < height; ++y) {
        float* row = cells + static_cast<size_t>(y) * rowCells;
        uint32_t* pixels = reinterpret_cast<uint32_t*>(target->data + static_cast<size_t>(boxTop + y) * target->stride) + boxLeft;
        float sum = 0.0f;
        for (int32_t x = 0; x < width; ++x) {
            sum += row[x];
            row[x] = 0.0f;
            float cover = fabsf(sum);
            if (cover >= 0.998f) {
                pixels[x] = source;
            } else if (cover >= 0.002f) {
                pixels[x] = Blend(source, pixels[x], static_cast<uint32_t>(cover * 255.0f + 0.5f));
            }
        }
        row[width] = 0.0f;
        row[width + 1] = 0.0f;
    }
    return 1;
}

void FillPixel(const CoverageTarget* target, int32_t x, int32_t y, uint32_t rgb) {
    if (x < target->left || x >= target->right || y < target->top || y >= target->bottom) return;
    uint32_t* pixel = reinterpret_cast<uint32_t*>(target->data + static_cast<size_t>(y) * target->stride) + x;
    *pixel = 0xff000000u | (rgb & 0xffffffu);
}
