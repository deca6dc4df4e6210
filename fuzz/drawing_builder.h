// Turns arbitrary bytes into a vector drawing: a background colour, one
// layer, and up to 47 objects of every type 1..19 with fuzzed fields (pens,
// brushes, points, radii, angles, point kinds), non-finite values included,
// some of them rotated.  Used by fuzz_save and by the regression test, so
// that a kept input builds the same drawing in both.
//
// Bytes past the end read as 0, so every input builds a drawing.
#ifndef FUZZ_DRAWING_BUILDER_H
#define FUZZ_DRAWING_BUILDER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "host/VectorKernel.h"

namespace fuzzbuild {

// A cursor over the input. The order and number of reads are in effect the input format: adding,
// removing or swapping a read anywhere changes the drawing that a kept input builds.
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // A first byte below 200 takes one more byte and gives -8 to about 9.93: bytes 100 and 144
    // give 16 / 16.0 + 1.0 = 2. Used-up input gives -8, not 0, because its zero bytes go through
    // the same formula.
    double Value() {
        // Mostly small readable numbers, sometimes raw bit patterns.
        uint8_t kind = Byte();
        if (kind < 200) return (static_cast<int>(Byte()) - 128) / 16.0 + kind / 100.0;
        // The first byte ends up highest and so holds the sign and upper exponent bits: 7F F0 and
        // six zero bytes make infinity. Nothing is filtered, so NaN gets through as well.
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
        double v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
        return w;
    }
};

// Widths run from -10 to 4989, so zero and negative ones occur: the word 7 gives -3. The remainder
// is taken while the word is still unsigned, which keeps it from being negative before the 10
// comes off.
inline void FillPen(ByteSource& in, PenDescriptor* pen) {
    pen->recordSize = sizeof(PenDescriptor);
    pen->style = in.Byte() % 3;
    pen->widthX = static_cast<int32_t>(in.Word() % 5000) - 10;
    pen->widthY = pen->widthX;
    // An odd byte gives colour 0 and leaves the four colour bytes unread, so a pen uses 6 or 10
    // bytes of input.
    pen->colour = (in.Byte() & 1) ? 0 : in.Word() & 0xFFFFFF;
}

inline void FillBrush(ByteSource& in, BrushDescriptor* brush) {
    brush->recordSize = sizeof(BrushDescriptor);
    brush->style = in.Byte() % 3;
    brush->colour = (in.Byte() & 1) ? 0 : in.Word() & 0xFFFFFF;
}

// Two statements fix that x is read before y. z is not touched and keeps the 0 of the caller's
// cleared memory.
inline void FillPoint(ByteSource& in, VectorPoint* p) {
    p->x = in.Value();
    p->y = in.Value();
}

// Fills the object record of the given type from the input; points and
// kinds are the caller's arrays of count entries, already filled.
inline void FillObject(ByteSource& in, int32_t type, uint8_t* record, VectorPoint* points, uint8_t* kinds,
                       int32_t count) {
    // The record has to arrive zeroed and with room for the largest type, since each case writes
    // only some of its fields. Types that share a case share a record layout and read the input
    // alike.
    switch (type) {
        case 1:
        case 15:
        case 16:
        case 17: {
            auto* r = reinterpret_cast<PointObject*>(record);
            r->recordSize = VK_SIZE_POINT;
            FillPoint(in, &r->point);
            FillPen(in, &r->pen);
            break;
        }
        case 2: {
            auto* r = reinterpret_cast<LineObject*>(record);
            r->recordSize = VK_SIZE_LINE;
            FillPoint(in, &r->first);
            FillPoint(in, &r->second);
            FillPen(in, &r->pen);
            break;
        }
        case 3: {
            auto* r = reinterpret_cast<RectangleObject*>(record);
            r->recordSize = VK_SIZE_RECTANGLE;
            FillPoint(in, &r->first);
            FillPoint(in, &r->second);
            FillPen(in, &r->pen);
            FillBrush(in, &r->brush);
            break;
        }
        case 4:
        case 5:
        case 18:
        case 19: {
            auto* r = reinterpret_cast<PolylineObject*>(record);
            r->recordSize = VK_SIZE_POLYLINE;
            // The record borrows the caller's array instead of owning a copy, so the array must
            // stay valid and unchanged while the record is in use. A count of 0 still comes with a
            // non-null pointer.
            r->points = points;
            r->count = count;
            FillPen(in, &r->pen);
            break;
        }
        case 6: {
            auto* r = reinterpret_cast<PolygonObject*>(record);
            r->recordSize = VK_SIZE_POLYGON;
            r->points = points;
            r->count = count;
            FillPen(in, &r->pen);
            FillBrush(in, &r->brush);
            r->fillFlag = 1;
            break;
        }
        case 7: {
            auto* r = reinterpret_cast<EllipseObject*>(record);
            r->recordSize = VK_SIZE_ELLIPSE;
            FillPoint(in, &r->centre);
            FillPen(in, &r->pen);
            FillBrush(in, &r->brush);
            // The radii come from Value unchecked, so they can be negative, zero, infinite or NaN;
            // the same holds for the radii, angles and sizes of the other types.
            r->radiusX = in.Value();
            r->radiusY = in.Value();
            break;
        }
        case 8: {
            auto* r = reinterpret_cast<CircleObject*>(record);
            r->recordSize = VK_SIZE_CIRCLE;
            FillPoint(in, &r->centre);
            FillPen(in, &r->pen);
            FillBrush(in, &r->brush);
            r->radius = in.Value();
            break;
        }
        case 9: {
            auto* r = reinterpret_cast<ArcObject*>(record);
            r->recordSize = VK_SIZE_ARC;
            FillPoint(in, &r->centre);
            FillPen(in, &r->pen);
            r->radius = in.Value();
            r->startAngle = in.Value();
            r->sweepAngle = in.Value();
            break;
        }
        case 10: {
            auto* r = reinterpret_cast<FigureObject*>(record);
            r->recordSize = VK_SIZE_FIGURE;
            r->points = points;
            r->count = count;
            // kinds runs parallel to points, one entry for each, under the single count.
            r->kinds = kinds;
            FillPen(in, &r->pen);
            break;
        }
        case 11:
        case 12: {
            auto* r = reinterpret_cast<PieObject*>(record);
            r->recordSize = VK_SIZE_PIE;
            FillPoint(in, &r->centre);
            FillPen(in, &r->pen);
            FillBrush(in, &r->brush);
            r->radius = in.Value();
            r->startAngle = in.Value();
            r->sweepAngle = in.Value();
            break;
        }
        case 13: {
            auto* r = reinterpret_cast<PathObject*>(record);
            r->recordSize = VK_SIZE_PATH;
            r->points = points;
            r->count = count;
            r->kinds = kinds;
            FillPen(in, &r->pen);
            break;
        }
        case 14: {
            auto* r = reinterpret_cast<SymbolObject*>(record);
            r->recordSize = VK_SIZE_SYMBOL;
            FillPoint(in, &r->centre);
            // The whole 32-bit range is let through, negative counts included: the word FFFFFFFF
            // becomes -1.
            r->sides = static_cast<int32_t>(in.Word());
            r->flags = in.Word();
            r->size = in.Value();
            FillPen(in, &r->pen);
            break;
        }
        default: break;
    }
}

