// The stand-in vector kernel's storage: drawings and layers, object records
// in and out for every type, enumeration, deep copies, rotation, paths and
// the drawing's extent.  (Memory per object is measured by a benchmark, not
// here: a million CircleObjects should stay well under 100 MB.)
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "host/VectorKernel.h"
#include "support/drawing_objects.h"

namespace {

using testsupport::TestDrawing;

// A field of a packed record by value: the test macros bind references,
// which must not point at a misaligned double.
template <typename T>
T V(T value) {
    return value;
}

// A record with room past its end, to see that the kernel writes nothing
// there.
union AnyRecord {
    // Both views share one storage: a test fills the record by field name, then compares or clears
    // it by byte offset through bytes.
    ObjectRecord record;
    // The 64 bytes past VK_MAX_RECORD are a guard area. EveryTypeReadsBackAsGiven fills the union
    // with 0x5A and expects every byte from the type's own record size onwards to keep that value.
    unsigned char bytes[VK_MAX_RECORD + 64];
};

// Adds a layer and, unless activate is false, makes it the active one, so that a later AddObject
// with a null layer lands on it. With activate false the layer that was active before stays so,
// which the enumeration test needs. The returned handle is the kernel's.
void* AddNamedLayer(void* drawing, const char* name, bool activate = true) {
    LayerDescriptor layer;
    memset(&layer, 0, sizeof layer);
    layer.recordSize = sizeof layer;
    // The letters are widened one by one to 16-bit units, which is right for plain ASCII names. At
    // most 63 are written, and the memset above leaves the units after them zero, which ends the
    // name.
    for (int i = 0; name[i] && i < 63; ++i) layer.name[i] = static_cast<uint16_t>(name[i]);
    layer.flags0 = 1;
    void* handle = nullptr;
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, so they do not compile
    // in a function that returns one.
    EXPECT_EQ(AddLayer(drawing, &layer, &handle, 4), 1);
    if (activate) {
        EXPECT_EQ(SetActiveLayer(drawing, handle), 1);
    }
    return handle;
}

// Record builders: `dirty` also fills every byte the kernel is free to drop
// (point z and tails, reserved words), which must read back as 0.
void SetPoint(VectorPoint* p, double x, double y, bool dirty) {
    // Clears everything first, so that points with the same x and y can be compared with memcmp, z
    // and reserved included.
    memset(p, 0, sizeof *p);
    p->x = x;
    p->y = y;
    if (dirty) {
        // The kernel drops these two when it stores an object. The round-trip test therefore hands
        // in dirty points and expects the clean ones back.
        p->z = 9.5;
        p->reserved = 0xDEADu;
    }
}

// Fills a pen with a value of its own in each field; widthY is one more than widthX, so that
// mixing the two up shows. A dirty pen differs from a clean one just in the reserved bytes and the
// tail.
void SetPen(PenDescriptor* pen, int32_t width, uint32_t colour, bool dirty) {
    memset(pen, 0, sizeof *pen);
    pen->recordSize = sizeof *pen;
    pen->style = 3;
    pen->widthX = width;
    pen->widthY = width + 1;
    pen->colour = colour;
    if (dirty) {
        memset(pen->reserved20, 0xCD, sizeof pen->reserved20);
        pen->tail = 0x77;
    }
}

// Fills a brush. A style of VK_BRUSH_NONE (1) means that nothing is filled, which also decides in
// GetDrawingExtent whether a circle's pen counts. The eight bytes of hatch all differ, so that a
// shifted or shortened copy shows.
void SetBrush(BrushDescriptor* brush, uint32_t style, uint32_t colour, bool dirty) {
    memset(brush, 0, sizeof *brush);
    brush->recordSize = sizeof *brush;
    brush->kind = 2;
    brush->style = style;
    brush->colour = colour;
    brush->hatch = 0x1122334455667788ull;
    if (dirty) memset(brush->reserved24, 0xEF, sizeof brush->reserved24);
}

// Fills a record of `type` with distinct values in every field it has; the
// arrays (for the types that have them) come from points and kinds.
void FillRecord(int type, bool dirty, AnyRecord* r, VectorPoint* points, int32_t count, uint8_t* kinds) {
    // Zeroes the whole union, guard bytes included, before the header is set up. Fields that a
    // type does not set are then equal in two records built for the same type, which the
    // byte-for-byte comparison relies on.
    memset(r, 0, sizeof *r);
    InitObjectDescriptor(r);
    // AddObject checks both words: a record size 4 bytes short, or a type word other than the type
    // passed with the call, is refused. They are set after InitObjectDescriptor so that these
    // values stand.
    r->record.header.recordSize = static_cast<uint32_t>(testsupport::RecordSize(type));
    r->record.header.type = static_cast<uint32_t>(type);
    if (dirty) memset(r->record.header.reserved8, 0xAB, sizeof r->record.header.reserved8);
    switch (type) {
        case VK_OBJECT_POINT:
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR:
            // The four marker types share the point layout. The coordinates, like the others in
            // this function, have exact binary values, so the tests may compare them without a
            // tolerance.
            SetPoint(&r->record.point.point, 1.5, -2.25, dirty);
            SetPen(&r->record.point.pen, 11, 0x123456, dirty);
            break;
        case VK_OBJECT_LINE:
        case VK_OBJECT_RECTANGLE:
            SetPoint(&r->record.line.first, 1, 2, dirty);
            SetPoint(&r->record.line.second, 3, -4, dirty);
            SetPen(&r->record.line.pen, 12, 0x10203, dirty);
            // A rectangle begins with the same fields as a line, so its corners and pen were set
            // through the line view above; what it has in addition is the brush.
            if (type == VK_OBJECT_RECTANGLE) SetBrush(&r->record.rectangle.brush, 0, 0x654321, dirty);
            break;
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER:
            // The record holds the caller's address and no copy, so the array must live until
            // AddObject, SetObjectData or BuildPath has read it. All five chain types keep address
            // and count at the same place.
            r->record.polyline.points = points;
            r->record.polyline.count = count;
            SetPen(&r->record.polyline.pen, 13, 0xABCDEF, dirty);
            if (type == VK_OBJECT_POLYGON) {
                // Style 1 is VK_BRUSH_NONE, unlike the style 0 of the other filled types here, so
                // a polygon from this function has no fill. Tests that measure its extent set the
                // pen width to 0 to get the bare points.
                SetBrush(&r->record.polygon.brush, 1, 0x0F0E0D, dirty);
                r->record.polygon.fillFlag = 1;
            }
            break;
        case VK_OBJECT_ELLIPSE:
            SetPoint(&r->record.ellipse.centre, -1, 7, dirty);
            SetPen(&r->record.ellipse.pen, 14, 0x42, dirty);
            SetBrush(&r->record.ellipse.brush, 0, 0x4242, dirty);
            // The two radii differ so that a quarter turn, which swaps them, can be told from no
            // change.
            r->record.ellipse.radiusX = 5;
            r->record.ellipse.radiusY = 2;
            break;
        case VK_OBJECT_CIRCLE:
            SetPoint(&r->record.circle.centre, 0.5, 0.25, dirty);
            SetPen(&r->record.circle.pen, 15, 0x1, dirty);
            SetBrush(&r->record.circle.brush, 0, 0x2, dirty);
            r->record.circle.radius = 0.75;
            break;
        case VK_OBJECT_ARC:
            SetPoint(&r->record.arc.centre, 2, 3, dirty);
            SetPen(&r->record.arc.pen, 16, 0x3, dirty);
            r->record.arc.radius = 2;
            r->record.arc.startAngle = 30;
            // A negative sweep runs the other way round from the start angle; it must be stored
            // with its sign and not turned into a positive one.
            r->record.arc.sweepAngle = -45;
            break;
        case VK_OBJECT_FIGURE:
            r->record.figure.points = points;
            r->record.figure.count = count;
            r->record.figure.kinds = kinds;
            if (dirty) memset(r->record.figure.reserved52, 0x99, sizeof r->record.figure.reserved52);
            SetPen(&r->record.figure.pen, 17, 0x4, dirty);
            break;
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD:
            // Pie and chord have the same layout and differ just in the header's type word, which
            // is why a chord can be fetched under the pie's number.
            SetPoint(&r->record.pie.centre, -3, -5, dirty);
            SetPen(&r->record.pie.pen, 18, 0x5, dirty);
            SetBrush(&r->record.pie.brush, 0, 0x6, dirty);
            r->record.pie.radius = 4;
            r->record.pie.startAngle = 10;
            r->record.pie.sweepAngle = 200;
            break;
        case VK_OBJECT_PATH:
            r->record.path.points = points;
            r->record.path.count = count;
            r->record.path.kinds = kinds;
            SetPen(&r->record.path.pen, 19, 0x7, dirty);
            break;
        case VK_OBJECT_SYMBOL:
            SetPoint(&r->record.symbol.centre, 6, 6, dirty);
            r->record.symbol.sides = 6;
            // 0x5 leaves bit 0x20 clear, so a symbol from this function has no outline until a
            // test sets VK_SYMBOL_OUTLINE.
            r->record.symbol.flags = 0x5;
            r->record.symbol.size = 1.25;
            if (dirty) {
                r->record.symbol.reserved64 = 0x1234;
                memset(r->record.symbol.reserved80, 0x88, sizeof r->record.symbol.reserved80);
            }
            SetPen(&r->record.symbol.pen, 20, 0x8, dirty);
            break;
        default: break;
    }
}

// True for the types whose record carries a point array. They all keep its address at offset 32,
// so the tests read any of them through the polyline view.
bool HasPoints(int type) {
    return type == VK_OBJECT_POLYLINE || type == VK_OBJECT_POLYBEZIER || type == VK_OBJECT_POLYGON ||
           type == VK_OBJECT_FIGURE || type == VK_OBJECT_PATH || type == VK_OBJECT_CLOSED_POLYLINE ||
           type == VK_OBJECT_CLOSED_BEZIER;
}
// True for the two types that carry one kind byte per point next to the point array; in both the
// address of the kinds is at offset 44.
bool HasKinds(int type) {
    return type == VK_OBJECT_FIGURE || type == VK_OBJECT_PATH;
}

// Zeroes the array addresses so that two records can be compared byte for byte: the kernel returns
// fresh copies, whose addresses can't match the caller's. The offsets follow the packed layout,
// with the 8-byte points address at 32, the 4-byte count at 40 and the kinds address at 44, and
// must change with it.
void ClearPointers(AnyRecord* r, int type) {
    if (HasPoints(type)) memset(r->bytes + 32, 0, 8);
    if (HasKinds(type)) memset(r->bytes + 44, 0, 8);
}

// Collects the object handles in the order of the visits. The return value 1 tells
// EnumerateObjects to go on. The user pointer must be a vector of handles as soon as the drawing
// has one object.
int32_t CountingVisitor(void*, void* object, void* user) {
    static_cast<std::vector<void*>*>(user)->push_back(object);
    return 1;
}

// Lists the drawing's objects in enumeration order. A result of 1 means that the walk came to its
// end and was not stopped by the visitor.
std::vector<void*> Objects(void* drawing) {
    std::vector<void*> objects;
    EXPECT_EQ(EnumerateObjects(drawing, CountingVisitor, &objects, 0), 1);
    return objects;
}

// Reads the type from the second 32-bit word of the kernel's own object, so it depends on that
// storage layout. GetObjectData needs the right type number beforehand; this shows a type that
// RotateObject has changed.
uint32_t TypeOf(void* object) {
    return static_cast<const uint32_t*>(object)[1];
}

// ---- Drawings and layers ---------------------------------------------------------

TEST(VectorDrawing, NewDrawingIsEmptyAndFreeingIsIdempotent) {
    TestDrawing drawing;
    void* layer = reinterpret_cast<void*>(1);
    EXPECT_EQ(GetActiveLayer(drawing.get(), &layer), 0);
    EXPECT_EQ(GetLayerCount(drawing.get()), 0);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
    EXPECT_EQ(GetBackgroundColor(drawing.get()), 0u);
    EXPECT_EQ(PrepareDrawing(drawing.get()), 1);
    EXPECT_EQ(PrepareLoadTarget(drawing.get(), 0), 1);
    double box[4];
    EXPECT_EQ(GetDrawingExtent(drawing.get(), box), 0);
    // The null user pointer is harmless here because an empty drawing has nothing to visit;
    // CountingVisitor would otherwise dereference it. An empty walk still counts as a complete
    // one, hence 1.
    EXPECT_EQ(EnumerateObjects(drawing.get(), CountingVisitor, nullptr, 0), 1);

    DrawingHandle zeroed;
    // An all-zero handle has a null state. FreeDrawing accepts it as having nothing to free, while
    // PrepareDrawing refuses it until InitDrawing has run.
    memset(&zeroed, 0, sizeof zeroed);
    EXPECT_EQ(FreeDrawing(&zeroed), 1); // never initialised
    EXPECT_EQ(PrepareDrawing(&zeroed), 0);
    ASSERT_EQ(InitDrawing(&zeroed), 1);
    AddNamedLayer(&zeroed, "x");
    EXPECT_EQ(FreeDrawing(&zeroed), 1);
    // FreeDrawing sets the state back to null, which makes the second call below the same case as
    // a handle that was never initialised.
    EXPECT_EQ(zeroed.state, nullptr);
    EXPECT_EQ(FreeDrawing(&zeroed), 1); // twice
}

// The kernel keeps to offset 0 of the handle: the view rectangle, the
// render flag and the reader's word, and everything else, are the caller's.
TEST(VectorDrawing, HandleBytesBeyondTheStateAreNeverTouched) {
    DrawingHandle handle, other;
    // The two handles get different patterns, so that a CopyDrawing that copied the whole handle
    // would show as 0x5C bytes in the target. InitDrawing has to set the state without reading
    // what was there.
    memset(&handle, 0x5C, sizeof handle);
    memset(&other, 0x3A, sizeof other);
    ASSERT_EQ(InitDrawing(&handle), 1);
    ASSERT_EQ(InitDrawing(&other), 1);
    AddNamedLayer(&handle, "L");
    AnyRecord r;
    FillRecord(8, false, &r, nullptr, 0, nullptr);
    ASSERT_EQ(AddObject(&handle, nullptr, 8, &r, nullptr), 1);
    SetBackgroundColor(&handle, 0xFFFFFF);
    EXPECT_EQ(CopyDrawing(&other, &handle, 0), 1);
    // Both are freed before the bytes are looked at, so that writes by FreeDrawing are caught as
    // well. The loop starts behind the state pointer, the one part that belongs to the kernel.
    FreeDrawing(&handle);
    FreeDrawing(&other);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&handle);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&other);
    for (size_t i = sizeof(void*); i < sizeof handle; ++i) {
        ASSERT_EQ(a[i], 0x5C) << "offset " << i;
        ASSERT_EQ(b[i], 0x3A) << "offset " << i;
    }
}

