/*
 * Flashes, strokes and the macro walk: what every coordinate block does.
 *
 * ExecuteOperation carries out the block's operation code: D01 strokes the
 * segment from the previous to the current point (or extends a region
 * contour), D02 moves (and closes an open contour), D03 flashes at the
 * current point.  Other operation codes do nothing.
 *
 * Standard apertures:
 * - C, R, O, P (either case) with the parameter counts of the AD command:
 *   circle 1-3, rectangle and obround 2-4, polygon 2-5, the extra ones being
 *   a round or rectangular hole.  A flash with any other count draws nothing.
 * - Strokes take their pen width from the first parameter (an obround from
 *   its two sizes); a rectangle is swept along the segment as a filled
 *   polygon, using only its x size.  A parameter the aperture lacks counts
 *   as 0.
 * - No aperture at all: a stroke of width 1, a flash of a 0.01 circle.
 *
 * Macro apertures: the bound primitive list is walked primitive by
 * primitive: circle (1), vector line (2, 20), outline (4), polygon (5),
 * moire (6), thermal (7), centre line (21), lower-left line (22).  Any other
 * code (comments included) ends the walk.  The exposure modifier switches
 * each primitive dark or clear; 2 toggles it.  Flashed, every primitive
 * becomes its own objects; drawn with D01, every primitive becomes one
 * straight stroke of its own width.  Values from the macro arithmetic go
 * into the drawing as computed, infinite and NaN values included; integer
 * pen widths and counts made from them saturate.
 *
 * Where the reading follows the format (ReadingRules): macro primitives
 * turn about the macro's origin, built here (a vector line as its
 * rectangle with square-cut ends); a moire is rings and a crosshair of
 * bars; a thermal is the ring less its gaps; a rectangle's stroke is the
 * rectangle of both sizes swept along the segment (an arc's pen, its x
 * size with square ends); a flashed aperture's hole shows what lies under
 * it (the shapes of the holes module).
 *
 * Lengths from apertures and primitives are in file units and are scaled by
 * magnification before they meet the current point (the circle builder
 * scales radii itself).  Pen widths go to the pens in points, exactly as
 * the sizes give them; the pens make whole drawing units of them.
 */
#include "primitives.h"

#include <math.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "AD.h"
#include "holes.h"
#include "placement.h"
#include "results.h"
#include "shape.h"
#include "state.h"

#define MODULE_TAG L"Common/primitives"

/* Bytes of the corner buffer of a rectangle aperture. */
static const size_t RectangleCornerBytes = 1408;
static const double Pi = 3.14159265358979323846;
/* 2 pi rounded to single precision: the polygons' angular step is taken in
 * single precision. */
static const float FullTurn = 6.2831854820251465f;
/* The most rings one moire draws.  Real moires have a handful; without a
 * bound, a ring count from the file with a tiny (or no) shrink per ring would
 * add billions of objects from a few bytes, and even ten thousand rings per
 * flash let a 7 KB file fill a drawing with millions of full-size discs. */
static const int32_t MaxMoireRings = 100;
/* The most vertices one regular polygon takes.  The format's polygons have 3
 * to 12; a larger count from the file is refused like one the kernel will
 * not hold, or a few bytes could ask for millions of points per flash. */
static const int32_t MaxPolygonVertices = 1000;

/* Primitive codes of the macro walk. */
enum PrimitiveCode {
    CodeCircle = 1,
    CodeVectorLine = 2,
    CodeOutline = 4,
    CodePolygon = 5,
    CodeMoire = 6,
    CodeThermal = 7,
    CodeVectorLineAlt = 20,
    CodeCentreLine = 21,
    CodeLowerLeftLine = 22,
};

/* Parameter i of a standard aperture, 0 when the aperture has fewer. */
static double ApertureParam(const Aperture* aperture, int32_t i) {
    if (aperture->params == nullptr || i < 0 || i >= aperture->paramCount) return 0.0;
    return aperture->params[i];
}

/* Gathered parameter i of a primitive, 0 past the count. */
static double PrimitiveParam(const double* params, int32_t count, int32_t i) {
    if (params == nullptr || i < 0 || i >= count) return 0.0;
    return params[i];
}

/*
 * Where the points of a macro primitive land: the flash point plus the
 * primitive's offsets (file units) times the magnification, turned by the
 * primitive's rotation about the flash point, the macro's origin, as the
 * format turns them.
 */
struct MacroFrame {
    double x, y; /* the flash point, drawing units */
    double m;    /* magnification */
    double c, s; /* cosine and sine of the rotation */
};

static MacroFrame FrameOf(const GraphicsState* state, double degrees) {
    MacroFrame frame = {state->currentX, state->currentY, state->magnification, 1.0, 0.0};
    TurnOf(degrees, &frame.c, &frame.s);
    return frame;
}

/* The point (x, y) of a primitive (file units) in drawing units. */
static void FramePoint(const MacroFrame& frame, double x, double y, VectorPoint* point) {
    memset(point, 0, sizeof *point);
    point->x = frame.x + (x * frame.c - y * frame.s) * frame.m;
    point->y = frame.y + (x * frame.s + y * frame.c) * frame.m;
}

/* A filled polygon of a macro primitive from count corners (file units,
 * at most 4) turned in the frame. */
static int32_t AddFramedCorners(void* drawing, GraphicsState* state, const MacroFrame& frame, const double corners[][2],
                                int32_t count, int32_t dark) {
    VectorPoint points[4];
    for (int32_t i = 0; i < count && i < 4; ++i) FramePoint(frame, corners[i][0], corners[i][1], &points[i]);
    return AddPolygonObject(drawing, state, points, count < 4 ? count : 4, 0.0, dark);
}

/* The centre (x, y) of a round primitive (file units) in drawing units:
 * turned about the macro's origin by the rotation when the reading turns
 * primitives there, else where the offsets put it. */
static void PrimitiveCentre(const GraphicsState* state, double x, double y, double degrees, double* cx, double* cy) {
    if (state->rules.macroOrigin && degrees != 0.0) {
        VectorPoint point;
        FramePoint(FrameOf(state, degrees), x, y, &point);
        *cx = point.x;
        *cy = point.y;
        return;
    }
    *cx = state->currentX + x * state->magnification;
    *cy = state->currentY + y * state->magnification;
}

/* A pen width in points for a length in file units, not rounded: the pen
 * takes it back to the file's unit. */
static double PenPoints(const GraphicsState* state, double length) {
    return length * state->pointsPerUnit;
}

/* The straight stroke from the previous to the current point with pen
 * widths a and b, dark flag from the exposure code. */
static int32_t StrokeLine(void* drawing, GraphicsState* state, double a, double b, int32_t exposure) {
    int32_t dark = DarkFlag(exposure, state->layerClear, state->imageNegative);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    return AddLineObject(drawing, state, state->previousX, state->previousY, state->currentX, state->currentY, a, b,
                         0.0, dark);
}

/* Records the widths for a following arc; outside an arc block also
 * strokes the segment.  Dark flag from the exposure code. */
