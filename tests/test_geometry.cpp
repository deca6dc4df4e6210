// Geometry building: the dark/clear rule, pens, builders, flashes and
// strokes of standard apertures, arcs and region contours.  The internal
// operations are called directly on a drawing of the test's own; the
// file-driven cases load small Gerber texts in vector mode.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Common/AD.h"
#include "Common/primitives.h"
#include "Common/shape.h"
#include "Common/state.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/drawing_objects.h"

using testsupport::CollectObjects;
using testsupport::DrawnObject;
using testsupport::FreshState;
using testsupport::LayerNames;
using testsupport::LoadGerberText;
using testsupport::TestDrawing;

namespace {

// This is 180/pi rounded to single precision; the double value is 57.29577951. Expected angles
// have to use the same factor, because it shifts results beyond the 1e-12 tolerance of the arc
// tests: atan(1) times this factor is about 44.9999975, not 45.
const double Degrees = 57.2957763671875;

// A standard aperture over a caller's parameter array.
Aperture StandardAperture(char shape, double* params, int32_t count) {
    Aperture aperture;
    // Zeroing the whole record leaves the macro fields null and zero, so a standard aperture
    // carries no primitive list.
    memset(&aperture, 0, sizeof aperture);
    aperture.shape = shape;
    // The aperture borrows the caller's array, which must outlive it. With a count of 0 the
    // pointer is null, so code that reads a parameter without checking paramCount would fail at
    // once instead of picking up a stray value.
    aperture.params = count > 0 ? params : nullptr;
    aperture.paramCount = count;
    aperture.dCode = 10;
    return aperture;
}

// Coordinates of a packed point, copied out (its doubles need not be aligned).
double Px(const VectorPoint& p) {
    double v = p.x;
    return v;
}
double Py(const VectorPoint& p) {
    double v = p.y;
    return v;
}
double Pz(const VectorPoint& p) {
    double v = p.z;
    return v;
}

// Sets the two points an operation works on: a stroke runs from previous to current, and a flash
// uses current alone. Tests call it before each ExecuteOperation because they bypass the parser
// that would otherwise move these points along.
void SetSegment(GraphicsState* state, double x0, double y0, double x1, double y1) {
    state->previousX = x0;
    state->previousY = y0;
    state->currentX = x1;
    state->currentY = y1;
}

} // namespace

// ---- Dark/clear rule and pens --------------------------------------------

TEST(DarkFlag, Table) {
    // Codes 1 and 3 are dark when neither clear nor negative is set. The two flags do not cancel
    // each other: 1 with both set is still 0. Codes 2 and 0 give the reverse, dark as soon as one
    // flag is set. Codes 4 and -1 give 0 with both flags clear. Any nonzero flag counts as set,
    // hence the rows with 7 and -3.
    struct Row {
        int32_t code, clear, negative, dark;
    };
    const Row rows[] = {
        {1, 0, 0, 1}, {1, 1, 0, 0}, {1, 0, 1, 0},  {1, 1, 1, 0}, {3, 0, 0, 1},  {3, 1, 0, 0}, {3, 0, 1, 0},
        {3, 1, 1, 0}, {2, 0, 0, 0}, {2, 1, 0, 1},  {2, 0, 1, 1}, {2, 1, 1, 1},  {0, 0, 0, 0}, {0, 1, 0, 1},
        {0, 0, 1, 1}, {4, 0, 0, 0}, {-1, 0, 0, 0}, {1, 7, 0, 0}, {2, 0, -3, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DarkFlag(row.code, row.clear, row.negative), row.dark)
            << "code " << row.code << " clear " << row.clear << " negative " << row.negative;
}

// The two widths are rounded in opposite directions: x is floor(a * magnification / 72) and y is
// ceil(b * magnification / 72). So 72 and 100 at magnification 10 give 10 and 13.89, stored as 10
// and 14, and equal inputs give unequal widths unless the result is whole.
TEST(MakePen, WidthsFloorAndCeilOfPoints) {
    TestDrawing drawing;
    struct Row {
        int32_t a, b;
        double magnification;
        int32_t x, y;
    };
    const Row rows[] = {
        {0, 0, 1, 0, 1}, // 0 counts as 1: the same pen as 1 and 1
        {1, 1, 1, 0, 1},
        {72, 72, 1, 1, 1},
        {100, 100, 1, 1, 2},
        {72, 100, 10, 10, 14},
        {0, 0, 1000, 13, 14},
        {144, 36, 1, 2, 1},
        {INT32_MAX, INT32_MAX, 1e12, INT32_MAX, INT32_MAX}, // saturates instead of overflowing
        {INT32_MIN, INT32_MIN, 1e12, INT32_MIN, INT32_MIN},
    };
    for (const Row& row : rows) {
        GraphicsState state = FreshState();
        state.magnification = row.magnification;
        PenDescriptor pen;
        // Filling the record with a nonzero pattern first proves that MakePen writes the reserved
        // bytes and the tail itself; with a zeroed or lucky stack record, a field it skipped would
        // pass unnoticed.
        memset(&pen, 0xAB, sizeof pen);
        MakePen(drawing.get(), &state, row.a, row.b, 1, &pen);
        EXPECT_EQ(pen.recordSize, 68u);
        EXPECT_EQ(pen.style, 0u);
        EXPECT_EQ(pen.widthX, row.x) << row.a << " at " << row.magnification;
        EXPECT_EQ(pen.widthY, row.y) << row.b << " at " << row.magnification;
        EXPECT_EQ(pen.tail, 0u);
        for (unsigned char byte : pen.reserved20) EXPECT_EQ(byte, 0);
    }
}

// A dark colour is the lowest byte of the background plus 200, kept to one byte; a clear colour is
// 0. For 0xFFFFFF that is 255 + 200 - 256 = 199, and for 0x37 it is 55 + 200 = 255. The higher
// bytes of 0x123438 play no part. At a low byte of 0x38 the sum wraps to 0, the same value as
// clear. Pen and brush must agree, so both are checked against one column.
TEST(MakePen, ColourFollowsBackgroundAndDarkFlag) {
    struct Row {
        uint32_t background;
        int32_t dark;
        uint32_t colour;
    };
    const Row rows[] = {
        {0x000000, 1, 200}, {0xFFFFFF, 1, 199}, {0x123438, 1, 0x38 + 200 - 256}, {0xFFFFFF, 0, 0}, {0x000000, 0, 0},
        {0x000037, 1, 255}, {0x000038, 1, 0},
    };
    for (const Row& row : rows) {
        TestDrawing drawing;
        SetBackgroundColor(drawing.get(), row.background);
        GraphicsState state = FreshState();
        PenDescriptor pen;
        BrushDescriptor brush;
        MakePen(drawing.get(), &state, 1, 1, row.dark, &pen);
        MakeBrush(drawing.get(), row.dark, &brush);
        EXPECT_EQ(pen.colour, row.colour) << std::hex << row.background;
        EXPECT_EQ(brush.colour, row.colour) << std::hex << row.background;
        EXPECT_EQ(brush.recordSize, 236u);
        EXPECT_EQ(brush.kind, 0u);
        EXPECT_EQ(brush.style, 0u);
        EXPECT_EQ(brush.hatch, 0u);
    }
}

// Converting a double outside the int32 range, or a NaN, is undefined behaviour in C++, so the
// function has to settle these cases before the cast. Fractions drop towards zero on both sides:
// -7.99 becomes -7, not -8, which sets this apart from the floor used for pen widths.
TEST(TruncateToInt32, SaturatesNonFiniteAndHugeValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TruncateToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(TruncateToInt32(inf), INT32_MAX);
    EXPECT_EQ(TruncateToInt32(-inf), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(1e300), INT32_MAX);
    EXPECT_EQ(TruncateToInt32(-1e300), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(2147483647.9), INT32_MAX);
    EXPECT_EQ(TruncateToInt32(-2147483648.9), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(0.72), 0);
    EXPECT_EQ(TruncateToInt32(-0.72), 0);
    EXPECT_EQ(TruncateToInt32(7.99), 7);
    EXPECT_EQ(TruncateToInt32(-7.99), -7);
}

// ---- Builders and the default layer ---------------------------------------

TEST(Builders, FirstObjectCreatesLayer1AndRecordsAreFilled) {
    TestDrawing drawing;
    GraphicsState state = FreshState();
    state.magnification = 10;
    // A new drawing has no layer; the first builder call below has to create one, and the five
    // after it must reuse it instead of adding their own.
    EXPECT_EQ(GetLayerCount(drawing.get()), 0);
    ASSERT_EQ(AddCircleObject(drawing.get(), &state, 5, 6, 0.25, 1), 1);
    // The arguments are start 0,1, end 2,3, pen widths 720 and 1440 points, angle 0 and dark flag
    // 0. At magnification 10 the widths become 720 * 10 / 72 = 100 and 1440 * 10 / 72 = 200, and
    // the clear flag gives colour 0.
    ASSERT_EQ(AddLineObject(drawing.get(), &state, 0, 1, 2, 3, 720, 1440, 0, 0), 1);
    VectorPoint points[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    ASSERT_EQ(AddPolygonObject(drawing.get(), &state, points, 3, 0, 1), 1);
    ASSERT_EQ(AddArcObject(drawing.get(), &state, 1, 2, 3, 45, 90, 0, 72, 72, 1), 1);
    ASSERT_EQ(AddChordObject(drawing.get(), &state, 1, 2, 3, 270, 180, 1), 1);
    ASSERT_EQ(AddRectangleObject(drawing.get(), &state, -1, -2, 1, 2, 0, 1), 1);

    EXPECT_EQ(LayerNames(drawing.get()), std::vector<std::string>{"Layer1"});
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), 6u);
    // Layer indices count from 0, although the name of the layer ends in 1.
    for (const DrawnObject& o : objects) EXPECT_EQ(o.layer, 0);

    // The type numbers checked through these tests are 2 for a line, 3 a rectangle, 6 a polygon, 8
    // a circle, 9 an arc and 12 a chord. Objects come back in the order they were added, which the
    // index-based checks rely on.
    EXPECT_EQ(objects[0].type, 8u);
    EXPECT_DOUBLE_EQ(objects[0].radius, 2.5); // file units times magnification
    EXPECT_DOUBLE_EQ(objects[0].xs[0], 5);
    EXPECT_DOUBLE_EQ(objects[0].ys[0], 6);
    EXPECT_EQ(objects[0].penWidthX, 0); // 1 * 10 / 72
    EXPECT_EQ(objects[0].penWidthY, 1);
    EXPECT_EQ(objects[0].penColour, 200u);
    EXPECT_TRUE(objects[0].hasBrush);
    EXPECT_EQ(objects[0].brushColour, 200u);

    EXPECT_EQ(objects[1].type, 2u);
    EXPECT_EQ(objects[1].xs, (std::vector<double>{0, 2}));
    EXPECT_EQ(objects[1].ys, (std::vector<double>{1, 3}));
    EXPECT_EQ(objects[1].penWidthX, 100);
    EXPECT_EQ(objects[1].penWidthY, 200);
    EXPECT_EQ(objects[1].penColour, 0u);

    EXPECT_EQ(objects[2].type, 6u);
    EXPECT_EQ(objects[2].xs, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(objects[2].fillFlag, 1u);

    EXPECT_EQ(objects[3].type, 9u);
    // The circle above was scaled from 0.25 to 2.5, whereas arc and chord radii are stored as
    // given. A caller that has sizes in file units must scale them before calling these two
    // builders; scaling in both places would apply the magnification twice.
    EXPECT_DOUBLE_EQ(objects[3].radius, 3); // no magnification for arcs
    EXPECT_DOUBLE_EQ(objects[3].start, 45);
    EXPECT_DOUBLE_EQ(objects[3].sweep, 90);
    EXPECT_EQ(objects[3].penWidthX, 10);
    EXPECT_EQ(objects[3].penWidthY, 10);

    EXPECT_EQ(objects[4].type, 12u);
    EXPECT_DOUBLE_EQ(objects[4].radius, 3);
    EXPECT_DOUBLE_EQ(objects[4].start, 270);
    EXPECT_DOUBLE_EQ(objects[4].sweep, 180);
    EXPECT_TRUE(objects[4].hasBrush);

    EXPECT_EQ(objects[5].type, 3u);
    EXPECT_EQ(objects[5].xs, (std::vector<double>{-1, 1}));
    EXPECT_EQ(objects[5].ys, (std::vector<double>{-2, 2}));
}

TEST(Builders, ZeroAngleIsNotARotation) {
    // A rectangle turned by 45 degrees becomes a polygon in the kernel; 0 and
    // -0.0 leave it a rectangle.
    TestDrawing drawing;
    GraphicsState state = FreshState();
    ASSERT_EQ(AddRectangleObject(drawing.get(), &state, 0, 0, 1, 2, 0.0, 1), 1);
    // Negative zero compares equal to zero but has a different bit pattern, so a test for rotation
    // made on the raw bits would wrongly turn this rectangle into a polygon.
    ASSERT_EQ(AddRectangleObject(drawing.get(), &state, 0, 0, 1, 2, -0.0, 1), 1);
    ASSERT_EQ(AddRectangleObject(drawing.get(), &state, 0, 0, 1, 2, 45.0, 1), 1);
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].type, 3u);
    EXPECT_EQ(objects[1].type, 3u);
    EXPECT_EQ(objects[2].type, 6u);
}

