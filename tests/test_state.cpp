// Graphics state, coordinate blocks, D codes and G codes, driven through
// whole parses of small texts: the state the parse leaves behind, and the
// objects it builds where the drawing shows the behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "host/ImagingKernel.h"
#include "kernels/testing.h"
#include "state_parse.h"

using statetest::DrawnObject;
using statetest::Padded;
using statetest::ParseRun;
using statetest::RunParse;

namespace {

constexpr double kTolerance = 1e-9;

struct PointCase {
    const char* name;
    const char* text;
    double x, y; // the current point after the parse, drawing units
};

// Numbers become drawing coordinates through the format, the notation and
// the transforms in force.
const PointCase kPointCases[] = {
    {"start format 3.3 leading zeros omitted", "X1500Y-250D02*", 1.5, -0.25},
    {"format 2.4 leading zeros omitted", "%FSLAX24Y24*%X12345Y0D02*", 1.2345, 0},
    {"trailing zeros omitted pads on the right", "%FSTAX24Y24*%X15D02*", 15, 0},
    {"trailing zeros omitted, negative", "%FSTAX24Y24*%X-15D02*", -15, 0},
    {"trailing zeros omitted, the digits are the leading ones", "%FSTAX24Y24*%X12D02*", 12, 0},
    {"trailing zeros omitted, X without digits reads 0", "%FSTAX24Y24*%X1Y1D02*XD02*", 0, 10},
    {"leading zeros omitted, X without digits ends the block", "X100Y100D02*XD02*", 0.1, 0.1},
    {"a number of -1 is lowered", "X-1Y0D02*", -1.00001 * 0.001, 0},
    {"a number of -9 is lowered", "X0Y-9D02*", 0, -9.00001 * 0.001},
    {"whitespace inside a number is passed over", "X1 5 00Y0D02*", 1.5, 0},
    {"a decimal point is taken as written", "X1.5Y0D02*", 0.0015, 0},
    {"a second sign ends the conversion", "X12-3Y0D02*", 0.012, 0},
    {"lower-case letters", "x100y200d02*", 0.1, 0.2},
    {"G91 twice adds up", "G91*X100Y100D01*X100Y100D01*", 0.2, 0.2},
    {"G91 then G90", "G91*X100Y100D02*G90*X100Y100D02*", 0.1, 0.1},
    {"FS incremental notation", "%FSLIX33Y33*%X100Y100D02*X100Y100D02*", 0.2, 0.2},
    {"incremental X alone leaves Y", "G91*X100Y300D02*X100D02*", 0.2, 0.3},
    {"G04 comment is skipped up to its '*'", "G04 X100Y100 not a move*X5D02*", 0.005, 0},
    {"D01 alone changes no point", "X100Y100D02*D01*", 0.1, 0.1},
    // A D code of 10 or more inside a block ends it; the point read before
    // it is completed, so incremental moves keep adding up.
    {"selection inside an incremental block", "%ADD10C,0.01*%G91*X100Y100D02*X100Y100D10*X100Y100D02*", 0.3, 0.3},
    // The X of an unknown command is a coordinate block of its own.
    {"a letter inside an unknown command starts its own command", "%ICX1*%", 0.001, 0},
    // The 21st character ends the number and is left to the block.
    {"at most 20 characters of a number are read", "X000000000000000001500Y0D02*", 0.15, 0},
    // The swap comes first, then the start point is added to each axis named.
    {"axis swap before the incremental addition", "%ASAYBX*%G91*X100Y200D02*X100Y200D02*", 0.4, 0.2},
};

void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.name;
}

class PointTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointTest, CurrentPoint) {
    const PointCase& c = GetParam();
    ParseRun run = RunParse(Padded(c.text));
    ASSERT_TRUE(run.opened);
    EXPECT_NEAR(run.state.currentX, c.x, kTolerance) << c.text;
    EXPECT_NEAR(run.state.currentY, c.y, kTolerance) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Blocks, PointTest, ::testing::ValuesIn(kPointCases),
                         [](const ::testing::TestParamInfo<PointCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(GraphicsState, StartValues) {
    ParseRun run = RunParse(Padded("G04 nothing but a comment*"));
    ASSERT_TRUE(run.opened);
    const GraphicsState& s = run.state;
    EXPECT_EQ(s.operation, 2);
    EXPECT_EQ(s.zeroOmission, 'L');
    EXPECT_EQ(s.notation, 'A');
    EXPECT_DOUBLE_EQ(s.resolutionX, 0.001);
    EXPECT_DOUBLE_EQ(s.resolutionY, 0.001);
    EXPECT_EQ(s.integerDigitsX, 3);
    EXPECT_EQ(s.decimalDigitsY, 3);
    EXPECT_EQ(s.trailingZeros, 0);
    EXPECT_EQ(s.mirrorA, 1);
    EXPECT_EQ(s.mirrorB, 1);
    EXPECT_DOUBLE_EQ(s.pointsPerUnit, 72.0);
    EXPECT_EQ(s.unit, FLT_UNIT_INCH);
    EXPECT_DOUBLE_EQ(s.scaleA, 1.0);
    EXPECT_DOUBLE_EQ(s.scaleB, 1.0);
    EXPECT_DOUBLE_EQ(s.magnification, 1.0);
    EXPECT_EQ(s.strokeWidthX, 1);
    EXPECT_EQ(s.strokeWidthY, 1);
    EXPECT_EQ(s.singleQuadrant, 0);
    EXPECT_EQ(s.regionMode, 0);
    EXPECT_EQ(s.layerClear, 0);
    EXPECT_EQ(s.imageNegative, 0);
    EXPECT_EQ(s.drawn, 0);
    EXPECT_EQ(s.buildObjects, 0);
    EXPECT_EQ(run.result, 0);
}

struct SegmentCase {
    const char* text;
    double x1, y1, x2, y2; // the last segment: previous and current point
};

// A block that names one axis runs parallel to the other; a block that
// names neither keeps the segment; D01 alone only sets the operation.
const SegmentCase kSegmentCases[] = {
    {"X0Y5000D02*X100D01*", 0, 5, 0.1, 5},
    {"X300Y0D02*Y200D01*", 0.3, 0, 0.3, 0.2},
    {"X0Y0D02*D01*X200*", 0, 0, 0.2, 0},
};

TEST(CoordinateBlock, SegmentsAndLines) {
    for (const SegmentCase& c : kSegmentCases) {
        ParseRun run = RunParse(Padded(c.text), true);
        ASSERT_TRUE(run.opened);
        EXPECT_NEAR(run.state.previousX, c.x1, kTolerance) << c.text;
        EXPECT_NEAR(run.state.previousY, c.y1, kTolerance) << c.text;
        EXPECT_NEAR(run.state.currentX, c.x2, kTolerance) << c.text;
        EXPECT_NEAR(run.state.currentY, c.y2, kTolerance) << c.text;
        EXPECT_EQ(run.state.operation, 1) << c.text;
        EXPECT_EQ(run.result, 1) << c.text;
        ASSERT_EQ(run.Count(2), 1u) << c.text;
        const DrawnObject* line = run.First(2);
        ASSERT_EQ(line->points.size(), 2u);
        EXPECT_NEAR(line->points[0].x, c.x1, kTolerance) << c.text;
        EXPECT_NEAR(line->points[0].y, c.y1, kTolerance) << c.text;
        EXPECT_NEAR(line->points[1].x, c.x2, kTolerance) << c.text;
        EXPECT_NEAR(line->points[1].y, c.y2, kTolerance) << c.text;
    }
}

TEST(CoordinateBlock, WordWithoutNumberStopsOnlyTheBlock) {
    // "X*" ends its block with 2 before anything is executed; the parse goes
    // on and the flash after it counts.
    ParseRun run = RunParse(Padded("X*X0Y0D03*"));
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.state.drawn, 1);
}

TEST(DCode, SelectionKeepsTheOperationInForce) {
    // D10 selects; the following block executes the operation set before it.
    ParseRun moved = RunParse(Padded("%ADD10C,0.01*%X0Y0D02*D10*X100Y100*"), true);
    ASSERT_TRUE(moved.opened);
    EXPECT_EQ(moved.objects.size(), 0u);
    EXPECT_NEAR(moved.state.currentX, 0.1, kTolerance);
    EXPECT_EQ(moved.state.operation, 2);

    ParseRun drawn = RunParse(Padded("%ADD10C,0.01*%X0Y0D02*D01*D10*X100Y100*"), true);
    ASSERT_TRUE(drawn.opened);
    EXPECT_EQ(drawn.state.operation, 1);
    ASSERT_EQ(drawn.Count(2), 1u);
    EXPECT_NEAR(drawn.First(2)->points[1].x, 0.1, kTolerance);
    EXPECT_NEAR(drawn.First(2)->points[1].y, 0.1, kTolerance);
}

TEST(DCode, D03AloneFlashesAtTheCurrentPoint) {
    ParseRun run = RunParse(Padded("X500Y500D02*D03*"), true);
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.state.operation, 3);
    ASSERT_EQ(run.Count(8), 1u);
    const DrawnObject* circle = run.First(8);
    EXPECT_NEAR(circle->points[0].x, 0.5, kTolerance);
    EXPECT_NEAR(circle->points[0].y, 0.5, kTolerance);
    EXPECT_NEAR(circle->radius, 0.005, kTolerance);
}