TEST(VectorDrawing, NullAndBadArgumentsAreRefused) {
    AnyRecord r;
    // A record that is valid in itself, so that in the calls below the null drawing is the reason
    // for the refusal.
    FillRecord(8, false, &r, nullptr, 0, nullptr);
    void* out = nullptr;
    double box[4];
    uint16_t name[8];
    VectorPoint p;
    memset(&p, 0, sizeof p);
    EXPECT_EQ(InitDrawing(nullptr), 0);
    EXPECT_EQ(FreeDrawing(nullptr), 0);
    EXPECT_EQ(PrepareDrawing(nullptr), 0);
    EXPECT_EQ(AddLayer(nullptr, nullptr, &out, 4), 0);
    EXPECT_EQ(SetActiveLayer(nullptr, nullptr), 0);
    EXPECT_EQ(GetActiveLayer(nullptr, &out), 0);
    EXPECT_EQ(AddObject(nullptr, nullptr, 8, &r, &out), 0);
    EXPECT_EQ(EnumerateObjects(nullptr, CountingVisitor, nullptr, 0), 0);
    EXPECT_EQ(GetObjectData(nullptr, &r, 8, &r), 0);
    EXPECT_EQ(SetObjectData(nullptr, &r, 8, &r), 0);
    EXPECT_EQ(RotateObject(nullptr, &p, &r, 0, 1), 0);
    EXPECT_EQ(GetObjectPath(nullptr, &r), nullptr);
    EXPECT_EQ(GetLayerCount(nullptr), 0);
    EXPECT_EQ(GetLayerName(nullptr, 0, name, 8), 0);
    // The answer is -1 and not 0, since 0 is the index of the first layer.
    EXPECT_EQ(GetObjectLayer(nullptr, &r), -1);
    EXPECT_EQ(GetObjectCount(nullptr), 0);
    EXPECT_EQ(GetDrawingExtent(nullptr, box), 0);
    EXPECT_EQ(GetBackgroundColor(nullptr), 0u);
    EXPECT_EQ(CopyPoint(nullptr, &p), 0);
    EXPECT_EQ(FreeObjectData(4, nullptr), 0);
    EXPECT_EQ(BuildPath(nullptr, nullptr), 0);
    EXPECT_EQ(FreePath(nullptr), 0);

    TestDrawing drawing;
    // A null layer stands for the active layer, and a new drawing has none.
    EXPECT_EQ(AddObject(drawing.get(), nullptr, 8, &r, &out), 0); // no layer yet
    void* layer = AddNamedLayer(drawing.get(), "L");
    EXPECT_EQ(CopyDrawing(drawing.get(), nullptr, 0), 0);
    // An object that is not the drawing's own, and a layer of another drawing.
    EXPECT_EQ(GetObjectData(drawing.get(), &r, 8, &r), 0);
    EXPECT_EQ(GetObjectLayer(drawing.get(), &r), -1);
    TestDrawing other;
    void* foreign = AddNamedLayer(other.get(), "F");
    EXPECT_EQ(SetActiveLayer(drawing.get(), foreign), 0);
    EXPECT_EQ(AddObject(drawing.get(), foreign, 8, &r, &out), 0);
    // The same record is taken with the drawing's own layer, which shows that the two refusals
    // above were due to the foreign layer and that the failed fetch into r left it usable.
    EXPECT_EQ(AddObject(drawing.get(), layer, 8, &r, &out), 1);
    // The drawing has one layer, so 0 is the sole valid index; 1 and -1 lie just outside on either
    // side.
    EXPECT_EQ(GetLayerName(drawing.get(), 1, name, 8), 0);
    EXPECT_EQ(GetLayerName(drawing.get(), -1, name, 8), 0);
}