TEST(Builders, EachLayerChangeAddsAnActiveLayer1) {
    TestDrawing drawing;
    GraphicsState state = FreshState();
    ASSERT_EQ(AddCircleObject(drawing.get(), &state, 0, 0, 1, 1), 1);
    // The new layer becomes the active one without touching the objects already placed: the first
    // circle stays on index 0 and the next goes to index 1. Both layers have the same name, so
    // they can be told apart by index but not by name.
    ASSERT_EQ(CreateDefaultLayer(drawing.get()), 1);
    ASSERT_EQ(AddCircleObject(drawing.get(), &state, 0, 0, 1, 0), 1);
    EXPECT_EQ(LayerNames(drawing.get()), (std::vector<std::string>{"Layer1", "Layer1"}));
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].layer, 0);
    EXPECT_EQ(objects[1].layer, 1);
}

TEST(Builders, WithoutBuildingNothingReachesTheKernelButDrawnIsSet) {
    TestDrawing drawing;
    double circle[] = {0.1, 0.05};
    double rectangle[] = {0.1, 0.2};
    double obround[] = {0.1, 0.2};
    double polygon[] = {0.1, 6, 30};
    Aperture apertures[] = {StandardAperture('C', circle, 2), StandardAperture('R', rectangle, 2),
                            StandardAperture('O', obround, 2), StandardAperture('P', polygon, 3)};
    for (Aperture& aperture : apertures) {
        // Operation 1 strokes from the previous to the current point and 3 flashes at the current
        // one. Both paths are run for the four shapes since each has its own builder calls to
        // suppress.
        for (int32_t operation : {1, 3}) {
            GraphicsState state = FreshState(operation);
            // With this flag off the drawing code still runs and reports success, and drawn still
            // records that the file has visible content. The layer count of 0 at the end shows
            // that even the default layer is left uncreated.
            state.buildObjects = 0;
            SetSegment(&state, 0, 0, 1, 0.5);
            EXPECT_EQ(ExecuteOperation(drawing.get(), &aperture, &state, nullptr), 1);
            EXPECT_EQ(state.drawn, 1) << aperture.shape << " operation " << operation;
        }
    }
    GraphicsState state = FreshState(3);
    state.buildObjects = 0;
    EXPECT_EQ(DrawArc(drawing.get(), &state, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(state.drawn, 1);
    EXPECT_EQ(GetLayerCount(drawing.get()), 0);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
}

// A drawing the kernel holds no state for: no layer can be made, so every
// builder gives the kernel's own result and adds nothing, and the element
// routines hand that result back unchanged.  A region closed by a move
// reports it but releases its points all the same; G37 does not report it.
TEST(Builders, KernelFailuresArePassedBackUnchanged) {
    DrawingHandle blank;
    // A zeroed handle is a valid address with no kernel state behind it, so the failure comes from
    // the kernel's own result and not from a null drawing pointer.
    memset(&blank, 0, sizeof blank);
    void* drawing = &blank;
    GraphicsState state = FreshState(3);
    VectorPoint points[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    EXPECT_EQ(CreateDefaultLayer(drawing), VK_RESULT_FAILED);
    // The nonzero angles here and in the next call take the builders through their rotated case,
    // while the polygon, circle and arc calls use angle 0 or have none, so both ways through are
    // seen to return the failure.
    EXPECT_EQ(AddLineObject(drawing, &state, 0, 0, 1, 1, 1, 1, 45, 1), VK_RESULT_FAILED);
    EXPECT_EQ(AddRectangleObject(drawing, &state, 0, 0, 1, 1, 30, 1), VK_RESULT_FAILED);
    EXPECT_EQ(AddPolygonObject(drawing, &state, points, 3, 0, 1), VK_RESULT_FAILED);
    EXPECT_EQ(AddCircleObject(drawing, &state, 0, 0, 1, 1), VK_RESULT_FAILED);
    EXPECT_EQ(AddArcObject(drawing, &state, 0, 0, 1, 0, 90, 0, 1, 1, 1), VK_RESULT_FAILED);
    EXPECT_EQ(AddChordObject(drawing, &state, 0, 0, 1, 0, 180, 1), VK_RESULT_FAILED);

    double c2[] = {0.5, 0.2}, r3[] = {0.4, 0.2, 0.1}, o4[] = {0.06, 0.02, 0.01, 0.01}, p4[] = {0.2, 6, 0, 0.1};
    Aperture apertures[] = {StandardAperture('C', c2, 2), StandardAperture('R', r3, 3), StandardAperture('O', o4, 4),
                            StandardAperture('P', p4, 4)};
    for (Aperture& aperture : apertures) {
        for (int32_t operation : {1, 3}) {
            GraphicsState s = FreshState(operation);
            SetSegment(&s, 0, 0, 1, 0.5);
            EXPECT_EQ(ExecuteOperation(drawing, &aperture, &s, nullptr), VK_RESULT_FAILED)
                << aperture.shape << " operation " << operation;
        }
    }
    // Two macro primitives in one flat list, each closed by EndOfPrimitive. The first is a circle
    // (code 1: exposure 1, diameter 0.5, centre 0,0) and takes 6 items. The second is a thermal
    // (code 7: centre 0,0, outer 1, inner 0.8, gap 0.1, rotation 0) and takes 8. The end marks are
    // counted, so itemCount is 6 + 8 = 14.
    double list[] = {1, 1, 0.5, 0, 0, EndOfPrimitive, 7, 0, 0, 1, 0.8, 0.1, 0, EndOfPrimitive};
    Aperture macro;
    memset(&macro, 0, sizeof macro);
    macro.primitives = list;
    macro.itemCount = 14;
    macro.primitiveCount = 2;
    EXPECT_EQ(DrawMacro(drawing, &macro, &state, ModeFlash), VK_RESULT_FAILED);
    EXPECT_EQ(DrawArc(drawing, &state, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1), VK_RESULT_FAILED);

    // The first pass ends the contour with EndRegion and the second with a move. Collecting the
    // points needs no layer, so both strokes succeed on the blank drawing and the failure appears
    // when the polygon is added.
    for (int byMove = 0; byMove < 2; ++byMove) {
        GraphicsState s = FreshState(1);
        s.regionMode = 1;
        RegionContour region;
        memset(&region, 0, sizeof region);
        SetSegment(&s, 0, 0, 1, 0);
        ASSERT_EQ(ExecuteOperation(drawing, nullptr, &s, &region), 1);
        SetSegment(&s, 1, 0, 1, 1);
        ASSERT_EQ(ExecuteOperation(drawing, nullptr, &s, &region), 1);
        if (byMove) {
            s.operation = 2;
            EXPECT_EQ(ExecuteOperation(drawing, nullptr, &s, &region), VK_RESULT_FAILED);
        } else {
            EXPECT_EQ(EndRegion(drawing, &region, &s), 1);
        }
        EXPECT_EQ(region.points, nullptr);
        EXPECT_EQ(region.open, 0u);
        // The flag is set even though the polygon was refused, so a drawn value of 1 does not
        // prove that an object reached the kernel.
        EXPECT_EQ(s.drawn, 1);
    }

    // AddObject refusing a record on a drawing that has its layer: its
    // result comes back and nothing is added, turned or not.
    TestDrawing real;
    // A point count of -1 is what makes the record unacceptable. The angle of 45 sends it through
    // the rotation path, which therefore has to cope with a negative count before walking the
    // points.
    EXPECT_EQ(AddPolygonObject(real.get(), &state, points, -1, 45, 1), VK_RESULT_FAILED);
    EXPECT_EQ(GetObjectCount(real.get()), 0);
}

// ---- Strokes and flashes of standard apertures ----------------------------

TEST(SweepRectangle, HorizontalVerticalAndSlanted) {
    GraphicsState state = FreshState();
    // With a width of 0.1 and magnification 2 the half width is 0.1 * 2 / 2 = 0.1, which matches h
    // below. The magnification scales the width but not the end points, which are already in
    // drawing units.
    state.magnification = 2; // h = 0.1 * 2 / 2
    VectorPoint c[4];

    // The box reaches h past both ends, as a square aperture does when it is moved along the line.
    // Corners 0 and 1 lie at the start and 2 and 3 at the far end, running counterclockwise here:
    // (-h,h), (-h,-h), (1+h,-h), (1+h,h).
    SetSegment(&state, 0, 0, 1, 0);
    SweepRectangle(&state, 0.1, c);
    const double h = 0.1;
    EXPECT_DOUBLE_EQ(Px(c[0]), -h);
    EXPECT_DOUBLE_EQ(Py(c[0]), h);
    EXPECT_DOUBLE_EQ(Px(c[1]), -h);
    EXPECT_DOUBLE_EQ(Py(c[1]), -h);
    EXPECT_DOUBLE_EQ(Px(c[2]), 1 + h);
    EXPECT_DOUBLE_EQ(Py(c[2]), -h);
    EXPECT_DOUBLE_EQ(Px(c[3]), 1 + h);
    EXPECT_DOUBLE_EQ(Py(c[3]), h);

    SetSegment(&state, 1, 0, 0, 0); // right to left: extended the other way
    SweepRectangle(&state, 0.1, c);
    EXPECT_DOUBLE_EQ(Px(c[0]), 1 + h);
    EXPECT_DOUBLE_EQ(Px(c[2]), -h);

    // For a vertical stroke the same order holds, with 0 and 1 at the start, but corner 0 is now
    // on the right-hand side, at 2 + h.
    SetSegment(&state, 2, 3, 2, 5);
    SweepRectangle(&state, 0.1, c);
    EXPECT_DOUBLE_EQ(Px(c[0]), 2 + h);
    EXPECT_DOUBLE_EQ(Py(c[0]), 3 - h);
    EXPECT_DOUBLE_EQ(Px(c[1]), 2 - h);
    EXPECT_DOUBLE_EQ(Py(c[1]), 3 - h);
    EXPECT_DOUBLE_EQ(Px(c[2]), 2 - h);
    EXPECT_DOUBLE_EQ(Py(c[2]), 5 + h);
    EXPECT_DOUBLE_EQ(Px(c[3]), 2 + h);
    EXPECT_DOUBLE_EQ(Py(c[3]), 5 + h);

    SetSegment(&state, 2, 5, 2, 3); // downwards
    SweepRectangle(&state, 0.1, c);
    EXPECT_DOUBLE_EQ(Py(c[0]), 5 + h);
    EXPECT_DOUBLE_EQ(Py(c[2]), 3 - h);

    // A slanted box is built around the midpoint (1.5, 2) in a frame that lies along the stroke:
    // half length 2.5 + h, half width h. It is then turned by cosine 0.6 and sine 0.8 and moved to
    // the midpoint. Rotation makes the results inexact, so these checks allow 1e-12.
    SetSegment(&state, 0, 0, 3, 4); // length 5 at atan(4/3)
    SweepRectangle(&state, 0.1, c);
    const double cs = 0.6, sn = 0.8;
    const double lx[4] = {-2.5 - h, -2.5 - h, 2.5 + h, 2.5 + h};
    const double ly[4] = {h, -h, -h, h};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Px(c[i]), lx[i] * cs - ly[i] * sn + 1.5, 1e-12) << i;
        EXPECT_NEAR(Py(c[i]), lx[i] * sn + ly[i] * cs + 2, 1e-12) << i;
        EXPECT_EQ(Pz(c[i]), 0);
    }

    // Unlike the horizontal and vertical cases, corner 0 does not follow the start point here. It
    // stays near (0,0) in both directions, because only the slope of the line sets the frame.
    SetSegment(&state, 3, 4, 0, 0); // the same box from the other end
    VectorPoint back[4];
    SweepRectangle(&state, 0.1, back);
    EXPECT_NEAR(Px(back[0]), Px(c[0]), 1e-12);
    EXPECT_NEAR(Py(back[2]), Py(c[2]), 1e-12);

    // A stroke without length has no direction, yet it must not divide by zero or vanish. It gives
    // a square of side 0.2 centred on (1,1), the same mark a flash of the square would leave.
    SetSegment(&state, 1, 1, 1, 1); // zero length: a w*M square
    SweepRectangle(&state, 0.1, c);
    EXPECT_DOUBLE_EQ(Px(c[0]), 1 - h);
    EXPECT_DOUBLE_EQ(Py(c[0]), 1 + h);
    EXPECT_DOUBLE_EQ(Px(c[2]), 1 + h);
    EXPECT_DOUBLE_EQ(Py(c[2]), 1 - h);
}

TEST(Strokes, MissingParametersCountAsZero) {
    // Apertures without the parameters a stroke reads: each missing one is 0,
    // a pen of width 1 (width x 0, width y 1).
    struct Row {
        char shape;
        int32_t count;
    };
    const Row rows[] = {{'C', 0}, {'P', 0}, {'O', 0}, {'O', 1}, {'c', 0}};
    for (const Row& row : rows) {
        TestDrawing drawing;
        // One parameter of 1.0 is supplied in storage, but rows with count 0 hand over a null
        // pointer. For 'O' with count 1 the x size is read as 72 points and the absent y size is
        // 0.
        double params[1] = {1.0}; // 72 points, when it is read
        Aperture aperture = StandardAperture(row.shape, params, row.count);
        GraphicsState state = FreshState(1);
        SetSegment(&state, 0, 0, 1, 0);
        ASSERT_EQ(ExecuteOperation(drawing.get(), &aperture, &state, nullptr), 1);
        std::vector<DrawnObject> objects = CollectObjects(drawing.get());
        ASSERT_EQ(objects.size(), 1u) << row.shape << row.count;
        EXPECT_EQ(objects[0].type, 2u);
        EXPECT_EQ(objects[0].penWidthX, row.count >= 1 ? 1 : 0) << row.shape << row.count;
        EXPECT_EQ(objects[0].penWidthY, 1) << row.shape << row.count;
        // The state keeps the raw sizes, so a missing parameter stays 0 here, while the pen made
        // from it counts 0 as one point. At magnification 1 that is 1/72 of a unit: floor 0, ceil
        // 1.
        EXPECT_EQ(state.strokeWidthX, row.count >= 1 ? 72 : 0);
        EXPECT_EQ(state.strokeWidthY, 0);
    }
}

// Both sizes count as 0, so the swept box collapses onto the line itself. It is still added as a
// polygon of four points, all with y at 0, and not skipped or turned into a line object.
TEST(Strokes, RectangleWithoutParametersSweepsAPoint) {
    TestDrawing drawing;
    Aperture aperture = StandardAperture('R', nullptr, 0);
    GraphicsState state = FreshState(1);
    SetSegment(&state, 0, 0, 1, 0);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &aperture, &state, nullptr), 1);
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 6u);
    EXPECT_EQ(objects[0].ys, (std::vector<double>{0, 0, 0, 0}));
}

