// Aperture definitions read through whole parses of small texts: the record
// each AD gives, the commands that end the parse, redefinition in place, the
// magnification rule, and memory (nothing held after teardown, failures at
// every allocation, the kernel's allocation limit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/selection.h"
#include "aperture_parse.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"

using aperturetest::Params;
using aperturetest::Primitives;
using aperturetest::TextParse;

namespace {

// A flash of a circle after the command under test: a parse that goes on
// past the command gives 1, one that stops at it gives 0.
const char* const kFlashAfter = "\n%ADD99C,0.01*%\nD99*\nX0Y0D03*\n";

struct DefinitionCase {
    const char* text;
    int32_t dCode;
    char shape;
    const char* macroName; // null for a standard aperture
    std::vector<double> params;
};

void PrintTo(const DefinitionCase& c, std::ostream* os) {
    *os << c.text;
}

class DefinitionTable : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(DefinitionTable, GivesTheRecord) {
    const DefinitionCase& c = GetParam();
    TextParse parse(std::string(c.text) + kFlashAfter);
    ASSERT_TRUE(parse.opened);
    EXPECT_EQ(parse.result, 1) << "the parse should go on past the definition";
    ASSERT_NE(parse.context.apertures.first, nullptr);
    const Aperture* a = parse.context.apertures.first;
    EXPECT_EQ(a->dCode, c.dCode);
    EXPECT_EQ(a->shape, c.shape);
    if (c.macroName == nullptr) {
        EXPECT_EQ(a->macroName, nullptr);
    } else {
        ASSERT_NE(a->macroName, nullptr);
        EXPECT_STREQ(a->macroName, c.macroName);
        EXPECT_EQ(a->nameLength, static_cast<int32_t>(std::string(c.macroName).size()));
    }
    EXPECT_EQ(a->paramCount, static_cast<int32_t>(c.params.size()));
    if (c.params.empty()) {
        EXPECT_EQ(a->params, nullptr) << "no storage for an empty list";
    }
    std::vector<double> got = Params(a);
    ASSERT_EQ(got.size(), c.params.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_DOUBLE_EQ(got[i], c.params[i]) << "value " << i;
    }
    EXPECT_EQ(a->primitives, nullptr);
    EXPECT_TRUE(aperturetest::TableLinked(parse.context.apertures));
}

std::vector<double> Counting(int n) {
    std::vector<double> v;
    for (int i = 1; i <= n; i++) v.push_back(i);
    return v;
}

std::string CountingText(int n) {
    std::string s = "%ADD22P,";
    for (int i = 1; i <= n; i++) s += (i > 1 ? "X" : "") + std::to_string(i);
    return s + "*%";
}

const std::string kLongName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij"; // 46 characters
const std::string kLongNameText = "%ADD21" + kLongName + ",1*%";
const std::string kManyValuesText = CountingText(45);
// Number runs of more than 29 characters are read whole.
const std::string kLeadingZeros = "%ADD23C,0000000000000000000000000000000000001.5*%"; // 40 characters
const std::string kTinyFraction = "%ADD23C,0." + std::string(41, '0') + "25*%";        // 2.5e-42
const std::string kBigInteger = "%ADD23C,1234567890123456789012345678901234567890*%";
const std::string kLongFraction = "%ADD23C,0.12345678901234567890123456789012345678*%";

INSTANTIATE_TEST_SUITE_P(
    AD, DefinitionTable,
    ::testing::Values(
        DefinitionCase{"%ADD10C,0.5*%", 10, 'C', nullptr, {0.5}},
        DefinitionCase{"%ADD11R,0.1X0.2*%", 11, 'R', nullptr, {0.1, 0.2}},
        DefinitionCase{"%ADD11R,0.1x0.2*%", 11, 'R', nullptr, {0.1, 0.2}},
        DefinitionCase{"%ADD11R,0.1,0.2*%", 11, 'R', nullptr, {0.1, 0.2}},
        DefinitionCase{"%ADD11R,0.1 X 0.2*%", 11, 'R', nullptr, {0.1, 0.2}},
        DefinitionCase{"%ADD12c,0.5*%", 12, 'c', nullptr, {0.5}},
        DefinitionCase{"%ADD13CIRC,0.5*%", 13, 0, "CIRC", {0.5}}, DefinitionCase{"%ADD13T,0.5*%", 13, 0, "T", {0.5}},
        DefinitionCase{"%ADD14C*%", 14, 'C', nullptr, {}},
        DefinitionCase{"%ADD15P,1X6X-30*%", 15, 'P', nullptr, {1, 6, -30}},
        DefinitionCase{"%ADD15R,1+0.5X2*%", 15, 'R', nullptr, {1.5, 2}},
        DefinitionCase{"%ADD16C,1-0.25*%", 16, 'C', nullptr, {0.75}},
        DefinitionCase{"%ADD16C,- 0.25X+.5X1.2.3X.*%", 16, 'C', nullptr, {-0.25, 0.5, 1.2, 0}},
        DefinitionCase{"%ADD12345C,1*%", 1234, 0, "5C", {1}},
        DefinitionCase{"%ADD0007o,1X2*%", 7, 'o', nullptr, {1, 2}},
        DefinitionCase{"%AD * D17 C , 0.5 X\n0.25 *%", 17, 'C', nullptr, {0.5, 0.25}},
        DefinitionCase{"%ADD18MY MACRO,1*%", 18, 0, "MYMACRO", {1}}, DefinitionCase{"%ADD18,1*%", 18, 0, "", {1}},
        DefinitionCase{"%ADD19C,100000*%", 19, 'C', nullptr, {100000.0001}},
        DefinitionCase{"%ADD19C,100001*%", 19, 'C', nullptr, {100001.0001}},
        DefinitionCase{"%ADD19C,99999+1X100002*%", 19, 'C', nullptr, {100000.0001, 100002}},
        DefinitionCase{kLongNameText.c_str(), 21, 0, kLongName.c_str(), {1}},
        DefinitionCase{kManyValuesText.c_str(), 22, 'P', nullptr, Counting(45)},
        DefinitionCase{kLeadingZeros.c_str(), 23, 'C', nullptr, {1.5}},
        DefinitionCase{kTinyFraction.c_str(), 23, 'C', nullptr, {2.5e-42}},
        DefinitionCase{kBigInteger.c_str(), 23, 'C', nullptr, {1.234567890123456789012345678901234567890e39}},
        DefinitionCase{kLongFraction.c_str(), 23, 'C', nullptr, {0.12345678901234567890123456789012345678}}));

// The last three digits of a long run must still count: a conversion that
// stopped at 29 characters would give a different double.
TEST(AD, LongNumberRunsConvertExactly) {
    const char* digits = "123456789012345678901234567890123.25";
    TextParse parse(std::string("%ADD10C,") + digits + "*%" + kFlashAfter);
    ASSERT_NE(parse.Find(10), nullptr);
    ASSERT_EQ(parse.Find(10)->paramCount, 1);
    EXPECT_EQ(parse.Find(10)->params[0], std::strtod(digits, nullptr));
}

// Commands that end the parse with 0; the flash after them shows that the
// parse did stop there.
TEST(AD, MalformedDefinitionsEndTheParse) {
    const char* const bad[] = {
        "%ADD0C,1*%",     "%ADDC,1*%",      "%ADD10C,1A*%", "%ADD10C,1+-2*%", "%ADD10C,1++2*%",
        "%AD X D10C,1*%", "%ADD10C,1X$1*%", "%ADD-5C,1*%",  "%ADD10C,+*%",
    };
    for (const char* text : bad) {
        TextParse parse(std::string(text) + kFlashAfter);
        ASSERT_TRUE(parse.opened);
        EXPECT_EQ(parse.result, 0) << text;
    }
    // The same suffix after a good definition: the parse goes on.
    TextParse good(std::string("%ADD10C,1*%") + kFlashAfter);
    EXPECT_EQ(good.result, 1);
}

TEST(AD, TruncatedDefinitionsEndTheParse) {
    const char* const truncated[] = {"G04 cut*\n%ADD10C", "G04 cut*\n%ADD10C,1", "G04 cut*\n%ADD10C,1X",
                                     "G04 cut*\n%ADD10", "G04 cut*\n%ADD"};
    for (const char* text : truncated) {
        TextParse parse(text);
        EXPECT_EQ(parse.result, 0) << text;
    }
}

// A failed definition keeps what it read in its record; the teardown
// releases it.
TEST(AD, FailedDefinitionKeepsWhatItRead) {
    TextParse parse("%ADD10R,1X2XA*%\nD10*X0Y0D03*\n");
    EXPECT_EQ(parse.result, 0);
    const Aperture* a = parse.Find(10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shape, 'R');
    EXPECT_EQ(Params(a), (std::vector<double>{1, 2}));
}

TEST(AD, RedefinitionRefillsTheFirstRecordInPlace) {
    TextParse parse(
        "%AMM*1,1,$1,0,0*%\n"
        "%ADD10M,0.5*%\n"
        "%ADD11R,1X2*%\n"
        "G54D10*\n"
        "%ADD10O,0.5X0.25*%\n"
        "%ADD12C,0.1*%\n"
        "%ADD10C*%\n");
    std::vector<Aperture*> all = parse.Apertures();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->dCode, 10);
    EXPECT_EQ(all[1]->dCode, 11);
    EXPECT_EQ(all[2]->dCode, 12);
    EXPECT_EQ(parse.context.apertures.last, all[2]);
    EXPECT_TRUE(aperturetest::TableLinked(parse.context.apertures));
    // Filled by the last definition; the bound instance and the macro name
    // of the first are gone.
    EXPECT_EQ(all[0]->shape, 'C');
    EXPECT_EQ(all[0]->macroName, nullptr);
    EXPECT_EQ(all[0]->nameLength, 0);
    EXPECT_EQ(all[0]->paramCount, 0);
    EXPECT_EQ(all[0]->params, nullptr);
    EXPECT_EQ(all[0]->primitives, nullptr);
    EXPECT_EQ(all[0]->itemCount, 0);
    EXPECT_EQ(all[0]->primitiveCount, 0);
    // The selection made before the redefinition still names the record.
    EXPECT_EQ(parse.context.currentAperture, all[0]);
}