TEST(VectorDrawing, LayerNamesAreCopiedAndCutToTheCapacity) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "Layer1");
    AddNamedLayer(drawing.get(), "Second");
    EXPECT_EQ(testsupport::LayerNames(drawing.get()), (std::vector<std::string>{"Layer1", "Second"}));
    uint16_t name[4];
    // Filled with 0xFF so that the 0 found at the end must have been written by the kernel. The
    // capacity counts units and includes the terminator: with 4, "Layer1" becomes the three
    // letters "Lay" and a 0.
    memset(name, 0xFF, sizeof name);
    ASSERT_EQ(GetLayerName(drawing.get(), 0, name, 4), 1);
    EXPECT_EQ(name[0], 'L');
    EXPECT_EQ(name[2], 'y');
    EXPECT_EQ(name[3], 0); // terminator within the capacity
}

// ---- Object records ----------------------------------------------------------------

// Every type: the record read back is the record given, byte for byte at
// every offset, except the bytes the kernel does not keep (0) and the array
// addresses (fresh copies of the same points).  The caller's arrays are
// changed after AddObject and the kernel's copy must not notice.
TEST(VectorObjects, EveryTypeReadsBackAsGiven) {
    // For each type a dirty and a clean record are built from the same values. The dirty one goes
    // in, and what comes out must equal the clean one, so the test shows at once what the kernel
    // keeps and what it drops.
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    for (int type = 1; type <= 19; ++type) {
        SCOPED_TRACE(type);
        VectorPoint dirtyPoints[4], cleanPoints[4];
        uint8_t kinds[4] = {6, 2, 3, 9};
        // A second copy of the kinds, because the first is overwritten after AddObject and can't
        // serve as the expectation.
        const uint8_t cleanKinds[4] = {6, 2, 3, 9};
        for (int i = 0; i < 4; ++i) {
            // Gives (0, 7), (1.5, 6.75), (3, 6.5) and (4.5, 6.25), all exact in binary, so the
            // memcmp further down needs no tolerance.
            SetPoint(&dirtyPoints[i], i * 1.5, -i * 0.25 + 7, true);
            SetPoint(&cleanPoints[i], i * 1.5, -i * 0.25 + 7, false);
        }
        AnyRecord dirty, clean;
        FillRecord(type, true, &dirty, dirtyPoints, 4, kinds);
        FillRecord(type, false, &clean, cleanPoints, 4, kinds);
        void* object = nullptr;
        ASSERT_EQ(AddObject(drawing.get(), nullptr, type, &dirty, &object), 1);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(TypeOf(object), static_cast<uint32_t>(type));
        memset(dirtyPoints, 0xFF, sizeof dirtyPoints);
        memset(kinds, 0xFF, sizeof kinds);

        AnyRecord fetched;
        // The pattern serves two checks: past the record it must survive, and within the record a
        // byte that the kernel forgot to write would differ from the clean record.
        memset(&fetched, 0x5A, sizeof fetched);
        ASSERT_EQ(GetObjectData(drawing.get(), object, type, &fetched), 1);
        size_t size = testsupport::RecordSize(type);
        // Starts at the size of this type and not at the end of the largest record, so that a
        // short type written with a longer layout is noticed.
        for (size_t i = size; i < sizeof fetched.bytes; ++i)
            ASSERT_EQ(V(fetched.bytes[i]), 0x5A) << "written past the record";
        if (HasPoints(type)) {
            ASSERT_EQ(V(fetched.record.polyline.count), 4);
            ASSERT_NE(V(fetched.record.polyline.points), nullptr);
            EXPECT_EQ(memcmp(fetched.record.polyline.points, cleanPoints, sizeof cleanPoints), 0);
        }
        if (HasKinds(type)) {
            uint8_t* got;
            // Copied out with memcpy because offset 44 is not a multiple of 8, and reading a
            // pointer there directly would be a misaligned access.
            memcpy(&got, fetched.bytes + 44, sizeof got);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(memcmp(got, cleanKinds, 4), 0);
        }
        // The addresses are cleared in a copy: fetched must keep its own, since FreeObjectData
        // needs them to release the arrays.
        AnyRecord compare = fetched;
        ClearPointers(&compare, type);
        ClearPointers(&clean, type);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(compare.bytes[i], clean.bytes[i]) << "offset " << i;
        EXPECT_EQ(FreeObjectData(type, &fetched), 1);
        if (HasPoints(type)) {
            EXPECT_EQ(V(fetched.record.polyline.points), nullptr);
        }
    }
    EXPECT_EQ(GetObjectCount(drawing.get()), 19);
}

