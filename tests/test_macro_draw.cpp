// Macro apertures: the walk of a bound primitive list, the exposure state,
// the geometry of every primitive when flashed and the one stroke per
// primitive when drawn.  Lists are built by hand for the walk itself; the
// file-driven cases go through AM, AD and G54 binding.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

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
using testsupport::LoadGerberFile;
using testsupport::LoadGerberText;
using testsupport::TestDrawing;

namespace {

const double M = EndOfPrimitive; // the end-of-primitive mark
const double Degrees = 57.2957763671875;
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A bound macro aperture over the test's list.
struct MacroAperture {
    std::vector<double> items;
    Aperture aperture;
    explicit MacroAperture(std::vector<double> list) : items(std::move(list)) {
        memset(&aperture, 0, sizeof aperture);
        aperture.dCode = 10;
        aperture.primitives = items.data();
        aperture.itemCount = static_cast<int32_t>(items.size());
        for (double v : items)
            if (v == M) aperture.primitiveCount++;
    }
};

struct Flashed {
    int32_t result = 0;
    GraphicsState state;
    std::vector<DrawnObject> objects;
};

// Flashes (operation 3) or draws (1) the list once at (cx, cy), the draw
// coming from the origin.
Flashed RunMacro(std::vector<double> list, int32_t operation = 3, double cx = 0, double cy = 0,
                 GraphicsState* start = nullptr) {
    Flashed out;
    TestDrawing drawing;
    MacroAperture macro(std::move(list));
    out.state = start ? *start : FreshState(operation);
    out.state.operation = operation;
    out.state.currentX = cx;
    out.state.currentY = cy;
    out.result = ExecuteOperation(drawing.get(), &macro.aperture, &out.state, nullptr);
    out.objects = CollectObjects(drawing.get());
    return out;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << i;
}

void ExpectThermal(const std::vector<DrawnObject>& o, size_t first, double x, double y, double outer, double inner,
                   double gap, uint32_t colour) {
    const double rm = (outer / 2 + inner / 2) / 2;
    const double g = gap / 2;
    const double near = atan(g / rm) * Degrees; // angle of an end close to an axis
    const double far = atan(rm / g) * Degrees;
    const double starts[4] = {near, 180 - far, 360 - far, 180 + near};
    ASSERT_GE(o.size(), first + 4);
    for (size_t i = 0; i < 4; ++i) {
        const DrawnObject& arc = o[first + i];
        SCOPED_TRACE(testing::Message() << "thermal arc " << i);
        EXPECT_EQ(arc.type, 9u);
        EXPECT_DOUBLE_EQ(arc.xs[0], x);
        EXPECT_DOUBLE_EQ(arc.ys[0], y);
        EXPECT_NEAR(arc.radius, sqrt(rm * rm + g * g), 1e-12); // the end point's distance
        EXPECT_NEAR(arc.start, starts[i], 1e-9);
        EXPECT_NEAR(arc.sweep, far - near, 1e-9);
        EXPECT_EQ(arc.penColour, colour);
    }
}

} // namespace

TEST(MacroWalk, DonutIsADarkAndAClearDisc) {
    Flashed f = RunMacro({1, 1, 0.5, 0, 0, M, 1, 0, 0.3, 0, 0, M}, 3, 1, 2);
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 2u);
    EXPECT_EQ(f.objects[0].type, 8u);
    EXPECT_DOUBLE_EQ(f.objects[0].radius, 0.25);
    EXPECT_DOUBLE_EQ(f.objects[0].xs[0], 1);
    EXPECT_DOUBLE_EQ(f.objects[0].ys[0], 2);
    EXPECT_EQ(f.objects[0].brushColour, 200u);
    EXPECT_DOUBLE_EQ(f.objects[1].radius, 0.15);
    EXPECT_EQ(f.objects[1].brushColour, 0u);
    EXPECT_EQ(f.state.operation, 3); // drawing a macro leaves the operation alone
    EXPECT_EQ(f.state.drawn, 1);
}