TEST(AD, RedefinitionOfTheFirstRecordWhenItIsAlone) {
    TextParse parse("%ADD10C,1*%\n%ADD10R,2X3*%\n");
    std::vector<Aperture*> all = parse.Apertures();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(parse.context.apertures.last, all[0]);
    EXPECT_EQ(all[0]->shape, 'R');
    EXPECT_EQ(Params(all[0]), (std::vector<double>{2, 3}));
}

struct MagnificationCase {
    const char* text;
    double magnification;
};

TEST(AD, Magnification) {
    const MagnificationCase cases[] = {
        {"%ADD10C,1*%\n%ADD11C,0.5*%\n", 100},
        {"%ADD10C,0.5*%\n%ADD11C,1*%\n", 1},
        {"%ADD10C,0.15*%\n%ADD11C,0.1*%\n", 1},        // not larger by more than 0.1
        {"%ADD10R,0.2X1*%\n%ADD11R,0.2X0.5*%\n", 100}, // the second parameter decides
        {"%ADD10C,0.5*%\n", 1},                        // the first record is never compared
        {"%ADD10C,1*%\n%ADD11C*%\n", 10},              // a missing value counts as 0
        {"%ADD10C,30*%\n%ADD11C,0.5*%\n", 1},          // far enough apart already
        {"%ADD10C,1.2*%\n%ADD11C,1*%\n", 100},
        {"%ADD10C,100*%\n%ADD11C*%\n", 1},
    };
    for (const MagnificationCase& c : cases) {
        TextParse parse(c.text);
        EXPECT_DOUBLE_EQ(parse.context.state.magnification, c.magnification) << c.text;
    }
}

