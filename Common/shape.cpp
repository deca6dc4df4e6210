/*
 * Shapes: the last step from Gerber geometry to VectorKernel objects.
 *
 * This module holds the dark/clear rule, the pen and brush records with the
 * colour that follows from it, the default layer "Layer1", the six object
 * builders (line, rectangle, polygon, circle, arc, chord), circular arcs of
 * G02/G03 blocks and of thermal primitives, and the contours of G36/G37
 * regions.
 *
 * What is accepted and what is not:
 * - Arcs: single-quadrant (G74) and multi-quadrant (G75).  The radius is the
 *   end point's distance from the centre; the start point only gives the
 *   start angle.  No tolerance is applied anywhere: an arc whose start and
 *   end angles coincide is a full circle (G75) or nothing (G74, sweep 0).
 *   DrawArcSweep draws an arc already formed (the format's arcs, which
 *   the coordinate blocks form), with square ends after a rectangle's
 *   stroke.
 * - Regions: straight contour segments collected between G36 and G37, one
 *   filled polygon per contour (a D02 inside the region closes a contour);
 *   an arc inside a region adds a filled circular segment beside the chord
 *   that the contour itself receives.  A contour still open at the end of
 *   the file is not drawn.
 * - Coordinates reach the builders in drawing units (file units times
 *   magnification); only the circle builder takes its radius in file units
 *   and scales it itself.  Pen widths arrive in points at the file's
 *   pointsPerUnit, unrounded; a pen's widths are whole drawing units,
 *   floor and ceil of the width in file units times magnification.
 *
 * The builders keep no state: everything that lasts is in the drawing or in
 * the GraphicsState.  They allocate nothing; the region contour's points are
 * the only blocks of this module, owned by the RegionContour.
 */
#include "shape.h"
#include "placement.h"

#include <math.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "results.h"
#include "state.h"

#define MODULE_TAG L"Common/shape"

/* Bytes of a region contour's first point block, and the least it grows
 * by (20 points); it grows by half its size. */
static const int32_t ContourStep = 560;
/* 180 / pi as the arc angles have always been computed: single precision. */
static const double DegreesPerRadian = 57.2957763671875;

/* TruncateToInt32(floor(value)) and TruncateToInt32(ceil(value)), with
 * the common case (a value well inside the 32-bit range) done by one
 * truncation and a correction; NaN and everything near or beyond the
 * range go the long way. */
static inline int32_t FloorToInt32(double value) {
    if (value > -2147483648.0 && value < 2147483647.0) {
        int32_t truncated = static_cast<int32_t>(value);
        return static_cast<double>(truncated) > value ? truncated - 1 : truncated;
    }
    return TruncateToInt32(floor(value));
}

static inline int32_t CeilToInt32(double value) {
    if (value > -2147483648.0 && value < 2147483647.0) {
        int32_t truncated = static_cast<int32_t>(value);
        return static_cast<double>(truncated) < value ? truncated + 1 : truncated;
    }
    return TruncateToInt32(ceil(value));
}

/*
 * A pen width in drawing units from a width a in points: a * magnification
 * / pointsPerUnit, put on the whole number that it lies within a billionth
 * of.  The points were made from a size the file wrote in decimals, and the
 * roundings of that product and of this one would otherwise give a size of
 * a whole number of units (0.29 mm at magnification 100) the pen of the
 * whole number below (floor) or above (ceil) it.
 */
static inline double PenUnits(double a, double magnification, double pointsPerUnit) {
    double units = a * magnification / pointsPerUnit;
    double whole = round(units);
    double magnitude = fabs(units);
    return fabs(units - whole) <= 1e-9 * (magnitude > 1.0 ? magnitude : 1.0) ? whole : units;
}

/* The colour of a dark element: 200 above the low byte of the drawing's
 * background colour, modulo 256; a clear element has colour 0. */
static uint32_t ElementColour(void* drawing, int32_t dark) {
    uint32_t background = GetBackgroundColor(drawing);
    if (dark == 0) return 0;
    return ((background & 0xFF) + 200) % 256;
}

/* A width of 0 points, or one that is not a number, counts as one point;
 * with real pens it is a pen of no width, a hairline. */
static inline double WidthOrOnePoint(const GraphicsState* state, double width) {
    if (width == 0 || width != width) return state->rules.realPens ? 0 : 1;
    return width;
}

/* A pen's widths in whole drawing units from widths a and b in points: a
 * rounded down, b rounded up. */
static inline void PenWidths(const GraphicsState* state, double a, double b, int32_t* widthX, int32_t* widthY) {
    *widthX = FloorToInt32(PenUnits(a, state->magnification, state->pointsPerUnit));
    *widthY = CeilToInt32(PenUnits(b, state->magnification, state->pointsPerUnit));
}

/* The fields of a pen for widths a and b in points, on a pen that is all
 * zero: see MakePen. */
static inline void FillPen(const GraphicsState* state, double a, double b, uint32_t colour, PenDescriptor* pen) {
    pen->recordSize = sizeof(PenDescriptor);
    pen->style = 0;
    PenWidths(state, WidthOrOnePoint(state, a), WidthOrOnePoint(state, b), &pen->widthX, &pen->widthY);
    pen->colour = colour;
}

/*
 * FillPen for the builders: the widths of the last pen are kept in the
 * graphics state with the widths asked for, the magnification and the
 * points per unit they were formed with, so that the pens that follow with
 * the same ones (every flash's pen is 1 by 1) take them without the two
 * divisions.  The widths are those FillPen forms; FormBuilderPen forms
 * and keeps them, out of line, so that the common case stays small.
 */
static __attribute__((noinline)) void FormBuilderPen(GraphicsState* state, double a, double b) {
    PenWidths(state, a, b, &state->memo.penWidthX, &state->memo.penWidthY);
    state->memo.penA = a;
    state->memo.penB = b;
    state->memo.penMagnification = state->magnification;
    state->memo.penPointsPerUnit = state->pointsPerUnit;
}

