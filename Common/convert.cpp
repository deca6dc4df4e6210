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

/* The type number of a kernel object: the u32 at offset 4 of its reference. */
static uint32_t ObjectType(const void* object) {
    uint32_t type = 0;
    memcpy(&type, static_cast<const uint8_t*>(object) + 4, sizeof type);
    return type;
}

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
    uint32_t type = ObjectType(object);
    if (!IsWrittenType(type)) return ResultSuccess;
    int32_t fetchType = type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : static_cast<int32_t>(type);

    // GetObjectData fills the whole record of the type; nothing is read
    // from a record it did not fill.
    ObjectRecord record;
    int32_t result = GetObjectData(&writer->drawing, object, fetchType, &record);
    if (result != ResultSuccess) return result;
    if (type == VK_OBJECT_SYMBOL) record.symbol.size = fabs(record.symbol.size);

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