TEST(VectorObjects, RecordsThatCannotBeTakenAreRefused) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    VectorPoint points[2];
    SetPoint(&points[0], 0, 0, false);
    SetPoint(&points[1], 1, 1, false);
    // One row per reason for refusal. Apart from the fault named in what, each record is well
    // formed, so a row can fail for that reason alone.
    struct Case {
        const char* what;
        int type;
        int32_t count;
        bool nullPoints;
        bool nullKinds;
        // Bytes taken off the record size, so that 4 makes the header claim a record 4 bytes
        // shorter than the type's.
        uint32_t sizeDelta;
        int32_t typeWord; // 0: as the type
    } cases[] = {
        {"negative count", 4, -1, false, false, 0, 0},  {"huge count", 6, 0x7FFFFFFF, false, false, 0, 0},
        {"points missing", 4, 2, true, false, 0, 0},    {"kinds missing", 13, 2, false, true, 0, 0},
        {"record too small", 8, 0, false, false, 4, 0}, {"type word differs", 8, 0, false, false, 0, 9},
    };
    uint8_t kinds[2] = {6, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnyRecord r;
        // For the huge count the array still has two points, so the kernel has to refuse the
        // record before it copies anything.
        FillRecord(c.type, false, &r, c.nullPoints ? nullptr : points, c.count, c.nullKinds ? nullptr : kinds);
        r.record.header.recordSize -= c.sizeDelta;
        if (c.typeWord) r.record.header.type = static_cast<uint32_t>(c.typeWord);
        EXPECT_EQ(AddObject(drawing.get(), nullptr, c.type, &r, nullptr), 0);
    }
    AnyRecord r;
    FillRecord(8, false, &r, nullptr, 0, nullptr);
    // The valid types run from 1 to 19; 0 and 20 are the nearest numbers outside.
    EXPECT_EQ(AddObject(drawing.get(), nullptr, 0, &r, nullptr), 0);
    EXPECT_EQ(AddObject(drawing.get(), nullptr, 20, &r, nullptr), 0);
    // A refused record must leave no half-made object on the layer.
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
    // An empty chain is kept, and reads back empty.
    FillRecord(4, false, &r, nullptr, 0, nullptr);
    void* object = nullptr;
    // A null array is accepted with a count of 0, whereas the same type with a count of 2 and no
    // points was refused above.
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 4, &r, &object), 1);
    AnyRecord fetched;
    ASSERT_EQ(GetObjectData(drawing.get(), object, 4, &fetched), 1);
    EXPECT_EQ(V(fetched.record.polyline.count), 0);
    // No array is allocated for an empty chain, so this record needs no FreeObjectData.
    EXPECT_EQ(V(fetched.record.polyline.points), nullptr);
}

TEST(VectorObjects, ChordIsFetchedAsPieButReportsItsOwnType) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    AnyRecord r;
    FillRecord(12, false, &r, nullptr, 0, nullptr);
    void* chord = nullptr;
    // Type 12 is the chord and 11 the pie. Both records come from the same branch of FillRecord.
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 12, &r, &chord), 1);
    FillRecord(11, false, &r, nullptr, 0, nullptr);
    void* pie = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 11, &r, &pie), 1);

    AnyRecord fetched;
    // Asking with the pie's number gives the chord's data, but the header keeps the real type 12,
    // by which a caller can tell the two apart.
    ASSERT_EQ(GetObjectData(drawing.get(), chord, 11, &fetched), 1);
    EXPECT_EQ(V(fetched.record.header.type), 12u);
    EXPECT_EQ(V(fetched.record.pie.sweepAngle), 200);
    EXPECT_EQ(FreeObjectData(11, &fetched), 1);
    ASSERT_EQ(GetObjectData(drawing.get(), chord, 12, &fetched), 1);
    // It does not work the other way: a pie can't be fetched as a chord, and neither of them under
    // the number of an unrelated type.
    EXPECT_EQ(GetObjectData(drawing.get(), pie, 12, &fetched), 0);
    EXPECT_EQ(GetObjectData(drawing.get(), pie, 9, &fetched), 0);
    EXPECT_EQ(GetObjectData(drawing.get(), chord, 8, &fetched), 0);
    // Stored back through the pie's number, it stays a chord.
    fetched.record.pie.radius = 9;
    // The record comes from the last successful fetch, so its type word is 12 while the call says
    // 11. The pair is accepted, and the object keeps its type and takes the new radius.
    ASSERT_EQ(SetObjectData(drawing.get(), chord, 11, &fetched), 1);
    ASSERT_EQ(GetObjectData(drawing.get(), chord, 11, &fetched), 1);
    EXPECT_EQ(V(fetched.record.header.type), 12u);
    EXPECT_EQ(V(fetched.record.pie.radius), 9);
    EXPECT_EQ(SetObjectData(drawing.get(), chord, 6, &fetched), 0);
}

TEST(VectorObjects, SetObjectDataStoresACopyOfTheArrays) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    VectorPoint points[8];
    // The points are (i, i * i), so the last y gives away how many points were stored: 49 for a
    // count of 8 and 1 for a count of 2.
    for (int i = 0; i < 8; ++i) SetPoint(&points[i], i, i * i, false);
    AnyRecord r;
    FillRecord(6, false, &r, points, 3, nullptr);
    void* object = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 6, &r, &object), 1);
    // Grow, then shrink: each time the kernel reads what it was given.
    for (int32_t count : {8, 2}) {
        SCOPED_TRACE(count);
        FillRecord(6, false, &r, points, count, nullptr);
        // The pen width is set to the count so that each round stores a different pen; a
        // SetObjectData that replaced just the points would show.
        r.record.polygon.pen.widthX = count;
        ASSERT_EQ(SetObjectData(drawing.get(), object, 6, &r), 1);
        points[0].x = -100; // the caller's array again changes afterwards
        AnyRecord fetched;
        ASSERT_EQ(GetObjectData(drawing.get(), object, 6, &fetched), 1);
        ASSERT_EQ(V(fetched.record.polygon.count), count);
        EXPECT_EQ(V(fetched.record.polygon.points[0].x), 0);
        EXPECT_EQ(V(fetched.record.polygon.points[count - 1].y), (count - 1) * (count - 1));
        EXPECT_EQ(V(fetched.record.polygon.pen.widthX), count);
        FreeObjectData(6, &fetched);
        // Put back for the next round, which stores the same array again and expects x = 0 for the
        // first point.
        points[0].x = 0;
    }
    // The count is checked when an object is replaced, just as when it is added.
    FillRecord(6, false, &r, points, -3, nullptr);
    EXPECT_EQ(SetObjectData(drawing.get(), object, 6, &r), 0);
}