TEST(MacroWalk, ExposureStateTogglesAndReplaces) {
    struct Row {
        int32_t operation, clear;
        std::vector<double> exposures;
        std::vector<uint32_t> colours;
    };
    const Row rows[] = {
        {3, 0, {1, 2, 2}, {200, 0, 200}}, {3, 0, {2, 2}, {0, 200}}, // 3 counts as on: the first toggle turns it off
        {3, 0, {0, 1, 0}, {0, 200, 0}},   {3, 0, {3, 5, 2}, {200, 0, 0}}, // 5 is off; toggling anything but 0 gives 0
        {3, 0, {0, 2, 2}, {0, 200, 0}},   {3, 0, {1.9, 2.5}, {200, 0}},   // truncated: 1 on, 2.5 replaces with 2, off
        {3, 1, {1, 0, 2}, {0, 200, 0}},                                   // a clear layer swaps the colours
    };
    for (const Row& row : rows) {
        std::vector<double> list;
        for (double e : row.exposures) list.insert(list.end(), {1, e, 0.1, 0, 0, M});
        GraphicsState start = FreshState(row.operation);
        start.layerClear = row.clear;
        Flashed f = RunMacro(list, 3, 0, 0, &start);
        ASSERT_EQ(f.result, 1);
        ASSERT_EQ(f.objects.size(), row.colours.size());
        for (size_t i = 0; i < row.colours.size(); ++i)
            EXPECT_EQ(f.objects[i].brushColour, row.colours[i]) << "row " << (&row - rows) << " primitive " << i;
        EXPECT_EQ(f.state.operation, 3);
    }
}

TEST(MacroWalk, MoireAndThermalUseThePreviousExposure) {
    Flashed f = RunMacro({1, 0, 0.1, 0, 0, M, 7, 0, 0, 1, 0.8, 0.1, 0, M, 6, 0, 0, 1, 0.1, 0.1, 1, 0.01, 1, 0, M});
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 1u + 4u + 3u);
    for (const DrawnObject& o : f.objects) EXPECT_EQ(o.penColour, 0u);
}

TEST(MacroWalk, ThermalIsFourQuarterArcs) {
    Flashed f = RunMacro({7, 0.5, 0, 1, 0.8, 0.1, 0, M}, 3, 1, 1);
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 4u);
    ExpectThermal(f.objects, 0, 1.5, 1, 1, 0.8, 0.1, 200);
    for (const DrawnObject& o : f.objects) {
        EXPECT_EQ(o.penWidthX, 0); // 0.1 * 72 = 7.2 points, 0.1 inch
        EXPECT_EQ(o.penWidthY, 1);
    }
}

TEST(MacroWalk, ThermalPenWidthAtMagnification) {
    GraphicsState start = FreshState(3);
    start.magnification = 100;
    Flashed f = RunMacro({7, 0, 0, 1, 0.8, 0.1, 0, M}, 3, 0, 0, &start);
    ASSERT_EQ(f.objects.size(), 4u);
    EXPECT_EQ(f.objects[0].penWidthX, 10); // 0.1 * 100, no longer floor(7 * 100 / 72)
    EXPECT_EQ(f.objects[0].penWidthY, 10);
    EXPECT_NEAR(f.objects[0].radius, 100 * sqrt(0.45 * 0.45 + 0.05 * 0.05), 1e-9);
}

TEST(MacroWalk, MoireRingsAndCrosshair) {
    Flashed f = RunMacro({6, 0, 0, 1, 0.1, 0.1, 3, 0.1, 1.2, 0, M}, 3, 2, 3);
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 5u);
    const double radii[] = {0.45, 0.25, 0.05};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.objects[i].type, 8u);
        EXPECT_NEAR(f.objects[i].radius, radii[i], 1e-12);
        EXPECT_DOUBLE_EQ(f.objects[i].xs[0], 2);
        EXPECT_DOUBLE_EQ(f.objects[i].ys[0], 3);
        EXPECT_EQ(f.objects[i].brushColour, 200u);
    }
    EXPECT_EQ(f.objects[3].type, 2u);
    ExpectNear(f.objects[3].xs, {1.4, 2.6});
    ExpectNear(f.objects[3].ys, {3, 3});
    ExpectNear(f.objects[4].xs, {2, 2});
    ExpectNear(f.objects[4].ys, {2.4, 3.6});
    EXPECT_EQ(f.objects[3].penWidthX, 0); // 7 points
    EXPECT_EQ(f.objects[3].penWidthY, 1);
}