TEST(Strokes, RectangleStrokeFollowsPolarityAndUsesOnlyXSize) {
    struct Row {
        int32_t clear, negative;
        uint32_t colour;
    };
    const Row rows[] = {{0, 0, 200}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const Row& row : rows) {
        TestDrawing drawing;
        double params[] = {0.1, 0.5};
        Aperture aperture = StandardAperture('R', params, 2);
        GraphicsState state = FreshState(1);
        state.layerClear = row.clear;
        state.imageNegative = row.negative;
        SetSegment(&state, 0, 0, 1, 0);
        ASSERT_EQ(ExecuteOperation(drawing.get(), &aperture, &state, nullptr), 1);
        EXPECT_EQ(state.drawn, 1);
        // The stroke is drawn as a filled polygon and needs no pen width, so the value FreshState
        // set is still there. Code that reads the stroke widths afterwards must not expect the
        // size of a rectangle in them.
        EXPECT_EQ(state.strokeWidthX, 1); // not changed by a rectangle stroke
        std::vector<DrawnObject> objects = CollectObjects(drawing.get());
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].type, 6u);
        EXPECT_EQ(objects[0].penColour, row.colour) << row.clear << row.negative;
        EXPECT_EQ(objects[0].brushColour, row.colour);
        ASSERT_EQ(objects[0].xs.size(), 4u);
        EXPECT_DOUBLE_EQ(objects[0].xs[0], -0.05);
        EXPECT_DOUBLE_EQ(objects[0].xs[2], 1.05);
        EXPECT_DOUBLE_EQ(objects[0].ys[0], 0.05);
        EXPECT_DOUBLE_EQ(objects[0].ys[1], -0.05);
    }
}

