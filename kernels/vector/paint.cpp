/*
 * The vector kernel's painter: renders a drawing with cairo, onto a bitmap's
 * device context (PaintDrawing) or any cairo context (PaintDrawingToCairo),
 * and the view and sizing operations around it.
 *
 * The painter reads the drawing only through the kernel's public
 * operations: EnumerateObjects for the order (layers as created, objects
 * as added, each painted over what lies below, so that objects in colour 0
 * cut holes into the dark ones), GetObjectData for each object's record,
 * BuildPath for the closed chains, GetDrawingExtent for the picture's
 * extent.  It only reads the drawing (a figure is painted from its
 * record's points, not from the outline the drawing would keep for it), so
 * that several threads can paint one drawing at once.
 *
 * Geometry.  The extent is fitted into the target rectangle with its aspect
 * kept and centred; y grows upwards, so the drawing's top is the picture's
 * top row.  Coordinates are transformed here and handed to cairo in device
 * pixels (cairo's own matrix stays as it is), so no degenerate scale can
 * put the cairo context into its sticky error state.
 *
 * What is painted, by type: 3 rectangle, 6 polygon, 7 ellipse, 8 circle,
 * 11 pie and 12 chord are filled with their brush (non-zero winding); a
 * brush of style 1 paints nothing, and the shape's outline is then stroked
 * with the pen instead.  A filled shape is not outlined: the drawings that
 * the Gerber reader builds give filled shapes a pen of one drawing unit
 * (one inch at board scale), so outlining would swell every pad; the fill
 * alone is the shape.  2 line, 4 polyline, 5 Bezier chain, 9 arc, 10
 * figure, 13 path, 14 regular polygon symbol, 18 and 19 closed chains are
 * stroked with the pen; 1 point is a dot of the pen's width; 15 to 17 are
 * markers and paint nothing.  Pens are their width in drawing units, never
 * thinner than one pixel, with round caps and joins.  Arcs, pies and
 * chords go through cairo's own arcs.
 *
 * Safety.  An object with a coordinate, radius or width that is not finite
 * or beyond 1e9 drawing units, or that would land further than 2^22 pixels
 * from the picture, is skipped (cairo's fixed-point coordinates reach
 * 2^23); so is an object wholly outside the target rectangle.  A filled
 * object smaller than a pixel both ways is painted as the pixel under its
 * centre.  Nothing is allocated per object beyond what the kernel's record
 * and path operations hand out and take back, and, for a banded painting,
 * one entry per object in the list the bands paint from.
 *
 * Batching.  Consecutive objects painted the same way (filled in one
 * colour, or stroked in one colour and line width) are collected into one
 * cairo path and painted with one fill or stroke: cairo's cost is per
 * operation far more than per edge, and a board holds hundreds of
 * thousands of pads and traces.  Painting in order is kept: a batch ends
 * at the first object of another colour (so colour 0 still cuts holes into
 * what lies below), after kBatchLimit objects, and before an object whose
 * points would take the batch's path past kBatchPoints (cairo keeps the
 * whole path, and each painting thread one, so that a file of many large
 * polygons would otherwise hold hundreds of megabytes in paths alone).  One fill covers the
 * union of its shapes only when none of them turns against the others
 * under the non-zero rule, so every filled outline of a batch is traced
 * the same way round (rectangles, circles, ellipses and arcs by
 * construction, convex polygons reversed when they turn the other way); a
 * polygon that is not convex is painted on its own.  A stroke covers each
 * pixel once whatever its subpaths do.
 *
 * Bands.  PaintDrawing has a device context's picture painted in bands of
 * rows by several threads (bands.cpp), each band through PaintFittedDrawing
 * here with the objects outside its rows culled; vector surfaces
 * (PaintDrawingToCairo) are painted in one piece.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "../../host/ImagingKernel.h"
#include "../../host/VectorKernel.h"
#include "../common/DeviceContext.h"
#include "paint.h"
#include "painter.h"

namespace vectorpaint {
namespace {

const double kCoordinateLimit = 1e9;   /* drawing units */
const double kDeviceLimit = 4194304.0; /* 2^22 pixels */
const double kPi = 3.14159265358979323846;

/* How far outside its box (pixels) an object's painted pixels may reach:
 * cairo's arcs are Bezier curves within a tenth of a pixel of the circle,
 * and anti-aliasing touches the pixel an edge passes through. */
const double kCullMargin = 2.0;

/* The most objects painted with one cairo fill or stroke, and the most
 * points of their paths (an object of more is painted alone).  The points
 * are fewer under a smaller memory budget: cairo's memory for one fill or
 * stroke (the path, the edges it flattens into), per painting thread, is
 * outside the kernel's blocks, and a budget of 64 MB leaves it a few
 * hundred kilobytes a thread; the kernels' share of a budget of 1 GB and
 * more gives 65536 points. */
const int32_t kBatchLimit = 4096;
const int64_t kBatchPoints = 65536;
const int64_t kFewestBatchPoints = 4096;
const uint64_t kBudgetPerBatchPoint = 4096;

/* Cairo flattens a curve into segments within 0.1 pixel of it: about
 * 7 sqrt(r) of them for a whole circle of r pixels.  A batch holds at most
 * kSegmentsPerPoint times its points in segments, curves counted so (at
 * least 4) and every other point as one, so that a batch of large circles
 * holds no more edges than one of polygons; circles of a few dozen pixels
 * batch as they always did. */
const double kSegmentsPerRootPixel = 7.0;
const int64_t kSegmentsPerPoint = 4;

/* How one object is painted. */
struct Style {
    int32_t fill;        /* 1: filled with fillColour, 0: stroked with the pen */
    int32_t dot;         /* 1: a point, a disc of the pen's width */
    uint32_t fillColour; /* 0x00BBGGRR */
    uint32_t penColour;  /* 0x00BBGGRR */
    double penWidth;     /* drawing units, not negative */
};

bool Usable(double value) {
    return isfinite(value) && fabs(value) <= kCoordinateLimit;
}

Box EmptyBox() {
    return Box{INFINITY, INFINITY, -INFINITY, -INFINITY};
}

/* Widens the box by the point; false when the point is unusable. */
bool Include(Box* box, double x, double y) {
    if (!Usable(x) || !Usable(y)) return false;
    if (x < box->minX) box->minX = x;
    if (x > box->maxX) box->maxX = x;
    if (y < box->minY) box->minY = y;
    if (y > box->maxY) box->maxY = y;
    return true;
}

