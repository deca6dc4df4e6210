/*
 * Object conversion of the RS-274X writer.
 *
 * Object types written, with what they become:
 *   1 point: a flash of the pen's aperture      2 line: one draw
 *   3 rectangle: outline or region              4 polyline: open chain of draws
 *   5 poly-Bezier: ten chords per segment       6 polygon: outline or region
 *   7 ellipse: obround of its bounding box      8 circle: flash of a disc or ring
 *   9 arc: one G02/G03 arc                      10 figure: the kernel's outline path
 *   11 pie: arc and radii, outline only         12 chord: arc and chord, outline or region
 *   13 path: its own figures, closed where marked
 *   14 symbol: the kernel's outline, after asking for it (bit 0x20)
 *   18, 19 closed chains: the path the kernel builds from the record
 * Types 15 to 17 and unknown numbers are passed over.
 *
 * An object with a coordinate, size, radius or angle that would not be a
 * finite number in the file (not finite in the drawing, or beyond what the
 * output's scale can hold: 1e306 inches times 1000) is passed over in both
 * passes like an unknown type, before anything of it is decided, so that
 * the file is the one the drawing without it gives.
 *
 * Both passes fetch the record and decide fill, polarity and aperture; only
 * the second writes geometry.  A chord is fetched (and released) as a pie
 * and told from a pie by the type in its record.
 */
#include "convert.h"

#include <math.h>
#include <string.h>

#include "../host/VectorKernel.h"
#include "emit.h"
#include "outputapertures.h"
#include "results.h"

#define MODULE_TAG L"Common/convert"

/* Whether the writer converts objects of this type. */
static bool IsWrittenType(uint32_t type) {
    return type >= VK_OBJECT_FIRST && type <= VK_OBJECT_LAST && !(type >= VK_OBJECT_GUIDE && type <= VK_OBJECT_ANCHOR);
}

/* The pen and the brush (null for types without one) of a record. */
static void FindPenAndBrush(uint32_t type, ObjectRecord* record, const PenDescriptor** pen,
                            const BrushDescriptor** brush) {
    *pen = nullptr;
    *brush = nullptr;
    switch (type) {
        case VK_OBJECT_POINT: *pen = &record->point.pen; break;
        case VK_OBJECT_LINE: *pen = &record->line.pen; break;
        case VK_OBJECT_RECTANGLE:
            *pen = &record->rectangle.pen;
            *brush = &record->rectangle.brush;
            break;
        case VK_OBJECT_POLYLINE: *pen = &record->polyline.pen; break;
        case VK_OBJECT_POLYBEZIER: *pen = &record->polyBezier.pen; break;
        case VK_OBJECT_POLYGON:
            *pen = &record->polygon.pen;
            *brush = &record->polygon.brush;
            break;
        case VK_OBJECT_ELLIPSE:
            *pen = &record->ellipse.pen;
            *brush = &record->ellipse.brush;
            break;
        case VK_OBJECT_CIRCLE:
            *pen = &record->circle.pen;
            *brush = &record->circle.brush;
            break;
        case VK_OBJECT_ARC: *pen = &record->arc.pen; break;
        case VK_OBJECT_FIGURE: *pen = &record->figure.pen; break;
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD:
            *pen = &record->pie.pen;
            *brush = &record->pie.brush;
            break;
        case VK_OBJECT_PATH: *pen = &record->path.pen; break;
        case VK_OBJECT_SYMBOL: *pen = &record->symbol.pen; break;
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: *pen = &record->closed.pen; break;
        default: break;
    }
}

/* Margins on a value's magnitude for what the emitters compute from it:
 * the corners and centre offsets of an arc, an ellipse's obround and a
 * symbol lie within twice the centre's distance plus the radii; the power
 * form of a Bezier segment (EmitBezier) holds sums of up to twelve times
 * its points' largest coordinate. */
static const double RoundMargin = 2.0;
static const double CurveMargin = 16.0;

/* Whether magnitude times the output scale and margin is a finite number
 * (not NaN, not infinite). */
static inline bool WritableMagnitude(double magnitude, double scale, double margin) {
    return isfinite(fabs(magnitude) * scale * margin);
}

static inline bool WritablePoint(const VectorPoint* point, double scale, double margin) {
    return WritableMagnitude(point->x, scale, margin) && WritableMagnitude(point->y, scale, margin);
}

static bool WritablePoints(const VectorPoint* points, int32_t count, double scale, double margin) {
    if (points == nullptr) return true;
    for (int32_t i = 0; i < count; ++i)
        if (!WritablePoint(&points[i], scale, margin)) return false;
    return true;
}