static int32_t StrokeWithExposure(void* drawing, GraphicsState* state, double a, double b, int32_t exposure) {
    if (state->shapes.active) {
        /* the true view's aperture shape: the pen as wide as it is across */
        double across = PenAcross(state, state->currentX - state->previousX, state->currentY - state->previousY);
        a *= across;
        b *= across;
    }
    state->strokeWidthX = a;
    state->strokeWidthY = b;
    state->strokeSquareEnds = 0;
    if (state->arcBlock == 1) return ResultSuccess;
    return StrokeLine(drawing, state, a, b, exposure);
}

/* A stroke of a standard aperture: see StrokeWithExposure. */
static int32_t StrokeWithWidths(void* drawing, GraphicsState* state, double a, double b) {
    return StrokeWithExposure(drawing, state, a, b, state->operation);
}

/* The straight stroke of the segment, dark flag from the operation. */
static int32_t AddStrokeLine(void* drawing, GraphicsState* state, double a, double b) {
    return StrokeLine(drawing, state, a, b, state->operation);
}

/* A filled disc of the given diameter (file units) at the current point;
 * a hole takes the opposite flag. */
static int32_t FlashCircle(void* drawing, GraphicsState* state, double diameter, int32_t hole) {
    int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
    if (hole) dark = dark ? 0 : 1;
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    return AddCircleObject(drawing, state, state->currentX, state->currentY, diameter / 2.0, dark);
}

/* A filled axis-aligned rectangle of width x height (file units) centred on
 * the current point; a hole takes the opposite flag. */
static int32_t FlashRectangle(void* drawing, GraphicsState* state, double width, double height, int32_t hole) {
    double w = width * state->magnification;
    double h = height * state->magnification;
    int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
    if (hole) dark = dark ? 0 : 1;
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    return AddRectangleObject(drawing, state, state->currentX - w / 2.0, state->currentY - h / 2.0,
                              state->currentX + w / 2.0, state->currentY + h / 2.0, 0.0, dark);
}

/*
 * An obround of width x height (file units) at the current point: the
 * straight middle as a rectangle and the two round ends as half-disc
 * chords, above and below when it is upright, right and left otherwise.
 */
static int32_t FlashObround(void* drawing, GraphicsState* state, double width, double height) {
    int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    double m = state->magnification;
    double cx = state->currentX;
    double cy = state->currentY;
    int32_t result;
    if (height > width) {
        double shift = (height - width) * m / 2.0;
        double radius = width * m / 2.0;
        result = FlashRectangle(drawing, state, width, height - width, 0);
        if (result != ResultSuccess) return result;
        result = AddChordObject(drawing, state, cx, cy + shift, radius, 0.0, 180.0, dark);
        if (result != ResultSuccess) return result;
        return AddChordObject(drawing, state, cx, cy - shift, radius, 180.0, 180.0, dark);
    }
    double shift = (width - height) * m / 2.0;
    double radius = height * m / 2.0;
    result = FlashRectangle(drawing, state, width - height, height, 0);
    if (result != ResultSuccess) return result;
    result = AddChordObject(drawing, state, cx + shift, cy, radius, 270.0, 180.0, dark);
    if (result != ResultSuccess) return result;
    return AddChordObject(drawing, state, cx - shift, cy, radius, 90.0, 180.0, dark);
}

/*
 * A regular polygon of the given vertex count and circumscribed diameter
 * about the current point moved by the offset (file units), first vertex
 * towards positive x, then rotated.  A count of 0 or less draws nothing
 * (1); a count above MaxPolygonVertices, more than any CAD tool writes, is
 * a malformed command (0); -1 when the kernel will not give the points.  Dark flag from the exposure code.  The cosines and
 * sines of the vertex angles of up to TurnTableSize vertices are kept in
 * the state for the next polygon of that count.
 */
static int32_t FlashPolygonWithExposure(void* drawing, GraphicsState* state, double offsetX, double offsetY,
                                        double diameter, int32_t vertices, double rotation, int32_t exposure) {
    if (vertices <= 0) return ResultSuccess;
    if (vertices > MaxPolygonVertices) return ResultNothing;
    /* the describe-only reading builds nothing: it computes no vertex */
    if (state->buildObjects != 1) {
        state->drawn = 1;
        return ResultSuccess;
    }
    /* the block comes zero-filled: z and the reserved words of every
     * point stay 0 */
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(vertices), TAG_LINE));
    if (points == nullptr) return ResultNoMemory;
    double m = state->magnification;
    double radius = diameter * m / 2.0;
    double step = static_cast<double>(FullTurn / static_cast<float>(vertices));
    if (vertices <= TurnTableSize) {
        /* the angles of a count met before are in the state's table */
        if (state->memo.turnVertices != vertices) {
            for (int32_t i = 0; i < vertices; ++i) {
                double angle = static_cast<double>(i) * step;
                state->memo.turnCos[i] = i == 0 ? 1.0 : cos(angle);
                state->memo.turnSin[i] = i == 0 ? 0.0 : sin(angle);
            }
            state->memo.turnVertices = vertices;
        }
        for (int32_t i = 0; i < vertices; ++i) {
            points[i].x = state->currentX + radius * state->memo.turnCos[i] + offsetX * m;
            points[i].y = state->currentY + radius * state->memo.turnSin[i] + offsetY * m;
        }
    } else {
        for (int32_t i = 0; i < vertices; ++i) {
            double angle = static_cast<double>(i) * step;
            points[i].x = state->currentX + radius * cos(angle) + offsetX * m;
            points[i].y = state->currentY + radius * sin(angle) + offsetY * m;
        }
    }
    int32_t result = ResultSuccess;
    int32_t dark = DarkFlag(exposure, state->layerClear, state->imageNegative);
    state->drawn = 1;
    if (state->buildObjects == 1) result = AddPolygonObject(drawing, state, points, vertices, rotation, dark);
    FreeBlock(points, TAG_LINE);
    return result;
}

/*
 * Polygon primitive turned about the macro's origin: vertex count, centre
 * x, y, diameter, rotation; the first vertex towards the rotation's ray
 * from the centre, the centre itself turned too.  Counts as
 * FlashPolygonWithExposure takes them.
 */
static int32_t FlashFramedPolygon(void* drawing, GraphicsState* state, const double* p, int32_t count,
                                  int32_t exposure) {
    int32_t vertices = TruncateToInt32(PrimitiveParam(p, count, 0));
    if (vertices <= 0) return ResultSuccess;
    if (vertices > MaxPolygonVertices) return ResultNothing;
    /* the describe-only reading builds nothing: it computes no vertex */
    if (state->buildObjects != 1) {
        state->drawn = 1;
        return ResultSuccess;
    }
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(vertices), TAG_LINE));
    if (points == nullptr) return ResultNoMemory;
    MacroFrame frame = FrameOf(state, PrimitiveParam(p, count, 4));
    double x = PrimitiveParam(p, count, 1), y = PrimitiveParam(p, count, 2);
    double radius = PrimitiveParam(p, count, 3) / 2.0;
    for (int32_t i = 0; i < vertices; ++i) {
        double c, s;
        TurnOf(360.0 * i / vertices, &c, &s);
        FramePoint(frame, x + radius * c, y + radius * s, &points[i]);
    }
    int32_t result = ResultSuccess;
    int32_t dark = DarkFlag(exposure, state->layerClear, state->imageNegative);
    state->drawn = 1;
    if (state->buildObjects == 1) result = AddPolygonObject(drawing, state, points, vertices, 0.0, dark);
    FreeBlock(points, TAG_LINE);
    return result;
}