bool IncludePoints(Box* box, const VectorPoint* points, int32_t count) {
    if (!points || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!Include(box, points[i].x, points[i].y)) return false;
    }
    return true;
}

/* The square about a centre; false for an unusable centre or radius. */
bool IncludeCircle(Box* box, const VectorPoint& centre, double radiusX, double radiusY) {
    if (!Usable(radiusX) || !Usable(radiusY)) return false;
    radiusX = fabs(radiusX);
    radiusY = fabs(radiusY);
    return Include(box, centre.x - radiusX, centre.y - radiusY) && Include(box, centre.x + radiusX, centre.y + radiusY);
}

double DeviceX(const Painter& painter, double x) {
    return painter.originX + x * painter.scale;
}

double DeviceY(const Painter& painter, double y) {
    return painter.originY - y * painter.scale;
}

void SetColour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgb(cr, (colour & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0, ((colour >> 16) & 0xff) / 255.0);
}

/* The pen's colour and width (drawing units); false for an unusable width. */
bool ReadPen(const PenDescriptor& pen, Style* style) {
    PenInfo info;
    memset(&info, 0, sizeof(info));
    if (GetPenInfo(&pen, &info) != 1) {
        info.widthX = pen.widthX;
        info.colour = pen.colour;
    }
    style->penColour = info.colour;
    style->penWidth = fabs(static_cast<double>(info.widthX));
    return Usable(style->penWidth);
}

/* Fills when the brush paints; else the shape is stroked with the pen. */
void ReadBrush(const BrushDescriptor& brush, Style* style) {
    BrushInfo info;
    memset(&info, 0, sizeof(info));
    if (GetBrushInfo(&brush, &info) != 1) {
        info.style = brush.style;
        info.colour = brush.colour;
    }
    style->fill = info.style != VK_BRUSH_NONE ? 1 : 0;
    style->fillColour = info.colour;
}

/* The device angles, radians, of the ends of an arc given in drawing terms:
 * degrees from +x towards +y, the sweep held to one turn either way.  The
 * device's y runs down, so the angles change sign.  Whether the sweep is
 * positive or 0. */
bool DeviceArcAngles(double start, double sweep, double* first, double* last) {
    if (sweep > 360.0) sweep = 360.0;
    if (sweep < -360.0) sweep = -360.0;
    start = fmod(start, 360.0);
    *first = -start * kPi / 180.0;
    *last = -(start + sweep) * kPi / 180.0;
    return sweep >= 0;
}

/* Device path of a circular arc given in drawing terms, sweeping towards
 * larger drawing angles for a positive sweep. */
void ArcPath(cairo_t* cr, double cx, double cy, double radius, double start, double sweep) {
    double first, last;
    if (DeviceArcAngles(start, sweep, &first, &last)) {
        cairo_arc_negative(cr, cx, cy, radius, first, last);
    } else {
        cairo_arc(cr, cx, cy, radius, first, last);
    }
}

void ChainPath(const Painter& painter, const VectorPoint* points, int32_t count, bool close) {
    cairo_t* cr = painter.cr;
    cairo_move_to(cr, DeviceX(painter, points[0].x), DeviceY(painter, points[0].y));
    if (count == 1) cairo_line_to(cr, DeviceX(painter, points[0].x), DeviceY(painter, points[0].y));
    for (int32_t i = 1; i < count; ++i) cairo_line_to(cr, DeviceX(painter, points[i].x), DeviceY(painter, points[i].y));
    if (close) cairo_close_path(cr);
}

/* Point 0, then three points per cubic segment; a partial segment at the
 * end is dropped. */
void BezierPath(const Painter& painter, const VectorPoint* points, int32_t count, bool close) {
    cairo_t* cr = painter.cr;
    cairo_move_to(cr, DeviceX(painter, points[0].x), DeviceY(painter, points[0].y));
    if (count < 4) cairo_line_to(cr, DeviceX(painter, points[0].x), DeviceY(painter, points[0].y));
    for (int32_t i = 1; i + 2 < count; i += 3) {
        cairo_curve_to(cr, DeviceX(painter, points[i].x), DeviceY(painter, points[i].y),
                       DeviceX(painter, points[i + 1].x), DeviceY(painter, points[i + 1].y),
                       DeviceX(painter, points[i + 2].x), DeviceY(painter, points[i + 2].y));
    }
    if (close) cairo_close_path(cr);
}

/* A path of points and kinds (see KernelPath); unknown kinds are passed
 * over, a Bezier segment without its three points ends the path. */
void KindPath(const Painter& painter, const VectorPoint* points, const uint8_t* kinds, int32_t count) {
    cairo_t* cr = painter.cr;
    for (int32_t i = 0; i < count; ++i) {
        double x = DeviceX(painter, points[i].x), y = DeviceY(painter, points[i].y);
        switch (kinds[i]) {
            case VK_KIND_MOVE:
            case VK_KIND_MOVE_ALT:
                cairo_move_to(cr, x, y);
                /* a figure of one point still shows as a dot */
                if (i + 1 >= count || kinds[i + 1] == VK_KIND_MOVE || kinds[i + 1] == VK_KIND_MOVE_ALT)
                    cairo_line_to(cr, x, y);
                break;
            case VK_KIND_LINE: cairo_line_to(cr, x, y); break;
            case VK_KIND_LINE_CLOSE:
                cairo_line_to(cr, x, y);
                cairo_close_path(cr);
                break;
            case VK_KIND_BEZIER:
            case VK_KIND_BEZIER_CLOSE: {
                if (i + 2 >= count) return;
                bool close = kinds[i] == VK_KIND_BEZIER_CLOSE || kinds[i + 2] == VK_KIND_BEZIER_CLOSE;
                cairo_curve_to(cr, x, y, DeviceX(painter, points[i + 1].x), DeviceY(painter, points[i + 1].y),
                               DeviceX(painter, points[i + 2].x), DeviceY(painter, points[i + 2].y));
                if (close) cairo_close_path(cr);
                i += 2;
                break;
            }
            default: break;
        }
    }
}