static __attribute__((noinline)) void FormUnitPen(GraphicsState* state) {
    PenWidths(state, 1, 1, &state->memo.unitPenWidthX, &state->memo.unitPenWidthY);
    state->memo.unitPenMagnification = state->magnification;
    state->memo.unitPenPointsPerUnit = state->pointsPerUnit;
}

/* FillBuilderPen for widths 1 and 1, the pen of the filled objects, from
 * a cache of its own. */
static inline __attribute__((always_inline)) void FillUnitPen(GraphicsState* state, uint32_t colour,
                                                              PenDescriptor* pen) {
    if (state->magnification != state->memo.unitPenMagnification ||
        state->pointsPerUnit != state->memo.unitPenPointsPerUnit)
        FormUnitPen(state);
    pen->recordSize = sizeof(PenDescriptor);
    pen->style = 0;
    pen->widthX = state->memo.unitPenWidthX;
    pen->widthY = state->memo.unitPenWidthY;
    pen->colour = colour;
}

static inline __attribute__((always_inline)) void FillBuilderPen(GraphicsState* state, double a, double b,
                                                                 uint32_t colour, PenDescriptor* pen) {
    a = WidthOrOnePoint(state, a);
    b = WidthOrOnePoint(state, b);
    if (a != state->memo.penA || b != state->memo.penB || state->magnification != state->memo.penMagnification ||
        state->pointsPerUnit != state->memo.penPointsPerUnit)
        FormBuilderPen(state, a, b);
    pen->recordSize = sizeof(PenDescriptor);
    pen->style = 0;
    pen->widthX = state->memo.penWidthX;
    pen->widthY = state->memo.penWidthY;
    pen->colour = colour;
}

/* The fields of a solid brush, on a brush that is all zero: see MakeBrush. */
static inline void FillBrush(uint32_t colour, BrushDescriptor* brush) {
    brush->recordSize = sizeof(BrushDescriptor);
    brush->kind = 0;
    brush->style = 0;
    brush->colour = colour;
    brush->hatch = 0;
}

/*
 * Fills a pen for widths a and b in points (1/72 inch, at the file's own
 * points per unit): width x is floor(a * magnification / pointsPerUnit),
 * width y ceil(b * magnification / pointsPerUnit), whole drawing units (a
 * quotient within a billionth of a whole number taken as that number), a
 * width of 0 (or NaN, from the macro arithmetic) counting as 1 first (as
 * 0 with real pens); the
 * colour follows the dark flag.
 */
void MakePen(void* drawing, const GraphicsState* state, double a, double b, int32_t dark, PenDescriptor* pen) {
    uint32_t colour = ElementColour(drawing, dark);
    memset(pen, 0, sizeof *pen);
    FillPen(state, a, b, colour, pen);
}

/* Fills a solid brush in the colour of the dark flag. */
void MakeBrush(void* drawing, int32_t dark, BrushDescriptor* brush) {
    uint32_t colour = ElementColour(drawing, dark);
    memset(brush, 0, sizeof *brush);
    FillBrush(colour, brush);
}

/*
 * Adds a layer named "Layer1" and makes it the active one.  Returns the
 * result of AddLayer (1 on success); the layer belongs to the drawing.
 */
int32_t CreateDefaultLayer(void* drawing) {
    static const char name[] = "Layer1";
    LayerDescriptor layer;
    void* handle = nullptr;
    memset(&layer, 0, sizeof layer);
    layer.recordSize = sizeof(LayerDescriptor);
    for (size_t i = 0; name[i] != 0 && i + 1 < sizeof layer.name / sizeof layer.name[0]; ++i)
        layer.name[i] = static_cast<uint16_t>(name[i]);
    layer.flags0 = 1;
    layer.flags1 = 0;
    layer.flags2 = 0;
    int32_t result = AddLayer(drawing, &layer, &handle, 4);
    if (result == ResultSuccess) SetActiveLayer(drawing, handle);
    return result;
}

/*
 * Zeroes a record of size bytes (at least 16, known where the builder
 * calls it) with 16-byte stores, the last one overlapping where size is
 * not a multiple of 16.  The compiler's own memset of these sizes (150 to
 * 400 bytes) is a string instruction whose start-up cost was most of a
 * rectangle's or circle's building.
 */
static inline __attribute__((always_inline)) void ZeroRecord(void* record, size_t size) {
    typedef long long Pair __attribute__((vector_size(16)));
    const Pair zero = {0, 0};
    unsigned char* bytes = static_cast<unsigned char*>(record);
    size_t at = 0;
#pragma GCC unroll 32
    for (; at + 16 <= size; at += 16) memcpy(bytes + at, &zero, 16);
    if (at < size) memcpy(bytes + size - 16, &zero, 16);
}

/* Zeroes an object record, lets the kernel set its defaults (in the
 * header the records share; the kernel knows neither size nor type yet)
 * and writes the size and type.  The builders then fill the pen, brush and
 * points of the zeroed record without clearing them a second time, and
 * take the element colour once for pen and brush. */
static inline __attribute__((always_inline)) void StartDescriptor(void* record, size_t size, uint32_t type) {
    ZeroRecord(record, size);
    InitObjectDescriptor(record);
    ObjectDescriptor* header = static_cast<ObjectDescriptor*>(record);
    header->recordSize = static_cast<uint32_t>(size);
    header->type = type;
}

/* StartDescriptor for a record of a filled object: its one-point pen and
 * its solid brush in the colour of the dark flag. */
template <typename Record>
static inline __attribute__((always_inline)) void StartFilled(void* drawing, GraphicsState* state, Record* record,
                                                              uint32_t type, int32_t dark) {
    StartDescriptor(record, sizeof *record, type);
    uint32_t colour = ElementColour(drawing, dark);
    FillUnitPen(state, colour, &record->pen);
    FillBrush(colour, &record->brush);
}

/* The first point of the records the builders make, but a polygon's: a
 * line's first end, a rectangle's first corner, a round shape's centre. */