/* A regular polygon of a standard aperture: see FlashPolygonWithExposure. */
static int32_t FlashRegularPolygon(void* drawing, GraphicsState* state, double offsetX, double offsetY, double diameter,
                                   int32_t vertices, double rotation) {
    return FlashPolygonWithExposure(drawing, state, offsetX, offsetY, diameter, vertices, rotation, state->operation);
}

/*
 * The corners of a rectangle aperture of x size w swept from the previous
 * to the current point: the thickness and the extension beyond both ends
 * are w * magnification / 2 each.  Horizontal and vertical segments are
 * exact; others are a rotated box about the segment's midpoint.
 */
void SweepRectangle(const GraphicsState* state, double w, VectorPoint corners[4]) {
    double h = w * state->magnification / 2.0;
    double x0 = state->previousX, y0 = state->previousY;
    double x1 = state->currentX, y1 = state->currentY;
    double local[4][2];
    memset(corners, 0, 4 * sizeof(VectorPoint));
    if (y1 == y0) {
        double s = x0 > x1 ? -1.0 : 1.0;
        corners[0].x = x0 - s * h;
        corners[0].y = y0 + h;
        corners[1].x = x0 - s * h;
        corners[1].y = y0 - h;
        corners[2].x = x1 + s * h;
        corners[2].y = y1 - h;
        corners[3].x = x1 + s * h;
        corners[3].y = y1 + h;
        return;
    }
    if (x1 == x0) {
        double s = y0 > y1 ? -1.0 : 1.0;
        corners[0].x = x0 + h;
        corners[0].y = y0 - s * h;
        corners[1].x = x0 - h;
        corners[1].y = y0 - s * h;
        corners[2].x = x1 - h;
        corners[2].y = y1 + s * h;
        corners[3].x = x1 + h;
        corners[3].y = y1 + s * h;
        return;
    }
    double length = sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    double theta = atan((y1 - y0) / (x1 - x0));
    double c = cos(theta), s = sin(theta);
    double mx = (x0 + x1) / 2.0, my = (y0 + y1) / 2.0;
    local[0][0] = -length / 2.0 - h;
    local[0][1] = h;
    local[1][0] = -length / 2.0 - h;
    local[1][1] = -h;
    local[2][0] = length / 2.0 + h;
    local[2][1] = -h;
    local[3][0] = length / 2.0 + h;
    local[3][1] = h;
    for (int i = 0; i < 4; ++i) {
        corners[i].x = local[i][0] * c - local[i][1] * s + mx;
        corners[i].y = local[i][0] * s + local[i][1] * c + my;
    }
}

/*
 * The convex hull of count points (at most 8), counter-clockwise, into
 * hull; its number of corners (collinear points left out).
 */
static int32_t ConvexHull(VectorPoint* points, int32_t count, VectorPoint* hull) {
    for (int32_t i = 1; i < count; ++i) {
        VectorPoint p = points[i];
        int32_t j = i;
        for (; j > 0 && (points[j - 1].x > p.x || (points[j - 1].x == p.x && points[j - 1].y > p.y)); --j)
            points[j] = points[j - 1];
        points[j] = p;
    }
    auto turn = [](const VectorPoint& o, const VectorPoint& a, const VectorPoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (int32_t i = count - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    return k > 1 ? k - 1 : k;
}

/*
 * A rectangle aperture's stroke as the format sweeps it: the rectangle of
 * both sizes moved along the segment covers the hull of its corners at
 * both ends: a hexagon, or a rectangle when the segment is level, upright
 * or of no length.  The true view's shape map (mirrors, scales, swap, load
 * transforms) turns the rectangle first.  Inside an arc block only the
 * arc's pen is recorded: the x size, with square ends.  The dark flag
 * follows the operation.
 */
static int32_t StrokeSweptRectangle(void* drawing, const Aperture* aperture, GraphicsState* state) {
    double w = ApertureParam(aperture, 0), h = ApertureParam(aperture, 1);
    double x1 = state->previousX, y1 = state->previousY;
    double x2 = state->currentX, y2 = state->currentY;
    state->drawn = 1;
    if (state->arcBlock == 1) {
        state->strokeWidthX = PenPoints(state, w) * PenAcross(state, x2 - x1, y2 - y1);
        state->strokeWidthY = state->strokeWidthX;
        state->strokeSquareEnds = 1;
        return ResultSuccess;
    }
    if (state->buildObjects != 1) return ResultSuccess;
    int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
    double dx = fabs(w) * state->magnification / 2.0, dy = fabs(h) * state->magnification / 2.0;
    if (!state->shapes.active && (x1 == x2 || y1 == y2))
        return AddRectangleObject(drawing, state, fmin(x1, x2) - dx, fmin(y1, y2) - dy, fmax(x1, x2) + dx,
                                  fmax(y1, y2) + dy, 0.0, dark);
    /* the corners of the rectangle at both ends, and their hull */
    const double* m = state->shapes.active ? state->shapes.map : nullptr;
    VectorPoint corners[8], hull[16]; /* the hull's chains may hold up to 15 points on the way */
    memset(corners, 0, sizeof corners);
    memset(hull, 0, sizeof hull);
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 8; ++i) {
        double cx = signs[i % 4][0] * dx, cy = signs[i % 4][1] * dy;
        if (m != nullptr) {
            double t = m[0] * cx + m[1] * cy;
            cy = m[2] * cx + m[3] * cy;
            cx = t;
        }
        corners[i].x = (i < 4 ? x1 : x2) + cx;
        corners[i].y = (i < 4 ? y1 : y2) + cy;
    }
    int32_t count = ConvexHull(corners, 8, hull);
    if (count < 3) return ResultSuccess;
    return AddPolygonObject(drawing, state, hull, count, 0.0, dark);
}

/*
 * A rectangle aperture: the corner buffer first (-1 without it, for
 * flashes too), then a swept stroke or a flash by the parameter count.  A
 * reading that sweeps rectangles as the format does strokes them by
 * StrokeSweptRectangle.
 */
static int32_t ApplyRectangle(void* drawing, const Aperture* aperture, GraphicsState* state, int32_t mode) {
    if (mode == ModeStroke && state->rules.sweptRectangles) return StrokeSweptRectangle(drawing, aperture, state);
    VectorPoint* corners = static_cast<VectorPoint*>(AllocBlock(1, RectangleCornerBytes, TAG_LINE));
    if (corners == nullptr) return ResultNoMemory;
    int32_t result = ResultSuccess;
    if (mode == ModeStroke) {
        /* Inside an arc block the swept polygon is still added, so it
         * counts as drawn there too. */
        state->drawn = 1;
        if (state->buildObjects == 1) {
            int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
            SweepRectangle(state, ApertureParam(aperture, 0), corners);
            result = AddPolygonObject(drawing, state, corners, 4, 0.0, dark);
        }
    } else {
        int32_t n = aperture->paramCount;
        if (n >= 2 && n <= 4) {
            result = FlashRectangle(drawing, state, ApertureParam(aperture, 0), ApertureParam(aperture, 1), 0);
            if (result == ResultSuccess && n == 3) result = FlashCircle(drawing, state, ApertureParam(aperture, 2), 1);
            if (result == ResultSuccess && n == 4)
                result = FlashRectangle(drawing, state, ApertureParam(aperture, 2), ApertureParam(aperture, 3), 1);
        }
    }
    FreeBlock(corners, TAG_LINE);
    return result;
}

/* The hole of a flash: a circle from one parameter, a rectangle from two,
 * starting at parameter first; none when the count ends before it. */
static int32_t FlashHole(void* drawing, const Aperture* aperture, GraphicsState* state, int32_t first) {
    int32_t extra = aperture->paramCount - first;
    if (extra == 1) return FlashCircle(drawing, state, ApertureParam(aperture, first), 1);
    if (extra == 2)
        return FlashRectangle(drawing, state, ApertureParam(aperture, first), ApertureParam(aperture, first + 1), 1);
    return ResultSuccess;
}

/* The first hole parameter of a standard aperture's flash, or 0 when the
 * flash has no hole (or a parameter count of no row). */
static int32_t FirstHoleParam(const Aperture* aperture) {
    int32_t n = aperture->paramCount;
    switch (aperture->shape) {
        case 'C':
        case 'c': return n == 2 || n == 3 ? 1 : 0;
        case 'R':
        case 'r':
        case 'O':
        case 'o': return n == 3 || n == 4 ? 2 : 0;
        case 'P':
        case 'p': return n == 4 || n == 5 ? 3 : 0;
        default: return 0;
    }
}

/* The corners of a regular polygon aperture about the current point
 * (diameter in file units, rotation in degrees), counter-clockwise from
 * the rotation's ray, into a new block; none without memory. */
static VectorPoint* PolygonOutline(const GraphicsState* state, double diameter, int32_t vertices, double rotation) {
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(vertices), TAG_LINE));
    if (points == nullptr) return nullptr;
    double radius = diameter * state->magnification / 2.0;
    for (int32_t i = 0; i < vertices; ++i) {
        double c, s;
        TurnOf(rotation + 360.0 * i / vertices, &c, &s);
        points[i].x = state->currentX + radius * c;
        points[i].y = state->currentY + radius * s;
    }
    return points;
}