/* The corners of a regular polygon symbol, first towards +x. */
void SymbolPath(const Painter& painter, const SymbolObject& symbol) {
    int32_t sides = symbol.sides > 360 ? 360 : symbol.sides;
    double radius = fabs(symbol.size) * painter.scale;
    double cx = DeviceX(painter, symbol.centre.x), cy = DeviceY(painter, symbol.centre.y);
    for (int32_t i = 0; i < sides; ++i) {
        double angle = 2.0 * kPi * i / sides;
        double x = cx + radius * cos(angle), y = cy - radius * sin(angle);
        if (i == 0) {
            cairo_move_to(painter.cr, x, y);
        } else {
            cairo_line_to(painter.cr, x, y);
        }
    }
    cairo_close_path(painter.cr);
}

/* The geometry box (drawing units) and style of a record; false when the
 * object paints nothing or holds an unusable value.  A path that the
 * kernel hands out for the object is returned in *path. */
bool Describe(int32_t type, ObjectRecord& record, Box* box, Style* style, KernelPath** kernelPath,
              KernelPath* builtPath, bool* built) {
    switch (type) {
        case VK_OBJECT_POINT:
            style->dot = 1;
            return ReadPen(record.point.pen, style) && Include(box, record.point.point.x, record.point.point.y);
        case VK_OBJECT_LINE:
            return ReadPen(record.line.pen, style) && Include(box, record.line.first.x, record.line.first.y) &&
                   Include(box, record.line.second.x, record.line.second.y);
        case VK_OBJECT_RECTANGLE:
            ReadBrush(record.rectangle.brush, style);
            return ReadPen(record.rectangle.pen, style) &&
                   Include(box, record.rectangle.first.x, record.rectangle.first.y) &&
                   Include(box, record.rectangle.second.x, record.rectangle.second.y);
        case VK_OBJECT_POLYLINE:
            return ReadPen(record.polyline.pen, style) &&
                   IncludePoints(box, record.polyline.points, record.polyline.count);
        case VK_OBJECT_POLYBEZIER:
            return ReadPen(record.polyBezier.pen, style) &&
                   IncludePoints(box, record.polyBezier.points, record.polyBezier.count);
        case VK_OBJECT_POLYGON:
            ReadBrush(record.polygon.brush, style);
            return ReadPen(record.polygon.pen, style) &&
                   IncludePoints(box, record.polygon.points, record.polygon.count);
        case VK_OBJECT_ELLIPSE:
            ReadBrush(record.ellipse.brush, style);
            return ReadPen(record.ellipse.pen, style) &&
                   IncludeCircle(box, record.ellipse.centre, record.ellipse.radiusX, record.ellipse.radiusY);
        case VK_OBJECT_CIRCLE:
            ReadBrush(record.circle.brush, style);
            return ReadPen(record.circle.pen, style) &&
                   IncludeCircle(box, record.circle.centre, record.circle.radius, record.circle.radius);
        case VK_OBJECT_ARC:
            return ReadPen(record.arc.pen, style) && Usable(record.arc.startAngle) && Usable(record.arc.sweepAngle) &&
                   IncludeCircle(box, record.arc.centre, record.arc.radius, record.arc.radius);
        case VK_OBJECT_FIGURE: {
            /* the record's own points and kinds, the path GetObjectPath
             * would hand out, without the drawing keeping a copy: the
             * painter only reads the drawing, from several threads at once */
            if (!ReadPen(record.figure.pen, style)) return false;
            if (!record.figure.kinds || !IncludePoints(box, record.figure.points, record.figure.count)) return false;
            builtPath->count = record.figure.count;
            builtPath->points = record.figure.points;
            builtPath->kinds = record.figure.kinds;
            *kernelPath = builtPath;
            return true;
        }
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD:
            ReadBrush(record.pie.brush, style);
            return ReadPen(record.pie.pen, style) && Usable(record.pie.startAngle) && Usable(record.pie.sweepAngle) &&
                   IncludeCircle(box, record.pie.centre, record.pie.radius, record.pie.radius);
        case VK_OBJECT_PATH:
            return ReadPen(record.path.pen, style) && record.path.kinds &&
                   IncludePoints(box, record.path.points, record.path.count);
        case VK_OBJECT_SYMBOL:
            return record.symbol.sides >= 3 && ReadPen(record.symbol.pen, style) &&
                   IncludeCircle(box, record.symbol.centre, record.symbol.size, record.symbol.size);
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            if (!ReadPen(record.closed.pen, style)) return false;
            memset(builtPath, 0, sizeof(*builtPath));
            if (BuildPath(&record, builtPath) != 1) return false;
            *built = true;
            if (!builtPath->kinds || !IncludePoints(box, builtPath->points, builtPath->count)) return false;
            *kernelPath = builtPath;
            return true;
        }
        default: return false; /* markers and unknown types paint nothing */
    }
}

/* An arc as ArcPath draws it, always traced towards larger cairo angles
 * (the turning of cairo_arc, of rectangles and of circles), so that filled
 * outlines of one batch do not cancel under the non-zero rule. */
void ArcPathForward(cairo_t* cr, double cx, double cy, double radius, double start, double sweep) {
    double first, last;
    if (DeviceArcAngles(start, sweep, &first, &last)) {
        cairo_arc(cr, cx, cy, radius, last, first);
    } else {
        cairo_arc(cr, cx, cy, radius, first, last);
    }
}

/* Twice the signed area of a polygon in device terms (positive: the
 * turning of cairo_arc), and whether it is convex (every corner turns the
 * same way; collinear corners allowed). */
double PolygonTurn(const Painter& painter, const VectorPoint* points, int32_t count, bool* convex) {
    double area = 0.0;
    int32_t sign = 0;
    *convex = true;
    for (int32_t i = 0; i < count; ++i) {
        const VectorPoint& a = points[i];
        const VectorPoint& b = points[(i + 1) % count];
        const VectorPoint& c = points[(i + 2) % count];
        double ax = DeviceX(painter, a.x), ay = DeviceY(painter, a.y);
        double bx = DeviceX(painter, b.x), by = DeviceY(painter, b.y);
        double cx = DeviceX(painter, c.x), cy = DeviceY(painter, c.y);
        area += ax * by - bx * ay;
        double cross = (bx - ax) * (cy - by) - (by - ay) * (cx - bx);
        int32_t turn = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (turn != 0) {
            if (sign != 0 && turn != sign) *convex = false;
            sign = turn;
        }
    }
    return area;
}