static const size_t FirstPointOffset = offsetof(LineObject, first);
static_assert(offsetof(RectangleObject, first) == FirstPointOffset &&
                  offsetof(CircleObject, centre) == FirstPointOffset &&
                  offsetof(ArcObject, centre) == FirstPointOffset && offsetof(ChordObject, centre) == FirstPointOffset,
              "the builders' records have their first point in one place");

/*
 * A rectangle of no size at the first point of the object record that is
 * about to be added, in the colour of the flag, added before it: the
 * negative image's background and a bordered knockout, whose size comes
 * later.  1 with *object set (none for a polygon without points), or the
 * kernel's result.
 */
static int32_t AddPlaceholder(void* drawing, GraphicsState* state, int32_t type, const void* record, int32_t dark,
                              void** object) {
    const unsigned char* bytes = static_cast<const unsigned char*>(record);
    VectorPoint at;
    if (type == VK_OBJECT_POLYGON) {
        const PolygonObject* polygon = static_cast<const PolygonObject*>(record);
        if (polygon->count <= 0 || polygon->points == nullptr) return ResultSuccess;
        at = polygon->points[0];
    } else {
        memcpy(&at, bytes + FirstPointOffset, sizeof at);
    }
    RectangleObject rectangle;
    StartFilled(drawing, state, &rectangle, VK_OBJECT_RECTANGLE, dark);
    rectangle.first.x = rectangle.second.x = at.x;
    rectangle.first.y = rectangle.second.y = at.y;
    return AddObject(drawing, nullptr, VK_OBJECT_RECTANGLE, &rectangle, object);
}

/* The negative image's background, before the first object after %IPNEG:
 * dark, inside the drawing's extent, which FinishImage gives it. */
static __attribute__((noinline)) int32_t AddBackground(void* drawing, GraphicsState* state, int32_t type,
                                                       const void* record) {
    state->background.wanted = 0;
    return AddPlaceholder(drawing, state, type, record, 1, &state->background.object);
}

/* A bordered knockout's rectangle, before the first object after %KO. */
static __attribute__((noinline)) int32_t AddKnockout(void* drawing, GraphicsState* state, int32_t type,
                                                     const void* record) {
    state->knockout.wanted = 0;
    return AddPlaceholder(drawing, state, type, record, state->knockout.dark, &state->knockout.object);
}

static void Extend(Knockout* k, double x0, double y0, double x1, double y1) {
    if (!k->haveBox) {
        k->box[0] = x0;
        k->box[1] = y0;
        k->box[2] = x1;
        k->box[3] = y1;
        k->haveBox = 1;
        return;
    }
    if (x0 < k->box[0]) k->box[0] = x0;
    if (y0 < k->box[1]) k->box[1] = y0;
    if (x1 > k->box[2]) k->box[2] = x1;
    if (y1 > k->box[3]) k->box[3] = y1;
}

/*
 * The box of an object just added, for a knockout being measured: its
 * points, a stroke's half pen about them, a circle's or arc's radius about
 * its centre; a turned object by the circle about its middle that holds
 * it.
 */
static __attribute__((noinline)) void MeasureObject(GraphicsState* state, int32_t type, const void* record,
                                                    double angle) {
    Knockout* k = &state->knockout;
    double pad = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    switch (type) {
        case VK_OBJECT_LINE: {
            const LineObject* line = static_cast<const LineObject*>(record);
            pad = line->pen.widthY / 2.0;
            x0 = fmin(line->first.x, line->second.x);
            x1 = fmax(line->first.x, line->second.x);
            y0 = fmin(line->first.y, line->second.y);
            y1 = fmax(line->first.y, line->second.y);
            break;
        }
        case VK_OBJECT_RECTANGLE: {
            const RectangleObject* r = static_cast<const RectangleObject*>(record);
            x0 = fmin(r->first.x, r->second.x);
            x1 = fmax(r->first.x, r->second.x);
            y0 = fmin(r->first.y, r->second.y);
            y1 = fmax(r->first.y, r->second.y);
            break;
        }
        case VK_OBJECT_POLYGON: {
            const PolygonObject* p = static_cast<const PolygonObject*>(record);
            if (p->count <= 0 || p->points == nullptr) return;
            x0 = x1 = p->points[0].x;
            y0 = y1 = p->points[0].y;
            for (int32_t i = 1; i < p->count; ++i) {
                x0 = fmin(x0, p->points[i].x);
                x1 = fmax(x1, p->points[i].x);
                y0 = fmin(y0, p->points[i].y);
                y1 = fmax(y1, p->points[i].y);
            }
            break;
        }
        case VK_OBJECT_CIRCLE: {
            const CircleObject* c = static_cast<const CircleObject*>(record);
            x0 = x1 = c->centre.x;
            y0 = y1 = c->centre.y;
            pad = c->radius;
            break;
        }
        case VK_OBJECT_ARC: {
            const ArcObject* a = static_cast<const ArcObject*>(record);
            x0 = x1 = a->centre.x;
            y0 = y1 = a->centre.y;
            pad = a->radius + a->pen.widthY / 2.0;
            break;
        }
        case VK_OBJECT_CHORD: {
            const ChordObject* c = static_cast<const ChordObject*>(record);
            x0 = x1 = c->centre.x;
            y0 = y1 = c->centre.y;
            pad = c->radius;
            break;
        }
        default: return;
    }
    if (angle != 0 && type != VK_OBJECT_ARC) {
        double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, r = hypot(x1 - cx, y1 - cy);
        x0 = cx - r;
        x1 = cx + r;
        y0 = cy - r;
        y1 = cy + r;
    }
    Extend(k, x0 - pad, y0 - pad, x1 + pad, y1 + pad);
}

void FinishKnockout(void* drawing, GraphicsState* state) {
    Knockout* k = &state->knockout;
    if (k->object != nullptr && k->haveBox && state->buildObjects == 1) {
        RectangleObject rectangle;
        memset(&rectangle, 0, sizeof rectangle);
        if (GetObjectData(drawing, k->object, VK_OBJECT_RECTANGLE, &rectangle) == ResultSuccess) {
            rectangle.first.x = k->box[0] - k->border;
            rectangle.first.y = k->box[1] - k->border;
            rectangle.second.x = k->box[2] + k->border;
            rectangle.second.y = k->box[3] + k->border;
            SetObjectData(drawing, k->object, VK_OBJECT_RECTANGLE, &rectangle);
            FreeObjectData(VK_OBJECT_RECTANGLE, &rectangle);
        }
    }
    k->wanted = 0;
    k->measuring = 0;
    k->object = nullptr;
    k->haveBox = 0;
}