/* The outline of an obround of width x height (drawing units) about the
 * current point, counter-clockwise, its round ends flattened, into a new
 * block with its count; none without memory. */
static VectorPoint* ObroundOutline(const GraphicsState* state, double width, double height, int32_t* count) {
    int32_t level = width >= height;
    double radius = (level ? height : width) / 2.0;
    double shift = (level ? width - height : height - width) / 2.0;
    int32_t steps = ArcSteps(state, radius, Pi);
    *count = 2 * (steps + 1);
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(*count), TAG_LINE));
    if (points == nullptr) return nullptr;
    /* the right (or top) end, then the left (or bottom) one */
    for (int32_t end = 0; end < 2; ++end) {
        double sign = end == 0 ? 1.0 : -1.0;
        double ex = state->currentX + (level ? sign * shift : 0.0);
        double ey = state->currentY + (level ? 0.0 : sign * shift);
        double from = (level ? -Pi / 2.0 : 0.0) + end * Pi;
        for (int32_t i = 0; i <= steps; ++i) {
            double angle = from + Pi * i / steps;
            VectorPoint* p = &points[end * (steps + 1) + i];
            p->x = ex + radius * cos(angle);
            p->y = ey + radius * sin(angle);
        }
    }
    return points;
}

/* A convex outline block less the hole (round: holeHeight 0), released
 * here; -1 when the block is none. */
static int32_t OutlineLessHole(void* drawing, GraphicsState* state, VectorPoint* outline, int32_t count,
                               double holeWidth, double holeHeight, int32_t dark) {
    if (outline == nullptr) return ResultNoMemory;
    double cx = state->currentX, cy = state->currentY;
    int32_t result =
        holeHeight > 0.0
            ? AddOutlineLessRectangle(drawing, state, cx, cy, outline, count, holeWidth / 2.0, holeHeight / 2.0, dark)
            : AddOutlineLessCircle(drawing, state, cx, cy, outline, count, holeWidth / 2.0, dark);
    FreeBlock(outline, TAG_LINE);
    return result;
}

/*
 * The flash of a standard aperture with a hole that shows what lies under
 * it (the format's rule): the solid part less the hole, in the colour of
 * the operation, and nothing where the hole is.  A round hole in a circle
 * is a ring; a rectangular hole leaves the pieces beyond its four sides; a
 * round hole in any other shape makes one polygon of the outline and the
 * hole.  A hole without size is no hole; a hole that covers the whole
 * solid leaves nothing.
 */
static int32_t FlashOpenHole(void* drawing, const Aperture* aperture, GraphicsState* state, int32_t first) {
    double m = state->magnification;
    double holeWidth = ApertureParam(aperture, first) * m;
    double holeHeight = aperture->paramCount - first == 2 ? ApertureParam(aperture, first + 1) * m : 0.0;
    double p0 = ApertureParam(aperture, 0), p1 = ApertureParam(aperture, 1);
    int32_t round = aperture->paramCount - first == 1;
    char shape = aperture->shape;
    if (!(holeWidth > 0.0) || (!round && !(holeHeight > 0.0))) {
        /* no hole: the solid alone */
        switch (shape) {
            case 'C':
            case 'c': return FlashCircle(drawing, state, p0, 0);
            case 'R':
            case 'r': return FlashRectangle(drawing, state, p0, p1, 0);
            case 'O':
            case 'o': return FlashObround(drawing, state, p0, p1);
            default:
                return FlashRegularPolygon(drawing, state, 0.0, 0.0, p0, TruncateToInt32(p1),
                                           ApertureParam(aperture, 2));
        }
    }
    int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    double cx = state->currentX, cy = state->currentY;
    double a = holeWidth / 2.0, b = holeHeight / 2.0;
    switch (shape) {
        case 'C':
        case 'c': {
            double radius = p0 * m / 2.0;
            if (!round) return AddCircleLessRectangle(drawing, state, cx, cy, cx, cy, radius, a, b, dark);
            if (!(a < radius)) return ResultSuccess;
            return AddRing(drawing, state, cx, cy, radius, a, dark);
        }
        case 'R':
        case 'r': {
            double halfWidth = p0 * m / 2.0, halfHeight = p1 * m / 2.0;
            if (!round) return AddRectangleLessRectangle(drawing, state, cx, cy, halfWidth, halfHeight, a, b, dark);
            VectorPoint* corners =
                static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(4), TAG_LINE));
            if (corners != nullptr) {
                const double at[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (int i = 0; i < 4; ++i) {
                    corners[i].x = cx + at[i][0] * halfWidth;
                    corners[i].y = cy + at[i][1] * halfHeight;
                }
            }
            return OutlineLessHole(drawing, state, corners, 4, holeWidth, 0.0, dark);
        }
        case 'O':
        case 'o': {
            double width = p0 * m, height = p1 * m;
            if (!(width > 0.0) || !(height > 0.0)) return ResultSuccess;
            if (round) {
                int32_t count = 0;
                VectorPoint* outline = ObroundOutline(state, width, height, &count);
                return OutlineLessHole(drawing, state, outline, count, holeWidth, 0.0, dark);
            }
            /* the straight middle and the two round ends, each less the hole */
            int32_t level = width >= height;
            double radius = (level ? height : width) / 2.0;
            double shift = (level ? width - height : height - width) / 2.0;
            double ex = level ? shift : 0.0, ey = level ? 0.0 : shift;
            int32_t result = AddRectangleLessRectangle(drawing, state, cx, cy, level ? shift : radius,
                                                       level ? radius : shift, a, b, dark);
            if (result != ResultSuccess) return result;
            result = AddCircleLessRectangle(drawing, state, cx, cy, cx + ex, cy + ey, radius, a, b, dark);
            if (result != ResultSuccess || shift == 0.0) return result;
            return AddCircleLessRectangle(drawing, state, cx, cy, cx - ex, cy - ey, radius, a, b, dark);
        }
        default: {
            int32_t vertices = TruncateToInt32(p1);
            if (vertices < 3) return ResultSuccess;
            if (vertices > MaxPolygonVertices) return ResultNothing;
            VectorPoint* outline = PolygonOutline(state, p0, vertices, ApertureParam(aperture, 2));
            return OutlineLessHole(drawing, state, outline, vertices, holeWidth, holeHeight, dark);
        }
    }
}

