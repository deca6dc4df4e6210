/*
 * Placement: the affine map from an element's geometry to the drawing, as
 * the state's placement composes it (see Placement): the shape map about
 * the pivot, then the copy's offset, then the image's turn and offset.
 * Everything here is the true view's, or a step and repeat's; the host's
 * view never activates a placement, and the builders then take their
 * geometry as given.
 */
#include "placement.h"

#include <math.h>

#include "shape.h"

/* 180 / pi */
static const double DegreesPerRadian = 57.29577951308232;

/* Whether a is within a billionth of b (relative to scale). */
static inline int32_t Close(double a, double b, double scale) {
    return fabs(a - b) <= 1e-9 * (scale > 1 ? scale : 1);
}

static void Multiply(const double a[4], const double b[4], double out[4]) {
    double r[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                   a[2] * b[1] + a[3] * b[3]};
    for (int i = 0; i < 4; ++i) out[i] = r[i];
}

static void UpdateActive(Placement* p) {
    p->active = (p->copying || p->shaping || p->imaging) ? 1 : 0;
}

void PlacementOf(const GraphicsState* state, PlacementMap* map) {
    const Placement* p = &state->placement;
    double m[4] = {1, 0, 0, 1};
    double tx = 0, ty = 0;
    if (p->shaping) {
        for (int i = 0; i < 4; ++i) m[i] = p->shape[i];
        tx = p->pivotX - (m[0] * p->pivotX + m[1] * p->pivotY);
        ty = p->pivotY - (m[2] * p->pivotX + m[3] * p->pivotY);
    }
    if (p->copying) {
        tx += p->offsetX;
        ty += p->offsetY;
    }
    if (p->imaging) {
        double x = p->image[0] * tx + p->image[1] * ty + p->imageX;
        double y = p->image[2] * tx + p->image[3] * ty + p->imageY;
        Multiply(p->image, m, m);
        tx = x;
        ty = y;
    }
    for (int i = 0; i < 4; ++i) map->m[i] = m[i];
    map->tx = tx;
    map->ty = ty;
    double det = m[0] * m[3] - m[1] * m[2];
    map->mirrored = det < 0 ? 1 : 0;
    map->scale = sqrt(fabs(det));
    double s = map->scale;
    map->conformal =
        map->mirrored ? Close(m[0], -m[3], s) && Close(m[1], m[2], s) : Close(m[0], m[3], s) && Close(m[1], -m[2], s);
    map->turn = atan2(m[2], m[0]) * DegreesPerRadian;
}

double PenAcross(const GraphicsState* state, double dx, double dy) {
    if (!state->shapes.active) return 1;
    const double* s = state->shapes.map;
    double length = hypot(dx, dy);
    if (!(length > 0)) return sqrt(fabs(s[0] * s[3] - s[1] * s[2]));
    double nx = -dy / length, ny = dx / length;
    return hypot(s[0] * nx + s[2] * ny, s[1] * nx + s[3] * ny);
}

/* A turn by degrees (exact at multiples of 90). */
static void Turn(double degrees, double m[4]) {
    double c, s;
    double quarter = degrees / 90.0;
    if (quarter == floor(quarter)) {
        long q = static_cast<long>(fmod(quarter, 4.0));
        if (q < 0) q += 4;
        const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        c = cs[q][0];
        s = cs[q][1];
    } else {
        c = cos(degrees / DegreesPerRadian);
        s = sin(degrees / DegreesPerRadian);
    }
    m[0] = c;
    m[1] = -s;
    m[2] = s;
    m[3] = c;
}

void UpdateShapeTransforms(GraphicsState* state) {
    ShapeTransforms* t = &state->shapes;
    double map[4] = {1, 0, 0, 1};
    if (state->rules.loadTransforms) {
        /* mirrored, then turned, then scaled */
        double mirror[4] = {t->loadMirrorX ? -1.0 : 1.0, 0, 0, t->loadMirrorY ? -1.0 : 1.0};
        double turn[4];
        Turn(t->loadRotation, turn);
        Multiply(turn, mirror, map);
        double scale = t->loadScale != 0 ? t->loadScale : 1;
        for (int i = 0; i < 4; ++i) map[i] *= scale;
    }
    if (state->rules.shapeTransforms) {
        double a = state->mirrorA * state->scaleA, b = state->mirrorB * state->scaleB;
        double layer[4] = {a, 0, 0, b};
        if (state->axisSwap) {
            layer[0] = 0;
            layer[1] = b;
            layer[2] = a;
            layer[3] = 0;
        }
        Multiply(layer, map, map);
    }
    for (int i = 0; i < 4; ++i) t->map[i] = map[i];
    t->active = !(map[0] == 1 && map[1] == 0 && map[2] == 0 && map[3] == 1);

    Placement* p = &state->placement;
    p->imaging = 0;
    if (state->rules.imageRotation && (t->imageRotation != 0 || t->imageOffsetA != 0 || t->imageOffsetB != 0)) {
        Turn(t->imageRotation, p->image);
        p->imageX = t->imageOffsetA * state->magnification;
        p->imageY = t->imageOffsetB * state->magnification;
        p->imaging = 1;
    }
    UpdateActive(p);
}

void StartShaping(GraphicsState* state) {
    if (!state->shapes.active) return;
    Placement* p = &state->placement;
    for (int i = 0; i < 4; ++i) p->shape[i] = state->shapes.map[i];
    p->pivotX = state->currentX;
    p->pivotY = state->currentY;
    p->shaping = 1;
    UpdateActive(p);
}

void EndShaping(GraphicsState* state) {
    state->placement.shaping = 0;
    UpdateActive(&state->placement);
}

int64_t RepeatedCopies(const GraphicsState* state) {
    const RepeatBlock* r = &state->repeat;
    int64_t x = r->countX > 1 ? r->countX : 1, y = r->countY > 1 ? r->countY : 1;
    int64_t copies = x * y;
    return copies > static_cast<int64_t>(MaxCopies) ? static_cast<int64_t>(MaxCopies) : copies;
}

/*
 * Places copy k (0 to CopyCount - 1): i = k / countY steps along A and
 * j = k % countY along B, mirrored, scaled and magnified as coordinates
 * are, the axes swapped when they are.
 */
void PlaceCopy(GraphicsState* state, int64_t copy) {
    const RepeatBlock* r = &state->repeat;
    int64_t rows = r->countY > 1 ? r->countY : 1;
    double a = static_cast<double>(copy / rows) * r->stepA * state->mirrorA * state->scaleA * state->magnification;
    double b = static_cast<double>(copy % rows) * r->stepB * state->mirrorB * state->scaleB * state->magnification;
    Placement* p = &state->placement;
    p->copying = copy > 0 ? 1 : 0;
    p->offsetX = state->axisSwap ? b : a;
    p->offsetY = state->axisSwap ? a : b;
    UpdateActive(p);
}

void EndCopies(GraphicsState* state) {
    Placement* p = &state->placement;
    p->copying = 0;
    p->offsetX = 0;
    p->offsetY = 0;
    UpdateActive(p);
}
