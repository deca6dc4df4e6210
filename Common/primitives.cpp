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
#include "placement.h"
#include "results.h"
#include "shape.h"
#include "state.h"

#define MODULE_TAG L"Common/primitives"

/* Bytes of the corner buffer of a rectangle aperture. */
static const size_t RectangleCornerBytes = 1408;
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
 * A rectangle aperture: the corner buffer first (-1 without it, for
 * flashes too), then a swept stroke or a flash by the parameter count.
 */
static int32_t ApplyRectangle(void* drawing, const Aperture* aperture, GraphicsState* state, int32_t mode) {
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

/*
 * A standard aperture (C, R, O, P in either case) stroked (mode 1) or
 * flashed (mode 0).  Another letter, or a flash with a parameter count of
 * no row, draws nothing (1).  A hole is drawn only after its solid part
 * succeeded.
 */
static int32_t ApplyStandardAperture(void* drawing, Aperture* aperture, GraphicsState* state, int32_t mode) {
    int32_t n = aperture->paramCount;
    int32_t result;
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

/* Vector line primitive: width, start x, start y, end x, end y, rotation
 * (a width of 0 is the pens' business, as every stroke's). */
static int32_t FlashVectorLine(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    double m = state->magnification;
    double w = PenPoints(state, PrimitiveParam(p, count, 0));
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
    return AddLineObject(drawing, state, state->currentX + PrimitiveParam(p, count, 1) * m,
                         state->currentY + PrimitiveParam(p, count, 2) * m,
                         state->currentX + PrimitiveParam(p, count, 3) * m,
                         state->currentY + PrimitiveParam(p, count, 4) * m, w, w, PrimitiveParam(p, count, 5), dark);
}

/* Centre line primitive: width, height, centre x, centre y, rotation. */
static int32_t FlashCentreLine(void* drawing, GraphicsState* state, const double* p, int32_t count, int32_t dark) {
    double m = state->magnification;
    double w = PrimitiveParam(p, count, 0), h = PrimitiveParam(p, count, 1);
    double x = PrimitiveParam(p, count, 2), y = PrimitiveParam(p, count, 3);
    state->drawn = 1;
    if (state->buildObjects != 1) return ResultSuccess;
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
    VectorPoint* points =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(vertices), TAG_LINE));
    if (points == nullptr) return ResultNoMemory;
    memset(points, 0, sizeof(VectorPoint) * static_cast<size_t>(vertices));
    double m = state->magnification;
    for (int32_t i = 0; i < vertices; ++i) {
        points[i].x = state->currentX + p[1 + 2 * i] * m;
        points[i].y = state->currentY + p[2 + 2 * i] * m;
    }
    int32_t result = ResultSuccess;
    state->drawn = 1;
    if (state->buildObjects == 1) result = AddPolygonObject(drawing, state, points, vertices, p[count - 1], dark);
    FreeBlock(points, TAG_LINE);
    return result;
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
    double m = state->magnification;
    double x = state->currentX + PrimitiveParam(p, count, 0) * m;
    double y = state->currentY + PrimitiveParam(p, count, 1) * m;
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
    double x = state->currentX + PrimitiveParam(p, count, 0) * m;
    double y = state->currentY + PrimitiveParam(p, count, 1) * m;
    double outer = PrimitiveParam(p, count, 2), inner = PrimitiveParam(p, count, 3);
    double ro = outer * m / 2.0, ri = inner * m / 2.0;
    double rm = (ro + ri) / 2.0;
    double g = PrimitiveParam(p, count, 4) * m / 2.0;
    double rotation = PrimitiveParam(p, count, 5);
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
        double* params = nullptr;
        if (count > 0) {
            /* every parameter is written below, a missing one as 0 */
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
        FreeBlock(params, TAG_LINE);
        ++index;
        if (index >= items || result < ResultSuccess) return result;
    }
}