/*
 * A standard aperture (C, R, O, P in either case) stroked (mode 1) or
 * flashed (mode 0).  Another letter, or a flash with a parameter count of
 * no row, draws nothing (1).  A hole is drawn only after its solid part
 * succeeded; a reading whose holes show what lies under them flashes an
 * aperture with a hole by FlashOpenHole.
 */
static int32_t ApplyStandardAperture(void* drawing, Aperture* aperture, GraphicsState* state, int32_t mode) {
    int32_t n = aperture->paramCount;
    int32_t result;
    if (mode == ModeFlash && state->rules.openHoles) {
        int32_t first = FirstHoleParam(aperture);
        if (first > 0) return FlashOpenHole(drawing, aperture, state, first);
    }
    switch (aperture->shape) {
        case 'C':
        case 'c':
            if (mode == ModeStroke) {
                double w = PenPoints(state, ApertureParam(aperture, 0));
                return StrokeWithWidths(drawing, state, w, w);
            }
            if (n < 1 || n > 3) return ResultSuccess;
            result = FlashCircle(drawing, state, ApertureParam(aperture, 0), 0);
            if (result != ResultSuccess) return result;
            return FlashHole(drawing, aperture, state, 1);
        case 'R':
        case 'r': return ApplyRectangle(drawing, aperture, state, mode);
        case 'O':
        case 'o':
            if (mode == ModeStroke)
                return StrokeWithWidths(drawing, state, PenPoints(state, ApertureParam(aperture, 0)),
                                        PenPoints(state, ApertureParam(aperture, 1)));
            if (n < 2 || n > 4) return ResultSuccess;
            result = FlashObround(drawing, state, ApertureParam(aperture, 0), ApertureParam(aperture, 1));
            if (result != ResultSuccess) return result;
            return FlashHole(drawing, aperture, state, 2);
        case 'P':
        case 'p': {
            if (mode == ModeStroke) {
                double w = PenPoints(state, ApertureParam(aperture, 0));
                return StrokeWithWidths(drawing, state, w, w);
            }
            if (n < 2 || n > 5) return ResultSuccess;
            double rotation = n >= 3 ? ApertureParam(aperture, 2) : 0.0;
            result = FlashRegularPolygon(drawing, state, 0.0, 0.0, ApertureParam(aperture, 0),
                                         TruncateToInt32(ApertureParam(aperture, 1)), rotation);
            if (result != ResultSuccess) return result;
            return FlashHole(drawing, aperture, state, 3);
        }
        default: return ResultSuccess;
    }
}

/*
 * The operation of a coordinate block: 1 draw (region contour, standard
 * aperture, macro, or a bare line), 2 move (closes an open contour), 3
 * flash.  1, -1 when memory runs out, or the first failing kernel result.
 */
static inline __attribute__((always_inline)) int32_t ExecuteOnce(void* drawing, Aperture* aperture,
                                                                 GraphicsState* state, RegionContour* region) {
    switch (state->operation) {
        case 1:
            if (state->regionMode == 1) {
                if (region->open != 1) {
                    int32_t result = StartRegionContour(region, state);
                    region->open = 1;
                    return result;
                }
                return AdvanceRegionContour(drawing, region, state);
            }
            if (aperture != nullptr) {
                if (aperture->shape != 0) return ApplyStandardAperture(drawing, aperture, state, ModeStroke);
                if (aperture->primitives != nullptr) return DrawMacro(drawing, aperture, state, ModeStroke);
                return ResultSuccess;
            }
            if (state->arcBlock == 1) return ResultSuccess;
            return AddStrokeLine(drawing, state, 1, 1);
        case 2:
            if (state->regionMode == 1 && region->open == 1) {
                region->open = 0;
                return AdvanceRegionContour(drawing, region, state);
            }
            return ResultSuccess;
        case 3: {
            /* the true view's aperture shape, about the flash point */
            if (state->shapes.active) StartShaping(state);
            int32_t result = ResultSuccess;
            if (aperture != nullptr) {
                if (aperture->shape != 0)
                    result = ApplyStandardAperture(drawing, aperture, state, ModeFlash);
                else if (aperture->primitives != nullptr)
                    result = DrawMacro(drawing, aperture, state, ModeFlash);
            } else {
                result = FlashCircle(drawing, state, 0.01, 0);
            }
            if (state->placement.shaping) EndShaping(state);
            return result;
        }
        default: return ResultSuccess;
    }
}

/*
 * ExecuteOnce at every copy of the step and repeat in force, for a stroke
 * or a flash (a region's contour is collected once and repeated where it
 * is closed).  The copies stop at the first result other than 1, and after
 * the first copy when it added no object (there is nothing to repeat).
 * The first copy's result, or the failing one.
 */
static __attribute__((noinline)) int32_t ExecuteCopies(void* drawing, Aperture* aperture, GraphicsState* state,
                                                       RegionContour* region, int64_t copies) {
    int32_t result = ResultSuccess;
    for (int64_t k = 0; k < copies; ++k) {
        PlaceCopy(state, k);
        int64_t before = state->objectsAdded;
        result = ExecuteOnce(drawing, aperture, state, region);
        if (result != ResultSuccess || state->objectsAdded == before) break;
    }
    EndCopies(state);
    return result;
}

int32_t ExecuteOperation(void* drawing, Aperture* aperture, GraphicsState* state, RegionContour* region) {
    int64_t copies = CopyCount(state);
    if (copies != 1 && state->operation != 2 && !(state->operation == 1 && state->regionMode == 1))
        return ExecuteCopies(drawing, aperture, state, region, copies);
    return ExecuteOnce(drawing, aperture, state, region);
}