/* A polygon's closed device path, traced backwards when reverse is set. */
void PolygonPath(const Painter& painter, const VectorPoint* points, int32_t count, bool reverse) {
    if (!reverse) {
        ChainPath(painter, points, count, true);
        return;
    }
    cairo_t* cr = painter.cr;
    cairo_move_to(cr, DeviceX(painter, points[count - 1].x), DeviceY(painter, points[count - 1].y));
    for (int32_t i = count - 2; i >= 0; --i)
        cairo_line_to(cr, DeviceX(painter, points[i].x), DeviceY(painter, points[i].y));
    cairo_close_path(cr);
}

/* Makes the colour cr's source through a solid pattern of this run's own,
 * made once per colour (up to four at a time): cairo_set_source_rgb makes
 * a pattern each time from a pool that every thread shares, and painting
 * threads then wait on each other there. */
void SetSource(Painter& painter, uint32_t colour) {
    for (int32_t i = 0; i < 4; ++i) {
        if (painter.sources[i] && painter.sourceColours[i] == colour) {
            cairo_set_source(painter.cr, painter.sources[i]);
            return;
        }
    }
    cairo_pattern_t* pattern = cairo_pattern_create_rgb((colour & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                                                        ((colour >> 16) & 0xff) / 255.0);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        SetColour(painter.cr, colour);
        return;
    }
    int32_t slot = painter.sourceNext;
    painter.sourceNext = (slot + 1) % 4;
    if (painter.sources[slot]) cairo_pattern_destroy(painter.sources[slot]);
    painter.sources[slot] = pattern;
    painter.sourceColours[slot] = colour;
    cairo_set_source(painter.cr, pattern);
}

/* Makes the batch's colour cr's source.  In layer painting a batch in the
 * clear colour erases what lies below it (cairo's CLEAR operator), or in
 * mode 2 paints in the colour given for it, and every other batch paints
 * in the layer's colour. */
void BatchSource(Painter& painter) {
    if (!painter.layerMode) {
        SetSource(painter, painter.batchColour);
        return;
    }
    bool clear = painter.batchColour == painter.clearColour;
    if (clear && painter.layerMode == 1) {
        cairo_set_operator(painter.cr, CAIRO_OPERATOR_CLEAR);
        return;
    }
    cairo_set_operator(painter.cr, CAIRO_OPERATOR_OVER);
    SetSource(painter, clear ? painter.clearPaint : painter.layerColour);
}

/* Sets the painter's target up for painting: its state saved, clipped to
 * the target rectangle, the painter's antialiasing, winding fill, round
 * caps and joins. */
