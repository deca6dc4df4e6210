/*
 * Holes and cuts: filled shapes that the kernel has no object for, made of
 * the objects it has, so that what a hole or a gap leaves open shows what
 * lies under it: a ring, a convex outline with a round hole, a circle, a
 * rectangle or a convex polygon less a centred rectangle, and the four
 * quarters of a ring cut by a cross of gaps.  Lengths are drawing units
 * about a centre (cx, cy); the dark flag is the caller's.
 */
#ifndef COMMON_HOLES_H
#define COMMON_HOLES_H

#include <stdint.h>

#include "../host/VectorKernel.h"

struct GraphicsState;

/* Releases the outlines and the block the builders keep in the state's
 * memo (TearDownParse). */
void ReleaseKeptOutlines(GraphicsState* state);

/* The cosine and sine of a turn in degrees, exact at quarter turns. */
void TurnOf(double degrees, double* c, double* s);

/* The ring between two radii about the centre, one stroked full circle. */
int32_t AddRing(void* drawing, GraphicsState* state, double cx, double cy, double outer, double inner, int32_t dark);

/* A convex outline (count points about the centre, either way round) less
 * a round hole of the given radius about the centre: one polygon.  -1
 * when the kernel will not give the points. */
int32_t AddOutlineLessCircle(void* drawing, GraphicsState* state, double cx, double cy, const VectorPoint* outline,
                             int32_t count, double radius, int32_t dark);

/* A disc about (qx, qy), a rectangle of half sizes (halfWidth, halfHeight)
 * about the centre, or a convex outline, less the rectangle of half sizes
 * (a, b) about the centre: the pieces beyond each of the hole's four
 * sides. */
int32_t AddCircleLessRectangle(void* drawing, GraphicsState* state, double cx, double cy, double qx, double qy,
                               double radius, double a, double b, int32_t dark);
int32_t AddRectangleLessRectangle(void* drawing, GraphicsState* state, double cx, double cy, double halfWidth,
                                  double halfHeight, double a, double b, int32_t dark);
int32_t AddOutlineLessRectangle(void* drawing, GraphicsState* state, double cx, double cy, const VectorPoint* outline,
                                int32_t count, double a, double b, int32_t dark);

/* The four quarters of the ring between radii inner and outer about the
 * centre, cut by gaps of the given half width along both axes, the whole
 * turned by the angle (degrees) about the centre: one polygon. */
int32_t AddRingQuarters(void* drawing, GraphicsState* state, double cx, double cy, double outer, double inner,
                        double halfGap, double degrees, int32_t dark);

#endif