void FinishImage(void* drawing, GraphicsState* state) {
    if (state->knockout.measuring) FinishKnockout(drawing, state);
    void* object = state->background.object;
    if (object == nullptr || state->buildObjects != 1) return;
    RectangleObject rectangle;
    memset(&rectangle, 0, sizeof rectangle);
    if (GetObjectData(drawing, object, VK_OBJECT_RECTANGLE, &rectangle) != ResultSuccess) return;
    double box[4];
    if (state->background.negative && GetDrawingExtent(drawing, box) == ResultSuccess) {
        rectangle.first.x = box[0];
        rectangle.first.y = box[1];
        rectangle.second.x = box[2];
        rectangle.second.y = box[3];
    } else {
        /* the image turned positive again: the background paints nothing */
        rectangle.pen.colour = 0;
        rectangle.brush.colour = 0;
    }
    SetObjectData(drawing, object, VK_OBJECT_RECTANGLE, &rectangle);
    FreeObjectData(VK_OBJECT_RECTANGLE, &rectangle);
}

/*
 * The common end of every builder: makes sure there is an active layer
 * (creating "Layer1" when there is none), adds the record to it and, for a
 * rotatable type with an angle other than 0 (NaN included), turns the new
 * object.  Returns the last kernel result.
 */
static inline __attribute__((always_inline)) int32_t AddToDrawing(void* drawing, GraphicsState* state, int32_t type,
                                                                  const void* record, int32_t rotatable, double angle) {
    void* layer = nullptr;
    if (GetActiveLayer(drawing, &layer) != ResultSuccess) {
        int32_t created = CreateDefaultLayer(drawing);
        if (created != ResultSuccess) return created;
    }
    if (state->background.wanted) {
        int32_t added = AddBackground(drawing, state, type, record);
        if (added != ResultSuccess) return added;
    }
    if (state->knockout.wanted) {
        int32_t added = AddKnockout(drawing, state, type, record);
        if (added != ResultSuccess) return added;
    }
    void* object = nullptr;
    int32_t result = AddObject(drawing, nullptr, type, record, rotatable ? &object : nullptr);
    if (result == ResultSuccess) {
        state->objectsAdded++;
        if (state->knockout.measuring) MeasureObject(state, type, record, rotatable ? angle : 0.0);
    }
    if (rotatable && result == ResultSuccess && angle != 0.0) {
        VectorPoint rotation;
        memset(&rotation, 0, sizeof rotation);
        rotation.z = angle;
        result = RotateObject(drawing, &rotation, object, 0, 1);
    }
    return result;
}

static void SetPoint(VectorPoint* point, double x, double y) {
    memset(point, 0, sizeof *point);
    point->x = x;
    point->y = y;
}

/* 180 / pi to the double's precision, for the turns of placed shapes. */
static const double ExactDegreesPerRadian = 57.29577951308232;

/* SetPoint on a point of a zeroed record. */
static inline void SetCoords(VectorPoint* point, double x, double y) {
    point->x = x;
    point->y = y;
}

static int32_t BuildPolygon(void* drawing, GraphicsState* state, VectorPoint* points, int32_t count, double angle,
                            int32_t dark);

/* The points of a circular arc of the given radius about (cx, cy), from
 * start through sweep degrees, mapped: a curve the map does not keep
 * round, as a polygon's outline. */
enum { CurvePoints = 73 };
static void CurveThrough(const PlacementMap* map, double cx, double cy, double radius, double start, double sweep,
                         VectorPoint* points, int32_t count) {
    memset(points, 0, sizeof(VectorPoint) * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        double t = (start + sweep * i / (count - 1)) / ExactDegreesPerRadian;
        double x = cx + radius * cos(t), y = cy + radius * sin(t);
        MapPoint(map, &x, &y);
        points[i].x = x;
        points[i].y = y;
    }
}

/* A curve's polygon (see CurveThrough), filled. */
static int32_t AddCurvePolygon(void* drawing, GraphicsState* state, const PlacementMap* map, double cx, double cy,
                               double radius, double start, double sweep, int32_t dark) {
    VectorPoint points[CurvePoints];
    CurveThrough(map, cx, cy, radius, start, sweep, points, CurvePoints);
    return BuildPolygon(drawing, state, points, CurvePoints, 0.0, dark);
}

/* Whether every value is a finite number.  A builder passes over an element
 * with a coordinate, size or angle that is not (a division by zero or an
 * overflow of the macro arithmetic gives one) as it passes over a
 * degenerate element: ResultGoOn, nothing drawn.  Pen widths are whole
 * points whatever they are (FillBuilderPen: not a number counts as one
 * point, a huge width saturates). */
static inline bool Finite4(double a, double b, double c, double d) {
    return isfinite(a) && isfinite(b) && isfinite(c) && isfinite(d);
}

/* A LineObject from (x1, y1) to (x2, y2) with pen widths a and b (points). */
int32_t AddLineObject(void* drawing, GraphicsState* state, double x1, double y1, double x2, double y2, double a,
                      double b, double angle, int32_t dark) {
    if (!Finite4(x1, y1, x2, y2) || !isfinite(angle)) return ResultGoOn;
    if (state->placement.active) {
        PlacementMap map;
        PlacementOf(state, &map);
        if (state->placement.shaping) {
            /* a line of the aperture's own shape: its pen goes with it */
            double across = PenAcross(state, x2 - x1, y2 - y1);
            a *= across;
            b *= across;
        }
        MapPoint(&map, &x1, &y1);
        MapPoint(&map, &x2, &y2);
        angle = MapRotation(&map, angle);
    }
    LineObject line;
    StartDescriptor(&line, sizeof line, VK_OBJECT_LINE);
    FillBuilderPen(state, a, b, ElementColour(drawing, dark), &line.pen);
    SetCoords(&line.first, x1, y1);
    SetCoords(&line.second, x2, y2);
    return AddToDrawing(drawing, state, VK_OBJECT_LINE, &line, 1, angle);
}

