/*
 * Placement: where the object builders put the geometry they are given --
 * the copies of a step and repeat, the true view's transforms of an
 * aperture's own shape about the flash point (load transforms, mirroring,
 * scale and axis swap), and the image's turn and offset.  The map is an
 * affine one; the builders take it from PlacementOf and keep what it says
 * of a shape (its scale, turn and mirroring) for radii, angles and pens.
 */
#ifndef COMMON_PLACEMENT_H
#define COMMON_PLACEMENT_H

#include <stdint.h>

#include "state.h"

struct PlacementMap {
    double m[4];       /* linear part, row by row */
    double tx, ty;     /* translation */
    int32_t conformal; /* 1: a turn, a uniform scale and perhaps a mirroring */
    int32_t mirrored;  /* 1: the map turns the plane over */
    double scale;      /* the square root of the determinant's size */
    double turn;       /* degrees: the angle the map turns the x axis to (a conformal map) */
};

/* The map of the state's placement (the identity when it is not active). */
void PlacementOf(const GraphicsState* state, PlacementMap* map);

inline void MapPoint(const PlacementMap* map, double* x, double* y) {
    double px = *x, py = *y;
    *x = map->m[0] * px + map->m[1] * py + map->tx;
    *y = map->m[2] * px + map->m[3] * py + map->ty;
}

/* A kernel rotation (degrees about an object's middle) after the map. */
inline double MapRotation(const PlacementMap* map, double angle) {
    return map->mirrored ? -angle : angle;
}

/* The start angle of an arc (degrees, sweep towards larger angles) after
 * a conformal map. */
inline double MapStartAngle(const PlacementMap* map, double start, double sweep) {
    return map->mirrored ? map->turn - start - sweep : map->turn + start;
}

/* How much wider a round pen of the aperture is across a stroke in the
 * direction (dx, dy) of the image under the shape map (1 without one):
 * the half width of the shape's image of a disc across the stroke. */
double PenAcross(const GraphicsState* state, double dx, double dy);

/* The true view's transforms: the shape map from the load transforms and
 * the layer's mirroring, scale and swap, and the image map from %IR and
 * %IO, formed again after any of them changes. */
void UpdateShapeTransforms(GraphicsState* state);

/* A flash's shape map about the current point (StartShaping) and its end. */
void StartShaping(GraphicsState* state);
void EndShaping(GraphicsState* state);

/*
 * The copies of a step and repeat (see RepeatBlock): an element drawn at
 * each of CopyCount places, X outer and Y inner, as PlaceCopy sets them and
 * EndCopies clears; one place (no offset) when nothing repeats or no
 * objects are built.  The count is bounded by MaxCopies.
 */
enum { MaxCopies = 1000000 };
int64_t RepeatedCopies(const GraphicsState* state);
inline int64_t CopyCount(const GraphicsState* state) {
    if (state->repeat.countX <= 1 && state->repeat.countY <= 1) return 1;
    return state->buildObjects == 1 ? RepeatedCopies(state) : 1;
}
void PlaceCopy(GraphicsState* state, int64_t copy);
void EndCopies(GraphicsState* state);

#endif