void SetUpTarget(Painter& painter) {
    cairo_t* cr = painter.cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, painter.width, painter.height);
    cairo_clip(cr);
    cairo_set_antialias(cr, painter.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

/* Painting in pieces: hands the target over once the piece holds its
 * points (the batch painted, the target's state as it was found), and
 * sets the next one up; stops the painting when there is none. */
void NextPiece(Painter& painter) {
    if (painter.chunkPoints <= 0 || painter.chunkSoFar < painter.chunkPoints || painter.stopped) return;
    cairo_restore(painter.cr);
    painter.cr = painter.nextChunk(painter.chunkUser, painter.cr);
    painter.chunkSoFar = 0;
    if (!painter.cr || cairo_status(painter.cr) != CAIRO_STATUS_SUCCESS) {
        painter.stopped = 1;
        return;
    }
    SetUpTarget(painter);
}

/* Paints what the batch holds and empties cairo's path. */
void FlushBatch(Painter& painter) {
    if (painter.stopped) return;
    cairo_t* cr = painter.cr;
    /* a batch whose objects all lie outside this context's rows has no
     * path (every path the painter builds leaves a current point) */
    if (!cairo_has_current_point(cr)) {
        /* nothing to paint */
    } else if (painter.batchKind == kBatchFill) {
        BatchSource(painter);
        cairo_fill(cr);
    } else if (painter.batchKind == kBatchStroke) {
        BatchSource(painter);
        cairo_set_line_width(cr, painter.batchWidth);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    if (painter.afterBatch && painter.batchKind != kBatchNone && !painter.afterBatch(painter.afterBatchUser))
        painter.stopped = 1;
    painter.chunkSoFar += painter.batchPoints;
    painter.batchKind = kBatchNone;
    painter.batchCount = 0;
    painter.batchPoints = 0;
    painter.batchSegments = 0;
    painter.batchCurved = 0;
    NextPiece(painter);
}

/* Makes the batch the one for an object of `points` points painted this
 * way: the batch so far is painted first when it differs or is full. */
void JoinBatch(Painter& painter, BatchKind kind, uint32_t colour, double width, uint32_t points, uint32_t segments) {
    if (painter.batchKind != kind || painter.batchColour != colour ||
        (kind == kBatchStroke && painter.batchWidth != width) || painter.batchCount >= kBatchLimit ||
        (painter.batchCount > 0 && (painter.batchPoints + points > painter.batchLimit ||
                                    painter.batchSegments + segments > painter.batchLimit * kSegmentsPerPoint))) {
        FlushBatch(painter);
        painter.batchKind = kind;
        painter.batchColour = colour;
        painter.batchWidth = width;
    }
    painter.batchCount++;
    painter.batchPoints += points;
    painter.batchSegments += segments;
}

/* The points a batch may hold under the memory budget of the calling
 * thread (the caller's, who gives the budget; painting threads have their
 * own): a power of two, so that budgets a little apart (a host that sets
 * what is left of its budget after what it holds) paint the same batches
 * and so the same picture. */
int64_t BatchPointsOfBudget() {
    uint64_t points = KernelGetAllocationLimit() / kBudgetPerBatchPoint;
    int64_t batch = kFewestBatchPoints;
    while (batch < kBatchPoints && static_cast<uint64_t>(batch) * 2 <= points) batch *= 2;
    return batch;
}

/* The object's device path, in the current cairo path.  Filled outlines
 * (filled set) are traced the way cairo_arc turns. */
void BuildObjectPath(const Painter& painter, int32_t type, const ObjectRecord& record, const KernelPath* path,
                     bool filled) {
    cairo_t* cr = painter.cr;
    double scale = painter.scale;
    switch (type) {
        case VK_OBJECT_LINE:
            cairo_move_to(cr, DeviceX(painter, record.line.first.x), DeviceY(painter, record.line.first.y));
            cairo_line_to(cr, DeviceX(painter, record.line.second.x), DeviceY(painter, record.line.second.y));
            break;
        case VK_OBJECT_RECTANGLE: {
            double x1 = DeviceX(painter, record.rectangle.first.x), y1 = DeviceY(painter, record.rectangle.first.y);
            double x2 = DeviceX(painter, record.rectangle.second.x), y2 = DeviceY(painter, record.rectangle.second.y);
            cairo_rectangle(cr, fmin(x1, x2), fmin(y1, y2), fabs(x2 - x1), fabs(y2 - y1));
            break;
        }
        case VK_OBJECT_POLYLINE: ChainPath(painter, record.polyline.points, record.polyline.count, false); break;
        case VK_OBJECT_POLYBEZIER: BezierPath(painter, record.polyBezier.points, record.polyBezier.count, false); break;
        case VK_OBJECT_POLYGON:
            if (filled) {
                bool convex;
                double turn = PolygonTurn(painter, record.polygon.points, record.polygon.count, &convex);
                PolygonPath(painter, record.polygon.points, record.polygon.count, turn < 0);
            } else {
                ChainPath(painter, record.polygon.points, record.polygon.count, true);
            }
            break;
        case VK_OBJECT_ELLIPSE: {
            /* a unit circle under a scale; the radii never reach 0, so
             * the matrix stays invertible */
            double rx = fmax(fabs(record.ellipse.radiusX) * scale, 1e-2);
            double ry = fmax(fabs(record.ellipse.radiusY) * scale, 1e-2);
            cairo_new_sub_path(cr);
            cairo_save(cr);
            cairo_translate(cr, DeviceX(painter, record.ellipse.centre.x), DeviceY(painter, record.ellipse.centre.y));
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
            cairo_close_path(cr);
            break;
        }
        case VK_OBJECT_CIRCLE:
            cairo_new_sub_path(cr);
            cairo_arc(cr, DeviceX(painter, record.circle.centre.x), DeviceY(painter, record.circle.centre.y),
                      fabs(record.circle.radius) * scale, 0, 2 * kPi);
            cairo_close_path(cr);
            break;
        case VK_OBJECT_ARC:
            cairo_new_sub_path(cr);
            ArcPath(cr, DeviceX(painter, record.arc.centre.x), DeviceY(painter, record.arc.centre.y),
                    fabs(record.arc.radius) * scale, record.arc.startAngle, record.arc.sweepAngle);
            break;
        case VK_OBJECT_PIE:
            cairo_move_to(cr, DeviceX(painter, record.pie.centre.x), DeviceY(painter, record.pie.centre.y));
            (filled ? ArcPathForward : ArcPath)(cr, DeviceX(painter, record.pie.centre.x),
                                                DeviceY(painter, record.pie.centre.y), fabs(record.pie.radius) * scale,
                                                record.pie.startAngle, record.pie.sweepAngle);
            cairo_close_path(cr);
            break;
        case VK_OBJECT_CHORD:
            cairo_new_sub_path(cr);
            (filled ? ArcPathForward : ArcPath)(cr, DeviceX(painter, record.pie.centre.x),
                                                DeviceY(painter, record.pie.centre.y), fabs(record.pie.radius) * scale,
                                                record.pie.startAngle, record.pie.sweepAngle);
            cairo_close_path(cr);
            break;
        case VK_OBJECT_PATH: KindPath(painter, record.path.points, record.path.kinds, record.path.count); break;
        case VK_OBJECT_SYMBOL: SymbolPath(painter, record.symbol); break;
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: KindPath(painter, path->points, path->kinds, path->count); break;
        default: break;
    }
}

/* Whether a filled object of the type always puts a curve into cairo's
 * path (circles, ellipses, pies and chords); rectangles never do, and
 * polygons and paths only when an edge is not upright or level. */
bool CurvedFill(int32_t type) {
    return type == VK_OBJECT_ELLIPSE || type == VK_OBJECT_CIRCLE || type == VK_OBJECT_PIE || type == VK_OBJECT_CHORD;
}

/* An object's record, style, geometry box and path, fetched from the
 * drawing when its path is wanted (or handed in fetched). */
struct ObjectSource {
    void* drawing;
    bool fetched;    /* tried */
    bool ok;         /* fetched and usable */
    bool haveRecord; /* the record is ours to release */
    bool built;      /* builtPath is ours to release */
    int32_t fetchType;
    ObjectRecord record;
    Box box;
    Style style;
    KernelPath* path;
    KernelPath builtPath;
    int32_t* noMemory; /* the painter's flag, set when the record could not be had */
};

/* The device box of an object's geometry box (strokes and dots with half
 * the pen around it), the pen's width in pixels, and whether cairo can be
 * given the object at all (reachable) and whether it touches the picture
 * (visible). */
struct DeviceBox {
    double left, right, top, bottom;
    double lineWidth;
    bool reachable, visible;
};

DeviceBox DeviceBoxOf(const Painter& painter, const Box& box, const Style& style) {
    DeviceBox device;
    device.lineWidth = fmax(style.penWidth * painter.scale, 1.0);
    double margin = style.fill ? 0.0 : device.lineWidth / 2;
    device.left = DeviceX(painter, box.minX) - margin;
    device.right = DeviceX(painter, box.maxX) + margin;
    device.top = DeviceY(painter, box.maxY) - margin;
    device.bottom = DeviceY(painter, box.minY) + margin;
    device.reachable = fabs(device.left) <= kDeviceLimit && fabs(device.right) <= kDeviceLimit &&
                       fabs(device.top) <= kDeviceLimit && fabs(device.bottom) <= kDeviceLimit;
    device.visible =
        device.right >= 0 && device.left <= painter.width && device.bottom >= 0 && device.top <= painter.height;
    return device;
}

/* Fetches the source's object once; whether it is usable. */
bool Fetch(ObjectSource* source, void* object, int32_t type) {
    if (source->fetched) return source->ok;
    source->fetched = true;
    source->fetchType = type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : type;
    memset(&source->record, 0, sizeof(source->record));
    int32_t got = GetObjectData(source->drawing, object, source->fetchType, &source->record);
    if (got != 1) {
        if (got < 0) *source->noMemory = 1;
        return false;
    }
    source->haveRecord = true;
    source->box = EmptyBox();
    memset(&source->style, 0, sizeof(source->style));
    source->path = nullptr;
    source->ok =
        Describe(type, source->record, &source->box, &source->style, &source->path, &source->builtPath, &source->built);
    return source->ok;
}

void ReleaseSource(ObjectSource* source) {
    if (source->built) FreePath(&source->builtPath);
    if (source->haveRecord) FreeObjectData(source->fetchType, &source->record);
    source->built = false;
    source->haveRecord = false;
}

/* Paints one object of the picture, or, when it lies wholly outside the
 * rows of this context, builds no path for it (see MarkCurved) but has it
 * join the batch it would join, so that every batch ends at the same
 * object whichever rows are painted.  The source is fetched only for a
 * path. */
void Place(Painter& painter, const Placement& place, ObjectSource* source) {
    /* a batch that ends may hand the target over (painting in pieces):
     * the target is read after it */
    if (painter.stopped) return;
    bool shown = !painter.culling ||
                 (place.bottom + kCullMargin >= painter.cullTop && place.top - kCullMargin <= painter.cullBottom);
    switch (place.kind) {
        case kPlaceDot:
            JoinBatch(painter, kBatchFill, place.colour, 0.0, place.points, place.segments);
            if (painter.stopped) return;
            if (!shown) {
                MarkCurved(painter, place.left, place.top);
            } else if (Fetch(source, place.object, place.type)) {
                const Box& box = source->box;
                cairo_new_sub_path(painter.cr);
                cairo_arc(painter.cr, DeviceX(painter, box.minX), DeviceY(painter, box.minY), place.lineWidth / 2, 0,
                          2 * kPi);
                cairo_close_path(painter.cr);
                painter.batchCurved = 1;
            }
            break;
        case kPlacePixel:
            JoinBatch(painter, kBatchFill, place.colour, 0.0, place.points, place.segments);
            if (painter.stopped) return;
            if (shown && Fetch(source, place.object, place.type)) {
                DeviceBox device = DeviceBoxOf(painter, source->box, source->style);
                cairo_rectangle(painter.cr, floor((device.left + device.right) / 2),
                                floor((device.top + device.bottom) / 2), 1, 1);
            }
            break;
        case kPlaceFill: {
            if (place.alone) FlushBatch(painter);
            if (painter.stopped) return;
            JoinBatch(painter, kBatchFill, place.colour, 0.0, place.points, place.segments);
            if (painter.stopped) return;
            /* a polygon or path whose edges may all be upright or level
             * keeps its path while the batch has no curve; a polygon
             * painted alone paints nothing here */
            bool curved = CurvedFill(place.type);
            if (shown || (!curved && place.type != VK_OBJECT_RECTANGLE && !place.alone && !painter.batchCurved)) {
                if (Fetch(source, place.object, place.type)) {
                    BuildObjectPath(painter, place.type, source->record, source->path, true);
                    if (curved) painter.batchCurved = 1;
                }
            } else if (curved) {
                MarkCurved(painter, place.left, place.top);
            }
            if (place.alone) FlushBatch(painter);
            break;
        }
        case kPlaceStroke:
            JoinBatch(painter, kBatchStroke, place.colour, place.lineWidth, place.points, place.segments);
            if (painter.stopped) return;
            if (shown && Fetch(source, place.object, place.type)) {
                BuildObjectPath(painter, place.type, source->record, source->path, false);
            }
            break;
        default: break;
    }
}

/* The segments cairo flattens a curve of the radius (pixels) and sweep
 * (degrees, of 360) into, at least 4. */
uint32_t CurvePoints(double radius, double sweep) {
    double turns = fmin(fabs(sweep), 360.0) / 360.0;
    double segments = kSegmentsPerRootPixel * sqrt(fmax(radius, 0.0)) * turns;
    if (!(segments > 4.0)) return 4u;
    return segments < 1e9 ? static_cast<uint32_t>(segments) : 1000000000u;
}

/* The points an object's path holds, near enough for the size of a batch:
 * its points for the point lists, a few for the other shapes.  The same
 * for every band (it comes from the record, not from what is shown). */
uint32_t PlacePoints(int32_t type, const ObjectSource* source) {
    const ObjectRecord& record = source->record;
    int32_t count = 4;
    switch (type) {
        case VK_OBJECT_POLYLINE: count = record.polyline.count; break;
        case VK_OBJECT_POLYBEZIER: count = record.polyBezier.count; break;
        case VK_OBJECT_POLYGON: count = record.polygon.count; break;
        case VK_OBJECT_FIGURE: count = record.figure.count; break;
        case VK_OBJECT_PATH: count = record.path.count; break;
        default:
            if (source->path != nullptr) count = source->path->count;
            break;
    }
    return count > 4 ? static_cast<uint32_t>(count) : 4u;
}

/* The segments of an object's flattened path: those of its curve for
 * circles, arcs and ellipses (the radius in pixels, from the record and
 * the scale, the same for every band), else its points. */
uint32_t PlaceSegments(const Painter& painter, int32_t type, const ObjectSource* source, uint32_t points) {
    const ObjectRecord& record = source->record;
    switch (type) {
        case VK_OBJECT_CIRCLE: return CurvePoints(fabs(record.circle.radius) * painter.scale, 360.0);
        case VK_OBJECT_ELLIPSE:
            return CurvePoints(fmax(fabs(record.ellipse.radiusX), fabs(record.ellipse.radiusY)) * painter.scale, 360.0);
        case VK_OBJECT_ARC: return CurvePoints(fabs(record.arc.radius) * painter.scale, record.arc.sweepAngle);
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: return CurvePoints(fabs(record.pie.radius) * painter.scale, record.pie.sweepAngle);
        default: return points;
    }
}

/* Measures, weighs or paints one object, its record and what Describe
 * made of it given in the source. */
void PaintRecord(Painter& painter, void* object, int32_t type, ObjectSource* source) {
    if (!source->ok) return;
    const Box& box = source->box;
    const Style& style = source->style;
    if (painter.measuring) {
        /* strokes and dots reach half a pen width beyond their geometry */
        double reach = style.fill ? 0.0 : style.penWidth / 2;
        Box wide = {box.minX - reach, box.minY - reach, box.maxX + reach, box.maxY + reach};
        if (!painter.haveBounds) painter.bounds = wide;
        painter.bounds.minX = fmin(painter.bounds.minX, wide.minX);
        painter.bounds.minY = fmin(painter.bounds.minY, wide.minY);
        painter.bounds.maxX = fmax(painter.bounds.maxX, wide.maxX);
        painter.bounds.maxY = fmax(painter.bounds.maxY, wide.maxY);
        painter.haveBounds = 1;
        return;
    }
    DeviceBox device = DeviceBoxOf(painter, box, style);
    if (!device.reachable || !device.visible) return;
    Placement place;
    memset(&place, 0, sizeof(place));
    place.object = object;
    place.type = static_cast<uint8_t>(type);
    place.top = static_cast<float>(device.top);
    place.bottom = static_cast<float>(device.bottom);
    place.left = static_cast<float>(device.left);
    place.lineWidth = device.lineWidth;
    place.points = PlacePoints(type, source);
    place.segments = PlaceSegments(painter, type, source, place.points);
    if (style.dot) {
        place.kind = kPlaceDot;
        place.colour = style.penColour;
    } else if (style.fill && device.right - device.left < 1.0 && device.bottom - device.top < 1.0) {
        place.kind = kPlacePixel;
        place.colour = style.fillColour;
    } else if (style.fill) {
        place.kind = kPlaceFill;
        place.colour = style.fillColour;
        if (type == VK_OBJECT_POLYGON) {
            bool convex;
            PolygonTurn(painter, source->record.polygon.points, source->record.polygon.count, &convex);
            place.alone = convex ? 0 : 1;
        }
    } else {
        place.kind = kPlaceStroke;
        place.colour = style.penColour;
    }
    if (painter.weights) {
        WeighRows(painter, device.top, device.bottom);
        if (painter.plan) painter.plan[painter.planIndex] = place;
        return;
    }
    Place(painter, place, source);
}

} // namespace

/* Enumeration visitor: fetches the object's record (a chord through the pie
 * record it shares), paints, weighs or measures it and releases the
 * record.  1, so that one object that cannot be painted stops nothing;
 * 0 once painting in pieces found no target to go on with. */
int32_t PaintVisitedObject(void* unused, void* object, void* user) {
    (void)unused;
    Painter& painter = *static_cast<Painter*>(user);
    if (!object) return 1;
    int32_t type = static_cast<int32_t>(static_cast<const ObjectDescriptor*>(object)->type);
    bool printing =
        type >= VK_OBJECT_FIRST && type <= VK_OBJECT_LAST && !(type >= VK_OBJECT_GUIDE && type <= VK_OBJECT_ANCHOR);
    if (!printing) return 1;
    ObjectSource source;
    source.drawing = painter.drawing;
    source.noMemory = &painter.noMemory;
    source.fetched = false;
    source.ok = false;
    source.haveRecord = false;
    source.built = false;
    if (Fetch(&source, object, type)) PaintRecord(painter, object, type, &source);
    ReleaseSource(&source);
    return painter.stopped ? 0 : 1;
}

namespace {

/* The drawing's extent: the kernel's, or, when that is unusable (not
 * finite or beyond the coordinate limit), one measured here over the
 * objects that the painter would paint.  false when there is none. */
bool DrawingBounds(void* drawing, Box* bounds) {
    double box[4] = {0, 0, 0, 0};
    if (GetDrawingExtent(drawing, box) != 1) return false;
    if (Usable(box[0]) && Usable(box[1]) && Usable(box[2]) && Usable(box[3]) && box[0] <= box[2] && box[1] <= box[3]) {
        *bounds = Box{box[0], box[1], box[2], box[3]};
        return true;
    }
    Painter measure;
    memset(&measure, 0, sizeof(measure));
    measure.drawing = drawing;
    measure.measuring = 1;
    EnumerateObjects(drawing, PaintVisitedObject, &measure, 0);
    if (!measure.haveBounds) return false;
    *bounds = measure.bounds;
    return true;
}

} // namespace

bool UsableDrawing(void* drawing) {
    return drawing && static_cast<DrawingHandle*>(drawing)->state;
}

/* The box (drawing units) fitted into the target with its aspect kept and
 * centred; a plain painting (no layer mode). */
static void FitBox(const Box& bounds, int32_t width, int32_t height, Fit* fit) {
    memset(fit, 0, sizeof(*fit));
    double extentX = bounds.maxX - bounds.minX, extentY = bounds.maxY - bounds.minY;
    double scale;
    if (extentX > 0 && extentY > 0) {
        scale = fmin(width / extentX, height / extentY);
    } else if (extentX > 0) {
        scale = width / extentX;
    } else if (extentY > 0) {
        scale = height / extentY;
    } else {
        scale = 1.0; /* a single point: any scale, centred */
    }
    fit->scale = scale;
    fit->batchPoints = BatchPointsOfBudget();
    fit->originX = width / 2.0 - (bounds.minX + bounds.maxX) / 2.0 * scale;
    fit->originY = height / 2.0 + (bounds.minY + bounds.maxY) / 2.0 * scale;
}

/* The drawing's extent fitted into the target with its aspect kept and
 * centred; false when the drawing has no extent (nothing to paint). */
bool FitDrawing(void* drawing, int32_t width, int32_t height, Fit* fit) {
    Box bounds;
    if (!DrawingBounds(drawing, &bounds)) return false;
    FitBox(bounds, width, height, fit);
    return true;
}

/* Paints the fitted drawing into the rectangle (0, 0, width, height) of
 * cr's user space.  With culling set, cr shows only the rows cullTop to
 * cullBottom of that rectangle, and objects wholly outside them build no
 * path (the pixels come out as the whole picture's).  cr's state is left
 * as it was found.  1, or -1 when an object's record could not be had for
 * lack of memory (the budget included): the picture then lacks it. */
int32_t PaintFittedDrawing(cairo_t* cr, void* drawing, const Fit& fit, int32_t width, int32_t height, int32_t antialias,
                           int32_t culling, double cullTop, double cullBottom, const std::vector<Placement>* plan) {
    Painter painter;
    memset(&painter, 0, sizeof(painter));
    painter.cr = cr;
    painter.drawing = drawing;
    painter.scale = fit.scale;
    painter.width = width;
    painter.height = height;
    painter.originX = fit.originX;
    painter.originY = fit.originY;
    painter.culling = culling;
    painter.cullTop = cullTop;
    painter.cullBottom = cullBottom;
    painter.layerMode = fit.layerMode;
    painter.layerColour = fit.layerColour;
    painter.clearColour = fit.clearColour;
    painter.clearPaint = fit.clearPaint;
    painter.batchLimit = fit.batchPoints > 0 ? fit.batchPoints : kBatchPoints;

    painter.antialias = antialias;
    painter.chunkPoints = fit.nextChunk ? fit.chunkPoints : 0;
    painter.nextChunk = fit.nextChunk;
    painter.chunkUser = fit.chunkUser;
    painter.afterBatch = fit.afterBatch;
    painter.afterBatchUser = fit.afterBatchUser;

    SetUpTarget(painter);
    if (plan) {
        /* the objects as weighed, each fetched again only for its path */
        ObjectSource source;
        source.drawing = drawing;
        source.noMemory = &painter.noMemory;
        for (const Placement& place : *plan) {
            source.fetched = false;
            source.ok = false;
            source.haveRecord = false;
            source.built = false;
            Place(painter, place, &source);
            ReleaseSource(&source);
        }
    } else {
        EnumerateObjects(drawing, PaintVisitedObject, &painter, 0);
    }
    FlushBatch(painter);
    if (painter.cr) cairo_restore(painter.cr);
    for (cairo_pattern_t* pattern : painter.sources) {
        if (pattern) cairo_pattern_destroy(pattern);
    }
    if (painter.stopped) return VK_RESULT_FAILED;
    return painter.noMemory ? VK_RESULT_NO_MEMORY : VK_RESULT_OK;
}

/* The device context's picture painted on the calling thread through the
 * context's own cairo state, the view's top left corner at the origin. */
int32_t PaintInOnePiece(DeviceContext* context, void* drawing, int32_t width, int32_t height, int32_t antialias) {
    const DrawingHandle* handle = static_cast<const DrawingHandle*>(drawing);
    cairo_t* cr = context->cairo;
    cairo_save(cr);
    cairo_translate(cr, handle->viewLeft, handle->viewTop);
    int32_t result = PaintDrawingToCairo(cr, drawing, width, height, antialias);
    cairo_restore(cr);
    return result;
}

} // namespace vectorpaint