/* Circle primitive: diameter, centre x, centre y. */
static int32_t FlashMacroCircle(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    double m = state->magnification;
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    return AddCircleObject(drawing, state, state->currentX + PrimitiveParam(p, count, 1) * m,
                           state->currentY + PrimitiveParam(p, count, 2) * m, PrimitiveParam(p, count, 0) / 2.0, dark);
}

/*
 * Vector line primitive as the format draws it: the rectangle of the
 * line's width along it, with square-cut ends, turned about the macro's
 * origin.  A line without length or width covers nothing.
 */
static int32_t FlashFramedVectorLine(void* drawing, GraphicsState* state, const double* p, int32_t count,
                                     int32_t dark) {
    double half = fabs(PrimitiveParam(p, count, 0)) / 2.0;
    double x1 = PrimitiveParam(p, count, 1), y1 = PrimitiveParam(p, count, 2);
    double x2 = PrimitiveParam(p, count, 3), y2 = PrimitiveParam(p, count, 4);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    double length = hypot(x2 - x1, y2 - y1);
    if (!(length > 0.0) || !(half > 0.0)) return ResultSuccess;
    double nx = -(y2 - y1) / length * half, ny = (x2 - x1) / length * half;
    const double corners[4][2] = {{x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x2 - nx, y2 - ny}, {x2 + nx, y2 + ny}};
    return AddFramedCorners(drawing, state, FrameOf(state, PrimitiveParam(p, count, 5)), corners, 4, dark);
}

/* Vector line primitive: width, start x, start y, end x, end y, rotation
 * (a width of 0 is the pens' business, as every stroke's).  A reading that
 * turns primitives about the macro's origin draws it by
 * FlashFramedVectorLine. */
static int32_t FlashVectorLine(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    if (state->rules.macroOrigin) return FlashFramedVectorLine(drawing, state, p, count, dark);
    double m = state->magnification;
    double w = PenPoints(state, PrimitiveParam(p, count, 0));
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    return AddLineObject(drawing, state, state->currentX + PrimitiveParam(p, count, 1) * m,
                         state->currentY + PrimitiveParam(p, count, 2) * m,
                         state->currentX + PrimitiveParam(p, count, 3) * m,
                         state->currentY + PrimitiveParam(p, count, 4) * m, w, w, PrimitiveParam(p, count, 5), dark);
}

/* A rectangle of a macro primitive between two corners (file units),
 * turned by its rotation about the macro's origin: a polygon of its four
 * corners. */
static int32_t AddFramedRectangle(void* drawing, GraphicsState* state, double x0, double y0, double x1, double y1,
                                  double degrees, int32_t dark) {
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return AddFramedCorners(drawing, state, FrameOf(state, degrees), corners, 4, dark);
}

/* Centre line primitive: width, height, centre x, centre y, rotation. */
static int32_t FlashCentreLine(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    double m = state->magnification;
    double w = PrimitiveParam(p, count, 0), h = PrimitiveParam(p, count, 1);
    double x = PrimitiveParam(p, count, 2), y = PrimitiveParam(p, count, 3);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    double rotation = PrimitiveParam(p, count, 4);
    if (state->rules.macroOrigin && rotation != 0.0)
        return AddFramedRectangle(drawing, state, x - w / 2.0, y - h / 2.0, x + w / 2.0, y + h / 2.0, rotation, dark);
    return AddRectangleObject(drawing, state, state->currentX + (x - w / 2.0) * m, state->currentY + (y - h / 2.0) * m,
                              state->currentX + (x + w / 2.0) * m, state->currentY + (y + h / 2.0) * m,
                              PrimitiveParam(p, count, 4), dark);
}

/* Lower-left line primitive: width, height, lower-left x, y, rotation. */
static int32_t FlashLowerLeftLine(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    double m = state->magnification;
    double w = PrimitiveParam(p, count, 0), h = PrimitiveParam(p, count, 1);
    double x = PrimitiveParam(p, count, 2), y = PrimitiveParam(p, count, 3);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    double rotation = PrimitiveParam(p, count, 4);
    if (state->rules.macroOrigin && rotation != 0.0)
        return AddFramedRectangle(drawing, state, x, y, x + w, y + h, rotation, dark);
    return AddRectangleObject(drawing, state, state->currentX + x * m, state->currentY + y * m,
                              state->currentX + (x + w) * m, state->currentY + (y + h) * m, PrimitiveParam(p, count, 4),
                              dark);
}

/*
 * Outline primitive: vertex count k, then k + 1 points (the closing one as
 * the file gives it), then rotation.  A first point on the y axis is drawn
 * like any other; k below 1 draws nothing (1); -1 when the kernel will not
 * give the points.
 */
static int32_t FlashOutline(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    if (count < 3) return ResultSuccess;
    int32_t vertices = (count - 2) / 2; /* k + 1 */
    if (vertices < 2) return ResultSuccess;
    /* the describe-only reading builds nothing: it computes no vertex */
    if (state->buildObjects != 1) {
        state->drawn = 1;
        return ResultSuccess;
    }
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(vertices), TAG_LINE));
    if (points == nullptr) return ResultNoMemory;
    double m = state->magnification;
    double rotation = p[count - 1];
    if (state->rules.macroOrigin && rotation != 0.0) {
        /* turned about the macro's origin here, not by the kernel */
        MacroFrame frame = FrameOf(state, rotation);
        for (int32_t i = 0; i < vertices; ++i) FramePoint(frame, p[1 + 2 * i], p[2 + 2 * i], &points[i]);
        rotation = 0.0;
    } else {
        for (int32_t i = 0; i < vertices; ++i) {
            points[i].x = state->currentX + p[1 + 2 * i] * m;
            points[i].y = state->currentY + p[2 + 2 * i] * m;
        }
    }
    int32_t result = ResultSuccess;
    state->drawn = 1;
    if (state->buildObjects == 1) result = AddPolygonObject(drawing, state, points, vertices, rotation, dark);
    FreeBlock(points, TAG_LINE);
    return result;
}

/*
 * A bar of the given half sizes (drawing units) about (x, y), turned by
 * the angle about its middle: a rectangle, or a polygon of its corners.
 */
static int32_t AddTurnedBar(void* drawing, GraphicsState* state, double x, double y, double halfX, double halfY,
                            double degrees, int32_t dark) {
    if (degrees == 0.0)
        return AddRectangleObject(drawing, state, x - halfX, y - halfY, x + halfX, y + halfY, 0.0, dark);
    double c, s;
    TurnOf(degrees, &c, &s);
    const double at[4][2] = {{-halfX, -halfY}, {halfX, -halfY}, {halfX, halfY}, {-halfX, halfY}};
    VectorPoint corners[4];
    memset(corners, 0, sizeof corners);
    for (int i = 0; i < 4; ++i) {
        corners[i].x = x + at[i][0] * c - at[i][1] * s;
        corners[i].y = y + at[i][0] * s + at[i][1] * c;
    }
    return AddPolygonObject(drawing, state, corners, 4, 0.0, dark);
}