/* A whole turn of degrees in [0, 360), a multiple of 90 taken as it when
 * it lies within a billionth of one. */
static double QuarterSnapped(double degrees) {
    double turn = fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    double quarter = round(turn / 90.0) * 90.0;
    return fabs(turn - quarter) <= 1e-9 ? fmod(quarter, 360.0) : turn;
}

/* A filled RectangleObject between two opposite corners. */
int32_t AddRectangleObject(void* drawing, GraphicsState* state, double x1, double y1, double x2, double y2,
                           double angle, int32_t dark) {
    if (!Finite4(x1, y1, x2, y2) || !isfinite(angle)) return ResultGoOn;
    if (state->placement.active) {
        PlacementMap map;
        PlacementOf(state, &map);
        double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        double hw = fabs(x2 - x1) / 2, hh = fabs(y2 - y1) / 2;
        if (!map.conformal) {
            /* the rectangle, turned about its middle, mapped corner by corner */
            double r = angle / ExactDegreesPerRadian, c = angle == 0 ? 1 : cos(r), s = angle == 0 ? 0 : sin(r);
            const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
            VectorPoint points[4];
            memset(points, 0, sizeof points);
            for (int i = 0; i < 4; ++i) {
                double x = cx + corners[i][0] * c - corners[i][1] * s, y = cy + corners[i][0] * s + corners[i][1] * c;
                MapPoint(&map, &x, &y);
                points[i].x = x;
                points[i].y = y;
            }
            return BuildPolygon(drawing, state, points, 4, 0.0, dark);
        }
        MapPoint(&map, &cx, &cy);
        hw *= map.scale;
        hh *= map.scale;
        double turn = QuarterSnapped(map.turn + MapRotation(&map, angle));
        if (turn == 90.0 || turn == 270.0) {
            double w = hw;
            hw = hh;
            hh = w;
            turn = 0;
        } else if (turn == 180.0) {
            turn = 0;
        }
        x1 = cx - hw;
        y1 = cy - hh;
        x2 = cx + hw;
        y2 = cy + hh;
        angle = turn;
    }
    RectangleObject rectangle;
    StartFilled(drawing, state, &rectangle, VK_OBJECT_RECTANGLE, dark);
    SetCoords(&rectangle.first, x1, y1);
    SetCoords(&rectangle.second, x2, y2);
    return AddToDrawing(drawing, state, VK_OBJECT_RECTANGLE, &rectangle, 1, angle);
}

/* A PolygonObject of the points as given. */
static int32_t BuildPolygon(void* drawing, GraphicsState* state, VectorPoint* points, int32_t count, double angle,
                            int32_t dark) {
    PolygonObject polygon;
    StartFilled(drawing, state, &polygon, VK_OBJECT_POLYGON, dark);
    polygon.points = points;
    polygon.count = count;
    polygon.fillFlag = 1;
    return AddToDrawing(drawing, state, VK_OBJECT_POLYGON, &polygon, 1, angle);
}

/* A filled PolygonObject of count points; the points stay the caller's
 * (the kernel copies them; a placed polygon's are mapped into a copy). */
int32_t AddPolygonObject(void* drawing, GraphicsState* state, VectorPoint* points, int32_t count, double angle,
                         int32_t dark) {
    if (!isfinite(angle)) return ResultGoOn;
    for (int32_t i = 0; i < count; ++i)
        if (!Finite4(points[i].x, points[i].y, 0.0, 0.0)) return ResultGoOn;
    if (!state->placement.active || count <= 0) return BuildPolygon(drawing, state, points, count, angle, dark);
    PlacementMap map;
    PlacementOf(state, &map);
    VectorPoint* placed =
        static_cast<VectorPoint*>(AllocBlock(sizeof(VectorPoint), static_cast<size_t>(count), TAG_LINE));
    if (placed == nullptr) return ResultNoMemory;
    /* a turn that the map does not keep is made first, about the middle */
    double mx = 0, my = 0;
    for (int32_t i = 0; i < count; ++i) {
        mx += points[i].x;
        my += points[i].y;
    }
    mx /= count;
    my /= count;
    int32_t turnFirst = !map.conformal && angle != 0;
    double r = angle / ExactDegreesPerRadian, c = turnFirst ? cos(r) : 1, s = turnFirst ? sin(r) : 0;
    for (int32_t i = 0; i < count; ++i) {
        placed[i] = points[i];
        double x = points[i].x, y = points[i].y;
        if (turnFirst) {
            double dx = x - mx, dy = y - my;
            x = mx + dx * c - dy * s;
            y = my + dx * s + dy * c;
        }
        MapPoint(&map, &x, &y);
        placed[i].x = x;
        placed[i].y = y;
    }
    int32_t result = BuildPolygon(drawing, state, placed, count, turnFirst ? 0.0 : MapRotation(&map, angle), dark);
    FreeBlock(placed, TAG_LINE);
    return result;
}

/* A filled CircleObject; radius in file units, scaled here by
 * magnification.  Circles are not rotated. */
int32_t AddCircleObject(void* drawing, GraphicsState* state, double cx, double cy, double radius, int32_t dark) {
    if (!Finite4(cx, cy, radius * state->magnification, 0.0)) return ResultGoOn;
    if (state->placement.active) {
        PlacementMap map;
        PlacementOf(state, &map);
        if (!map.conformal)
            return AddCurvePolygon(drawing, state, &map, cx, cy, radius * state->magnification, 0, 360, dark);
        MapPoint(&map, &cx, &cy);
        radius *= map.scale;
    }
    CircleObject circle;
    StartFilled(drawing, state, &circle, VK_OBJECT_CIRCLE, dark);
    SetCoords(&circle.centre, cx, cy);
    circle.radius = radius * state->magnification;
    return AddToDrawing(drawing, state, VK_OBJECT_CIRCLE, &circle, 0, 0.0);
}