/* A centre and the radius (or radii) about it. */
static inline bool WritableRound(const VectorPoint* centre, double radii, double scale) {
    return isfinite(radii) && WritableMagnitude(fabs(centre->x) + fabs(radii), scale, RoundMargin) &&
           WritableMagnitude(fabs(centre->y) + fabs(radii), scale, RoundMargin);
}

/* Whether every number the object's geometry writes, at the output scale,
 * is finite. */
static bool IsWritable(uint32_t type, const ObjectRecord* record, double scale) {
    switch (type) {
        case VK_OBJECT_POINT: return WritablePoint(&record->point.point, scale, 1.0);
        case VK_OBJECT_LINE:
            return WritablePoint(&record->line.first, scale, 1.0) && WritablePoint(&record->line.second, scale, 1.0);
        case VK_OBJECT_RECTANGLE:
            return WritablePoint(&record->rectangle.first, scale, 1.0) &&
                   WritablePoint(&record->rectangle.second, scale, 1.0);
        case VK_OBJECT_POLYLINE: return WritablePoints(record->polyline.points, record->polyline.count, scale, 1.0);
        case VK_OBJECT_POLYGON: return WritablePoints(record->polygon.points, record->polygon.count, scale, 1.0);
        case VK_OBJECT_POLYBEZIER:
            return WritablePoints(record->polyBezier.points, record->polyBezier.count, scale, CurveMargin);
        case VK_OBJECT_FIGURE: return WritablePoints(record->figure.points, record->figure.count, scale, CurveMargin);
        case VK_OBJECT_PATH: return WritablePoints(record->path.points, record->path.count, scale, CurveMargin);
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER:
            return WritablePoints(record->closed.points, record->closed.count, scale, CurveMargin);
        case VK_OBJECT_ELLIPSE:
            return WritableRound(&record->ellipse.centre, fabs(record->ellipse.radiusX) + fabs(record->ellipse.radiusY),
                                 scale);
        case VK_OBJECT_CIRCLE:
            // a flash at the centre of an aperture of the diameter (and a
            // hole, and a ring's pen about it)
            return WritablePoint(&record->circle.centre, scale, 1.0) &&
                   WritableMagnitude(record->circle.radius, 1.0, 4.0);
        case VK_OBJECT_ARC:
            return WritableRound(&record->arc.centre, record->arc.radius, scale) && isfinite(record->arc.startAngle) &&
                   isfinite(record->arc.sweepAngle);
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD:
            return WritableRound(&record->pie.centre, record->pie.radius, scale) && isfinite(record->pie.startAngle) &&
                   isfinite(record->pie.sweepAngle);
        case VK_OBJECT_SYMBOL: return WritableRound(&record->symbol.centre, record->symbol.size, scale);
        default: return true;
    }
}

/* The kernel's outline of a figure or symbol object, written.  The kernel
 * keeps an outline for every figure and for a symbol of a size not below
 * 0 (promised), so that none for such an object means that it had no
 * memory for it: -1; 0 when the kernel has none for another reason.  The
 * path stays the kernel's. */
static int32_t EmitObjectPath(GerberWriter* writer, void* object, int32_t promised) {
    KernelPath* path = GetObjectPath(&writer->drawing, object);
    if (path == nullptr) return promised ? ResultNoMemory : ResultNothing;
    return EmitKernelPath(writer, path);
}

/* The second-pass geometry of an object whose record was fetched.  1, -5,
 * or a kernel result. */
static int32_t EmitObject(GerberWriter* writer, void* object, uint32_t type, ObjectRecord* record) {
    switch (type) {
        case VK_OBJECT_POINT: return EmitFlash(writer, &record->point.point);
        case VK_OBJECT_LINE: return EmitSegment(writer, &record->line.first, &record->line.second);
        case VK_OBJECT_RECTANGLE: return EmitRectangle(writer, &record->rectangle.first, &record->rectangle.second);
        case VK_OBJECT_POLYLINE: return EmitPolyline(writer, record->polyline.points, record->polyline.count);
        case VK_OBJECT_POLYBEZIER: return EmitBezier(writer, record->polyBezier.points, record->polyBezier.count);
        case VK_OBJECT_POLYGON: return EmitPolygon(writer, record->polygon.points, record->polygon.count);
        case VK_OBJECT_ELLIPSE:
            return EmitEllipse(writer, &record->ellipse.centre, record->ellipse.radiusX, record->ellipse.radiusY);
        case VK_OBJECT_CIRCLE: return EmitFlash(writer, &record->circle.centre);
        case VK_OBJECT_ARC:
            return EmitArc(writer, &record->arc.centre, record->arc.radius, record->arc.startAngle,
                           record->arc.sweepAngle, record->header.type);
        case VK_OBJECT_FIGURE: return EmitObjectPath(writer, object, 1);
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD:
            return EmitPieOrChord(writer, &record->pie.centre, record->pie.radius, record->pie.startAngle,
                                  record->pie.sweepAngle, record->header.type);
        case VK_OBJECT_PATH: return EmitPathObject(writer, record->path.points, record->path.count, record->path.kinds);
        case VK_OBJECT_SYMBOL: {
            record->symbol.flags |= VK_SYMBOL_OUTLINE;
            int32_t result = SetObjectData(&writer->drawing, object, VK_OBJECT_SYMBOL, record);
            if (result != ResultSuccess) return result;
            return EmitObjectPath(writer, object, record->symbol.size >= 0.0 ? 1 : 0);
        }
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: {
            KernelPath path;
            memset(&path, 0, sizeof path);
            int32_t result = BuildPath(record, &path);
            if (result != ResultSuccess) return result;
            result = EmitKernelPath(writer, &path);
            FreePath(&path);
            return result;
        }
        default: return ResultSuccess;
    }
}