TEST(MacroWalk, MoireRingCountsThatWouldNotEnd) {
    struct Row {
        double outer, thickness, gap, rings;
        int32_t result;
        size_t discs;
    };
    const Row rows[] = {
        {0.1, 0.1, 0.1, 3, 2, 0},                             // no first ring: 2, nothing drawn
        {1, 0.1, 0.1, 0, 1, 0},                               // no rings, only the crosshair
        {1, 0.1, 0.1, -4, 1, 0},        {1, 0, 0, 1e9, 1, 1}, // the radius never shrinks: one disc
        {1, 0.1, -0.2, 1e9, 1, 1},                            // it would grow
        {1, 1e-12, 1e-12, 1e9, 1, 100},                       // a tiny shrink: bounded
        {NaN, 0.1, 0.1, 5, 2, 0},                             // not finite: nothing drawn
    };
    for (const Row& row : rows) {
        Flashed f = RunMacro({6, 0, 0, row.outer, row.thickness, row.gap, row.rings, 0.01, 1, 0, M});
        SCOPED_TRACE(testing::Message() << "row " << &row - rows);
        EXPECT_EQ(f.result, row.result);
        size_t discs = 0;
        for (const DrawnObject& o : f.objects)
            if (o.type == 8) ++discs;
        EXPECT_EQ(discs, row.discs);
        EXPECT_EQ(f.objects.size(), row.result == 2 ? 0u : row.discs + 2);
        EXPECT_EQ(f.state.drawn, row.result == 2 ? 0 : 1);
    }
}

TEST(MacroWalk, MoireOfNoRingsLetsTheWalkGoOn) {
    Flashed f = RunMacro({6, 0, 0, 0.1, 0.1, 0.1, 3, 0.01, 1, 0, M, 1, 1, 0.2, 0, 0, M});
    EXPECT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 1u);
    EXPECT_EQ(f.objects[0].type, 8u);
}

TEST(MacroWalk, LinesRectanglesAndPolygon) {
    Flashed f = RunMacro({2,  1, 0.01, 0,   0, 1, 1, 0, M, // 0.72 points: pen width 1
                          20, 1, 0.1,  -1,  0, 1, 0, 0, M, 21, 1, 0.4, 0.2, 1, 1, 0, M,
                          22, 1, 0.4,  0.2, 1, 1, 0, M, 5, 1,  3, 1,   0,   2, 0, M},
                         3, 10, 20);
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 5u);
    EXPECT_EQ(f.objects[0].type, 2u);
    EXPECT_EQ(f.objects[0].xs, (std::vector<double>{10, 11}));
    EXPECT_EQ(f.objects[0].ys, (std::vector<double>{20, 21}));
    EXPECT_EQ(f.objects[0].penWidthX, 0);
    EXPECT_EQ(f.objects[0].penWidthY, 1);
    EXPECT_EQ(f.objects[1].xs, (std::vector<double>{9, 11}));
    EXPECT_EQ(f.objects[2].type, 3u);
    EXPECT_DOUBLE_EQ(f.objects[2].xs[0], 10.8);
    EXPECT_DOUBLE_EQ(f.objects[2].ys[0], 20.9);
    EXPECT_DOUBLE_EQ(f.objects[2].xs[1], 11.2);
    EXPECT_DOUBLE_EQ(f.objects[2].ys[1], 21.1);
    EXPECT_EQ(f.objects[3].type, 3u);
    EXPECT_DOUBLE_EQ(f.objects[3].xs[0], 11);
    EXPECT_DOUBLE_EQ(f.objects[3].ys[0], 21);
    EXPECT_DOUBLE_EQ(f.objects[3].xs[1], 11.4);
    EXPECT_DOUBLE_EQ(f.objects[3].ys[1], 21.2);
    EXPECT_EQ(f.objects[4].type, 6u);
    ASSERT_EQ(f.objects[4].xs.size(), 3u);
    EXPECT_DOUBLE_EQ(f.objects[4].xs[0], 12);
    EXPECT_DOUBLE_EQ(f.objects[4].ys[0], 20);
}