/* An ArcObject (stroked, unfilled) with pen widths a and b (points).  A
 * map that does not keep it round takes its mean scale and the turn of
 * its x axis. */
int32_t AddArcObject(void* drawing, GraphicsState* state, double cx, double cy, double radius, double start,
                     double sweep, double angle, double a, double b, int32_t dark) {
    if (!Finite4(cx, cy, radius, start) || !Finite4(sweep, angle, 0.0, 0.0)) return ResultGoOn;
    if (state->placement.active) {
        PlacementMap map;
        PlacementOf(state, &map);
        MapPoint(&map, &cx, &cy);
        radius *= map.scale;
        start = MapStartAngle(&map, start, sweep);
        angle = MapRotation(&map, angle);
        if (state->placement.shaping) {
            a *= map.scale;
            b *= map.scale;
        }
    }
    ArcObject arc;
    StartDescriptor(&arc, sizeof arc, VK_OBJECT_ARC);
    FillBuilderPen(state, a, b, ElementColour(drawing, dark), &arc.pen);
    SetCoords(&arc.centre, cx, cy);
    arc.radius = radius;
    arc.startAngle = start;
    arc.sweepAngle = sweep;
    return AddToDrawing(drawing, state, VK_OBJECT_ARC, &arc, 1, angle);
}

/* A filled ChordObject (circular segment); not rotated. */
int32_t AddChordObject(void* drawing, GraphicsState* state, double cx, double cy, double radius, double start,
                       double sweep, int32_t dark) {
    if (!Finite4(cx, cy, radius, start) || !isfinite(sweep)) return ResultGoOn;
    if (state->placement.active) {
        PlacementMap map;
        PlacementOf(state, &map);
        if (!map.conformal) return AddCurvePolygon(drawing, state, &map, cx, cy, radius, start, sweep, dark);
        MapPoint(&map, &cx, &cy);
        radius *= map.scale;
        start = MapStartAngle(&map, start, sweep);
    }
    ChordObject chord;
    StartFilled(drawing, state, &chord, VK_OBJECT_CHORD, dark);
    SetCoords(&chord.centre, cx, cy);
    chord.radius = radius;
    chord.startAngle = start;
    chord.sweepAngle = sweep;
    return AddToDrawing(drawing, state, VK_OBJECT_CHORD, &chord, 0, 0.0);
}

/*
 * The reference angle in degrees of a slope (its absolute value): the
 * arctangent, or the state's copy of it when the slope is one of the last
 * two asked for (a thermal's four arcs ask for the same two slopes, flash
 * after flash).  A NaN slope never matches; the table's initial zeros hold
 * the arctangent of 0.
 */
static inline double ReferenceAngle(GraphicsState* state, double slope) {
    if (slope == state->memo.slopes[0]) return state->memo.slopeAngles[0];
    if (slope == state->memo.slopes[1]) return state->memo.slopeAngles[1];
    double angle = atan(slope) * DegreesPerRadian;
    int32_t k = state->memo.nextSlope & 1;
    state->memo.slopes[k] = slope;
    state->memo.slopeAngles[k] = angle;
    state->memo.nextSlope = 1 - k;
    return angle;
}

/*
 * The angle in degrees (0 up to 360) of (x, y) about (cx, cy): the
 * reference angle from the single-argument arctangent, placed in its
 * quadrant.  A point straight above or below the centre gets 90 or 270.
 */
static inline double PointAngle(GraphicsState* state, double x, double y, double cx, double cy) {
    double reference = 90.0;
    if (x != cx) {
        double dy = y - cy;
        double dx = x - cx;
        /* level with the centre: the arctangent of 0 is 0 (a NaN distance
         * still goes through it) */
        if (dy == 0.0 && dx == dx)
            reference = 0.0;
        else
            reference = ReferenceAngle(state, fabs(dy / dx));
    }
    if (x >= cx && y >= cy) return reference;
    if (x < cx && y >= cy) return 180.0 - reference;
    if (x <= cx && y < cy) return 180.0 + reference;
    if (x > cx && y < cy) return 360.0 - reference;
    return 0.0;
}

/*
 * The radius, start angle and sweep (degrees) of the arc from the start to
 * the end point about the centre, clockwise or not, as DrawArc draws it:
 * the radius is the end point's distance from the centre; an arc whose
 * ends have the same angle is a full turn, or, in single-quadrant mode, no
 * turn at all.  ResultGoOn (nothing formed) when the start is the centre.
 */
static inline int32_t ArcOfPoints(GraphicsState* state, double startX, double startY, double endX, double endY,
                                  double centreX, double centreY, int32_t clockwise, double* radius, double* start,
                                  double* sweep) {
    if (startX == centreX && startY == centreY) return ResultGoOn;
    double dx = endX - centreX;
    double dy = endY - centreY;
    *radius = sqrt(dx * dx + dy * dy);
    double startAngle = PointAngle(state, startX, startY, centreX, centreY);
    double endAngle = PointAngle(state, endX, endY, centreX, centreY);
    if (clockwise) {
        *start = endAngle;
        *sweep = startAngle - endAngle;
    } else {
        *start = startAngle;
        *sweep = endAngle - startAngle;
    }
    if (*sweep <= 0.0) *sweep += 360.0;
    if (state->singleQuadrant == 1 && *sweep > 180.0) *sweep = 360.0 - *sweep;
    return ResultSuccess;
}

/*
 * The square ends of an arc stroked by a rectangle: beyond each end, the
 * square half as long as the pen is wide and as wide as the pen, along
 * the arc's direction there.  The pen's round end lies inside it.
 */