int32_t IsPassedOver(void* drawing, void* object, double scale, int32_t* passedOver) {
    *passedOver = 0;
    if (object == nullptr) return ResultSuccess;
    uint32_t type = ObjectTypeOf(object);
    if (!IsWrittenType(type)) return ResultSuccess;
    int32_t fetchType = type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : static_cast<int32_t>(type);
    ObjectRecord record;
    int32_t result = GetObjectData(drawing, object, fetchType, &record);
    if (result != ResultSuccess) return result;
    *passedOver = IsWritable(type, &record, scale) ? 0 : 1;
    FreeObjectData(fetchType, &record);
    return ResultSuccess;
}

/*
 * Converts one object in the writer's current pass: fetches its record
 * (a chord as a pie), decides fill and polarity, looks up and prepares
 * the aperture of its pen (or, for a circle, of its size), and in the
 * second pass writes its geometry.  The record is released, with the type
 * it was fetched with, whenever it was fetched.  Returns 1, or the first
 * failing result (the fetch's, -5, SetObjectData's, BuildPath's, or 0 for
 * a missing outline).
 */
int32_t ConvertObject(GerberWriter* writer, void* object) {
    writer->ringAperture = 0;
    if (object == nullptr) return ResultSuccess;
    uint32_t type = ObjectTypeOf(object);
    if (!IsWrittenType(type)) return ResultSuccess;
    int32_t fetchType = type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : static_cast<int32_t>(type);

    // GetObjectData fills the whole record of the type; nothing is read
    // from a record it did not fill.
    ObjectRecord record;
    int32_t result = GetObjectData(&writer->drawing, object, fetchType, &record);
    if (result != ResultSuccess) return result;
    if (type == VK_OBJECT_SYMBOL) record.symbol.size = fabs(record.symbol.size);
    if (!IsWritable(type, &record, OutputScale(writer))) {
        FreeObjectData(fetchType, &record);
        return ResultSuccess;
    }

    const PenDescriptor* pen = nullptr;
    const BrushDescriptor* brush = nullptr;
    FindPenAndBrush(type, &record, &pen, &brush);
    PenInfo penInfo = {0, 0, 0, 0};
    GetPenInfo(pen, &penInfo);

    bool circle = type == VK_OBJECT_CIRCLE;
    if (circle) writer->ringAperture = 1;
    // The pen was described just above; the decisions take that PenInfo
    // rather than describing the same pen again.
    const PenInfo* penOfDecision = pen != nullptr ? &penInfo : nullptr;
    DecideFillAndPolarity(writer, penOfDecision, brush, type == VK_OBJECT_PIE ? 1 : 0);
    // The host's form writes a circle without a fill, or with one in the
    // background colour, as a ring whose polarity follows its pen; the
    // standard form keeps a filled circle a disc of its fill's polarity.
    if (circle && !writer->form.standard && (writer->filled == 0 || writer->fillIsBackground != 0)) {
        DecideFillAndPolarity(writer, penOfDecision, brush, 1);
    }
    double size = circle ? 2.0 * record.circle.radius : 0.0;
    double key = circle ? size : static_cast<double>(penInfo.widthX);
    int32_t dCode = LookUpAperture(writer, key, penInfo.widthX);
    result = PrepareAperture(writer, dCode, penInfo.widthX, size);
    if (result == ResultSuccess && writer->pass == 1) result = EmitObject(writer, object, type, &record);

    FreeObjectData(fetchType, &record);
    return result;
}
