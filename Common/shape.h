/*
 * Shapes: the drawing target's object builders with the dark/clear rule,
 * pens, brushes and the default layer; circular arcs; region contours.
 */
#ifndef COMMON_SHAPE_H
#define COMMON_SHAPE_H

#include <stdint.h>

#include "../host/VectorKernel.h"
#include "state.h"

struct GraphicsState;

struct RegionContour {
    VectorPoint* points; /* owned; the contour's vertices, drawing units; null when none is held */
    int32_t capacity;    /* bytes of points; starts at 560, grows by half */
    int32_t count;       /* vertices collected */
    uint32_t open;       /* 1 while a contour is being collected */
};

/*
 * A double truncated towards zero into a 32-bit integer, saturating: NaN
 * gives 0, values beyond the range give INT32_MAX or INT32_MIN.  A plain
 * conversion of such values is undefined, and they do come from the macro
 * arithmetic (a division by zero) and from huge sizes in a file.  Inline,
 * as it stands in every pen width.
 */
inline int32_t TruncateToInt32(double value) {
    if (value != value) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

/*
 * Dark (1) or clear (0).  An operation or exposure code of 1 or 3 (draw,
 * flash, exposure on) is dark on a dark layer of a positive image; every
 * other code (a move, an exposure that is off) is the opposite.  Clear
 * polarity and a negative image each flip the result, but not both together.
 * Inline, as every flash and stroke asks for it.
 */
inline int32_t DarkFlag(int32_t code, int32_t clear, int32_t negative) {
    if (code == 1 || code == 3) return (clear == 0 && negative == 0) ? 1 : 0;
    return (clear != 0 || negative != 0) ? 1 : 0;
}

/* Pen widths a and b in points; see shape.cpp. */
void MakePen(void* drawing, const GraphicsState* state, double a, double b, int32_t dark, PenDescriptor* pen);
void MakeBrush(void* drawing, int32_t dark, BrushDescriptor* brush);
int32_t CreateDefaultLayer(void* drawing);

int32_t AddLineObject(void* drawing, GraphicsState* state, double x1, double y1, double x2, double y2, double a,
                      double b, double angle, int32_t dark);
int32_t AddRectangleObject(void* drawing, GraphicsState* state, double x1, double y1, double x2, double y2,
                           double angle, int32_t dark);
int32_t AddPolygonObject(void* drawing, GraphicsState* state, VectorPoint* points, int32_t count, double angle,
                         int32_t dark);
/* radius in file units; the builder applies magnification. */
int32_t AddCircleObject(void* drawing, GraphicsState* state, double cx, double cy, double radius, int32_t dark);
int32_t AddArcObject(void* drawing, GraphicsState* state, double cx, double cy, double radius, double start,
                     double sweep, double angle, double a, double b, int32_t dark);
int32_t AddChordObject(void* drawing, GraphicsState* state, double cx, double cy, double radius, double start,
                       double sweep, int32_t dark);

/* The end of a reading that builds objects: the negative image's
 * background is given the drawing's extent (see ImageBackground), and a
 * knockout being measured its box (FinishKnockout). */
void FinishImage(void* drawing, GraphicsState* state);
/* A knockout of a border (see Knockout): its rectangle is given the box
 * of the objects since it started; nothing is measured any more. */
void FinishKnockout(void* drawing, GraphicsState* state);

/* One arc about the centre of the given radius, start angle and sweep (a
 * filled chord inside a region, else stroked, with square ends when
 * squareEnds is 1); its dark flag from the exposure code.  ResultSuccess
 * or the builder's result. */
int32_t DrawArcSweep(void* drawing, GraphicsState* state, double centreX, double centreY, double radius, double start,
                     double sweep, double rotation, double widthA, double widthB, uint32_t inRegion, int32_t exposure,
                     int32_t squareEnds);
/* One arc from start to end about the centre, in the given direction (the
 * end point's radius), drawn as DrawArcSweep draws it.  ResultSuccess,
 * ResultGoOn when the start is the centre, or the builder's result. */
int32_t DrawArcEnds(void* drawing, GraphicsState* state, double startX, double startY, double endX, double endY,
                    double centreX, double centreY, double rotation, double widthA, double widthB, uint32_t inRegion,
                    int32_t clockwise, int32_t exposure, int32_t squareEnds);
/* DrawArcEnds with round ends. */
inline int32_t DrawArc(void* drawing, GraphicsState* state, double startX, double startY, double endX, double endY,
                       double centreX, double centreY, double rotation, double widthA, double widthB, uint32_t inRegion,
                       int32_t clockwise, int32_t exposure) {
    return DrawArcEnds(drawing, state, startX, startY, endX, endY, centreX, centreY, rotation, widthA, widthB, inRegion,
                       clockwise, exposure, 0);
}

/* The equal steps in which an arc of the given radius (drawing units) and
 * span (radians) is flattened into chords within a micrometre of it: see
 * shape.cpp. */
int32_t ArcSteps(const GraphicsState* state, double radius, double span);

int32_t StartRegionContour(RegionContour* region, GraphicsState* state); /* ResultSuccess or ResultNoMemory */
int32_t AdvanceRegionContour(void* drawing, RegionContour* region, GraphicsState* state);
/* An arc's points (centre, radius, start angle and sweep in degrees, run
 * backwards when reversed) before the last point of an open contour. */
int32_t ArcIntoContour(RegionContour* region, const GraphicsState* state, double cx, double cy, double radius,
                       double start, double sweep, int32_t reversed);
int32_t EndRegion(void* drawing, RegionContour* region, GraphicsState* state); /* 1 or negative */
/* Releases the points of a contour still held (teardown). */
void ReleaseRegion(RegionContour* region);

#endif