using namespace vectorpaint;

extern "C" int32_t PaintDrawingToCairo(cairo_t* cr, void* drawing, int32_t width, int32_t height, int32_t antialias) {
    if (!cr || !UsableDrawing(drawing) || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return 0;
    if (width <= 0 || height <= 0) return 1;
    Fit fit;
    if (!FitDrawing(drawing, width, height, &fit)) return 1;
    int32_t painted = PaintFittedDrawing(cr, drawing, fit, width, height, antialias, 0, 0.0, 0.0, nullptr);
    if (painted != VK_RESULT_OK) return painted;
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

extern "C" int32_t PaintDrawingView(cairo_t* cr, void* drawing, int32_t width, int32_t height, const PaintView* view) {
    if (!cr || !view || !UsableDrawing(drawing) || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return 0;
    Box box = {view->box[0], view->box[1], view->box[2], view->box[3]};
    if (!Usable(box.minX) || !Usable(box.minY) || !Usable(box.maxX) || !Usable(box.maxY) || box.minX > box.maxX ||
        box.minY > box.maxY)
        return 0;
    if (width <= 0 || height <= 0) return 1;
    Fit fit;
    FitBox(box, width, height, &fit);
    if (view->layerMode == 1 || view->layerMode == 2) {
        fit.layerMode = view->layerMode;
        fit.layerColour = view->colour & 0xFFFFFFu;
        fit.clearColour = GetBackgroundColor(drawing);
        fit.clearPaint = view->clearColour & 0xFFFFFFu;
    }
    fit.chunkPoints = view->chunkPoints;
    fit.nextChunk = view->nextChunk;
    fit.chunkUser = view->chunkUser;
    fit.afterBatch = view->afterBatch;
    fit.afterBatchUser = view->afterBatchUser;
    int32_t painted = PaintFittedDrawing(cr, drawing, fit, width, height, view->antialias, 0, 0.0, 0.0, nullptr);
    if (painted != VK_RESULT_OK) return painted;
    /* painting in pieces: cr went to nextChunk, the caller has the last */
    if (fit.nextChunk && fit.chunkPoints > 0) return 1;
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

/* Paints into the device context, in the drawing's view rectangle; the
 * render flag 1 at offset 532 paints without anti-aliasing.  1, 0 for a
 * context or drawing that is not one, -1 when an object's record could not
 * be had for lack of memory; an empty view paints nothing. */
extern "C" int32_t PaintDrawing(void* deviceContext, void* drawing, int32_t flags) {
    (void)flags;
    return PaintDrawingInBands(deviceContext, drawing, 0);
}

/* Mode 1 keeps the size; any other mode shrinks the width or the height
 * so that the picture takes the drawing's aspect, each at least 1.  A
 * drawing without an extent (or one of no width or height) keeps the
 * size.  1, or 0 for a missing argument. */
extern "C" int32_t FitSize(void* drawing, int32_t mode, int32_t* width, int32_t* height) {
    if (!UsableDrawing(drawing) || !width || !height) return 0;
    if (mode == 1 || *width <= 0 || *height <= 0) return 1;
    Box bounds;
    if (!DrawingBounds(drawing, &bounds)) return 1;
    double extentX = bounds.maxX - bounds.minX, extentY = bounds.maxY - bounds.minY;
    if (!(extentX > 0) || !(extentY > 0)) return 1;
    double aspect = extentX / extentY;
    double w = *width, h = *height;
    if (w / h > aspect) {
        double fitted = floor(h * aspect + 0.5);
        *width = static_cast<int32_t>(fmax(1.0, fmin(fitted, w)));
    } else {
        double fitted = floor(w / aspect + 0.5);
        *height = static_cast<int32_t>(fmax(1.0, fmin(fitted, h)));
    }
    return 1;
}

/* The view operations keep nothing: the painter always shows the whole
 * drawing in its view rectangle.  1 for a drawing, else 0. */
extern "C" int32_t ViewDefaultA(void* drawing, void* unused, int32_t flags) {
    (void)unused;
    (void)flags;
    return UsableDrawing(drawing) ? 1 : 0;
}

extern "C" int32_t ViewDefaultB(void* drawing, int32_t flags) {
    (void)flags;
    return UsableDrawing(drawing) ? 1 : 0;
}

extern "C" int32_t ViewDefaultC(void* drawing, int32_t flags) {
    (void)flags;
    return UsableDrawing(drawing) ? 1 : 0;
}

extern "C" int32_t SetViewPoint(void* drawing, const int32_t* point) {
    (void)point;
    return UsableDrawing(drawing) ? 1 : 0;
}