/*
 * Moire primitive as the format draws it: rings of the given thickness,
 * each one thickness and one gap inside the one before, while the ring
 * count and the outer diameter last (a ring with no room inside is a
 * disc, the last), then the crosshair: two bars of its thickness and
 * length across the centre, turned by the rotation.  The centre turns
 * about the macro's origin as FlashMoire places it.  Objects only when
 * they are built; at most MaxMoireRings rings.
 */
static int32_t FlashMoireRings(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    double m = state->magnification;
    double rotation = PrimitiveParam(p, count, 8);
    double x, y;
    PrimitiveCentre(state, PrimitiveParam(p, count, 0), PrimitiveParam(p, count, 1), rotation, &x, &y);
    double outer = PrimitiveParam(p, count, 2);
    double thickness = PrimitiveParam(p, count, 3), gap = PrimitiveParam(p, count, 4);
    int32_t rings = TruncateToInt32(PrimitiveParam(p, count, 5));
    if (rings > MaxMoireRings) rings = MaxMoireRings;
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    for (int32_t ring = 0; ring < rings && thickness > 0.0 && outer > 0.0; ++ring) {
        double inner = outer - 2.0 * thickness;
        int32_t result = inner > 0.0 ? AddRing(drawing, state, x, y, outer * m / 2.0, inner * m / 2.0, dark)
                                     : AddCircleObject(drawing, state, x, y, outer / 2.0, dark);
        if (result != ResultSuccess) return result;
        if (!(inner > 0.0)) break;
        double next = outer - 2.0 * (thickness + gap);
        if (!(next < outer)) break;
        outer = next;
    }
    double halfLength = PrimitiveParam(p, count, 7) * m / 2.0;
    double halfThickness = PrimitiveParam(p, count, 6) * m / 2.0;
    if (!(halfLength > 0.0) || !(halfThickness > 0.0)) return ResultSuccess;
    int32_t result = AddTurnedBar(drawing, state, x, y, halfLength, halfThickness, rotation, dark);
    if (result != ResultSuccess) return result;
    return AddTurnedBar(drawing, state, x, y, halfThickness, halfLength, rotation, dark);
}

/*
 * Moire primitive: centre x, y, outer diameter, ring thickness, ring gap,
 * ring count, crosshair thickness, crosshair length, rotation.  The rings
 * are concentric filled discs of shrinking radius (the middle line of each
 * ring), then the two crosshair lines.  Objects only when they are built; 2 when
 * the first ring has no radius.  The rings stop when the radius no longer
 * shrinks (a gap and thickness adding up to 0 or less, or NaN) and after
 * MaxMoireRings.
 */
static int32_t FlashMoire(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    if (state->rules.moireRings) return FlashMoireRings(drawing, state, p, count, dark);
    double m = state->magnification;
    double x, y;
    PrimitiveCentre(state, PrimitiveParam(p, count, 0), PrimitiveParam(p, count, 1), PrimitiveParam(p, count, 8), &x,
                    &y);
    double thickness = PrimitiveParam(p, count, 3);
    double gap = PrimitiveParam(p, count, 4);
    double radius = (PrimitiveParam(p, count, 2) - thickness) / 2.0;
    if (radius <= 0.0) return ResultGoOn;
    int32_t rings = TruncateToInt32(PrimitiveParam(p, count, 5));
    if (rings > MaxMoireRings) rings = MaxMoireRings;
    /* A moire is drawable: the describe-only reading (no objects built)
     * must see it too, or a file of moire pads would describe as empty. */
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    while (rings > 0) {
        --rings;
        int32_t result = AddCircleObject(drawing, state, x, y, radius, dark);
        if (result != ResultSuccess) return result;
        double next = radius - gap - thickness;
        if (next <= 0.0 || !(next < radius)) break;
        radius = next;
    }
    double half = PrimitiveParam(p, count, 7) * m / 2.0;
    double w = PenPoints(state, PrimitiveParam(p, count, 6));
    double rotation = PrimitiveParam(p, count, 8);
    int32_t result = AddLineObject(drawing, state, x - half, y, x + half, y, w, w, rotation, dark);
    if (result != ResultSuccess) return result;
    return AddLineObject(drawing, state, x, y - half, x, y + half, w, w, rotation, dark);
}

/*
 * Thermal primitive: centre x, y, outer diameter, inner diameter, gap,
 * rotation.  Four quarter arcs along the ring's middle line with the gaps
 * on the axes, stroked as wide as the ring.  Objects only when they are built.
 */
static int32_t FlashThermal(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t exposure) {
    /* Drawable whether or not objects are built (see FlashMoire). */
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    double m = state->magnification;
    double rotation = PrimitiveParam(p, count, 5);
    double x, y;
    PrimitiveCentre(state, PrimitiveParam(p, count, 0), PrimitiveParam(p, count, 1), rotation, &x, &y);
    double outer = PrimitiveParam(p, count, 2), inner = PrimitiveParam(p, count, 3);
    double ro = outer * m / 2.0, ri = inner * m / 2.0;
    double g = PrimitiveParam(p, count, 4) * m / 2.0;
    /* the format's thermal: the ring less the cross of gaps */
    if (state->rules.thermalGaps)
        return AddRingQuarters(drawing, state, x, y, ro, ri, g, rotation,
                               DarkFlag(exposure, state->layerClear, state->imageNegative));
    double rm = (ro + ri) / 2.0;
    double w = PenPoints(state, (outer - inner) / 2.0);
    state->drawn = 1;
    int32_t result = DrawArc(drawing, state, x + g, y + rm, x + rm, y + g, x, y, rotation, w, w, 0, 1, exposure);
    if (result != ResultSuccess) return result;
    result = DrawArc(drawing, state, x - g, y + rm, x - rm, y + g, x, y, rotation, w, w, 0, 0, exposure);
    if (result != ResultSuccess) return result;
    result = DrawArc(drawing, state, x + rm, y - g, x + g, y - rm, x, y, rotation, w, w, 0, 1, exposure);
    if (result != ResultSuccess) return result;
    return DrawArc(drawing, state, x - rm, y - g, x - g, y - rm, x, y, rotation, w, w, 0, 0, exposure);
}

/*
 * One primitive with its gathered parameters (after the exposure): mode 1
 * strokes the segment once with the primitive's widths, mode 0 flashes it
 * at the current point.  The exposure state gives the dark flag.  An
 * unknown code draws nothing (1).
 */