TEST(Strokes, InsideAnArcBlockOnlyTheWidthsAreRecorded) {
    TestDrawing drawing;
    double params[] = {0.1};
    Aperture circle = StandardAperture('C', params, 1);
    GraphicsState state = FreshState(1);
    // In an arc block a stroke stores the aperture's widths, 0.1 * 72 = 7.2, and stops there.
    // Neither an object nor the drawn flag comes from it, so the straight line between the arc's
    // ends is not added.
    state.arcBlock = 1;
    SetSegment(&state, 0, 0, 1, 0);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &circle, &state, nullptr), 1);
    EXPECT_DOUBLE_EQ(state.strokeWidthX, 7.2);
    EXPECT_DOUBLE_EQ(state.strokeWidthY, 7.2);
    ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, nullptr), 1); // no aperture: nothing
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
    EXPECT_EQ(state.drawn, 0);

    // Without an aperture and outside an arc block: a line of widths 1 and 1.
    state.arcBlock = 0;
    ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, nullptr), 1);
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 2u);
    EXPECT_EQ(objects[0].penWidthX, 0);
    EXPECT_EQ(objects[0].penWidthY, 1);
}

// A stroke's pen widths are the aperture's sizes in points, not rounded;
// the pen makes whole drawing units of them in the file's own unit (floor
// and ceil of the size times the magnification), a width of 0 counting as
// one point.  A circle of diameter 0 flashes a circle of radius 0.
TEST(Strokes, WidthsAreTheAperturesSizesInTheFilesUnit) {
    // Points per millimetre, about 2.835. Passing it as pointsPerUnit makes one file unit one
    // millimetre, so the size is multiplied by it for the state and divided by it again for the
    // pen.
    const double mm = 72 / 25.4;
    struct Row {
        char shape;
        double p0, p1, pointsPerUnit, magnification;
        double a, b;
        int32_t x, y;
    };
    // In the row 'O' 0.1 by 0.05 at magnification 100, the state holds 7.2 and 3.6 points and the
    // pen is 7.2 * 100 / 72 = 10 by 5. The second parameter of 'P' is its vertex count, 6, so both
    // widths come from the diameter. For 0.254 mm at 10 the product is 2.54, hence 2 and 3. The
    // 0.29 mm row guards the floor against rounding error: a product a hair under 29 must still
    // give 29.
    const Row rows[] = {
        {'C', 0.008, 0, 72, 1, 0.576, 0.576, 0, 1}, // under one point: no longer one point
        {'C', 0, 0, 72, 1, 0, 0, 0, 1},             // 0 counts as one point
        {'C', 0.1, 0, 72, 1, 7.2, 7.2, 0, 1},
        {'C', 0.1, 0, 72, 100, 7.2, 7.2, 10, 10}, // was 7 points: 9 by 10
        {'O', 0.1, 0.05, 72, 100, 7.2, 3.6, 10, 5},
        {'P', 0.1, 6, 72, 10, 7.2, 7.2, 1, 1},
        {'C', 1, 0, mm, 1, mm, mm, 1, 1}, // 1 mm is 1 unit, not 1/25.4
        {'C', 0.15, 0, mm, 1, 0.15 * mm, 0.15 * mm, 0, 1},
        {'C', 0.29, 0, mm, 100, 0.29 * mm, 0.29 * mm, 29, 29}, // whole, not 28 by 29
        {'C', 0.254, 0, mm, 10, 0.254 * mm, 0.254 * mm, 2, 3},
        {'c', 2, 0, 72, 1, 144, 144, 2, 2},
    };
    for (const Row& row : rows) {
        TestDrawing drawing;
        double params[] = {row.p0, row.p1};
        Aperture aperture = StandardAperture(row.shape, params, 2);
        GraphicsState state = FreshState(1);
        state.pointsPerUnit = row.pointsPerUnit;
        state.magnification = row.magnification;
        SetSegment(&state, 0, 0, 1, 0);
        ASSERT_EQ(ExecuteOperation(drawing.get(), &aperture, &state, nullptr), 1);
        SCOPED_TRACE(testing::Message() << row.shape << " " << row.p0 << " x " << row.p1 << " at "
                                        << row.magnification);
        EXPECT_DOUBLE_EQ(state.strokeWidthX, row.a);
        EXPECT_DOUBLE_EQ(state.strokeWidthY, row.b);
        std::vector<DrawnObject> objects = CollectObjects(drawing.get());
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].penWidthX, row.x);
        EXPECT_EQ(objects[0].penWidthY, row.y);
    }
    TestDrawing drawing;
    double zero[] = {0};
    Aperture circle = StandardAperture('C', zero, 1);
    GraphicsState state = FreshState(3);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &circle, &state, nullptr), 1);
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 8u);
    EXPECT_EQ(objects[0].radius, 0);
}

// A hole is a separate clear object laid over the dark body, so the body has to be added first; in
// the reverse order it would cover the hole. Lowercase shape letters are mixed in to show they act
// like uppercase ones.
TEST(Flashes, StandardShapesAndHoles) {
    TestDrawing drawing;
    GraphicsState state = FreshState(3);
    state.currentX = 1;
    state.currentY = 2;
    double c2[] = {0.5, 0.2};
    double r4[] = {0.4, 0.2, 0.1, 0.05};
    double o2[] = {0.06, 0.02};
    double o2up[] = {0.02, 0.06};
    Aperture circle = StandardAperture('C', c2, 2);
    Aperture rectangle = StandardAperture('r', r4, 4);
    Aperture obround = StandardAperture('O', o2, 2);
    Aperture upright = StandardAperture('o', o2up, 2);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &circle, &state, nullptr), 1);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &rectangle, &state, nullptr), 1);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &obround, &state, nullptr), 1);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &upright, &state, nullptr), 1);
    ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, nullptr), 1);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    // Circle and rectangle give a body and a hole each, the two obrounds a rectangle and two half
    // discs each, and the flash without an aperture one circle: 2 + 2 + 3 + 3 + 1 = 11.
    ASSERT_EQ(o.size(), 11u);

    EXPECT_EQ(o[0].type, 8u);
    EXPECT_DOUBLE_EQ(o[0].radius, 0.25);
    EXPECT_EQ(o[0].brushColour, 200u);
    EXPECT_EQ(o[1].type, 8u);
    EXPECT_DOUBLE_EQ(o[1].radius, 0.1);
    EXPECT_EQ(o[1].brushColour, 0u);

    EXPECT_EQ(o[2].type, 3u);
    // The sizes are centred on the flash point (1,2): 0.4 by 0.2 spans 0.8 to 1.2 and 1.9 to 2.1.
    // The hole of 0.1 by 0.05 starts at 1 - 0.05 = 0.95 and ends at 2 + 0.025 = 2.025.
    EXPECT_DOUBLE_EQ(o[2].xs[0], 0.8);
    EXPECT_DOUBLE_EQ(o[2].xs[1], 1.2);
    EXPECT_DOUBLE_EQ(o[2].ys[0], 1.9);
    EXPECT_DOUBLE_EQ(o[2].ys[1], 2.1);
    EXPECT_EQ(o[2].brushColour, 200u);
    EXPECT_EQ(o[3].type, 3u); // the rectangular hole, clear
    EXPECT_DOUBLE_EQ(o[3].xs[0], 0.95);
    EXPECT_DOUBLE_EQ(o[3].ys[1], 2.025);
    EXPECT_EQ(o[3].brushColour, 0u);

    // 0.06 x 0.02: a 0.04 x 0.02 rectangle and half discs right and left.
    EXPECT_EQ(o[4].type, 3u);
    EXPECT_NEAR(o[4].xs[1] - o[4].xs[0], 0.04, 1e-12);
    EXPECT_NEAR(o[4].ys[1] - o[4].ys[0], 0.02, 1e-12);
    EXPECT_EQ(o[5].type, 12u);
    // The disc centre lies half the rectangle's length from the flash point, 1 + 0.04 / 2 = 1.02,
    // and its radius is half the short side. Start 270 with sweep 180 runs counterclockwise from
    // the bottom over the right side to the top; the left disc starts at 90 instead.
    EXPECT_NEAR(o[5].xs[0], 1.02, 1e-12);
    EXPECT_DOUBLE_EQ(o[5].ys[0], 2);
    EXPECT_NEAR(o[5].radius, 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(o[5].start, 270);
    EXPECT_DOUBLE_EQ(o[5].sweep, 180);
    EXPECT_EQ(o[6].type, 12u);
    EXPECT_NEAR(o[6].xs[0], 0.98, 1e-12);
    EXPECT_DOUBLE_EQ(o[6].start, 90);
    // 0.02 x 0.06: half discs above and below.
    EXPECT_EQ(o[7].type, 3u);
    EXPECT_NEAR(o[7].ys[1] - o[7].ys[0], 0.04, 1e-12);
    EXPECT_EQ(o[8].type, 12u);
    EXPECT_NEAR(o[8].ys[0], 2.02, 1e-12);
    // The upper disc starts at 0 and runs over the top to 180, and the lower one starts at 180, so
    // the flat sides meet the rectangle.
    EXPECT_DOUBLE_EQ(o[8].start, 0);
    EXPECT_EQ(o[9].type, 12u);
    EXPECT_NEAR(o[9].ys[0], 1.98, 1e-12);
    EXPECT_DOUBLE_EQ(o[9].start, 180);
    for (int i = 4; i <= 9; ++i) EXPECT_EQ(o[i].brushColour, 200u) << i;

    // No aperture: a 0.01 circle.
    EXPECT_EQ(o[10].type, 8u);
    EXPECT_DOUBLE_EQ(o[10].radius, 0.005);
}