// Every earlier record is compared, and a redefined record only with the
// records before its place.
TEST(AD, MagnificationWithSeveralEarlierRecords) {
    TextParse parse("%ADD10C,2*%\n%ADD11C,1*%\n%ADD12C,0.5*%\n");
    // D11 after D10: 1 / 72 is below 0.1, 10 / 72 is not: 10.  D12 then
    // sees D11 (0.5 x 10 / 72: raised to 100) and D10 (1.5 x 100 / 72: no).
    EXPECT_DOUBLE_EQ(parse.context.state.magnification, 100);
    TextParse redefined("%ADD10C,0.5*%\n%ADD11C,1*%\n%ADD10C,0.5*%\n");
    EXPECT_DOUBLE_EQ(redefined.context.state.magnification, 1);
}

TEST(AD, FindAndSelect) {
    TextParse parse("%ADD10C,1*%\n%ADD11C,1*%\n%ADD12C,1*%\nD11*\n");
    EXPECT_EQ(parse.Find(12), parse.context.apertures.last);
    EXPECT_EQ(parse.Find(13), nullptr);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(11));
    EXPECT_EQ(SelectAperture(&parse.context, 10), 1);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(10));
    EXPECT_EQ(SelectAperture(&parse.context, 13), 1); // no aperture: nothing selected, no error
    EXPECT_EQ(parse.context.currentAperture, parse.Find(10));
}

