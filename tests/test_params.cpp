// Parameter commands, driven through whole parses of small texts: the
// modes each command leaves in the graphics state, their effect on the
// coordinates that follow, early stops, and the end of the input inside a
// command.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "state_parse.h"

using statetest::DrawnObject;
using statetest::Padded;
using statetest::ParseRun;
using statetest::RunParse;

namespace {

constexpr double kTolerance = 1e-9;
constexpr double kMillimetre = 72 / 25.4;

struct FormatCase {
    const char* text;
    char zeroOmission, notation;
    int32_t integerX, decimalX, integerY, decimalY;
    double resolutionX, resolutionY;
    int32_t trailingZeros;
};

const FormatCase kFormatCases[] = {
    {"%FSLAX24Y24*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
    {"%FSTAX24Y24*%", 'T', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 1},
    {"%FSLIX33Y33*%", 'L', 'I', 3, 3, 3, 3, 1e-3, 1e-3, 0},
    {"%FSAX24Y24*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
    {"%FSLAX25Y46*%", 'L', 'A', 2, 5, 4, 6, 1e-5, 1e-6, 0},
    {"%fstax24y24*%", 'T', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 1},
    {"%FS L A X 2 4 Y 2 4*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
    // trailingZeros follows the omission letter in force at each axis.
    {"%FSLAX24TY24*%", 'T', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 1},
    {"%FSTAX24LY24*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
    // A missing digit stops the command; the integer count is kept.
    {"%FSLAX2*%", 'L', 'A', 2, 3, 3, 3, 1e-3, 1e-3, 0},
    // Digit counts of sequence numbers and codes are read past, in any
    // place and case; a letter of none stops the command.
    {"%FSLAN2X24Y24*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
    {"%FSLAN2G2D3M2X34Y34*%", 'L', 'A', 3, 4, 3, 4, 1e-4, 1e-4, 0},
    {"%FSTAX25N3Y25d2*%", 'T', 'A', 2, 5, 2, 5, 1e-5, 1e-5, 1},
    {"%FSLAN*%", 'L', 'A', 3, 3, 3, 3, 1e-3, 1e-3, 0},
    {"%FSLAQ2X24Y24*%", 'L', 'A', 3, 3, 3, 3, 1e-3, 1e-3, 0},
    // D without a digit is the zero mode "none omitted" (as PADS writes
    // it), read as leading omission: the formats that follow apply.
    {"%FSDAX24Y24*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
    {"%FSDAX36Y25*%", 'L', 'A', 3, 6, 2, 5, 1e-6, 1e-5, 0},
    {"%FSTDAX24Y24*%", 'L', 'A', 2, 4, 2, 4, 1e-4, 1e-4, 0},
};

TEST(FormatStatement, Fields) {
    for (const FormatCase& c : kFormatCases) {
        ParseRun run = RunParse(Padded(c.text));
        ASSERT_TRUE(run.opened);
        const GraphicsState& s = run.state;
        EXPECT_EQ(s.zeroOmission, c.zeroOmission) << c.text;
        EXPECT_EQ(s.notation, c.notation) << c.text;
        EXPECT_EQ(s.integerDigitsX, c.integerX) << c.text;
        EXPECT_EQ(s.decimalDigitsX, c.decimalX) << c.text;
        EXPECT_EQ(s.integerDigitsY, c.integerY) << c.text;
        EXPECT_EQ(s.decimalDigitsY, c.decimalY) << c.text;
        EXPECT_DOUBLE_EQ(s.resolutionX, c.resolutionX) << c.text;
        EXPECT_DOUBLE_EQ(s.resolutionY, c.resolutionY) << c.text;
        EXPECT_EQ(s.trailingZeros, c.trailingZeros) << c.text;
    }
}

struct ModeCase {
    const char* text;
    double pointsPerUnit;
    int32_t imageNegative;
    int32_t mirrorA, mirrorB;
    int32_t axisSwap;
};

const ModeCase kModeCases[] = {
    {"%MOMM*%", kMillimetre, 0, 1, 1, 0},
    {"%MOIN*%", 72, 0, 1, 1, 0},
    {"%MOMM*%%MOIN*%", 72, 0, 1, 1, 0},
    {"%momm*%", kMillimetre, 0, 1, 1, 0},
    {"%IPNEG*%", 72, 1, 1, 1, 0},
    {"%IPNEG*%%IPPOS*%", 72, 0, 1, 1, 0},
    {"%IP N E G*%", 72, 1, 1, 1, 0},
    // The polarity is set by the first letter; the stop comes after it.
    {"%IPNXG*%", 72, 1, 1, 1, 0},
    {"%IPNEG*%%IPPXS*%", 72, 0, 1, 1, 0},
    {"%MIA1B0*%", 72, 0, -1, 1, 0},
    {"%MIA0B1*%", 72, 0, 1, -1, 0},
    {"%MIA1B1*%%MIA0B0*%", 72, 0, 1, 1, 0},
    {"%MIA2B1*%", 72, 0, 1, 1, 0},
    {"%ASAXBY*%", 72, 0, 1, 1, 0},
    {"%ASAYBX*%", 72, 0, 1, 1, 1},
    {"%ASAY*%", 72, 0, 1, 1, 1},
    {"%ASBX*%", 72, 0, 1, 1, 1},
    {"%ASAYBY*%", 72, 0, 1, 1, 0},
    {"%asayax*%", 72, 0, 1, 1, 0},
    {"%ASAZ*%", 72, 0, 1, 1, 0},
};

TEST(ParameterModes, Fields) {
    for (const ModeCase& c : kModeCases) {
        ParseRun run = RunParse(Padded(c.text));
        ASSERT_TRUE(run.opened);
        const GraphicsState& s = run.state;
        EXPECT_DOUBLE_EQ(s.pointsPerUnit, c.pointsPerUnit) << c.text;
        EXPECT_EQ(s.unit, c.pointsPerUnit == 72 ? FLT_UNIT_INCH : FLT_UNIT_MILLIMETRE) << c.text;
        EXPECT_EQ(s.imageNegative, c.imageNegative) << c.text;
        EXPECT_EQ(s.mirrorA, c.mirrorA) << c.text;
        EXPECT_EQ(s.mirrorB, c.mirrorB) << c.text;
        EXPECT_EQ(s.axisSwap, c.axisSwap) << c.text;
    }
}

struct ValueCase {
    const char* text;
    double offsetA, offsetB, scaleA, scaleB, inputA, inputB;
};

const ValueCase kValueCases[] = {
    {"%OFA0.5B-0.25*%", 0.5, -0.25, 1, 1, 0, 0},
    {"%SFA2B2*%", 0, 0, 2, 2, 0, 0},
    {"%IOA1B-1*%", 0, 0, 1, 1, 1, -1.00001},
    {"%OFA0.5*%", 0.5, 0, 1, 1, 0, 0},
    {"%of a 1.5 b 2*%", 1.5, 2, 1, 1, 0, 0},
    // A missing value stops the command without storing.
    {"%OFB*%", 0, 0, 1, 1, 0, 0},
    {"%SFA3BX*%", 0, 0, 3, 1, 0, 0},
    {"%SFA1.000B1.000*%%SFA2*%", 0, 0, 2, 1, 0, 0},
    // Parameter values are never padded with zeros, whatever the format.
    {"%FSTAX24Y24*%%OFA1B2*%", 1, 2, 1, 1, 0, 0},
    // A value of -9 is lowered, not taken for a missing number.
    {"%SFA-9B1*%", 0, 0, -9.00001, 1, 0, 0},
};

TEST(ParameterValues, StoredAsRead) {
    for (const ValueCase& c : kValueCases) {
        ParseRun run = RunParse(Padded(c.text));
        ASSERT_TRUE(run.opened);
        const GraphicsState& s = run.state;
        EXPECT_DOUBLE_EQ(s.offsetA, c.offsetA) << c.text;
        EXPECT_DOUBLE_EQ(s.offsetB, c.offsetB) << c.text;
        EXPECT_DOUBLE_EQ(s.scaleA, c.scaleA) << c.text;
        EXPECT_DOUBLE_EQ(s.scaleB, c.scaleB) << c.text;
        EXPECT_DOUBLE_EQ(s.inputOffsetA, c.inputA) << c.text;
        EXPECT_DOUBLE_EQ(s.inputOffsetB, c.inputB) << c.text;
    }
}

struct EffectCase {
    const char* name;
    const char* text;
    double x, y; // the current point after the parse
};

const EffectCase kEffectCases[] = {
    {"mirror A", "%MIA1B0*%X100Y100D02*", -0.1, 0.1},
    {"offsets before mirror and scale", "%OFA0.5B-0.25*%X100Y100D02*", 0.6, -0.15},
    {"scale", "%SFA2B2*%X100Y100D02*", 0.2, 0.2},
    {"input offsets", "%IOA1B-1*%X100Y100D02*", 1.1, -0.90001},
    {"offset, mirror and scale together", "%OFA0.5*%%MIA1B0*%%SFA2B1*%X100Y100D02*", -1.2, 0.1},
    {"axis swap", "%ASAYBX*%X100Y200D02*", 0.2, 0.1},
    {"axis swap undone", "%ASAYBX*%%ASAXBY*%X100Y200D02*", 0.1, 0.2},
    {"millimetres leave coordinates in file units", "%MOMM*%X100Y200D02*", 0.1, 0.2},
    // FS reads past N2: the format applies, nothing moves.
    {"FS with an N digit count", "%FSLAN2X24Y24*%", 0, 0},
    {"FS with an N digit count applies", "%FSLAN2X24Y24*%X12345Y0D02*", 1.2345, 0},
    // FS stops at a letter it does not know; the dispatcher reads X24Y24
    // as a coordinate block.
    {"FS stopped at Q", "%FSLAQ2X24Y24*%", 0.024, 0.024},
    {"FS with N left out applies", "%FSLAX24Y24*%X12345Y0D02*", 1.2345, 0},
    // Whole numbers in the zero mode D: 1.2345 and 1 inch, not ten times
    // that; a number written shorter reads right-aligned, as gerbv does.
    {"FS with the zero mode D applies", "%FSDAX24Y24*%X012345Y010000D02*", 1.2345, 1},
    {"FS with the zero mode D, a short number", "%FSDAX24Y24*%X15Y2D02*", 0.0015, 0.0002},
    {"step and repeat skipped", "%SRX2Y3I0.1J0.1*%", 0, 0},
    {"names, justification, knock-out and film skipped", "%INTOP*%%LNBOTTOM*%%IJA1B1*%%KOC*%%PFX*%X100Y100D02*", 0.1,
     0.1},
    {"attributes skipped whole", "%TF.X1*%%TA.AperFunction,Y2*%%TO.N,X3D03*%%TD*%X100Y100D02*", 0.1, 0.1},
    {"load transforms skipped, not applied", "%LMXY*%%LR90*%%LS2.0*%%lmx*%X100Y100D02*", 0.1, 0.1},
    {"rotation read without effect", "%IR90*%X100Y0D02*", 0.1, 0},
    {"RO ignored", "%ROA45*%X100Y0D02*", 0.1, 0},
};

void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectTest, CurrentPoint) {
    const EffectCase& c = GetParam();
    ParseRun run = RunParse(Padded(c.text));
    ASSERT_TRUE(run.opened);
    EXPECT_NEAR(run.state.currentX, c.x, kTolerance) << c.name;
    EXPECT_NEAR(run.state.currentY, c.y, kTolerance) << c.name;
    EXPECT_DOUBLE_EQ(run.state.arcCentreX, 0) << c.name;
    EXPECT_DOUBLE_EQ(run.state.arcCentreY, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Parameters, EffectTest, ::testing::ValuesIn(kEffectCases),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

struct ResultCase {
    const char* text; // exactly as read, no tail added
    int32_t result;
};

// The input ending inside a command ends the parse with 0, even after
// something was drawn; complete commands let it go on.
const ResultCase kResultCases[] = {
    {"X0Y0D03*%LNTOP", 0},
    {"X0Y0D03*%SRX2Y3", 0},
    {"X0Y0D03*%MOIN  ", 0},
    {"X0Y0D03*%AS  ", 0},
    {"X0Y0D03*%LNTOP*%\n", 1},
    {"X0Y0D03*%FSLAX24Y24*%\n", 1},
    {"%MOIN*%\n%IPPOS*%\nX0Y0D03*\nM02*\n", 1},
};

TEST(ParameterResults, EndOfInput) {
    for (const ResultCase& c : kResultCases) {
        ParseRun run = RunParse(c.text);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.result, c.result) << c.text;
    }
}

TEST(LayerPolarity, Modes) {
    EXPECT_EQ(RunParse(Padded("%LPC*%")).state.layerClear, 1);
    EXPECT_EQ(RunParse(Padded("%LPC*%%LPD*%")).state.layerClear, 0);
    EXPECT_EQ(RunParse(Padded("%lpc*%")).state.layerClear, 1);
}

TEST(LayerPolarity, EmitsTheOpenRegionThenStartsANewLayer) {
    ParseRun run = RunParse(Padded("G36*X0Y0D02*X100Y0D01*X100Y100D01*%LPC*%X200Y200D03*"), true);
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.state.regionMode, 0);
    EXPECT_EQ(run.state.layerClear, 1);
    ASSERT_EQ(run.objects.size(), 2u);
    const DrawnObject& polygon = run.objects[0];
    const DrawnObject& flash = run.objects[1];
    EXPECT_EQ(polygon.type, 6u);
    EXPECT_EQ(polygon.points.size(), 3u);
    EXPECT_EQ(flash.type, 8u);
    EXPECT_LT(polygon.layer, flash.layer);
    EXPECT_EQ(run.layerCount, 2);
}

TEST(LayerPolarity, EveryCommandStartsALayer) {
    ParseRun run = RunParse(Padded("X0Y0D03*%LPC*%X100Y0D03*%LPD*%X200Y0D03*"), true);
    ASSERT_TRUE(run.opened);
    ASSERT_EQ(run.objects.size(), 3u);
    EXPECT_LT(run.objects[0].layer, run.objects[1].layer);
    EXPECT_LT(run.objects[1].layer, run.objects[2].layer);
}

} // namespace