// Sets up *drawing (zeroed by the caller) and fills it from the bytes.
// 1 when the drawing was set up, and then the caller releases it with
// FreeDrawing; otherwise the kernel's InitDrawing result.
inline int32_t BuildDrawing(const uint8_t* data, size_t size, DrawingHandle* drawing) {
    ByteSource in{data, size, 0};
    int32_t result = InitDrawing(drawing);
    if (result != 1) return result;
    SetBackgroundColor(drawing, (in.Byte() & 1) ? 0 : in.Word() & 0xFFFFFF);
    LayerDescriptor layer;
    memset(&layer, 0, sizeof layer);
    layer.recordSize = sizeof layer;
    layer.name[0] = 'L';
    void* handle = nullptr;
    // A refused layer does not end the build; the objects are then added without this call having
    // made a layer active.
    if (AddLayer(drawing, &layer, &handle, 4) == 1) SetActiveLayer(drawing, handle);

    // Both arrays are refilled for every object. Their 64 entries must stay above the largest
    // count drawn below, which is 19.
    VectorPoint points[64];
    uint8_t kinds[64];
    int objects = in.Byte() % 48;
    // Stops once the input is used up, whatever number was drawn, so empty input gives a drawing
    // without objects. An object begun on the last bytes is still completed from zeros.
    for (int i = 0; i < objects && in.at < in.size; ++i) {
        // The bytes are viewed as the various record types, which hold doubles and pointers, hence
        // the alignment of 8.
        alignas(8) uint8_t record[VK_MAX_RECORD];
        memset(record, 0, sizeof record);
        int32_t type = 1 + in.Byte() % 19;
        InitObjectDescriptor(record);
        ObjectDescriptor* header = reinterpret_cast<ObjectDescriptor*>(record);
        // Set after InitObjectDescriptor, so that nothing the call writes to the header can
        // replace the type.
        header->type = static_cast<uint32_t>(type);
        int32_t count = in.Byte() % 20;
        // Clears what the previous object left, so that an object depends on its own bytes alone
        // and each z is 0.
        memset(points, 0, sizeof points);
        memset(kinds, 0, sizeof kinds);
        for (int k = 0; k < count; ++k) {
            FillPoint(in, &points[k]);
            kinds[k] = in.Byte() % 9;
        }
        FillObject(in, type, record, points, kinds, count);
        void* object = nullptr;
        // The rotation byte is read only when the object was added, so a change in which objects
        // the kernel accepts shifts the reading of all that follow. One byte value in eight
        // rotates; used-up input reads 0 and therefore does, with -8.
        if (AddObject(drawing, nullptr, type, record, &object) == 1 && (in.Byte() & 7) == 0) {
            VectorPoint rotation;
            memset(&rotation, 0, sizeof rotation);
            rotation.z = in.Value();
            RotateObject(drawing, &rotation, object, 0, 1);
        }
    }
    // Reports only that the drawing exists: refused objects or a refused layer still give 1, and
    // the caller has to free it.
    return 1;
}

} // namespace fuzzbuild

#endif