// ---- Memory -----------------------------------------------------------------

const char* const kEverything =
    "G04 apertures, macros, binding*\n"
    "%FSLAX24Y24*%\n%MOIN*%\n"
    "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%\n"
    "%AMLONGNAMEOFAMACROWITHMANYSTATEMENTS*1,1,$1,0,0*1,1,$1x0.5,0.1,0.1*1,1,$1/4,-0.1,0.1*"
    "21,1,$1,$2,0,0,0*22,1,0.1,0.1,0,0,0*1,1,0.2,0.3,0.4*%\n"
    "%ADD10DONUT,0.5X0.25*%\n"
    "%ADD11LONGNAMEOFAMACROWITHMANYSTATEMENTS,0.5X0.25*%\n"
    "%ADD12C,0.05*%\n"
    "%ADD13P,1X6X-30X0.1X0.05X1X2X3X4X5X6X7X8X9X10X11X12X13X14X15X16X17X18X19X20*%\n"
    "%ADD10DONUT,0.6X0.3*%\n"
    "G54D10*\nX0Y0D03*\n"
    "G54D11*\nX10000Y0D03*\n"
    "%AMDONUT*1,1,$1x2,0,0*%\n"
    "G54D10*\nX0Y10000D03*\n";

TEST(ApertureMemory, NothingIsHeldAfterTeardown) {
    KernelTrackBlocks(1);
    {
        TextParse parse(kEverything);
        EXPECT_EQ(parse.result, 1);
        ASSERT_NE(parse.Find(11), nullptr);
        EXPECT_EQ(parse.Find(11)->primitiveCount, 6);
        EXPECT_GT(KernelLiveBlockCount(), 0);
    }
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
}

// Runs one parse of the file with the n-th allocation failing (0: none) and
// tears it down; the parse's result.
int32_t ParseFailingAt(const std::string& path, int64_t failAt) {
    ParseContext context{};
    context.ownsDrawing = 1;
    context.buildObjects = 0;
    int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    EXPECT_NE(handle, -1);
    KernelResetCounters();
    KernelFailAt(IK_FAULT_ALLOC, failAt);
    int32_t result = ParseGerber(&context, handle);
    TearDownParse(&context);
    KernelFailAt(IK_FAULT_ALLOC, 0);
    FileClose(handle);
    return result;
}

const char* const kSweepDefinitions =
    "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*1,1,0.1,0.1,0.1*1,1,0.1,0.1,0.1*1,1,0.1,0.1,0.1*%\n"
    "%ADD10DONUT,0.5X0.25*%\n"
    "%ADD11P,1X2X3X4X5X6X7X8X9X10X11X12X13X14X15X16X17X18X19X20X21*%\n";