TEST(VectorObjects, PenAndBrushInfoComeFromTheDescriptors) {
    PenDescriptor pen;
    // Built dirty on purpose: the reserved bytes and the tail have no part in the info. With a
    // width of 7, widthY comes out as 8.
    SetPen(&pen, 7, 0xC8, true);
    PenInfo penInfo;
    ASSERT_EQ(GetPenInfo(&pen, &penInfo), 1);
    EXPECT_EQ(penInfo.style, 3u);
    EXPECT_EQ(penInfo.widthX, 7);
    EXPECT_EQ(penInfo.widthY, 8);
    EXPECT_EQ(penInfo.colour, 0xC8u);
    BrushDescriptor brush;
    SetBrush(&brush, VK_BRUSH_NONE, 0xABCDEF, true);
    BrushInfo brushInfo;
    ASSERT_EQ(GetBrushInfo(&brush, &brushInfo), 1);
    EXPECT_EQ(brushInfo.style, 1u);
    EXPECT_EQ(brushInfo.colour, 0xABCDEFu);
    EXPECT_EQ(brushInfo.hatch, 0x1122334455667788ull);
    EXPECT_EQ(GetPenInfo(nullptr, &penInfo), 0);
    EXPECT_EQ(GetBrushInfo(&brush, nullptr), 0);

    VectorPoint a, b;
    // CopyPoint takes over the whole point, z and reserved included, unlike storing an object,
    // which drops them. The target is zeroed first so that a match can come from the copy alone.
    SetPoint(&a, 1, 2, true);
    memset(&b, 0, sizeof b);
    ASSERT_EQ(CopyPoint(&b, &a), 1);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

// ---- Enumeration and copies ---------------------------------------------------------

int32_t StopAtThird(void*, void* object, void* user) {
    auto* seen = static_cast<std::vector<void*>*>(user);
    seen->push_back(object);
    return seen->size() == 3 ? -7 : 1;
}

TEST(VectorEnumeration, LayersInCreationOrderObjectsInOrderAddedAndEarlyStop) {
    TestDrawing drawing;
    void* first = AddNamedLayer(drawing.get(), "A");
    // Not activated, so "A" stays the active layer and receives the objects that are added with a
    // null layer.
    void* second = AddNamedLayer(drawing.get(), "B", false);
    AnyRecord r;
    std::vector<void*> expectFirst, expectSecond;
    // Objects alternate between the layers, by the active layer and by an
    // explicit layer handle.
    for (int i = 0; i < 300; ++i) {
        FillRecord(8, false, &r, nullptr, 0, nullptr);
        // The radius is the object's serial number, by which it can be recognised when it is
        // fetched.
        r.record.circle.radius = i;
        void* object = nullptr;
        // Every third object goes to the second layer, so 100 of the 300 are there and 200 on the
        // first, added in turns.
        if (i % 3 == 0) {
            ASSERT_EQ(AddObject(drawing.get(), second, 8, &r, &object), 1);
            expectSecond.push_back(object);
        } else {
            ASSERT_EQ(AddObject(drawing.get(), nullptr, 8, &r, &object), 1);
            expectFirst.push_back(object);
        }
    }
    void* active = nullptr;
    ASSERT_EQ(GetActiveLayer(drawing.get(), &active), 1);
    // Adding with an explicit layer handle must not have changed the active layer.
    EXPECT_EQ(active, first);
    // The walk goes layer by layer and not by the time of adding: all objects of "A" come first,
    // though the very first one added is on "B".
    std::vector<void*> expected = expectFirst;
    expected.insert(expected.end(), expectSecond.begin(), expectSecond.end());
    std::vector<void*> seen = Objects(drawing.get());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetObjectCount(drawing.get()), 300);
    EXPECT_EQ(GetObjectLayer(drawing.get(), expectFirst.back()), 0);
    EXPECT_EQ(GetObjectLayer(drawing.get(), expectSecond.front()), 1);
    AnyRecord fetched;
    // The second layer holds i = 0, 3, 6 and so on, so its entry 5 is i = 15, which is also the
    // radius.
    ASSERT_EQ(GetObjectData(drawing.get(), expectSecond[5], 8, &fetched), 1);
    EXPECT_EQ(V(fetched.record.circle.radius), 15);

    std::vector<void*> stopped;
    EXPECT_EQ(EnumerateObjects(drawing.get(), StopAtThird, &stopped, 0), -7);
    EXPECT_EQ(stopped.size(), 3u);
}

TEST(VectorCopy, CopyIsDeepAndReplacesTheTargetsContents) {
    TestDrawing target;
    // This layer and its line must be gone after the copy; the layer names and the object count
    // below would show them.
    AddNamedLayer(target.get(), "Old");
    AnyRecord r;
    FillRecord(2, false, &r, nullptr, 0, nullptr);
    ASSERT_EQ(AddObject(target.get(), nullptr, 2, &r, nullptr), 1);

    VectorPoint points[3];
    for (int i = 0; i < 3; ++i) SetPoint(&points[i], i, -i, false);
    uint8_t kinds[3] = {6, 2, 2};
    {
        TestDrawing source;
        SetBackgroundColor(source.get(), 0x102030);
        AddNamedLayer(source.get(), "Top");
        FillRecord(6, false, &r, points, 3, nullptr);
        ASSERT_EQ(AddObject(source.get(), nullptr, 6, &r, nullptr), 1);
        // Becomes the active layer, so the figure and the symbol that follow are on layer 1, and
        // the polygon stays on layer 0.
        AddNamedLayer(source.get(), "Bottom");
        FillRecord(10, false, &r, points, 3, kinds);
        void* figure = nullptr;
        ASSERT_EQ(AddObject(source.get(), nullptr, 10, &r, &figure), 1);
        ASSERT_NE(GetObjectPath(source.get(), figure), nullptr); // a cache the copy must not share
        FillRecord(14, false, &r, nullptr, 0, nullptr);
        ASSERT_EQ(AddObject(source.get(), nullptr, 14, &r, nullptr), 1);
        // The target comes first and the source second. The source dies at the end of this block,
        // so every check after it reads memory that must belong to the target.
        ASSERT_EQ(CopyDrawing(target.get(), source.get(), 0), 1);
    } // the source is freed here

    EXPECT_EQ(testsupport::LayerNames(target.get()), (std::vector<std::string>{"Top", "Bottom"}));
    EXPECT_EQ(GetBackgroundColor(target.get()), 0x102030u);
    void* active = nullptr;
    ASSERT_EQ(GetActiveLayer(target.get(), &active), 1);
    std::vector<void*> objects = Objects(target.get());
    ASSERT_EQ(objects.size(), 3u);
    // objects[1] is the figure, the first object of the second layer; the walk order carries over
    // to the copy.
    EXPECT_EQ(GetObjectLayer(target.get(), objects[1]), 1);
    AnyRecord fetched;
    ASSERT_EQ(GetObjectData(target.get(), objects[0], 6, &fetched), 1);
    ASSERT_EQ(V(fetched.record.polygon.count), 3);
    EXPECT_EQ(V(fetched.record.polygon.points[2].y), -2);
    EXPECT_EQ(V(fetched.record.polygon.pen.widthX), 13);
    EXPECT_EQ(V(fetched.record.polygon.brush.colour), 0x0F0E0Du);
    FreeObjectData(6, &fetched);
    // The target builds this path from its own copy of the points and kinds. An address taken over
    // from the source would be dangling by now.
    KernelPath* path = GetObjectPath(target.get(), objects[1]);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->count, 3);
    EXPECT_EQ(V(path->points[1].x), 1);
    EXPECT_EQ(path->kinds[0], 6);
    // Objects added to the copy go to its active layer, "Bottom".
    FillRecord(8, false, &r, nullptr, 0, nullptr);
    void* added = nullptr;
    ASSERT_EQ(AddObject(target.get(), nullptr, 8, &r, &added), 1);
    EXPECT_EQ(GetObjectLayer(target.get(), added), 1);
}

// ---- Rotation -----------------------------------------------------------------------

VectorPoint Rotation(double degrees) {
    // RotateObject takes its angle in degrees from the z of a point. Here x and y are left at 0,
    // and the expected values show objects turning about their own centre and not about the
    // origin.
    VectorPoint p;
    memset(&p, 0, sizeof p);
    p.z = degrees;
    return p;
}