static int32_t DrawPrimitive(void* drawing, GraphicsState* state, int32_t code, const double* params, int32_t count,
                             int32_t mode, int32_t exposure) {
    if (mode == ModeStroke) {
        double a, b;
        switch (code) {
            case CodeCircle:
            case CodeVectorLine:
            case CodeVectorLineAlt: a = b = PenPoints(state, PrimitiveParam(params, count, 0)); break;
            case CodeOutline: a = b = 1; break;
            case CodePolygon: a = b = PenPoints(state, PrimitiveParam(params, count, 3)); break;
            case CodeMoire:
            case CodeThermal: a = b = PenPoints(state, PrimitiveParam(params, count, 2)); break;
            case CodeCentreLine:
            case CodeLowerLeftLine:
                a = PenPoints(state, PrimitiveParam(params, count, 0));
                b = PenPoints(state, PrimitiveParam(params, count, 1));
                break;
            default: return ResultSuccess;
        }
        return StrokeWithExposure(drawing, state, a, b, exposure);
    }

    int32_t dark = DarkFlag(exposure, state->layerClear, state->imageNegative);
    switch (code) {
        case CodeCircle: return FlashMacroCircle(drawing, state, params, count, dark);
        case CodeVectorLine:
        case CodeVectorLineAlt: return FlashVectorLine(drawing, state, params, count, dark);
        case CodeOutline: return FlashOutline(drawing, state, params, count, dark);
        case CodePolygon:
            if (state->rules.macroOrigin && PrimitiveParam(params, count, 4) != 0.0)
                return FlashFramedPolygon(drawing, state, params, count, exposure);
            return FlashPolygonWithExposure(drawing, state, PrimitiveParam(params, count, 1),
                                            PrimitiveParam(params, count, 2), PrimitiveParam(params, count, 3),
                                            TruncateToInt32(PrimitiveParam(params, count, 0)),
                                            PrimitiveParam(params, count, 4), exposure);
        case CodeMoire: return FlashMoire(drawing, state, params, count, dark);
        case CodeThermal: return FlashThermal(drawing, state, params, count, exposure);
        case CodeCentreLine: return FlashCentreLine(drawing, state, params, count, dark);
        case CodeLowerLeftLine: return FlashLowerLeftLine(drawing, state, params, count, dark);
        default: return ResultSuccess;
    }
}

/*
 * The number of parameters a primitive takes after its exposure (into
 * *count) and whether it has an exposure; 0 for a code that names no
 * primitive.  The outline's count depends on its vertex count k, the item
 * after the exposure (0 when that lies past the list's end); a malformed
 * outline gives -1: one without a count (the statement's end where the
 * count should be, as in "4,1*"), a count that does not fit 32 bits, or a
 * k above the items left in the list (vertices the file does not give,
 * each a point of memory and drawing).
 */
static int32_t PrimitiveShape(const Aperture* aperture, int32_t index, int32_t code, int64_t* count,
                              int32_t* hasExposure) {
    *hasExposure = 1;
    switch (code) {
        case CodeCircle: *count = 3; return 1;
        case CodeVectorLine:
        case CodeVectorLineAlt: *count = 6; return 1;
        case CodePolygon: *count = 5; return 1;
        case CodeCentreLine:
        case CodeLowerLeftLine: *count = 5; return 1;
        case CodeMoire:
            *hasExposure = 0;
            *count = 9;
            return 1;
        case CodeThermal:
            *hasExposure = 0;
            *count = 6;
            return 1;
        case CodeOutline: {
            int64_t k = 0;
            if (index + 2 < aperture->itemCount) {
                double count = aperture->primitives[index + 2];
                if (count == EndOfPrimitive) return -1;
                k = TruncateToInt32(count);
            }
            if (k > aperture->itemCount - index) return -1;
            *count = 2 * k + 4;
            if (*count > INT32_MAX) return -1;
            if (*count < 0) *count = 0;
            return 1;
        }
        default: return 0;
    }
}

/*
 * One unit: the lengths of a primitive's parameters (after the exposure)
 * converted into the drawing's unit; counts and rotations stay.
 */
static void ConvertPrimitiveUnit(int32_t code, double* params, int32_t count, double scale) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t length;
        switch (code) {
            case CodeCircle: length = i <= 2; break;
            case CodeVectorLine:
            case CodeVectorLineAlt: length = i <= 4; break;
            case CodeOutline: length = i >= 1 && i < count - 1; break;
            case CodePolygon: length = i >= 1 && i <= 3; break;
            case CodeMoire: length = i <= 4 || i == 6 || i == 7; break;
            case CodeThermal: length = i <= 4; break;
            case CodeCentreLine:
            case CodeLowerLeftLine: length = i <= 3; break;
            default: length = 0; break;
        }
        if (length) params[i] *= scale;
    }
}

/*
 * Walks a macro aperture's primitive list from its first item, drawing
 * every primitive in the mode given (1 drawn, 0 flashed) with the exposure
 * state that starts as the operation code.  Missing parameters are 0.  The
 * walk ends at a code that names no primitive (1), at the end of the list,
 * or at the first result below 1.  A primitive with a value that is not a
 * finite number draws nothing and the walk goes on.  Returns 1, 0 for a malformed primitive
 * (an outline whose count is missing or exceeds its values, a polygon of
 * more vertices than MaxPolygonVertices), -1 when memory runs out, or the
 * first failing kernel result.
 */
/* Parameters of a primitive held on the stack: every primitive but an
 * outline of more than 29 vertices. */
enum { LocalParams = 64 };

int32_t DrawMacro(void* drawing, Aperture* aperture, GraphicsState* state, int32_t mode) {
    const double* list = aperture->primitives;
    int32_t items = aperture->itemCount;
    int32_t exposure = state->operation;
    int32_t index = 0;
    if (list == nullptr || items <= 0) return ResultSuccess;
    for (;;) {
        int32_t code = TruncateToInt32(list[index]);
        int64_t wanted = 0;
        int32_t hasExposure = 0;
        int32_t known = PrimitiveShape(aperture, index, code, &wanted, &hasExposure);
        if (known == 0) return ResultSuccess;
        if (known < 0) return ResultNothing;
        int32_t count = static_cast<int32_t>(wanted);
        /* every parameter is written below, a missing one as 0; the few
         * values of most primitives stay on the stack, so that a flash of
         * a macro of many primitives asks for no block per primitive */
        double local[LocalParams];
        double* params = count <= LocalParams ? local : nullptr;
        if (count > LocalParams) {
            params = static_cast<double*>(AllocBlock(sizeof(double), static_cast<size_t>(count), TAG_LINE));
            if (params == nullptr) return ResultNoMemory;
        }
        ++index;
        if (hasExposure && index < items) {
            double value = list[index];
            if (value == 2.0)
                exposure = exposure == 0 ? 1 : 0;
            else
                exposure = TruncateToInt32(value);
            ++index;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (index < items && list[index] != EndOfPrimitive)
                params[i] = list[index++];
            else
                params[i] = 0.0;
        }
        if (aperture->unitScale != 0.0 && aperture->unitScale != 1.0)
            ConvertPrimitiveUnit(code, params, count, aperture->unitScale);
        // A value that is not finite (the macro arithmetic's division by
        // zero, or an overflow) gives the builders no size, centre or angle:
        // the primitive draws nothing, as a degenerate one.
        int32_t finite = 1;
        for (int32_t i = 0; i < count && finite; ++i) finite = isfinite(params[i]) ? 1 : 0;
        int32_t result = finite ? DrawPrimitive(drawing, state, code, params, count, mode, exposure) : ResultGoOn;
        if (params != local) FreeBlock(params, TAG_LINE);
        ++index;
        if (index >= items || result < ResultSuccess) return result;
    }
}