// A flash whose parameter count does not fit its shape is skipped, not treated as an error: the
// result stays 1, nothing is added and drawn stays 0. Too few and too many are both refused. For
// example 'R' draws with 4 parameters in the test above but not with 1 or 5. The array holds six
// values, so the counts used here stay within it.
TEST(Flashes, ParameterCountsOfNoRowDrawNothing) {
    double p[6] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    struct Row {
        char shape;
        int32_t count;
    };
    const Row rows[] = {{'C', 0}, {'C', 4}, {'R', 0}, {'R', 1}, {'R', 5}, {'O', 1},
                        {'O', 5}, {'P', 0}, {'P', 1}, {'P', 6}, {'X', 2}};
    for (const Row& row : rows) {
        TestDrawing drawing;
        Aperture aperture = StandardAperture(row.shape, p, row.count);
        GraphicsState state = FreshState(3);
        EXPECT_EQ(ExecuteOperation(drawing.get(), &aperture, &state, nullptr), 1);
        EXPECT_EQ(GetObjectCount(drawing.get()), 0) << row.shape << row.count;
        EXPECT_EQ(state.drawn, 0) << row.shape << row.count;
    }
}

TEST(Flashes, RegularPolygonVerticesFromPositiveX) {
    TestDrawing drawing;
    GraphicsState state = FreshState(3);
    state.currentX = 1;
    state.currentY = 1;
    // The radius is 0.2 * 10 / 2 = 1, which is why the expected points below are plain cosines and
    // sines around (1,1).
    state.magnification = 10;
    double p[] = {0.2, 4, 0, 0.1, 0.05}; // diamond with a rectangular hole
    Aperture polygon = StandardAperture('P', p, 5);
    ASSERT_EQ(ExecuteOperation(drawing.get(), &polygon, &state, nullptr), 1);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].type, 6u);
    ASSERT_EQ(o[0].xs.size(), 4u);
    // The step is computed in single precision and then widened. A quarter turn comes out about
    // 4.4e-8 too large, so vertex 1 lies near x = 1 - 4.4e-8 and not exactly at 1. A step in
    // double precision would fail these comparisons.
    const double step = static_cast<double>(6.2831854820251465f / 4.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(o[0].xs[i], 1 + cos(i * step)) << i;
        EXPECT_DOUBLE_EQ(o[0].ys[i], 1 + sin(i * step)) << i;
    }
    EXPECT_EQ(o[1].type, 3u);
    EXPECT_EQ(o[1].brushColour, 0u);
}

// The vertex angles of a polygon are kept in the state for the next one of
// the same count: flashes of changing counts, below and above the table's
// size, must give the points that cosine and sine give each time.
TEST(Flashes, RepeatedPolygonsOfChangingCountsKeepTheirVertices) {
    TestDrawing drawing;
    GraphicsState state = FreshState(3);
    state.magnification = 3;
    // The order matters: 8, 8 reuses the angles, 5 then 8 replaces and rebuilds them, and 16, 17,
    // 16 crosses the table size and comes back. Sharing one state between the flashes is what lets
    // stale angles show, for instance an 8 drawn with the steps of a 5.
    const int32_t counts[] = {8, 8, 5, 8, 16, 17, 16, 3, 3, 1, 8};
    for (int32_t n : counts) {
        // The flash point moves each time, so points remembered with their position, instead of
        // angles alone, would give wrong vertices. The loop below repeats the same additions to
        // get identical rounding.
        state.currentX += 1.25;
        state.currentY -= 0.5;
        double p[] = {0.7, static_cast<double>(n)};
        Aperture polygon = StandardAperture('P', p, 2);
        ASSERT_EQ(ExecuteOperation(drawing.get(), &polygon, &state, nullptr), 1);
    }
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    ASSERT_EQ(o.size(), sizeof counts / sizeof counts[0]);
    double x = 0, y = 0;
    for (size_t k = 0; k < o.size(); ++k) {
        x += 1.25;
        y -= 0.5;
        int32_t n = counts[k];
        ASSERT_EQ(o[k].xs.size(), static_cast<size_t>(n));
        const double step = static_cast<double>(6.2831854820251465f / static_cast<float>(n));
        const double radius = 0.7 * 3 / 2.0;
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "polygon " << k << " of " << n << ", vertex " << i);
            // These comparisons are exact, without a tolerance. Reordering the arithmetic in the
            // polygon code, or changing the precision of the step, can break them in the last bit.
            EXPECT_EQ(o[k].xs[i], x + radius * cos(i * step) + 0.0);
            EXPECT_EQ(o[k].ys[i], y + radius * sin(i * step) + 0.0);
        }
    }
}

TEST(Flashes, PolygonVertexCountsThatCannotBeDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double vertices;
        int32_t result;
    };
    // The count is cut to a whole number first, so 0.9 becomes 0. Zero, negative and NaN counts
    // have nothing to draw and are skipped with result 1. Counts above 1000 give result 0, a
    // refusal, and infinity has to land there and not wrap to some small count. 1001 is the first
    // refused value, since the next test gets past this check with 1000.
    const Row rows[] = {
        {0, 1},
        {0.9, 1},
        {-3, 1},
        {nan, 1},
        {-inf, 1},
        // more vertices than any CAD tool writes: a malformed aperture
        {1001, 0},
        {1e12, 0},
        {inf, 0},
        {2147483647.0, 0},
    };
    for (const Row& row : rows) {
        TestDrawing drawing;
        double p[] = {0.1, row.vertices};
        Aperture polygon = StandardAperture('P', p, 2);
        GraphicsState state = FreshState(3);
        EXPECT_EQ(ExecuteOperation(drawing.get(), &polygon, &state, nullptr), row.result) << row.vertices;
        EXPECT_EQ(GetObjectCount(drawing.get()), 0) << row.vertices;
        EXPECT_EQ(state.drawn, 0) << row.vertices;
    }
}

TEST(Flashes, PolygonBeyondTheAllocationLimitIsRefused) {
    uint64_t limit = KernelGetAllocationLimit();
    TestDrawing drawing;
    // A packed point is 28 bytes: three doubles and one 4-byte field. The limit leaves room for
    // 999 of them, 27972 bytes, while 1000 need 28000. It is set relative to what the kernel
    // already holds, so it must be computed after the drawing exists.
    KernelSetAllocationLimit(KernelHeldBytes() + 28 * 999); // the 1000 points do not fit
    double p[] = {0.1, 1000};
    Aperture polygon = StandardAperture('P', p, 2);
    GraphicsState state = FreshState(3);
    int32_t result = ExecuteOperation(drawing.get(), &polygon, &state, nullptr);
    // The limit is global to the kernel. It is restored before the checks so that the tests that
    // follow get normal allocations.
    KernelSetAllocationLimit(limit);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
}

