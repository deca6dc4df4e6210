/*
 * The painter's own anti-aliased filler for 32-bit image surfaces: closed
 * outlines in device pixels, each pixel covered by the exact share of its
 * area that the outline encloses (non-zero winding), blended over the
 * pixels in one opaque colour.  Internal to the vector kernel.
 */
#ifndef KERNELS_VECTOR_COVERAGE_H
#define KERNELS_VECTOR_COVERAGE_H

#include <stddef.h>
#include <stdint.h>

/* The pixels painted into: 32-bit words 0xAARRGGBB, rows of `stride`
 * bytes, and the rectangle of them that may change. */
struct CoverageTarget {
    uint8_t* data;   /* the surface's pixels; not owned */
    int32_t stride;  /* bytes per row */
    int32_t left;    /* writable rectangle, device pixels: left <= x < right */
    int32_t top;     /* top <= y < bottom */
    int32_t right;
    int32_t bottom;
};

/* The corners of a half turn at one radius, kept for the next shape. */
struct OutlineTurn {
    double radius;   /* the radius they are for */
    int32_t steps;   /* corners per half turn; 0 before the first */
    double c;        /* cos and sin of the angle between corners */
    double s;
    double factor;   /* radius of the corners between the ends, per radius */
};

/* One outline being built, and the scratch that filling it needs.  Every
 * block is malloc'ed, grows only, and is released by OutlineRelease. */
struct Outline {
    double* xy;            /* owned: points, x then y, device pixels */
    int32_t count;         /* points held */
    int32_t capacity;      /* points room */
    int32_t* starts;       /* owned: index of each contour's first point */
    int32_t contours;      /* contours held */
    int32_t contourRoom;   /* contours room */
    float* cells;          /* owned: area accumulation over the outline's box */
    size_t cellRoom;       /* cells room */
    int32_t failed;        /* 1 once a point or contour could not be held */
    OutlineTurn turn;      /* the last radius's half turn */
};

/* Empties the outline for the next shape; its blocks stay. */
void OutlineReset(Outline* outline);

/* Releases the outline's blocks and zeroes it. */
void OutlineRelease(Outline* outline);

/* Starts a contour; every contour is closed back to its first point. */
void OutlineBegin(Outline* outline);

/* Adds a point to the contour begun last. */
void OutlinePoint(Outline* outline, double x, double y);

/* Adds the points of a circular arc about (cx, cy) from angle `from` to
 * angle `to` (radians, device orientation: x + r cos a, y + r sin a), both
 * ends included, close enough to the circle that no pixel tells them
 * apart; the corners sit a little outside the circle so that the polygon
 * keeps the circle's area. */
void OutlineArc(Outline* outline, double cx, double cy, double radius, double from, double to);

/* A whole circle as a contour of its own. */
void OutlineCircle(Outline* outline, double cx, double cy, double radius);

/* A segment from (x1, y1) to (x2, y2) stroked with round caps of the
 * given half width, as one contour. */
void OutlineCapsule(Outline* outline, double x1, double y1, double x2, double y2, double halfWidth);

/* A circular arc about (cx, cy) of the given radius from angle `from` to
 * `to` (radians, device orientation, |to - from| at most 2 pi) stroked with
 * round caps of the given half width, which must be below the radius. */
void OutlineArcStroke(Outline* outline, double cx, double cy, double radius, double from, double to, double halfWidth);

/* The number of cells above which FillOutline declines a shape. */
const size_t kCoverageCellLimit = static_cast<size_t>(1) << 21;

/* Fills the outline in colour 0x00RRGGBB over the target's pixels, within
 * its rectangle.  1 when done (a shape outside the rectangle or of no area
 * paints nothing and gives 1); 0, with nothing painted, when the outline
 * could not be held, its box is larger than kCoverageCellLimit cells, or
 * there is no memory for the cells. */
int32_t FillOutline(Outline* outline, const CoverageTarget* target, uint32_t rgb);

/* Sets the pixel at (x, y), when it lies in the target's rectangle, to the
 * colour 0x00RRGGBB. */
void FillPixel(const CoverageTarget* target, int32_t x, int32_t y, uint32_t rgb);

#endif