TEST(VectorRotation, LinesAndChainsTurnAboutTheMeanOfTheirPoints) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    AnyRecord r;
    FillRecord(2, false, &r, nullptr, 0, nullptr);
    SetPoint(&r.record.line.first, 0, 0, false);
    SetPoint(&r.record.line.second, 4, 2, false);
    void* line = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 2, &r, &line), 1);
    // A positive angle takes an offset (x, y) to (-y, x) at 90 degrees. The first end is (-2, -1)
    // from the midpoint, which becomes (1, -2) and so lands on (3, -1).
    VectorPoint turn = Rotation(90);
    ASSERT_EQ(RotateObject(drawing.get(), &turn, line, 0, 1), 1);
    AnyRecord fetched;
    ASSERT_EQ(GetObjectData(drawing.get(), line, 2, &fetched), 1);
    // About the midpoint (2, 1).
    EXPECT_DOUBLE_EQ(V(fetched.record.line.first.x), 3);
    EXPECT_DOUBLE_EQ(V(fetched.record.line.first.y), -1);
    EXPECT_DOUBLE_EQ(V(fetched.record.line.second.x), 1);
    EXPECT_DOUBLE_EQ(V(fetched.record.line.second.y), 3);

    VectorPoint points[3];
    SetPoint(&points[0], 0, 0, false);
    SetPoint(&points[1], 3, 0, false);
    SetPoint(&points[2], 0, 3, false);
    FillRecord(6, false, &r, points, 3, nullptr);
    void* polygon = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 6, &r, &polygon), 1);
    // Half a turn mirrors each point in the mean: (0, 0) goes to (2, 2), (3, 0) to (-1, 2) and (0,
    // 3) to (2, -1).
    turn = Rotation(-180);
    ASSERT_EQ(RotateObject(drawing.get(), &turn, polygon, 0, 1), 1);
    ASSERT_EQ(GetObjectData(drawing.get(), polygon, 6, &fetched), 1);
    // About the mean (1, 1).
    EXPECT_DOUBLE_EQ(V(fetched.record.polygon.points[0].x), 2);
    EXPECT_DOUBLE_EQ(V(fetched.record.polygon.points[0].y), 2);
    EXPECT_DOUBLE_EQ(V(fetched.record.polygon.points[1].x), -1);
    EXPECT_DOUBLE_EQ(V(fetched.record.polygon.points[2].y), -1);
    // The fetched polygon owns a copy of its points, which has to be released before the record is
    // used again. The line records carry no array.
    FreeObjectData(6, &fetched);

    // A non-finite angle leaves the object alone.
    turn = Rotation(NAN);
    // The call still reports 1, so callers can't tell from the result that nothing was turned. A
    // null rotation, in contrast, gives 0.
    ASSERT_EQ(RotateObject(drawing.get(), &turn, line, 0, 1), 1);
    ASSERT_EQ(GetObjectData(drawing.get(), line, 2, &fetched), 1);
    EXPECT_DOUBLE_EQ(V(fetched.record.line.first.x), 3);
    turn = Rotation(INFINITY);
    EXPECT_EQ(RotateObject(drawing.get(), &turn, line, 0, 1), 1);
    EXPECT_EQ(RotateObject(drawing.get(), nullptr, line, 0, 1), 0);
}

TEST(VectorRotation, RectangleStaysOnQuarterTurnsAndBecomesAPolygonOtherwise) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    AnyRecord r;
    FillRecord(3, false, &r, nullptr, 0, nullptr);
    SetPoint(&r.record.rectangle.first, 0, 0, false);
    SetPoint(&r.record.rectangle.second, 4, 2, false);
    void* quarter = nullptr;
    void* slanted = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 3, &r, &quarter), 1);
    // The same record makes two separate objects, one for each kind of turn.
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 3, &r, &slanted), 1);

    // 450 is 360 + 90: whole turns have to be taken off before the kernel decides whether the
    // angle is a quarter turn.
    VectorPoint turn = Rotation(450); // a quarter turn
    ASSERT_EQ(RotateObject(drawing.get(), &turn, quarter, 0, 1), 1);
    EXPECT_EQ(TypeOf(quarter), 3u);
    AnyRecord fetched;
    ASSERT_EQ(GetObjectData(drawing.get(), quarter, 3, &fetched), 1);
    // The corners are turned one by one and not sorted afterwards: first is now (3, -1) and second
    // (1, 3), so first.x is the larger. Code that reads a rectangle can't take first as the lower
    // left corner.
    EXPECT_EQ(V(fetched.record.rectangle.first.x), 3);
    EXPECT_EQ(V(fetched.record.rectangle.first.y), -1);
    EXPECT_EQ(V(fetched.record.rectangle.second.x), 1);
    EXPECT_EQ(V(fetched.record.rectangle.second.y), 3);

    turn = Rotation(45);
    ASSERT_EQ(RotateObject(drawing.get(), &turn, slanted, 0, 1), 1);
    // Two corners can't describe a slanted rectangle, so the object changes its type to polygon
    // under the same handle. Whoever keeps a type number next to a handle must read it again after
    // a rotation.
    EXPECT_EQ(TypeOf(slanted), 6u);
    EXPECT_EQ(GetObjectData(drawing.get(), slanted, 3, &fetched), 0);
    ASSERT_EQ(GetObjectData(drawing.get(), slanted, 6, &fetched), 1);
    EXPECT_EQ(V(fetched.record.header.type), 6u);
    EXPECT_EQ(V(fetched.record.polygon.fillFlag), 1u);
    // Pen and brush move over to the polygon: 12 and 0x654321 are what FillRecord gave the
    // rectangle.
    EXPECT_EQ(V(fetched.record.polygon.pen.widthX), 12);
    EXPECT_EQ(V(fetched.record.polygon.brush.colour), 0x654321u);
    ASSERT_EQ(V(fetched.record.polygon.count), 4);
    // Corner (0, 0) turned 45 degrees about (2, 1).
    const double h = sqrt(0.5);
    // The corner's offset (-2, -1) becomes (-h, -3h), which puts it at about (1.293, -1.121).
    EXPECT_NEAR(V(fetched.record.polygon.points[0].x), 2 + (-2 * h + 1 * h), 1e-12);
    EXPECT_NEAR(V(fetched.record.polygon.points[0].y), 1 + (-2 * h - 1 * h), 1e-12);
    double sx = 0, sy = 0;
    // The mean of the four corners must still be the centre (2, 1), in whatever order they are
    // stored.
    for (int i = 0; i < 4; ++i) sx += fetched.record.polygon.points[i].x, sy += fetched.record.polygon.points[i].y;
    EXPECT_NEAR(sx / 4, 2, 1e-12);
    EXPECT_NEAR(sy / 4, 1, 1e-12);
    FreeObjectData(6, &fetched);
    // The converted object still enumerates in place and turns again.
    EXPECT_EQ(Objects(drawing.get()), (std::vector<void*>{quarter, slanted}));
    // This time the object is turned as a polygon, since its rectangle form is gone.
    ASSERT_EQ(RotateObject(drawing.get(), &turn, slanted, 0, 1), 1);
}

TEST(VectorRotation, ArcsMoveTheirStartEllipsesSwapOrBecomePolygons) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    struct Case {
        int type;
        double angle;
        // The type expected after the turn. It differs from type in one row: the ellipse turned by
        // 30 degrees, which an ellipse with two axis-parallel radii can't represent.
        uint32_t typeAfter;
    } cases[] = {{9, 30, 9}, {12, -50, 12}, {7, 180, 7}, {7, 90, 7}, {7, 30, 6}, {8, 33, 8}};
    for (const Case& c : cases) {
        // One number for both values: the arc turned by 30 degrees is traced as 9030.
        SCOPED_TRACE(c.type * 1000 + c.angle);
        AnyRecord r, before;
        FillRecord(c.type, false, &r, nullptr, 0, nullptr);
        void* object = nullptr;
        ASSERT_EQ(AddObject(drawing.get(), nullptr, c.type, &r, &object), 1);
        ASSERT_EQ(GetObjectData(drawing.get(), object, c.type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : c.type, &before), 1);
        VectorPoint turn = Rotation(c.angle);
        ASSERT_EQ(RotateObject(drawing.get(), &turn, object, 0, 1), 1);
        // Must hold before going on, because the type decides under which number the object is
        // fetched and which fields are valid.
        ASSERT_EQ(TypeOf(object), c.typeAfter);
        AnyRecord after;
        ASSERT_EQ(
            GetObjectData(drawing.get(), object,
                          c.typeAfter == VK_OBJECT_CHORD ? VK_OBJECT_PIE : static_cast<int32_t>(c.typeAfter), &after),
            1);
        switch (c.type) {
            case VK_OBJECT_ARC:
                // Turning an arc moves its start, here from 30 to 60 degrees, while sweep and
                // centre stay.
                EXPECT_EQ(V(after.record.arc.startAngle), V(before.record.arc.startAngle) + c.angle);
                EXPECT_EQ(V(after.record.arc.sweepAngle), V(before.record.arc.sweepAngle));
                EXPECT_EQ(V(after.record.arc.centre.x), V(before.record.arc.centre.x));
                break;
            case VK_OBJECT_CHORD:
                // The sum is not brought back into 0 to 360: 10 and -50 give -40.
                EXPECT_EQ(V(after.record.pie.startAngle), V(before.record.pie.startAngle) + c.angle);
                break;
            case VK_OBJECT_ELLIPSE:
                if (c.typeAfter == VK_OBJECT_POLYGON) {
                    ASSERT_EQ(V(after.record.polygon.count), 72);
                    EXPECT_EQ(V(after.record.polygon.fillFlag), 1u);
                    EXPECT_EQ(V(after.record.polygon.brush.colour), 0x4242u);
                    // Point 0 is the end of the x radius, turned by 30 degrees.
                    EXPECT_NEAR(V(after.record.polygon.points[0].x), -1 + 5 * cos(M_PI / 6), 1e-12);
                    // In numbers, about (3.330, 9.5). The angle is positive towards +y, as for the
                    // line.
                    EXPECT_NEAR(V(after.record.polygon.points[0].y), 7 + 5 * sin(M_PI / 6), 1e-12);
                    FreeObjectData(6, &after);
                } else if (c.angle == 90) {
                    // A quarter turn keeps the ellipse and swaps its radii, 5 and 2 becoming 2 and
                    // 5.
                    EXPECT_EQ(V(after.record.ellipse.radiusX), V(before.record.ellipse.radiusY));
                    EXPECT_EQ(V(after.record.ellipse.radiusY), V(before.record.ellipse.radiusX));
                } else {
                    // Half a turn maps an ellipse onto itself, so the whole record must be
                    // unchanged.
                    EXPECT_EQ(memcmp(&after, &before, VK_SIZE_ELLIPSE), 0);
                }
                break;
            // The circle ends up here: no angle changes it, so its record must stay byte for byte
            // the same.
            default: EXPECT_EQ(memcmp(&after, &before, testsupport::RecordSize(c.type)), 0); break;
        }
    }
}