TEST(DCode, D03WithCoordinatesFlashesThere) {
    ParseRun run = RunParse(Padded("D03X100Y200*"), true);
    ASSERT_TRUE(run.opened);
    ASSERT_EQ(run.Count(8), 1u);
    EXPECT_NEAR(run.First(8)->points[0].x, 0.1, kTolerance);
    EXPECT_NEAR(run.First(8)->points[0].y, 0.2, kTolerance);
}

struct CodeCase {
    const char* text;
    int32_t singleQuadrant;
    char notation;
    double pointsPerUnit;
    int32_t regionMode;
};

const CodeCase kCodeCases[] = {
    {"G74*", 1, 'A', 72, 0},
    {"G74*G75*", 0, 'A', 72, 0},
    {"G91*", 0, 'I', 72, 0},
    {"G91*G90*", 0, 'A', 72, 0},
    {"G71*", 0, 'A', 72 / 25.4, 0},
    {"G71*G70*", 0, 'A', 72, 0},
    {"G36*", 0, 'A', 72, 1},
    {"G36*G37*", 0, 'A', 72, 0},
    {"G01*G10*G11*G12*G00*G55*G99*", 0, 'A', 72, 0},
    {"g74*g91*g71*", 1, 'I', 72 / 25.4, 0},
};

TEST(GCode, ModalCodes) {
    for (const CodeCase& c : kCodeCases) {
        ParseRun run = RunParse(Padded(c.text));
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.state.singleQuadrant, c.singleQuadrant) << c.text;
        EXPECT_EQ(run.state.notation, c.notation) << c.text;
        EXPECT_DOUBLE_EQ(run.state.pointsPerUnit, c.pointsPerUnit) << c.text;
        EXPECT_EQ(run.state.unit, c.pointsPerUnit == 72 ? FLT_UNIT_INCH : FLT_UNIT_MILLIMETRE) << c.text;
        EXPECT_EQ(run.state.regionMode, c.regionMode) << c.text;
        EXPECT_EQ(run.state.operation, 2) << c.text;
    }
}

struct CentreCase {
    const char* name;
    const char* text;
    double cx, cy; // the absolute arc centre after the parse
};

const CentreCase kCentreCases[] = {
    {"multi-quadrant offset", "X0Y0D02*G02X1000Y0I500J0D01*", 0.5, 0},
    {"multi-quadrant signed offset", "X1000Y1000D02*G03X0Y0I-1000J0D01*", 0, 1},
    {"single quadrant moving up and right", "G74*X0Y0D02*G02X1000Y1000I1000J0D01*", 1, 0},
    {"single quadrant moving down and left", "G74*X1000Y1000D02*G02X0Y0I1000J0D01*", 0, 1},
    {"single quadrant J against the motion", "G74*X0Y1000D02*G02X1000Y0I0J1000D01*", 0, 0},
    {"mirrored A axis", "%MIA1B0*%X0Y0D02*G02X1000Y0I500J0D01*", -0.5, 0},
    {"scaled offsets", "%SFA2B2*%X0Y0D02*G02X1000Y0I500J0D01*", 1, 0},
    {"I alone takes J as 0", "X0Y0D02*G02X0Y1000I0J500D01*X0Y0D02*G02X1000Y1000I1000D01*", 1, 0},
    // The remaining cases are blocks that leave an offset or the end point
    // out, or move the image: the centre still follows the block's start.
    {"J alone takes I as 0", "X0Y0D02*G02X1000Y1000I1000J0D01*X0Y0D02*G03X1000Y1000J1000D01*", 0, 1},
    {"no X or Y: the arc starts at the current point", "X1000Y0D02*X2000Y0D02*G02I0J500D01*", 2, 0.5},
    {"X alone: the start keeps its Y", "X0Y0D02*X0Y1000D02*G02X1000J-500D01*", 0, 0.5},
    {"the axis offset moves the start, not the offset", "%OFA1B0*%X0Y0D02*G03X1000Y0I500J0D01*", 1.5, 0},
    {"trailing zeros omitted pads I and J", "%FSTAX24Y24*%X0Y0D02*G02X1Y0I05J0D01*", 5, 0},
    // Swapped axes: I forms the centre's y and J its x, from the size of the
    // offset and the direction of the motion along the file's axis.
    {"swapped axes, I moving up", "%ASAYBX*%X0Y0D02*G02X1000Y0I-500J0D01*", 0, 0.5},
    {"swapped axes, I moving down", "%ASAYBX*%X0Y0D02*G02X-1000Y0I500J0D01*", 0, -0.5},
    {"swapped axes, J", "%ASAYBX*%X0Y0D02*G02X0Y1000I0J-500D01*", 0.5, 0},
};