TEST(Flashes, RectangleWithoutCornerBufferIsOutOfMemory) {
    TestDrawing drawing;
    double p[] = {0.1, 0.1};
    Aperture rectangle = StandardAperture('R', p, 2);
    for (int32_t operation : {1, 3}) {
        GraphicsState state = FreshState(operation);
        // Arms the kernel to fail the next allocation; passing 0 afterwards disarms it. The
        // rectangle asks for its corner buffer before anything is drawn, so for both stroke and
        // flash the result is -1 and drawn stays 0.
        KernelFailAt(IK_FAULT_ALLOC, 1);
        EXPECT_EQ(ExecuteOperation(drawing.get(), &rectangle, &state, nullptr), -1);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        EXPECT_EQ(state.drawn, 0);
    }
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
}

// ---- Arcs -------------------------------------------------------------------

TEST(DrawArc, AnglesInEveryQuadrantAndBothModes) {
    const double a45 = atan(1.0) * Degrees; // the single-precision factor shows here
    struct Row {
        double sx, sy, ex, ey, cx, cy;
        int32_t clockwise, single;
        double start, sweep, radius;
    };
    // Equal start and end points mean opposite things in the two modes: with single at 0 the sweep
    // of 0 is raised to a full 360, with single at 1 it stays 0. In both cases an object is added
    // and the result is 1.
    const Row rows[] = {
        {1, 0, 1, 0, 0, 0, 0, 0, 0, 360, 1}, // full circle, G75, both directions
        {1, 0, 1, 0, 0, 0, 1, 0, 0, 360, 1},
        {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1}, // G74: sweep 0
        {1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1},
        {0, 1, 1, 0, 0, 0, 1, 0, 0, 90, 1}, // G02 (0,1) -> (1,0)
        {0, 1, 1, 0, 0, 0, 1, 1, 0, 90, 1},
        {0, 1, 1, 0, 0, 0, 0, 0, 90, 270, 1}, // G03 (0,1) -> (1,0)
        {0, 1, 1, 0, 0, 0, 0, 1, 90, 90, 1},
        {1, 0, 1, 1, 0, 0, 0, 0, 0, a45, sqrt(2.0)},
        {1, 0, -1, 1, 0, 0, 0, 0, 0, 180 - a45, sqrt(2.0)},
        {1, 0, -1, -1, 0, 0, 0, 0, 0, 180 + a45, sqrt(2.0)},
        {1, 0, 1, -1, 0, 0, 0, 0, 0, 360 - a45, sqrt(2.0)},
        {1, 0, 1, -1, 0, 0, 0, 1, 0, a45, sqrt(2.0)}, // G74 keeps the short way
        {1, 0, 0, -1, 0, 0, 0, 0, 0, 270, 1},
        {1, 0, -1, 0, 0, 0, 0, 0, 0, 180, 1},
        {-1, 0, 1, 0, 0, 0, 1, 0, 0, 180, 1},
        {0, -1, 0, 1, 0, 0, 1, 0, 90, 180, 1},
        {5, 3, 3, 5, 3, 3, 0, 0, 0, 90, 2}, // about a centre off the origin
        // radius from the end point; the start gives only the start angle
        {1, 0, 0, 2, 0, 0, 0, 0, 0, 90, 2},
        {1, 0, 0, 2, 0, 0, 1, 0, 90, 270, 2},
    };
    for (const Row& row : rows) {
        TestDrawing drawing;
        GraphicsState state = FreshState(1);
        state.singleQuadrant = row.single;
        ASSERT_EQ(DrawArc(drawing.get(), &state, row.sx, row.sy, row.ex, row.ey, row.cx, row.cy, 0, 1, 1, 0,
                          row.clockwise, 1),
                  1);
        EXPECT_EQ(state.drawn, 1);
        std::vector<DrawnObject> o = CollectObjects(drawing.get());
        ASSERT_EQ(o.size(), 1u);
        EXPECT_EQ(o[0].type, 9u);
        SCOPED_TRACE(testing::Message() << "(" << row.sx << "," << row.sy << ") -> (" << row.ex << "," << row.ey
                                        << ") cw " << row.clockwise << " single " << row.single);
        EXPECT_NEAR(o[0].start, row.start, 1e-12);
        EXPECT_NEAR(o[0].sweep, row.sweep, 1e-12);
        EXPECT_DOUBLE_EQ(o[0].radius, row.radius);
        EXPECT_DOUBLE_EQ(o[0].xs[0], row.cx);
        EXPECT_DOUBLE_EQ(o[0].ys[0], row.cy);
    }
}

// An arc end level with its centre takes the angle 0 without the
// arctangent, and the state keeps the reference angles of the last two
// slopes for the arcs that follow.  Arcs one after the other on one state,
// with slopes that repeat, alternate and change, level ends and odd values
// among them, must give the angles the arctangent gives each time.
TEST(DrawArc, AnglesOfRepeatedAndLevelEndsAreTheArctangents) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An independent calculation to compare with: the arctangent gives an angle from 0 to 90 and
    // the sign tests place it in its quadrant. With x equal to cx the division is avoided and 90
    // is used, so a point straight below the centre gives 180 + 90 = 270. A NaN coordinate against
    // a finite centre fails the comparisons and ends at 0.
    auto reference = [](double x, double y, double cx, double cy) {
        double r = 90.0;
        if (x != cx) r = atan(fabs((y - cy) / (x - cx))) * Degrees;
        if (x >= cx && y >= cy) return r;
        if (x < cx && y >= cy) return 180.0 - r;
        if (x <= cx && y < cy) return 180.0 + r;
        if (x > cx && y < cy) return 360.0 - r;
        return 0.0;
    };
    struct Row {
        double x, y, ex, ey, cx, cy;
    };
    // A nonfinite start does not stop an arc by itself: (1, nan) to (1, 0.5) is drawn, with start
    // angle 0, because its end and centre are finite. The row with 5e-324 has the smallest
    // possible offset from the centre, which is still not the centre itself.
    const Row rows[] = {
        {2, 0, 2, 0, 0, 0},
        {-2, 0, -2, 0, 0, 0},
        {2, -0.0, 2, -0.0, 0, 0},
        {-2, -0.0, -2, -0.0, 0, 0.0},
        {2, 0, 2, 0, 0, -0.0},
        {5e-324, 3, 5e-324, 3, 0, 3},
        {inf, 1, inf, 1, 0, 1},
        {-inf, 1, -inf, 1, 0, 1},
        {nan, 1, nan, 1, 0, 1},
        {1, inf, 1, inf, 0, inf},
        {1, nan, 1, nan, 0, 0},
        {3, 1e300, 3, 1e300, -3, 1e300},
        // a thermal's slopes: two that alternate, then a third, then the first again
        {0.3, 1, 1, 0.3, 0, 0},
        {-0.3, 1, -1, 0.3, 0, 0},
        {1, -0.3, 0.3, -1, 0, 0},
        {-1, -0.3, -0.3, -1, 0, 0},
        {0.5, 1, 1, 0.3, 0, 0},
        {0.3, 1, 1, 0.5, 0, 0},
        {1, 0.3, 0.3, 1, 0, 0},
        {2, 1, 1, -1, 0, 0},
        {1, nan, 1, 0.5, 0, 0},
        {1, 0.5, 0.5, 1, 0, 0},
    };
    TestDrawing drawing;
    GraphicsState state = FreshState(1);
    // The second round begins with the angles left over from the last row of the first, so the
    // opening rows are tried against a filled memo as well as a fresh one.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "(" << row.x << ", " << row.y << ") to (" << row.ex << ", " << row.ey
                                            << ") about (" << row.cx << ", " << row.cy << ")");
            int64_t before = GetObjectCount(drawing.get());
            // An arc whose centre or radius (the end's distance from the
            // centre) is not finite is passed over (2, nothing drawn), its
            // angles still computed for the memo that the next rows go
            // through; the start point only gives the start angle.
            bool finite = std::isfinite(row.cx) && std::isfinite(row.cy) &&
                          std::isfinite(std::hypot(row.ex - row.cx, row.ey - row.cy));
            ASSERT_EQ(DrawArc(drawing.get(), &state, row.x, row.y, row.ex, row.ey, row.cx, row.cy, 0, 1, 1, 0, 0, 1),
                      finite ? 1 : 2);
            if (!finite) {
                EXPECT_EQ(GetObjectCount(drawing.get()), before);
                continue;
            }
            std::vector<DrawnObject> o = CollectObjects(drawing.get());
            ASSERT_EQ(static_cast<int64_t>(o.size()), before + 1);
            const DrawnObject& arc = o.back();
            double start = reference(row.x, row.y, row.cx, row.cy);
            double sweep = reference(row.ex, row.ey, row.cx, row.cy) - start;
            // The rows that end where they start have a difference of 0 and are full circles of
            // 360. State and rows use multi-quadrant mode, counterclockwise, so no other
            // adjustment applies.
            if (sweep <= 0.0) sweep += 360.0;
            // The bytes are compared, not the values, so a start angle of -0.0 where the
            // arctangent route gives 0.0 is caught, as is a difference in the last bit.
            EXPECT_EQ(std::memcmp(&arc.start, &start, sizeof start), 0) << arc.start << " against " << start;
            EXPECT_EQ(std::memcmp(&arc.sweep, &sweep, sizeof sweep), 0) << arc.sweep << " against " << sweep;
        }
    }
}

// With the start on the centre there is no start angle. The result is 2, which means passed over:
// it differs from 1 for drawn and from the negative result for lack of memory, and drawn stays 0.
TEST(DrawArc, StartOnTheCentreDrawsNothing) {
    TestDrawing drawing;
    GraphicsState state = FreshState(1);
    EXPECT_EQ(DrawArc(drawing.get(), &state, 1, 1, 2, 2, 1, 1, 0, 1, 1, 0, 0, 1), 2);
    EXPECT_EQ(state.drawn, 0);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
}