// ---- Paths ---------------------------------------------------------------------------

TEST(VectorPaths, FigureGivesItsOwnPathUntilItChanges) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    VectorPoint points[4];
    for (int i = 0; i < 4; ++i) SetPoint(&points[i], i, 2 * i, true);
    uint8_t kinds[4] = {6, 2, 2, 3};
    AnyRecord r;
    FillRecord(10, false, &r, points, 4, kinds);
    void* figure = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 10, &r, &figure), 1);
    KernelPath* path = GetObjectPath(drawing.get(), figure);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(V(path->points[i].x), i);
        EXPECT_EQ(V(path->points[i].y), 2 * i);
        EXPECT_EQ(path->kinds[i], kinds[i]);
    }
    // The same address shows that the path is cached with the object. It belongs to the kernel,
    // and the caller does not pass it to FreePath.
    EXPECT_EQ(GetObjectPath(drawing.get(), figure), path); // kept, not rebuilt

    AnyRecord fetched;
    ASSERT_EQ(GetObjectData(drawing.get(), figure, 10, &fetched), 1);
    // Changes the caller's fetched copy. The object itself sees it with SetObjectData, which must
    // also discard the cached path, so the old path pointer is not used after that.
    fetched.record.figure.points[3].x = 42;
    ASSERT_EQ(SetObjectData(drawing.get(), figure, 10, &fetched), 1);
    // Released after the store, because SetObjectData reads the points and kinds from these
    // arrays.
    FreeObjectData(10, &fetched);
    path = GetObjectPath(drawing.get(), figure);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(V(path->points[3].x), 42);

    // Other types have no path of their own.
    FillRecord(13, false, &r, points, 4, kinds);
    void* pathObject = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 13, &r, &pathObject), 1);
    // A type 13 object has points and kinds too, yet GetObjectPath gives null for it; its arrays
    // are reached through GetObjectData.
    EXPECT_EQ(GetObjectPath(drawing.get(), pathObject), nullptr);
}

// The writer's sequence for a symbol: fetch, make the size non-negative,
// set bit 0x20, store back, then ask for the outline.
TEST(VectorPaths, SymbolOutlineOnlyWithTheFlagAndANonNegativeSize) {
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "L");
    struct Case {
        int32_t sides;
        double size;
        uint32_t flags;
        // The number of corners after limiting the sides: below 3 it becomes 3 (2 and -5 do), and
        // 100000 is cut to 360. A NaN size is refused like a negative one, while size 0 still
        // gives an outline, with all corners on the centre.
        int32_t corners; // 0: no outline
    } cases[] = {{6, 1.25, 0, 0},
                 {6, 1.25, VK_SYMBOL_OUTLINE, 6},
                 {6, -1, VK_SYMBOL_OUTLINE, 0},
                 {6, NAN, VK_SYMBOL_OUTLINE, 0},
                 {2, 1, VK_SYMBOL_OUTLINE, 3},
                 {-5, 1, VK_SYMBOL_OUTLINE, 3},
                 {100000, 1, VK_SYMBOL_OUTLINE, 360},
                 {4, 0, VK_SYMBOL_OUTLINE, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides);
        AnyRecord r;
        FillRecord(14, false, &r, nullptr, 0, nullptr);
        r.record.symbol.sides = c.sides;
        r.record.symbol.size = c.size;
        r.record.symbol.flags = c.flags;
        void* symbol = nullptr;
        ASSERT_EQ(AddObject(drawing.get(), nullptr, 14, &r, &symbol), 1);
        KernelPath* path = GetObjectPath(drawing.get(), symbol);
        if (c.corners == 0) {
            EXPECT_EQ(path, nullptr);
            continue;
        }
        ASSERT_NE(path, nullptr);
        // One point more than there are corners, because the first is repeated at the end.
        ASSERT_EQ(path->count, c.corners + 1);
        EXPECT_EQ(path->kinds[0], VK_KIND_MOVE);
        for (int i = 1; i <= c.corners; ++i) ASSERT_EQ(path->kinds[i], VK_KIND_LINE) << i;
        // FillRecord puts the centre at (6, 6), so a size of 1.25 starts at (7.25, 6).
        EXPECT_DOUBLE_EQ(V(path->points[0].x), 6 + c.size); // first corner towards +x
        EXPECT_DOUBLE_EQ(V(path->points[0].y), 6);
        // Compared byte for byte: the last point has to be the first one again, not a point
        // computed for the full angle, which rounding could shift.
        EXPECT_EQ(memcmp(&path->points[c.corners], &path->points[0], sizeof(VectorPoint)), 0); // closed
        double angle = 2 * M_PI / c.corners;
        // For the hexagon the step is 60 degrees, which puts the second corner at about (6.625,
        // 7.083).
        EXPECT_NEAR(V(path->points[1].x), 6 + c.size * cos(angle), 1e-12);
        EXPECT_NEAR(V(path->points[1].y), 6 + c.size * sin(angle), 1e-12);
    }

    AnyRecord r;
    FillRecord(14, false, &r, nullptr, 0, nullptr);
    // Here both conditions fail, since the size is negative and FillRecord's flags lack the
    // outline bit. The steps below put both right.
    r.record.symbol.size = -2;
    void* symbol = nullptr;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 14, &r, &symbol), 1);
    EXPECT_EQ(GetObjectPath(drawing.get(), symbol), nullptr);
    AnyRecord fetched;
    ASSERT_EQ(GetObjectData(drawing.get(), symbol, 14, &fetched), 1);
    fetched.record.symbol.size = fabs(fetched.record.symbol.size);
    fetched.record.symbol.flags |= VK_SYMBOL_OUTLINE;
    // Storing must take effect for the next GetObjectPath, although the earlier call found no
    // outline.
    ASSERT_EQ(SetObjectData(drawing.get(), symbol, 14, &fetched), 1);
    KernelPath* path = GetObjectPath(drawing.get(), symbol);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->count, 7);
    EXPECT_DOUBLE_EQ(V(path->points[0].x), 8);
}