void PrintTo(const CentreCase& c, std::ostream* os) {
    *os << c.name;
}

class CentreTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreTest, ArcCentre) {
    const CentreCase& c = GetParam();
    ParseRun run = RunParse(Padded(c.text));
    ASSERT_TRUE(run.opened);
    EXPECT_NEAR(run.state.arcCentreX, c.cx, kTolerance) << c.name;
    EXPECT_NEAR(run.state.arcCentreY, c.cy, kTolerance) << c.name;
    EXPECT_EQ(run.state.arcBlock, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Arcs, CentreTest, ::testing::ValuesIn(kCentreCases),
                         [](const ::testing::TestParamInfo<CentreCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(CircularBlock, ClockwiseHalfCircle) {
    ParseRun run = RunParse(Padded("X0Y0D02*G02X1000Y0I500J0D01*"), true);
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.state.clockwise, 1);
    EXPECT_EQ(run.state.arcBlock, 0);
    // Without an aperture the straight part of the block draws nothing.
    ASSERT_EQ(run.objects.size(), 1u);
    const DrawnObject* arc = run.First(9);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->points[0].x, 0.5, kTolerance);
    EXPECT_NEAR(arc->points[0].y, 0, kTolerance);
    EXPECT_NEAR(arc->radius, 0.5, kTolerance);
    EXPECT_NEAR(arc->start, 0, 1e-6);
    EXPECT_NEAR(arc->sweep, 180, 1e-6);
}

// G02 and G03 are modal: alone or with coordinates they set the mode, and
// every block after them draws an arc until G01 (or the other of them)
// changes it.  "G02*" or "G03*" on its own draws nothing.
TEST(CircularBlock, TheModeHoldsUntilG01) {
    struct Case {
        const char* name;
        const char* text;
        size_t arcs, lines, circles;
        int32_t clockwise, circularMode;
    } cases[] = {
        {"a bare G03 after an arc draws nothing", "G75*X0Y0D02*G02X1000Y0I500J0D01*G03*", 1, 0, 0, 0, 1},
        {"a bare G03 sets the mode for the blocks after it", "G75*G03*X0Y0D02*X1000Y0I500J0D01*", 1, 0, 0, 0, 1},
        {"an arc block keeps the mode", "X0Y0D02*G02X1000Y0I500J0D01*X2000Y0I500J0D01*", 2, 0, 0, 1, 1},
        {"G02, then G01, then D01 blocks", "X0Y0D02*G02X1000Y0I500J0D01*G01*X2000Y0D01*X3000Y0D01*", 1, 2, 0, 1, 0},
        {"G01 within a block", "X0Y0D02*G02X1000Y0I500J0D01*G01X2000Y0D01*", 1, 1, 0, 1, 0},
        {"G03 after G02", "X0Y0D02*G02*G03X1000Y0I500J0D01*X0Y0I-500J0D01*", 2, 0, 0, 0, 1},
        {"moves and flashes draw no arc", "%ADD10C,0.1*%D10*G02*X1000Y0D02*X0Y0I500J0D03*", 0, 0, 1, 1, 1},
        {"D01 on its own, then the block's words", "X0Y0D02*G03*D01*X1000Y0I500J0*", 1, 0, 0, 0, 1},
        // Offsets are not modal: without I and J the centre is the start
        // point, and no arc can be drawn about it.
        {"a block without offsets", "X0Y0D02*G02X1000Y0I500J0D01*X2000Y0D01*", 1, 0, 0, 1, 1},
        {"lower case", "x0y0d02*g03*x1000y0i500j0d01*", 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParseRun run = RunParse(Padded(c.text), true);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.Count(9), c.arcs);
        EXPECT_EQ(run.Count(2), c.lines);
        EXPECT_EQ(run.Count(8), c.circles);
        EXPECT_EQ(run.state.clockwise, c.clockwise);
        EXPECT_EQ(run.state.circularMode, c.circularMode);
        EXPECT_EQ(run.state.arcBlock, 0);
    }
}

// A full circle as CAD tools write it: the mode on a line of its own, then
// the circle from its start back to its start.
TEST(CircularBlock, FullCircleAfterABareG03) {
    ParseRun run = RunParse(Padded("%ADD10C,0.1*%D10*G75*G01*X1000Y0D02*G03*X1000Y0I-500J0D01*G01*"), true);
    ASSERT_TRUE(run.opened);
    ASSERT_EQ(run.objects.size(), 1u);
    const DrawnObject& circle = run.objects[0];
    EXPECT_EQ(circle.type, 9u);
    EXPECT_NEAR(circle.points[0].x, 0.5, kTolerance);
    EXPECT_NEAR(circle.points[0].y, 0, kTolerance);
    EXPECT_NEAR(circle.radius, 0.5, kTolerance);
    EXPECT_NEAR(circle.start, 0, 1e-6);
    EXPECT_NEAR(circle.sweep, 360, 1e-6);
}

// Inside a region the modal arcs add their chords beside the contour.
TEST(CircularBlock, ModalArcsInARegion) {
    ParseRun run = RunParse(Padded("G36*X0Y0D02*G03*X1000Y0I500J0D01*G01*X0Y0D01*G37*"), true);
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.Count(12), 1u);
    ASSERT_EQ(run.Count(6), 1u);
    EXPECT_EQ(run.First(6)->points.size(), 3u);
}