TEST(MacroWalk, OutlineVertexCounts) {
    struct Row {
        std::vector<double> list;
        int32_t result;
        size_t points;
    };
    const Row rows[] = {
        // a triangle starting on the y axis is drawn like any other
        {{4, 1, 3, 0, 0, 1, 0, 1, 1, 0, 0, 0, M}, 1, 4},
        {{4, 1, 3, 0.5, 0, 1, 0, 1, 1, 0.5, 0, 0, M}, 1, 4},
        {{4, 1, 0, 0.5, 0, 0, M}, 1, 0}, // no vertices
        {{4, 1, -1, 0.5, 0, 0, M}, 1, 0},
        {{4, 1, NaN, 0.5, 0, 0, M}, 2, 0},  // not finite: nothing drawn
        {{1, 1, 0.1, 0, 0, M, 4, 1}, 1, 0}, // the count lies past the list's end: 0
        {{1, 1, 0.1, 0, 0, M, 4}, 1, 0},
        {{4, 1, 2, 0, 0, 1, 0}, 1, 3}, // no final mark: missing values are 0
    };
    for (const Row& row : rows) {
        Flashed f = RunMacro(row.list);
        SCOPED_TRACE(testing::Message() << "row " << &row - rows);
        EXPECT_EQ(f.result, row.result);
        size_t points = 0;
        for (const DrawnObject& o : f.objects)
            if (o.type == 6) points = o.xs.size();
        EXPECT_EQ(points, row.points);
    }
    Flashed first = RunMacro(rows[0].list, 3, 5, 6);
    ASSERT_EQ(first.objects.size(), 1u);
    EXPECT_EQ(first.objects[0].xs, (std::vector<double>{5, 6, 6, 5}));
    EXPECT_EQ(first.objects[0].ys, (std::vector<double>{6, 6, 7, 6}));
}

// An outline whose count exceeds the values given, or that has no count
// (the statement's end where it should be), is a malformed command: 0, not
// "out of memory".  A count that the values cover but the budget does not
// is -1.
TEST(MacroWalk, OutlineCountsBeyondTheValuesAreMalformed) {
    for (double k : {20.0, 1e9, 2147483647.0, 1e300, Inf}) {
        Flashed f = RunMacro({1, 1, 0.1, 0, 0, M, 4, 1, k, 0, 0, 1, 0, 0, M});
        EXPECT_EQ(f.result, 0) << k;
        EXPECT_EQ(f.objects.size(), 1u) << k; // what came before stays
    }
    Flashed noCount = RunMacro({1, 1, 0.1, 0, 0, M, 4, 1, M});
    EXPECT_EQ(noCount.result, 0);
    EXPECT_EQ(noCount.objects.size(), 1u);
    TestDrawing drawing;
    std::vector<double> outline = {4, 1, 1000};
    for (int i = 0; i < 2003; ++i) outline.push_back(0.001 * i);
    outline.push_back(M);
    MacroAperture macro(outline);
    GraphicsState state = FreshState(3);
    uint64_t limit = KernelGetAllocationLimit();
    KernelSetAllocationLimit(KernelHeldBytes() + 20000); // 2004 parameters fit, the 1001 points do not
    int32_t result = DrawMacro(drawing.get(), &macro.aperture, &state, ModeFlash);
    KernelSetAllocationLimit(limit);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
}