TEST(VectorPaths, BuildPathClosesPolylinesAndBezierChains) {
    VectorPoint points[7];
    // x is the index, so that the result shows which points were taken; y alternates between 0 and
    // 1.
    for (int i = 0; i < 7; ++i) SetPoint(&points[i], i, i % 2, true);
    struct Case {
        int type;
        int32_t count;
        // The kinds expected for the whole path, closing line included. Seven points are a start
        // and two complete triples, giving 7 + 1 entries; of six points the start and one triple
        // are used, giving 4 + 1.
        std::vector<uint8_t> kinds; // empty: refused
    } cases[] = {
        {18, 3, {6, 2, 2, 2}},
        {18, 1, {6, 2}},
        {19, 7, {6, 4, 4, 4, 4, 4, 4, 2}},
        {19, 6, {6, 4, 4, 4, 2}}, // two points after the last complete triple are passed over
        {19, 1, {6, 2}},
        {18, 0, {}},
        {18, -4, {}},
        {4, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.count);
        AnyRecord r;
        FillRecord(c.type, false, &r, points, c.count, nullptr);
        KernelPath path;
        memset(&path, 0, sizeof path);
        int32_t result = BuildPath(&r, &path);
        if (c.kinds.empty()) {
            EXPECT_EQ(result, 0);
            continue;
        }
        ASSERT_EQ(result, 1);
        ASSERT_EQ(path.count, static_cast<int32_t>(c.kinds.size()));
        EXPECT_EQ(std::vector<uint8_t>(path.kinds, path.kinds + path.count), c.kinds);
        // All entries but the last must be the input points in order. In the case with six points
        // that is 0 to 3, with 4 and 5 left out.
        for (int32_t i = 0; i + 1 < path.count; ++i) EXPECT_EQ(V(path.points[i].x), i);
        EXPECT_EQ(V(path.points[path.count - 1].x), 0); // closing line back to point 0
        EXPECT_EQ(V(path.points[path.count - 1].y), 0);
        // Unlike the path from GetObjectPath, this one belongs to the caller, who has to free it.
        // FreePath also sets both addresses to null.
        EXPECT_EQ(FreePath(&path), 1);
        EXPECT_EQ(V(path.points), nullptr);
        EXPECT_EQ(V(path.kinds), nullptr);
    }
    AnyRecord r;
    // A count of 3 without an array is refused before anything is read.
    FillRecord(18, false, &r, nullptr, 3, nullptr);
    KernelPath path;
    memset(&path, 0, sizeof path);
    EXPECT_EQ(BuildPath(&r, &path), 0); // points missing
}

// ---- Extent --------------------------------------------------------------------------

TEST(VectorExtent, BoxOfEveryPrintingObjectWithHalfThePenWidth) {
    struct Case {
        const char* what;
        int type;
        // Changes the record from FillRecord before it is added. The lambdas capture nothing, so
        // they convert to a plain function pointer.
        void (*adjust)(AnyRecord*);
        // In the order smallest x, smallest y, largest x, largest y.
        double box[4]; // all 0 with expectEmpty
        bool expectEmpty;
    } cases[] = {
        {"filled circle: its pen 2 is not painted",
         8,
         [](AnyRecord* r) {
             SetPoint(&r->record.circle.centre, 1, 1, false);
             r->record.circle.radius = 3;
             r->record.circle.pen.widthX = 2;
         },
         {-2, -2, 4, 4},
         false},
        {"circle without a brush, outlined with pen 2",
         8,
         [](AnyRecord* r) {
             SetPoint(&r->record.circle.centre, 1, 1, false);
             r->record.circle.radius = 3;
             r->record.circle.pen.widthX = 2;
             // Without a fill the outline is what gets painted, so half the pen width is added on
             // every side: the circle spans -2 to 4, and with a pen of 2 that becomes -3 to 5.
             r->record.circle.brush.style = VK_BRUSH_NONE;
         },
         {-3, -3, 5, 5},
         false},
        {"quarter arc, not the full circle",
         9,
         [](AnyRecord* r) {
             SetPoint(&r->record.arc.centre, 0, 0, false);
             r->record.arc.radius = 2;
             r->record.arc.startAngle = 0;
             // Runs from (2, 0) to (0, 2), so the box must not take in the other three quarters of
             // the circle.
             r->record.arc.sweepAngle = 90;
             r->record.arc.pen.widthX = 0;
         },
         {0, 0, 2, 2},
         false},
        {"negative sweep over the -y axis",
         9,
         [](AnyRecord* r) {
             SetPoint(&r->record.arc.centre, 0, 0, false);
             r->record.arc.radius = 1;
             r->record.arc.startAngle = 0;
             // From (1, 0) down through (0, -1) to (-1, 0). The lowest point is neither end, so
             // the axis crossings within the sweep have to be counted.
             r->record.arc.sweepAngle = -180;
             r->record.arc.pen.widthX = 0;
         },
         {-1, -1, 1, 0},
         false},
        {"pie includes its centre",
         11,
         [](AnyRecord* r) {
             SetPoint(&r->record.pie.centre, 0, 0, false);
             r->record.pie.radius = 1;
             r->record.pie.startAngle = 45;
             // With no sweep just the point at 45 degrees is left of the curve; the corner (0, 0)
             // of the box comes from the centre.
             r->record.pie.sweepAngle = 0;
             r->record.pie.pen.widthX = 0;
         },
         {0, 0, sqrt(0.5), sqrt(0.5)},
         false},
        {"ellipse radii", 7, [](AnyRecord* r) { r->record.ellipse.pen.widthX = 0; }, {-6, 5, 4, 9}, false},
        {"line with pen 12", 2, [](AnyRecord*) {}, {-5, -10, 9, 8}, false},
        {"markers print nothing", 16, [](AnyRecord*) {}, {0, 0, 0, 0}, true},
        {"non-finite and absurd values are passed over",
         8,
         [](AnyRecord* r) { r->record.circle.centre.x = NAN; },
         {0, 0, 0, 0},
         true},
        {"absurd radius", 8, [](AnyRecord* r) { r->record.circle.radius = 1e300; }, {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDrawing drawing;
        AddNamedLayer(drawing.get(), "L");
        AnyRecord r;
        // The unadjusted line runs from (1, 2) to (3, -4) with a pen of 12; 6 on every side gives
        // -5, -10, 9, 8.
        FillRecord(c.type, false, &r, nullptr, 0, nullptr);
        c.adjust(&r);
        ASSERT_EQ(AddObject(drawing.get(), nullptr, c.type, &r, nullptr), 1);
        double box[4] = {0, 0, 0, 0};
        if (c.expectEmpty) {
            // With nothing to measure the result is 0, and the box is not looked at.
            EXPECT_EQ(GetDrawingExtent(drawing.get(), box), 0);
            continue;
        }
        ASSERT_EQ(GetDrawingExtent(drawing.get(), box), 1);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.box[i], 1e-12) << i;
    }

    // Several objects, over two layers; the unusable point of a polygon is
    // passed over, the others count.
    TestDrawing drawing;
    AddNamedLayer(drawing.get(), "A");
    AnyRecord r;
    FillRecord(1, false, &r, nullptr, 0, nullptr);
    // Without a pen width the marker counts as the bare point (1.5, -2.25).
    r.record.point.pen.widthX = 0;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 1, &r, nullptr), 1); // (1.5, -2.25)
    AddNamedLayer(drawing.get(), "B");
    VectorPoint points[3];
    SetPoint(&points[0], 10, 20, false);
    // One coordinate that is not finite discards the whole point; the polygon's other two still
    // count.
    SetPoint(&points[1], INFINITY, 0, false);
    SetPoint(&points[2], -4, 1, false);
    FillRecord(6, false, &r, points, 3, nullptr);
    r.record.polygon.pen.widthX = 0;
    ASSERT_EQ(AddObject(drawing.get(), nullptr, 6, &r, nullptr), 1);
    double box[4];
    ASSERT_EQ(GetDrawingExtent(drawing.get(), box), 1);
    // The box joins both layers: -2.25 comes from the point on "A", and -4, 10 and 20 from the
    // polygon on "B".
    EXPECT_EQ(box[0], -4);
    EXPECT_EQ(box[1], -2.25);
    EXPECT_EQ(box[2], 10);
    EXPECT_EQ(box[3], 20);
}

} // namespace