TEST(DrawArc, PenWidthsExposureAndChordInsideRegion) {
    TestDrawing drawing;
    GraphicsState state = FreshState(1);
    // After the end points and centre come an angle, the two pen widths in points, the region
    // flag, the direction and the exposure. At magnification 1 the pen is floor(144 / 72) = 2 by
    // ceil(100 / 72) = 2.
    ASSERT_EQ(DrawArc(drawing.get(), &state, 1, 0, 0, 1, 0, 0, 0, 144, 100, 0, 0, 1), 1);
    ASSERT_EQ(DrawArc(drawing.get(), &state, 1, 0, 0, 1, 0, 0, 0, 144, 100, 0, 0, 0), 1); // exposure off
    ASSERT_EQ(DrawArc(drawing.get(), &state, 1, 0, 0, 1, 0, 0, 0, 144, 100, 1, 0, 1), 1); // in a region
    state.layerClear = 1;
    ASSERT_EQ(DrawArc(drawing.get(), &state, 1, 0, 0, 1, 0, 0, 0, 144, 100, 0, 0, 1), 1);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0].type, 9u);
    EXPECT_EQ(o[0].penWidthX, 2);
    EXPECT_EQ(o[0].penWidthY, 2);
    EXPECT_EQ(o[0].penColour, 200u);
    EXPECT_EQ(o[1].penColour, 0u);
    EXPECT_EQ(o[2].type, 12u);
    // In a region the arc becomes a filled chord, and the widths 144 and 100 are not used. Its
    // outline gets the one-point pen, 0 by 1, so the fill is not widened by the current aperture.
    EXPECT_EQ(o[2].penWidthX, 0);
    EXPECT_EQ(o[2].penWidthY, 1);
    EXPECT_DOUBLE_EQ(o[2].start, 0);
    EXPECT_DOUBLE_EQ(o[2].sweep, 90);
    EXPECT_EQ(o[2].brushColour, 200u);
    EXPECT_EQ(o[3].penColour, 0u);
}

// ---- Region contours ----------------------------------------------------------

TEST(RegionContour, GrowsBy20PointsAfterThe20th) {
    TestDrawing drawing;
    GraphicsState state = FreshState(1);
    state.regionMode = 1;
    RegionContour region;
    memset(&region, 0, sizeof region);
    SetSegment(&state, 0, 0, 1, 0);
    // The first stroke opens the contour and stores both its start and its end, hence a count of
    // 2. The following ones add their end point alone and rely on starting where the previous one
    // stopped.
    ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, &region), 1);
    EXPECT_EQ(region.open, 1u);
    EXPECT_EQ(region.count, 2);
    EXPECT_EQ(region.capacity, 560);
    for (int i = 2; i <= 25; ++i) {
        SetSegment(&state, state.currentX, state.currentY, i, i % 2);
        ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, &region), 1);
        EXPECT_EQ(region.count, i + 1);
        EXPECT_EQ(region.capacity, region.count < 20 ? 560 : 1120) << region.count;
    }
    EXPECT_EQ(GetObjectCount(drawing.get()), 0); // nothing stroked in region mode
    ASSERT_EQ(region.count, 26);
    for (int i = 0; i < 26; ++i) {
        EXPECT_DOUBLE_EQ(Px(region.points[i]), i);
        // Point 1 was placed by the first segment at (1,0), before the zigzag of i % 2 began at
        // point 2, so the first two points are treated apart.
        EXPECT_DOUBLE_EQ(Py(region.points[i]), i < 2 ? 0 : i % 2);
    }
    ASSERT_EQ(EndRegion(drawing.get(), &region, &state), 1);
    EXPECT_EQ(region.points, nullptr);
    EXPECT_EQ(region.open, 0u);
    EXPECT_EQ(state.regionMode, 0);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, 6u);
    EXPECT_EQ(o[0].xs.size(), 26u);
}

// The colour has to be that of a draw whichever way the contour ends. A move carries operation
// code 2, for which DarkFlag gives the reverse (0 on a plain layer, 1 on a clear one), so taking
// the current code as it stands would swap dark and clear.
TEST(RegionContour, ClosedByMoveOrG37GivesTheSameColour) {
    struct Row {
        int32_t clear, negative;
        uint32_t colour;
    };
    const Row rows[] = {{0, 0, 200}, {1, 0, 0}, {0, 1, 0}};
    for (const Row& row : rows) {
        uint32_t colours[2];
        for (int byMove = 0; byMove < 2; ++byMove) {
            TestDrawing drawing;
            GraphicsState state = FreshState(1);
            state.regionMode = 1;
            state.layerClear = row.clear;
            state.imageNegative = row.negative;
            RegionContour region;
            memset(&region, 0, sizeof region);
            const double pts[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 1; i < 4; ++i) {
                SetSegment(&state, pts[i - 1][0], pts[i - 1][1], pts[i][0], pts[i][1]);
                ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, &region), 1);
            }
            if (byMove) {
                state.operation = 2;
                ASSERT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, &region), 1);
                EXPECT_EQ(state.regionMode, 1); // a move closes the contour, not the region
            } else {
                ASSERT_EQ(EndRegion(drawing.get(), &region, &state), 1);
            }
            EXPECT_EQ(region.open, 0u);
            EXPECT_EQ(region.points, nullptr);
            std::vector<DrawnObject> o = CollectObjects(drawing.get());
            ASSERT_EQ(o.size(), 1u);
            // Three strokes give four points. The move adds none of its own, and the point list is
            // not closed by repeating the first one.
            EXPECT_EQ(o[0].xs, (std::vector<double>{0, 1, 1, 0}));
            EXPECT_EQ(o[0].ys, (std::vector<double>{0, 0, 1, 1}));
            colours[byMove] = o[0].brushColour;
        }
        EXPECT_EQ(colours[0], row.colour);
        EXPECT_EQ(colours[1], row.colour);
    }
}

// With no contour open, both a move and EndRegion are successes that add nothing. EndRegion still
// leaves region mode, so it is more than the release of a contour.
TEST(RegionContour, MovesAndG37WithoutAnOpenContour) {
    TestDrawing drawing;
    GraphicsState state = FreshState(2);
    state.regionMode = 1;
    RegionContour region;
    memset(&region, 0, sizeof region);
    EXPECT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, &region), 1);
    EXPECT_EQ(EndRegion(drawing.get(), &region, &state), 1);
    EXPECT_EQ(state.regionMode, 0);
    EXPECT_EQ(state.drawn, 0);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);

    // In region mode a flash still flashes.
    state.regionMode = 1;
    state.operation = 3;
    EXPECT_EQ(ExecuteOperation(drawing.get(), nullptr, &state, &region), 1);
    EXPECT_EQ(GetObjectCount(drawing.get()), 1);
}

TEST(RegionContour, OutOfMemoryReleasesThePoints) {
    KernelTrackBlocks(1);
    // Counting live blocks before and after each case shows leaks that the pointer checks alone
    // would miss, such as an old buffer dropped when a larger one could not be had.
    int64_t before = KernelLiveBlockCount();
    {
        GraphicsState state = FreshState(1);
        state.regionMode = 1;
        RegionContour region;
        memset(&region, 0, sizeof region);
        KernelFailAt(IK_FAULT_ALLOC, 1);
        // Collecting points does not use the drawing, so null is enough for it here. No case in
        // this test goes on to add the polygon.
        EXPECT_EQ(ExecuteOperation(nullptr, nullptr, &state, &region), -1);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        EXPECT_EQ(region.points, nullptr);
        // After a failed first allocation open is 1 while points is null. The open flag alone
        // therefore does not prove that there is a buffer to read.
        EXPECT_EQ(region.open, 1u);
        EXPECT_EQ(KernelLiveBlockCount(), before);
    }
    {
        GraphicsState state = FreshState(1);
        state.regionMode = 1;
        RegionContour region;
        memset(&region, 0, sizeof region);
        ASSERT_EQ(ExecuteOperation(nullptr, nullptr, &state, &region), 1);
        // The first stroke stored 2 points and these add 17, giving 19, one short of the growth
        // step. The next stroke adds the 20th point and needs the larger buffer, which is the
        // allocation made to fail.
        for (int i = 0; i < 17; ++i) ASSERT_EQ(ExecuteOperation(nullptr, nullptr, &state, &region), 1);
        EXPECT_EQ(region.count, 19);
        KernelFailAt(IK_FAULT_ALLOC, 1);
        EXPECT_EQ(ExecuteOperation(nullptr, nullptr, &state, &region), -1);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        // When growing fails, the old buffer with its 19 points is released as well, so the
        // contour is lost and not kept in its smaller form. ReleaseRegion below then meets a null
        // pointer and has nothing left to free.
        EXPECT_EQ(region.points, nullptr);
        EXPECT_EQ(KernelLiveBlockCount(), before);
        ReleaseRegion(&region);
    }
    {
        // A contour still open at the end is released by ReleaseRegion.
        GraphicsState state = FreshState(1);
        state.regionMode = 1;
        RegionContour region;
        memset(&region, 0, sizeof region);
        ASSERT_EQ(ExecuteOperation(nullptr, nullptr, &state, &region), 1);
        EXPECT_GT(KernelLiveBlockCount(), before);
        ReleaseRegion(&region);
        EXPECT_EQ(region.points, nullptr);
        EXPECT_EQ(region.open, 0u);
        EXPECT_EQ(KernelLiveBlockCount(), before);
    }
    KernelTrackBlocks(0);
}