TEST(MacroWalk, EndsAtCodesThatNameNoPrimitive) {
    struct Row {
        std::vector<double> list;
        size_t objects;
    };
    const Row rows[] = {
        {{1, 1, 0.1, 0, 0, M, 3, 1, 2, M, 1, 1, 0.1, 0, 0, M}, 1},
        {{1, 1, 0.1, 0, 0, M, 0, M, 1, 1, 0.1, 0, 0, M}, 1},
        {{1, 1, 0.1, 0, 0, M, -1, M, 1, 1, 0.1, 0, 0, M}, 1},
        {{23, 1, 0.1, 0, 0, M, 1, 1, 0.1, 0, 0, M}, 0},
        {{NaN, 1, 0.1, 0, 0, M}, 0},
        // a circle with a rotation: the extra item is skipped in place of the
        // mark, the mark is then read as a code and ends the walk
        {{1, 1, 0.1, 0, 0, 0, M, 1, 1, 0.2, 0, 0, M}, 1},
        {{1, 1, 0.5}, 1}, // no final mark
        {{1}, 1},
    };
    for (const Row& row : rows) {
        Flashed f = RunMacro(row.list);
        EXPECT_EQ(f.result, 1) << "row " << &row - rows;
        EXPECT_EQ(f.objects.size(), row.objects) << "row " << &row - rows;
    }
    Flashed f = RunMacro({1, 1, 0.5});
    ASSERT_EQ(f.objects.size(), 1u);
    EXPECT_DOUBLE_EQ(f.objects[0].radius, 0.25);
    EXPECT_DOUBLE_EQ(f.objects[0].xs[0], 0);
}

// A value that is not finite (a division by zero in the macro arithmetic,
// 1/0 or 0/0) draws nothing of its primitive, flashed or drawn, and the
// rest of the macro is drawn: no infinite size reaches a builder (they once
// went in as computed, and the writer printed "inf").
TEST(MacroWalk, NonFiniteValuesDrawNothingOfTheirPrimitive) {
    const std::vector<double> list = {1, 1, Inf, 0,  0, M,   1,   1, 0.1,  NaN, 0, M, 2, 1, NaN, 0, 0,    1,
                                      0, 0, M,   21, 1, Inf, 1,   0, 0,    0,   M, 5, 1, 6, 0,   0, -Inf, 0,
                                      M, 6, NaN, 0,  1, 0.1, 0.1, 3, 0.01, 1,   0, M, 1, 1, 0.2, 0, 0,    M};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "drawn" : "flashed");
        Flashed f = mode ? RunMacro(list, 1, 1, 0) : RunMacro(list);
        ASSERT_EQ(f.result, 1);
        ASSERT_EQ(f.objects.size(), 1u); // the circle of diameter 0.2 alone
        if (mode == 0) {
            EXPECT_DOUBLE_EQ(f.objects[0].radius, 0.1);
        }
        for (const DrawnObject& o : f.objects)
            for (double v : o.xs) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(f.state.drawn, 1);
    }
    Flashed none = RunMacro({1, 1, Inf, 0, 0, M});
    EXPECT_EQ(none.objects.size(), 0u);
    EXPECT_EQ(none.state.drawn, 0);
}