static __attribute__((noinline)) int32_t AddSquareEnds(void* drawing, GraphicsState* state, double cx, double cy,
                                                       double radius, double start, double sweep, double a,
                                                       int32_t dark) {
    int32_t widthX, widthY;
    PenWidths(state, WidthOrOnePoint(state, a), WidthOrOnePoint(state, a), &widthX, &widthY);
    double half = widthX / 2.0;
    for (int32_t end = 0; end < 2; ++end) {
        double angle = (end == 0 ? start : start + sweep) * (3.14159265358979323846 / 180.0);
        double ux = cos(angle), uy = sin(angle);
        /* the way on beyond the end: back from the start, on from the end */
        double tx = end == 0 ? uy : -uy, ty = end == 0 ? -ux : ux;
        double ex = cx + radius * ux, ey = cy + radius * uy;
        VectorPoint corners[4];
        memset(corners, 0, sizeof corners);
        const double at[4][2] = {{1, 0}, {-1, 0}, {-1, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            corners[i].x = ex + (at[i][0] * ux + at[i][1] * tx) * half;
            corners[i].y = ey + (at[i][0] * uy + at[i][1] * ty) * half;
        }
        int32_t result = AddPolygonObject(drawing, state, corners, 4, 0.0, dark);
        if (result != ResultSuccess) return result;
    }
    return ResultSuccess;
}

/* DrawArcSweep's work, inlined into both of its callers. */
static inline int32_t PlaceArc(void* drawing, GraphicsState* state, double centreX, double centreY, double radius,
                               double start, double sweep, double rotation, double widthA, double widthB,
                               uint32_t inRegion, int32_t exposure, int32_t squareEnds) {
    state->drawn = 1;
    int32_t dark = DarkFlag(exposure, state->layerClear, state->imageNegative);
    if (state->buildObjects != 1) return ResultSuccess;
    if (inRegion == 1) return AddChordObject(drawing, state, centreX, centreY, radius, start, sweep, dark);
    int32_t result =
        AddArcObject(drawing, state, centreX, centreY, radius, start, sweep, rotation, widthA, widthB, dark);
    if (result != ResultSuccess || !squareEnds) return result;
    return AddSquareEnds(drawing, state, centreX, centreY, radius, start, sweep, widthA, dark);
}

/*
 * One circular arc about the centre with its radius, start angle and
 * sweep (degrees, towards larger angles).  Inside a region contour
 * (inRegion 1) it is a filled chord with pen widths 1 and 1, otherwise a
 * stroked arc with the given widths and rotation, with square ends after
 * a rectangle's stroke (squareEnds 1).  The dark flag comes from the
 * exposure code.  1 or the builder's result.
 */
int32_t DrawArcSweep(void* drawing, GraphicsState* state, double centreX, double centreY, double radius, double start,
                     double sweep, double rotation, double widthA, double widthB, uint32_t inRegion, int32_t exposure,
                     int32_t squareEnds) {
    return PlaceArc(drawing, state, centreX, centreY, radius, start, sweep, rotation, widthA, widthB, inRegion,
                    exposure, squareEnds);
}

/*
 * One circular arc from the start to the end point about the centre,
 * clockwise or not (ArcOfPoints), drawn as DrawArcSweep draws it.
 * Returns 2 when the start point is the centre (nothing drawn), else 1 or
 * the builder's result.
 */
int32_t DrawArcEnds(void* drawing, GraphicsState* state, double startX, double startY, double endX, double endY,
                    double centreX, double centreY, double rotation, double widthA, double widthB, uint32_t inRegion,
                    int32_t clockwise, int32_t exposure, int32_t squareEnds) {
    double radius, start, sweep;
    int32_t formed =
        ArcOfPoints(state, startX, startY, endX, endY, centreX, centreY, clockwise, &radius, &start, &sweep);
    if (formed != ResultSuccess) return formed;
    return PlaceArc(drawing, state, centreX, centreY, radius, start, sweep, rotation, widthA, widthB, inRegion,
                    exposure, squareEnds);
}

/* A closed contour as one filled polygon at each copy of the step and
 * repeat: the builder's result, the first that is not 1. */
static int32_t AddContour(void* drawing, RegionContour* region, GraphicsState* state, int32_t dark) {
    int64_t copies = CopyCount(state);
    int32_t result = ResultSuccess;
    for (int64_t k = 0; k < copies && result == ResultSuccess; ++k) {
        if (copies > 1) PlaceCopy(state, k);
        result = AddPolygonObject(drawing, state, region->points, region->count, 0.0, dark);
    }
    if (copies > 1) EndCopies(state);
    return result;
}

static const double ExactPi = 3.14159265358979323846;

/* How far a chord may lie from its arc: a micrometre, far below what a
 * board or a picture of it can show, or half a drawing unit when that is
 * more (a coarse magnification). */
static const double ChordMillimetres = 0.001;
static const double ChordUnits = 0.5;
/* The most steps of one flattened arc. */
static const int32_t MaxArcSteps = 256;

/*
 * The number of equal steps that flattens an arc of the given radius
 * (drawing units) and span (radians) into chords within ChordMillimetres,
 * or ChordUnits when that is more, of the arc: at least one per quarter
 * turn, at most MaxArcSteps.  1 for a span that is not positive (or not a
 * number).
 */
int32_t ArcSteps(const GraphicsState* state, double radius, double span) {
    if (!(span > 0.0)) return 1;
    double steps = ceil(span / (ExactPi / 2.0));
    /* drawing units per millimetre: the magnification times file units per
     * millimetre (1/25.4 in an inch file, 1 in a millimetre file) */
    double perMillimetre = state->magnification * (state->unit == FLT_UNIT_INCH ? 1.0 : 25.4) / 25.4;
    double tolerance = fmax(ChordUnits, ChordMillimetres * perMillimetre);
    if (radius > tolerance) {
        double each = 2.0 * acos(1.0 - tolerance / radius);
        double wanted = ceil(span / each);
        if (wanted > steps) steps = wanted;
    }
    if (!(steps < MaxArcSteps)) return MaxArcSteps;
    return static_cast<int32_t>(steps);
}

/* Releases the contour's points (if any) and empties the record. */
void ReleaseRegion(RegionContour* region) {
    FreeBlock(region->points, TAG_LINE);
    region->points = nullptr;
    region->capacity = 0;
    region->count = 0;
    region->open = 0;
}

/*
 * Starts a contour with the first draw of a region: a block of 20 points,
 * holding the draw's start and end.  1, or -1 when the block cannot be had
 * (points stay null).  The caller marks the contour open.
 */
int32_t StartRegionContour(RegionContour* region, GraphicsState* state) {
    FreeBlock(region->points, TAG_LINE);
    region->points = nullptr;
    region->capacity = ContourStep;
    region->count = 0;
    region->points = static_cast<VectorPoint*>(AllocBlock(1, ContourStep, TAG_LINE));
    if (region->points == nullptr) return ResultNoMemory;
    if (state->operation == 1) {
        SetPoint(&region->points[0], state->previousX, state->previousY);
        SetPoint(&region->points[1], state->currentX, state->currentY);
        region->count = 2;
    }
    return ResultSuccess;
}

/*
 * A draw while the contour is open appends the current point, growing the
 * block by half (at least 20 points) once it is full; -1 (points released) when it cannot
 * grow.  Anything else emits the contour as one filled polygon (a move that
 * closes it gets the flag of the draws, hence the inversion), releases the
 * points and closes the contour; returns the builder's result.
 */
int32_t AdvanceRegionContour(void* drawing, RegionContour* region, GraphicsState* state) {
    if (state->operation == 1 && region->open == 1) {
        if (region->points == nullptr) return ResultNoMemory;
        // the describe-only reading keeps no vertex: it builds no contour
        if (state->buildObjects != 1) return ResultSuccess;
        SetPoint(&region->points[region->count], state->currentX, state->currentY);
        region->count++;
        if (region->count >= region->capacity / static_cast<int32_t>(sizeof(VectorPoint))) {
            // by half its points (at least 20): all the copies of a
            // contour add up to a few times its final size
            int32_t more = region->capacity / 2 / static_cast<int32_t>(sizeof(VectorPoint)) *
                           static_cast<int32_t>(sizeof(VectorPoint));
            if (more < ContourStep) more = ContourStep;
            if (region->capacity > INT32_MAX - more) {
                ReleaseRegion(region);
                return ResultNoMemory;
            }
            int32_t grown = region->capacity + more;
            void* block = ReallocBlock(region->points, static_cast<size_t>(grown), TAG_LINE);
            if (block == nullptr) {
                FreeBlock(region->points, TAG_LINE);
                region->points = nullptr;
                return ResultNoMemory;
            }
            memset(static_cast<char*>(block) + region->capacity, 0, static_cast<size_t>(more));
            region->points = static_cast<VectorPoint*>(block);
            region->capacity = grown;
        }
        return ResultSuccess;
    }

    int32_t result = ResultSuccess;
    state->drawn = 1;
    int32_t dark = DarkFlag(state->operation, state->layerClear, state->imageNegative);
    if (state->operation == 2) dark = dark ? 0 : 1;
    if (state->buildObjects == 1 && region->points != nullptr) result = AddContour(drawing, region, state, dark);
    FreeBlock(region->points, TAG_LINE);
    region->points = nullptr;
    region->open = 0;
    return result;
}

/*
 * The arc of a block inside an open contour, as the format fills it: its
 * points, flattened (ArcSteps), join the contour before the block's end
 * point, which the block's draw appended, from the start angle through
 * the sweep (degrees) or, reversed, from its end back.  1, or -1 (points
 * released) when the block cannot grow.
 */
int32_t ArcIntoContour(RegionContour* region, const GraphicsState* state, double cx, double cy, double radius,
                       double start, double sweep, int32_t reversed) {
    if (region->points == nullptr || region->count < 1) return ResultSuccess;
    int32_t steps = ArcSteps(state, radius, sweep * (ExactPi / 180.0));
    int32_t inner = steps - 1;
    if (inner <= 0) return ResultSuccess;
    int32_t per = static_cast<int32_t>(sizeof(VectorPoint));
    /* room for the arc's points and one more, as a draw leaves it */
    if (region->count + inner >= region->capacity / per) {
        int64_t wanted = (static_cast<int64_t>(region->count) + inner + 20) * per;
        if (wanted > INT32_MAX) {
            ReleaseRegion(region);
            return ResultNoMemory;
        }
        void* block = ReallocBlock(region->points, static_cast<size_t>(wanted), TAG_LINE);
        if (block == nullptr) {
            FreeBlock(region->points, TAG_LINE);
            region->points = nullptr;
            return ResultNoMemory;
        }
        memset(static_cast<char*>(block) + region->capacity, 0, static_cast<size_t>(wanted - region->capacity));
        region->points = static_cast<VectorPoint*>(block);
        region->capacity = static_cast<int32_t>(wanted);
    }
    VectorPoint end = region->points[region->count - 1];
    double from = reversed ? start + sweep : start, to = reversed ? start : start + sweep;
    for (int32_t i = 1; i <= inner; ++i) {
        double angle = (from + (to - from) * i / steps) * (ExactPi / 180.0);
        SetPoint(&region->points[region->count - 1 + i - 1], cx + radius * cos(angle), cy + radius * sin(angle));
    }
    region->points[region->count - 1 + inner] = end;
    region->count += inner;
    return ResultSuccess;
}

/*
 * G37: leaves region mode and emits a contour that is still open as one
 * filled polygon.  1, or the builder's result when it is negative (memory
 * ran out, the budget included); any other failing builder is not
 * reported.  The
 * colour is that of the draws that built the contour: a bare "D02*" before
 * the G37 changes the operation code without closing the contour, and must
 * not turn a dark region clear (or a clear one dark).
 */
int32_t EndRegion(void* drawing, RegionContour* region, GraphicsState* state) {
    state->regionMode = 0;
    int32_t result = ResultSuccess;
    if (region->open == 1) {
        int32_t dark = DarkFlag(1, state->layerClear, state->imageNegative);
        if (state->buildObjects == 1 && region->points != nullptr) result = AddContour(drawing, region, state, dark);
        FreeBlock(region->points, TAG_LINE);
        region->points = nullptr;
        region->open = 0;
        state->drawn = 1;
    }
    return result < 0 ? result : ResultSuccess;
}