TEST(CircularBlock, OffsetsOnlyGiveAFullCircleAboutTheCurrentPoint) {
    ParseRun run = RunParse(Padded("X1000Y0D02*X2000Y0D02*G02I0J500D01*"), true);
    ASSERT_TRUE(run.opened);
    ASSERT_EQ(run.Count(9), 1u);
    const DrawnObject* arc = run.First(9);
    EXPECT_NEAR(arc->points[0].x, 2, kTolerance);
    EXPECT_NEAR(arc->points[0].y, 0.5, kTolerance);
    EXPECT_NEAR(arc->radius, 0.5, kTolerance);
    EXPECT_NEAR(arc->sweep, 360, 1e-6);
}

TEST(CircularBlock, MoveDrawsNoArc) {
    ParseRun run = RunParse(Padded("X0Y0D02*G02X1000Y0I500J0D02*"), true);
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.objects.size(), 0u);
    EXPECT_EQ(run.state.arcBlock, 0);
    EXPECT_NEAR(run.state.currentX, 1, kTolerance);
}

TEST(Region, FilledRegionIsDrawnWithoutObjects) {
    ParseRun run = RunParse(Padded("G36*X0Y0D02*X100Y0D01*X100Y100D01*G37*"));
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.state.drawn, 1);
    EXPECT_EQ(run.state.regionMode, 0);
}

TEST(Region, OnePolygonOfTheContour) {
    ParseRun run = RunParse(Padded("G36*X0Y0D02*X100Y0D01*X100Y100D01*X0Y100D01*G37*"), true);
    ASSERT_TRUE(run.opened);
    ASSERT_EQ(run.objects.size(), 1u);
    const DrawnObject* polygon = run.First(6);
    ASSERT_NE(polygon, nullptr);
    const double expected[4][2] = {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}};
    ASSERT_EQ(polygon->points.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(polygon->points[i].x, expected[i][0], kTolerance);
        EXPECT_NEAR(polygon->points[i].y, expected[i][1], kTolerance);
    }
}

// Every allocation of a parse fails in turn: the parse reports -1 and
// leaves no block behind.
TEST(Memory, EveryFailedAllocationIsReported) {
    const std::string text = Padded(
        "%FSLAX24Y24*%%MOIN*%%OFA0.1B0.2*%%SFA2B2*%%ADD10C,0.01*%"
        "X100Y100D02*D10*X200Y200D01*X300D01*D03*%IPNEG*%%LPC*%X0Y0D03*");
    for (int64_t n = 1; n < 200; ++n) {
        KernelTrackBlocks(1);
        KernelResetCounters();
        KernelFailAt(IK_FAULT_ALLOC, n);
        ParseRun run = RunParse(text);
        int64_t calls = KernelCallCount(IK_FAULT_ALLOC);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        int64_t live = KernelLiveBlockCount();
        KernelTrackBlocks(0);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(live, 0) << "allocation " << n;
        if (calls < n) {
            EXPECT_EQ(run.result, 1) << "no allocation failed at " << n;
            return;
        }
        EXPECT_EQ(run.result, -1) << "allocation " << n << " failed";
    }
    ADD_FAILURE() << "the parse never completed";
}

} // namespace