TEST(MacroWalk, DrawnMacroIsOneStrokePerPrimitive) {
    // circle 0.1, centre line 0.2 x 0.05, thermal of outer diameter 0.3
    std::vector<double> list = {1, 1, 0.1, 0, 0, M, 21, 1, 0.2, 0.05, 0, 0, 0, M, 7, 0, 0, 0.3, 0.2, 0.05, 0, M};
    Flashed f = RunMacro(list, 1, 2, 1);
    ASSERT_EQ(f.result, 1);
    ASSERT_EQ(f.objects.size(), 3u);
    const double widths[3][2] = {{7.2, 7.2}, {14.4, 3.6}, {21.6, 21.6}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.objects[i].type, 2u);
        EXPECT_EQ(f.objects[i].xs, (std::vector<double>{0, 2}));
        EXPECT_EQ(f.objects[i].ys, (std::vector<double>{0, 1}));
        EXPECT_EQ(f.objects[i].penWidthX, static_cast<int32_t>(floor(widths[i][0] / 72.0)));
        EXPECT_EQ(f.objects[i].penWidthY, static_cast<int32_t>(ceil(widths[i][1] / 72.0)));
    }
    EXPECT_DOUBLE_EQ(f.state.strokeWidthX, 21.6);
    EXPECT_DOUBLE_EQ(f.state.strokeWidthY, 21.6);
    EXPECT_EQ(f.state.operation, 1);

    // Inside an arc block the strokes only record their widths.
    GraphicsState arc = FreshState(1);
    arc.arcBlock = 1;
    Flashed a = RunMacro(list, 1, 2, 1, &arc);
    EXPECT_EQ(a.objects.size(), 0u);
    EXPECT_DOUBLE_EQ(a.state.strokeWidthX, 21.6);

    // Exposure off gives a clear stroke; an outline strokes with width 1.
    Flashed c = RunMacro({1, 0, 0.1, 0, 0, M, 4, 1, 3, 0, 0, 1, 0, 1, 1, 0, 0, 0, M}, 1, 1, 0);
    ASSERT_EQ(c.objects.size(), 2u);
    EXPECT_EQ(c.objects[0].penColour, 0u);
    EXPECT_EQ(c.objects[1].penColour, 200u);
    EXPECT_EQ(c.state.strokeWidthX, 1);
    EXPECT_EQ(c.state.strokeWidthY, 1);
}

TEST(MacroWalk, WithoutBuildingOnlyDrawnIsSet) {
    GraphicsState start = FreshState(3);
    start.buildObjects = 0;
    Flashed circle = RunMacro({1, 1, 0.1, 0, 0, M}, 3, 0, 0, &start);
    EXPECT_EQ(circle.state.drawn, 1);
    EXPECT_EQ(circle.objects.size(), 0u);
    // A moire or a thermal alone is drawable too, so that a file of thermal
    // pads does not describe as empty; no object is built.
    Flashed moire = RunMacro({6, 0, 0, 1, 0.1, 0.1, 3, 0.1, 1, 0, M}, 3, 0, 0, &start);
    EXPECT_EQ(moire.result, 1);
    EXPECT_EQ(moire.state.drawn, 1);
    EXPECT_EQ(moire.objects.size(), 0u);
    Flashed thermal = RunMacro({7, 0, 0, 1, 0.8, 0.1, 0, M}, 3, 0, 0, &start);
    EXPECT_EQ(thermal.result, 1);
    EXPECT_EQ(thermal.state.drawn, 1);
    EXPECT_EQ(thermal.objects.size(), 0u);
    // a moire without a first ring draws nothing, built or not
    Flashed none = RunMacro({6, 0, 0, 0.1, 0.1, 0.1, 3, 0.1, 1, 0, M}, 3, 0, 0, &start);
    EXPECT_EQ(none.state.drawn, 0);
}

TEST(MacroWalk, NoMemoryForParametersStopsTheWalk) {
    TestDrawing drawing;
    MacroAperture macro({1, 1, 0.1, 0, 0, M, 1, 1, 0.2, 0, 0, M});
    GraphicsState state = FreshState(3);
    KernelTrackBlocks(1);
    int64_t before = KernelLiveBlockCount();
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(DrawMacro(drawing.get(), &macro.aperture, &state, ModeFlash), -1);
    KernelFailAt(IK_FAULT_ALLOC, 0);
    EXPECT_EQ(KernelLiveBlockCount(), before);
    KernelTrackBlocks(0);
    EXPECT_EQ(GetObjectCount(drawing.get()), 0);
}

// ---- Through files ------------------------------------------------------------

namespace {

std::vector<DrawnObject> LoadText(const std::string& text, int32_t* result) {
    TestDrawing drawing;
    *result = LoadGerberText(text, drawing.get());
    return CollectObjects(drawing.get());
}

} // namespace