// ---- Whole files --------------------------------------------------------------

namespace {

// Loads text in vector mode; the objects and the load's result.
struct Loaded {
    int32_t result = 0;
    std::vector<DrawnObject> objects;
    std::vector<std::string> layers;
};

// The drawing lives only inside this function, so objects and layer names are copied out before it
// is destroyed. The result is kept and not checked here, which lets a test look at a failed load
// too.
Loaded Load(const std::string& text) {
    Loaded loaded;
    TestDrawing drawing;
    loaded.result = LoadGerberText(text, drawing.get());
    loaded.objects = CollectObjects(drawing.get());
    loaded.layers = LayerNames(drawing.get());
    return loaded;
}

// Coordinates are absolute inches with 2 whole and 4 decimal digits and leading zeros omitted, so
// X10000 is 1.0 and X5000 is 0.5 in the texts below.
const char* const Header = "%FSLAX24Y24*%%MOIN*%";

} // namespace

// Covers the whole path from text to objects: the move adds nothing, the draw becomes a line and
// the flash a circle of radius 0.010 / 2. The pen of 0.010 at magnification 1 is under one unit,
// so its widths are floor 0 and ceil 1.
TEST(GerberGeometry, TypicalLoad) {
    Loaded l = Load("%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%G54D10*X0Y0D02*X10000Y0D01*X5000Y5000D03*M02*");
    ASSERT_EQ(l.result, 1);
    EXPECT_EQ(l.layers, std::vector<std::string>{"Layer1"});
    ASSERT_EQ(l.objects.size(), 2u);
    EXPECT_EQ(l.objects[0].type, 2u);
    EXPECT_EQ(l.objects[0].xs, (std::vector<double>{0, 1}));
    EXPECT_EQ(l.objects[0].ys, (std::vector<double>{0, 0}));
    EXPECT_EQ(l.objects[0].penWidthX, 0);
    EXPECT_EQ(l.objects[0].penWidthY, 1);
    EXPECT_EQ(l.objects[0].penColour, 200u);
    EXPECT_EQ(l.objects[1].type, 8u);
    EXPECT_DOUBLE_EQ(l.objects[1].xs[0], 0.5);
    EXPECT_DOUBLE_EQ(l.objects[1].ys[0], 0.5);
    EXPECT_DOUBLE_EQ(l.objects[1].radius, 0.005);
    EXPECT_EQ(l.objects[1].brushColour, 200u);
}

TEST(GerberGeometry, ObroundPolygonAndHoles) {
    Loaded l = Load(std::string(Header) +
                    "G04 An obround 0.06x0.02 at (1,0), a diamond at (2,0), a disc with a round hole at (3,0)*"
                    "%ADD10O,0.06X0.02*%%ADD11C,0.5X0.2*%%ADD12P,0.6X4*%"
                    "G54D10*X10000Y0D03*G54D12*X20000Y0D03*G54D11*X30000Y0D03*M02*");
    ASSERT_EQ(l.result, 1);
    // The flashes are in the order D10, D12, D11, not the order of the definitions: three objects
    // for the obround, one for the diamond and two for the disc with its hole. The diamond's first
    // vertex is at 2 + 0.6 / 2 = 2.3.
    ASSERT_EQ(l.objects.size(), 6u);
    EXPECT_EQ(l.objects[0].type, 3u);
    EXPECT_EQ(l.objects[1].type, 12u);
    EXPECT_EQ(l.objects[2].type, 12u);
    EXPECT_NEAR(l.objects[1].xs[0], 1.02, 1e-12);
    EXPECT_EQ(l.objects[3].type, 6u);
    ASSERT_EQ(l.objects[3].xs.size(), 4u);
    EXPECT_DOUBLE_EQ(l.objects[3].xs[0], 2.3);
    EXPECT_DOUBLE_EQ(l.objects[3].ys[0], 0);
    EXPECT_EQ(l.objects[4].type, 8u);
    EXPECT_EQ(l.objects[4].brushColour, 200u);
    EXPECT_EQ(l.objects[5].type, 8u);
    EXPECT_DOUBLE_EQ(l.objects[5].radius, 0.1);
    EXPECT_EQ(l.objects[5].brushColour, 0u);
}

TEST(GerberGeometry, RegionClosedByG37OrD02) {
    // A bare "D02*" only sets the operation code; the G37 after it still
    // gives the region the colour of its layer (the usual ending of regions
    // in exported board files).
    struct Case {
        const char* polarity;
        const char* close;
        uint32_t colour;
    };
    // In the middle column the move has already closed the contour when G37 arrives, so the count
    // of one object below also shows that the region is not added a second time.
    const Case cases[] = {
        {"", "G37*", 200},     {"", "X0Y0D02*G37*", 200},     {"", "D02*G37*", 200},
        {"%LPC*%", "G37*", 0}, {"%LPC*%", "X0Y0D02*G37*", 0}, {"%LPC*%", "D02*G37*", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.polarity) + c.close);
        Loaded l = Load(std::string(Header) + c.polarity +
                        "G04 A filled unit square*G36*X0Y0D02*X10000Y0D01*"
                        "X10000Y10000D01*X0Y10000D01*" +
                        c.close + "M02*");
        ASSERT_EQ(l.result, 1);
        ASSERT_EQ(l.objects.size(), 1u);
        EXPECT_EQ(l.objects[0].type, 6u);
        EXPECT_EQ(l.objects[0].xs, (std::vector<double>{0, 1, 1, 0}));
        EXPECT_EQ(l.objects[0].ys, (std::vector<double>{0, 0, 1, 1}));
        EXPECT_EQ(l.objects[0].brushColour, c.colour);
    }
}

// I-10000 is an offset from the arc's start, so the centre is 1 - 1 = 0. Inside the region the arc
// adds its chord at once, before the polygon, which waits for G37. The polygon joins the arc's
// ends by a straight edge, (1,0) to (0,1), and the chord fills the piece between that edge and the
// curve; together they make the quarter disc.
TEST(GerberGeometry, ArcsAndAChordInsideARegion) {
    Loaded l = Load(std::string(Header) +
                    "G04 A quarter arc about the origin, then a region with a rounded edge*"
                    "%ADD10C,0.01*%G54D10*G75*X10000Y0D02*G03X0Y10000I-10000J0D01*"
                    "G36*X0Y0D02*X10000Y0D01*G03X0Y10000I-10000J0D01*G01X0Y0D01*G37*M02*");
    ASSERT_EQ(l.result, 1);
    ASSERT_EQ(l.objects.size(), 3u);
    EXPECT_EQ(l.objects[0].type, 9u);
    EXPECT_DOUBLE_EQ(l.objects[0].start, 0);
    EXPECT_DOUBLE_EQ(l.objects[0].sweep, 90);
    EXPECT_DOUBLE_EQ(l.objects[0].radius, 1);
    EXPECT_EQ(l.objects[1].type, 12u);
    EXPECT_DOUBLE_EQ(l.objects[1].sweep, 90);
    EXPECT_EQ(l.objects[1].brushColour, 200u);
    EXPECT_EQ(l.objects[2].type, 6u);
    EXPECT_EQ(l.objects[2].xs, (std::vector<double>{0, 1, 0, 0}));
}

TEST(GerberGeometry, LayerPolarityChangeAddsALayer) {
    Loaded l = Load(std::string(Header) +
                    "G04 A dark disc on the first layer, a clear disc on the second*"
                    "%ADD10C,0.1*%%LPD*%G54D10*X0Y0D03*%LPC*%X10000Y0D03*M02*");
    ASSERT_EQ(l.result, 1);
    // The %LPD*% ahead of the first disc leaves no extra empty layer behind: there are two layers
    // in all, and the dark disc is on index 0. The change to clear then starts the second.
    EXPECT_EQ(l.layers, (std::vector<std::string>{"Layer1", "Layer1"}));
    ASSERT_EQ(l.objects.size(), 2u);
    EXPECT_EQ(l.objects[0].layer, 0);
    EXPECT_EQ(l.objects[0].brushColour, 200u);
    EXPECT_EQ(l.objects[1].layer, 1);
    EXPECT_EQ(l.objects[1].brushColour, 0u);
}

// The polarity set by the file must reach the swept polygon as well as flashes and pens. The
// numbers match the direct stroke test: the 0.1 size gives the 0.05 overhang and half height, and
// 0.5 is not used.
TEST(GerberGeometry, RectangleStrokeOnAClearLayerIsClear) {
    Loaded l = Load(std::string(Header) +
                    "G04 A clear swept rectangle*%ADD10R,0.1X0.5*%%LPC*%G54D10*"
                    "X0Y0D02*X10000Y0D01*M02*");
    ASSERT_EQ(l.result, 1);
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0].type, 6u);
    EXPECT_EQ(l.objects[0].brushColour, 0u);
    EXPECT_DOUBLE_EQ(l.objects[0].xs[0], -0.05);
    EXPECT_DOUBLE_EQ(l.objects[0].xs[2], 1.05);
    EXPECT_DOUBLE_EQ(l.objects[0].ys[0], 0.05);
}