// Each allocation of the parse fails in turn; the aperture is bound by a D
// code inside a coordinate block, whose result the block passes on.  Every
// failure gives -1, except the name block of the macro, whose failure is a
// failed name (0); nothing is held afterwards.
TEST(ApertureMemory, EveryAllocationFailureIsReportedAndReleased) {
    std::string path = testsupport::WriteTempFile(std::string(kSweepDefinitions) + "X0Y0D10*\nX0Y0D03*\n");
    KernelTrackBlocks(1);
    ASSERT_EQ(ParseFailingAt(path, 0), 1);
    int64_t calls = KernelCallCount(IK_FAULT_ALLOC);
    ASSERT_GT(calls, 10);
    int zeros = 0;
    for (int64_t n = 1; n <= calls; n++) {
        int32_t result = ParseFailingAt(path, n);
        EXPECT_TRUE(result == -1 || result == 0) << "allocation " << n << " gave " << result;
        zeros += result == 0;
        EXPECT_EQ(KernelLiveBlockCount(), 0) << "allocation " << n;
    }
    EXPECT_LE(zeros, 1);
    KernelTrackBlocks(0);
    std::remove(path.c_str());
}

// The same with a G54 selection.  The dispatcher does not look at the
// result of a G code, so a failure inside the G54 (its D code, the binding)
// lets the parse go on without the selection: whatever the result, nothing
// is held afterwards, and every failure outside the G54 still gives -1.
TEST(ApertureMemory, AllocationFailuresAroundG54AreReleased) {
    std::string path = testsupport::WriteTempFile(std::string(kSweepDefinitions) + "G54D10*\nX0Y0D03*\n");
    KernelTrackBlocks(1);
    ASSERT_EQ(ParseFailingAt(path, 0), 1);
    int64_t calls = KernelCallCount(IK_FAULT_ALLOC);
    int failures = 0;
    for (int64_t n = 1; n <= calls; n++) {
        int32_t result = ParseFailingAt(path, n);
        EXPECT_GE(result, -1) << "allocation " << n;
        EXPECT_LE(result, 1) << "allocation " << n;
        failures += result == -1;
        EXPECT_EQ(KernelLiveBlockCount(), 0) << "allocation " << n;
    }
    EXPECT_GE(failures, calls - 6) << "only the G54's own allocations and the macro name may pass unreported";
    KernelTrackBlocks(0);
    std::remove(path.c_str());
}

// Sizes that come from the file are bounded by the kernel's allocation
// limit: a long name or a long value list fails with -1 once its block would
// pass the limit, and nothing is held.
TEST(ApertureMemory, FileSizedBlocksStayWithinTheAllocationLimit) {
    uint64_t limit = KernelGetAllocationLimit();
    /* the budget covers what this thread holds now and a small parse */
    KernelSetAllocationLimit(KernelHeldBytes() + 12000);
    KernelTrackBlocks(1);
    {
        TextParse name("%ADD10" + std::string(12000, 'N') + ",1*%" + kFlashAfter);
        EXPECT_EQ(name.result, -1);
        ASSERT_NE(name.Find(10), nullptr);
        EXPECT_EQ(name.Find(10)->macroName, nullptr);
        EXPECT_EQ(name.Find(10)->nameLength, 0);
    }
    {
        std::string values = "%ADD10P,1";
        for (int i = 0; i < 1500; i++) values += "X1";
        TextParse list(values + "*%" + kFlashAfter);
        EXPECT_EQ(list.result, -1);
        ASSERT_NE(list.Find(10), nullptr);
        EXPECT_EQ(list.Find(10)->params, nullptr);
        EXPECT_EQ(list.Find(10)->paramCount, 0);
    }
    {
        // Well inside the limit: fine.
        TextParse fine("%ADD10" + std::string(1000, 'N') + ",1*%" + kFlashAfter);
        EXPECT_EQ(fine.result, 1);
    }
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
    KernelSetAllocationLimit(limit);
}

} // namespace