TEST(MacroFiles, Donut) {
    int32_t result = 0;
    std::vector<DrawnObject> o = LoadText(
        "%FSLAX24Y24*%%MOIN*%%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%"
        "%ADD10DONUT,0.5X0.3*%G54D10*X10000Y10000D03*M02*",
        &result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].type, 8u);
    EXPECT_DOUBLE_EQ(o[0].radius, 0.25);
    EXPECT_DOUBLE_EQ(o[0].xs[0], 1);
    EXPECT_EQ(o[0].brushColour, 200u);
    EXPECT_EQ(o[1].type, 8u);
    EXPECT_DOUBLE_EQ(o[1].radius, 0.15);
    EXPECT_EQ(o[1].brushColour, 0u);
}

TEST(MacroFiles, ExposureToggleAndAFlashWithoutDCode) {
    // The last primitive turns the exposure off; the next block without a D
    // code flashes again, dark first.
    int32_t result = 0;
    std::vector<DrawnObject> o = LoadText(
        "%FSLAX24Y24*%%MOIN*%%AMTOG*1,1,0.5,0,0*1,2,0.3,0,0*%"
        "%ADD10TOG,1*%G54D10*X0Y0D03*X10000Y0*M02*",
        &result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0].brushColour, 200u);
    EXPECT_EQ(o[1].brushColour, 0u);
    EXPECT_EQ(o[2].brushColour, 200u);
    EXPECT_DOUBLE_EQ(o[2].xs[0], 1);
    EXPECT_EQ(o[3].brushColour, 0u);
}

TEST(MacroFiles, DrawnWithD01) {
    int32_t result = 0;
    std::vector<DrawnObject> o = LoadText(
        "%FSLAX24Y24*%%MOIN*%%AMTHREE*1,1,0.1,0,0*21,1,0.2,0.05,0,0,0*"
        "7,0,0,0.3,0.2,0.05,0*%%ADD10THREE,1*%G54D10*X0Y0D02*X20000Y10000D01*M02*",
        &result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(o.size(), 3u);
    for (const DrawnObject& line : o) {
        EXPECT_EQ(line.type, 2u);
        EXPECT_EQ(line.xs, (std::vector<double>{0, 2}));
        EXPECT_EQ(line.ys, (std::vector<double>{0, 1}));
    }
}

TEST(MacroFiles, EveryPrimitiveFlashedOnce) {
    TestDrawing drawing;
    int32_t result = LoadGerberFile("tests/fixtures/macro-every-primitive.gbr", drawing.get());
    ASSERT_EQ(result, 1);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    const uint32_t types[] = {8, 2, 2, 6, 6, 8, 8, 8, 2, 2, 9, 9, 9, 9, 3, 3};
    ASSERT_EQ(o.size(), sizeof types / sizeof types[0]);
    for (size_t i = 0; i < o.size(); ++i) EXPECT_EQ(o[i].type, types[i]) << i;
    EXPECT_DOUBLE_EQ(o[0].radius, 0.25);
    EXPECT_EQ(o[1].xs, (std::vector<double>{1, 2}));
    EXPECT_EQ(o[2].ys, (std::vector<double>{1, 1}));
    EXPECT_EQ(o[3].xs, (std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(o[3].ys, (std::vector<double>{2, 2, 3, 2}));
    ASSERT_EQ(o[4].xs.size(), 6u);
    EXPECT_DOUBLE_EQ(o[4].xs[0], 3.5);
    EXPECT_NEAR(o[5].radius, 0.45, 1e-12);
    EXPECT_NEAR(o[6].radius, 0.25, 1e-12);
    EXPECT_NEAR(o[7].radius, 0.05, 1e-12);
    ExpectNear(o[8].xs, {2.4, 3.6});
    ExpectNear(o[9].ys, {2.4, 3.6});
    ExpectThermal(o, 10, 0, 5, 1, 0.8, 0.1, 200);
    EXPECT_DOUBLE_EQ(o[14].xs[0], 3.8);
    EXPECT_DOUBLE_EQ(o[14].ys[0], -0.1);
    EXPECT_DOUBLE_EQ(o[15].xs[1], 4.4);
    EXPECT_DOUBLE_EQ(o[15].ys[1], 1.2);
}
