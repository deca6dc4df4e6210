// Aperture macros and macro binding: the modifier arithmetic and the
// primitive lists it builds (on hand-made records), the AM command, and when
// a binding happens in a parse (G54 binds, a bare D code never does, a
// redefined macro is bound again).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Common/binding.h"
#include "Common/selection.h"
#include "aperture_parse.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"

using aperturetest::Primitives;
using aperturetest::TextParse;

namespace {

const double E = EndOfPrimitive;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
#define TEST_TAG __LINE__, L"tests/macros"

// An aperture with parameters and a macro with a body, both made of kernel
// blocks so that ReleaseAperture and ReleaseMacro free them.
struct HandMade {
    Aperture* aperture = nullptr;
    ApertureMacro* macro = nullptr;

    HandMade(const std::string& body, const std::vector<double>& params) {
        aperture = static_cast<Aperture*>(AllocBlock(1, sizeof(Aperture), TEST_TAG));
        macro = static_cast<ApertureMacro*>(AllocBlock(1, sizeof(ApertureMacro), TEST_TAG));
        if (aperture == nullptr || macro == nullptr) return;
        std::memset(aperture, 0, sizeof(Aperture));
        std::memset(macro, 0, sizeof(ApertureMacro));
        if (!params.empty()) {
            aperture->params = static_cast<double*>(AllocBlock(params.size(), sizeof(double), TEST_TAG));
            std::memcpy(aperture->params, params.data(), params.size() * sizeof(double));
            aperture->paramCount = static_cast<int32_t>(params.size());
        }
        macro->body = static_cast<char*>(AllocBlock(1, body.size() + 1, TEST_TAG));
        std::memcpy(macro->body, body.c_str(), body.size() + 1);
        macro->bodyLength = static_cast<int32_t>(body.size());
    }
    ~HandMade() {
        ReleaseAperture(aperture);
        ReleaseMacro(macro);
    }
    HandMade(const HandMade&) = delete;
    HandMade& operator=(const HandMade&) = delete;
};

void ExpectSameValues(const std::vector<double>& got, const std::vector<double>& want, const std::string& where) {
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); i++) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << where << " item " << i;
        } else if (std::isinf(want[i])) {
            EXPECT_EQ(got[i], want[i]) << where << " item " << i;
        } else {
            EXPECT_NEAR(got[i], want[i], 1e-12 * (1 + std::fabs(want[i]))) << where << " item " << i;
        }
    }
}

struct BindingCase {
    std::string body;
    std::vector<double> params;
    std::vector<double> list; // the expected primitive list, marks included
    int32_t result;
    int32_t primitiveCount;
};

std::vector<double> Ten() {
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}
std::vector<double> Twelve() {
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

std::string OnesBody(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? ",1" : "1");
    return s + "*";
}
std::vector<double> Ones(int n) {
    std::vector<double> v(static_cast<size_t>(n), 1.0);
    v.push_back(E);
    return v;
}

const BindingCase kBindings[] = {
    // The two-statement example and plain substitution.
    {"1,1,$1,0,0*", {0.5}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"1,1,$1,0,0*1,0,$2,0,0*", {0.5, 0.3}, {1, 1, 0.5, 0, 0, E, 1, 0, 0.3, 0, 0, E}, 1, 2},
    {"21,1,$1,$2,0,0,0*", {0.2, 0.1}, {21, 1, 0.2, 0.1, 0, 0, 0, E}, 1, 1},
    // Precedence: x and / before + and -, left to right.
    {"1,1,$1-$2x3,0,0*", {1, 0.1}, {1, 1, 0.7, 0, 0, E}, 1, 1},
    {"1,1,$1x2x3,0,0*", {0.5}, {1, 1, 3, 0, 0, E}, 1, 1},
    {"1,1,$1/4+0.1,0,0*", {1}, {1, 1, 0.35, 0, 0, E}, 1, 1},
    {"1,1,$1x2+0.5,0,0*", {1}, {1, 1, 2.5, 0, 0, E}, 1, 1},
    {"1,1,0.5-$1x2,0,0*", {0.1}, {1, 1, 0.3, 0, 0, E}, 1, 1},
    {"1,1,$1x2x2,0,0*", {3}, {1, 1, 12, 0, 0, E}, 1, 1},
    {"1,1,8/2/2-1,0,0*", {}, {1, 1, 1, 0, 0, E}, 1, 1},
    {"1,1,1-2-3,0,0*", {}, {1, 1, -4, 0, 0, E}, 1, 1},
    // Signs and operands without an operator.
    {"1,1,-$1,0,-0.25*", {0.5}, {1, 1, -0.5, 0, -0.25, E}, 1, 1},
    {"1,1,2$1,0,0*", {0.5}, {1, 1, 2.5, 0, 0, E}, 1, 1},
    {"1,1,$1.5,0,0*", {1}, {1, 1, 1.5, 0, 0, E}, 1, 1},
    {"1,1,2x$1.5,0,0*", {1}, {1, 1, 2.5, 0, 0, E}, 1, 1},
    {"1,1,1.2.3,.,0*", {}, {1, 1, 1.2, 0, 0, E}, 1, 1},
    // An 'x' or '/' before the first operand acts on a term of 0.
    {"1,1,x2,/2+1,0*", {}, {1, 1, 0, 1, 0, E}, 1, 1},
    // Empty modifiers give no value.
    {"1,1,,0.5,0,0*", {}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"1,1,0.5,0,0,*,1,1,0,0,0*", {}, {1, 1, 0.5, 0, 0, E, 1, 1, 0, 0, 0, E}, 1, 2},
    {"", {}, {}, 1, 0},
    // Variables: bounded by the parameter count, up to five digits.
    {"1,1,$2,0,0*", {0.5}, {1, 1}, 0, 0},
    {"1,1,$10,0,0*", Ten(), {1, 1, 10, 0, 0, E}, 1, 1},
    {"1,1,$12,0,0*1,1,$3,0,0*", Twelve(), {1, 1, 12, 0, 0, E, 1, 1, 3, 0, 0, E}, 1, 2},
    {"1,1,$00012,0,0*", Twelve(), {1, 1}, 0, 0},
    {"1,1,$123456,0,0*", {1}, {1, 1}, 0, 0},
    {"1,1,$0,0,0*", {1}, {1, 1}, 0, 0},
    {"1,1,$1,0,0*", {}, {1, 1}, 0, 0},
    // The end of the body inside a statement.
    {"1,1,0.5,0,0", {}, {1, 1, 0.5, 0}, 0, 0},
    // Comments (code 0 and text, stored without spaces) are passed over,
    // wherever they stand and whatever their text holds.
    {"0Comment*1,1,0.5,0,0*", {}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"1,1,0.5,0,0*0Comment*", {}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"1,1,0.5,0,0*0Comment", {}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"0pad1,2.5,$1*1,1,$1,0,0*0*0,1,1*", {0.5}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"0Rectanglewithroundedcorners*0$1Roundingradius*0$2$3X,Ypos*1,1,$1,$2,$3*",
     {0.1, 0.2, 0.3},
     {1, 1, 0.1, 0.2, 0.3, E},
     1,
     1},
    // Only code 0 itself: a longer code or a decimal is no comment.
    {"01,1,0.5,0,0*", {}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"0.5,1*", {}, {0.5, 1, E}, 1, 1},
    // A comment inside a statement is no statement: its letters are bad.
    {"1,0Comment*", {}, {1}, 0, 0},
    // Variable definitions set $n for the statements after them, from the
    // variables as they stand; they give no values.
    {"$3=$1x2*1,1,$3,0,0*", {1, 2, 3}, {1, 1, 2, 0, 0, E}, 1, 1},
    {"$1=$1+1*1,1,$1,0,0*", {0.5}, {1, 1, 1.5, 0, 0, E}, 1, 1},
    {"$4=$1/2*1,1,$4,0,0*", {0.5}, {1, 1, 0.25, 0, 0, E}, 1, 1},
    {"$150=0.25*$7=$150x2*1,1,$7,0,$150*", {}, {1, 1, 0.5, 0, 0.25, E}, 1, 1},
    {"$4=1*$4=$4x3*1,1,$4,0,0*$4=$4+1*1,1,$4,0,0*", {}, {1, 1, 3, 0, 0, E, 1, 1, 4, 0, 0, E}, 1, 2},
    {"$99999=2*1,1,$99999,0,0*", {}, {1, 1, 2, 0, 0, E}, 1, 1},
    // A variable read before its definition, one defined from an unknown
    // one, an empty definition, a definition with two values, and one of
    // six digits stop the binding.
    {"1,1,$4,0,0*$4=1*", {}, {1, 1}, 0, 0},
    {"$4=$5*1,1,$4,0,0*", {}, {}, 0, 0},
    {"$3=*1,1,0.5,0,0*", {}, {}, 0, 0},
    {"$3=1,2*1,1,0.5,0,0*", {}, {}, 0, 0},
    {"$123456=1*", {}, {}, 0, 0},
    // Upper-case X multiplies like x.
    {"1,1,$1X2,0,0*", {1}, {1, 1, 2, 0, 0, E}, 1, 1},
    {"5,1,8,0,0,1.08239X$1,22.5*", {2}, {5, 1, 8, 0, 0, 2.16478, 22.5, E}, 1, 1},
    {"1,1,$1-$2X3,0,0*", {1, 0.25}, {1, 1, 0.25, 0, 0, E}, 1, 1},
    // A product's or quotient's operand may carry its own sign.
    {"$4=$2X-0.5*1,1,0.1,$4,$1x+2*", {3, 2}, {1, 1, 0.1, -1, 6, E}, 1, 1},
    {"1,1,$1/-4,-$1x-1,0*", {2}, {1, 1, -0.5, 2, 0, E}, 1, 1},
    // Unchecked division.
    {"1,1,$1/0,0,0*", {0.5}, {1, 1, kInf, 0, 0, E}, 1, 1},
    {"1,1,0/0,-1/0,0*", {}, {1, 1, kNaN, -kInf, 0, E}, 1, 1},
    // Not part of the arithmetic.
    {"1,1,($1),0,0*", {1}, {1, 1}, 0, 0},
    {"1,1,$1=2,0,0*", {1}, {1, 1}, 0, 0},
    {"1,1,$1+,0,0*", {1}, {1, 1}, 0, 0},
    {"1,1,1+-1,0,0*", {}, {1, 1}, 0, 0},
    // Values equal to the reserved ones are raised.
    {"1,100000,100001,100002,99999+3*", {}, {1, 100000.0001, 100001.0001, 100002.0001, 100002.0001, E}, 1, 1},
    // Growth of the list past 20 and 40 values.
    {OnesBody(19), {}, Ones(19), 1, 1},
    {OnesBody(45), {}, Ones(45), 1, 1},
    // Number runs longer than 29 characters are read whole.
    {"1,1,000000000000000000000000000000000000000.5,0,0*", {}, {1, 1, 0.5, 0, 0, E}, 1, 1},
    {"1,1,0.00000000000000000000000000000000000000025,0,0*", {}, {1, 1, 2.5e-40, 0, 0, E}, 1, 1},
    {"1,1,1234567890123456789012345678901234567890,0,0*",
     {},
     {1, 1, 1.234567890123456789012345678901234567890e39, 0, 0, E},
     1,
     1},
};

TEST(Binding, Table) {
    for (const BindingCase& c : kBindings) {
        HandMade made(c.body, c.params);
        ASSERT_NE(made.macro, nullptr);
        int32_t result = BindApertureToMacro(made.aperture, made.macro);
        EXPECT_EQ(result, c.result) << c.body;
        EXPECT_EQ(made.aperture->itemCount, static_cast<int32_t>(c.list.size())) << c.body;
        EXPECT_EQ(made.aperture->primitiveCount, c.primitiveCount) << c.body;
        EXPECT_NE(made.aperture->primitives, nullptr) << c.body << ": a bound aperture has a list";
        ExpectSameValues(Primitives(made.aperture), c.list, c.body);
    }
}

// Each value of a primitive list must survive a copy into a list that is
// read back exactly: the last digit of a long run counts.
TEST(Binding, LongRunsMatchTheDecimalConversion) {
    const char* run = "3.14159265358979323846264338327950288419716939937510";
    HandMade made(std::string("1,1,") + run + ",0,0*", {});
    ASSERT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
    ASSERT_EQ(made.aperture->itemCount, 6);
    EXPECT_EQ(made.aperture->primitives[2], std::strtod(run, nullptr));
}

TEST(Binding, EvaluateModifierWalksTheBody) {
    HandMade made("1,,$1*", {0.25});
    EXPECT_EQ(EvaluateModifier(made.aperture, made.macro, nullptr), 1.0);
    EXPECT_EQ(made.macro->position, 1) << "on the ',' after the modifier";
    EXPECT_EQ(EvaluateModifier(made.aperture, made.macro, nullptr), 0.25);
    EXPECT_EQ(made.aperture->primitiveCount, 0);
    EXPECT_EQ(EvaluateModifier(made.aperture, made.macro, nullptr), EndOfPrimitive);
    EXPECT_EQ(made.aperture->primitiveCount, 1);
    EXPECT_EQ(EvaluateModifier(made.aperture, made.macro, nullptr), EndOfValues);
    EXPECT_EQ(EvaluateModifier(made.aperture, made.macro, nullptr), EndOfValues);
    EXPECT_EQ(made.macro->position, made.macro->bodyLength);
}

// A second binding starts from the start of the body with a fresh list.
TEST(Binding, RebindingStartsOver) {
    HandMade made("1,1,$1,0,0*", {0.5});
    ASSERT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
    made.aperture->params[0] = 0.75;
    ASSERT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
    ExpectSameValues(Primitives(made.aperture), {1, 1, 0.75, 0, 0, E}, "rebound");
    EXPECT_EQ(made.aperture->primitiveCount, 1);
}

// A definition changes the variable for the binding only: the aperture's
// parameters stay as the AD command gave them, and a second binding starts
// from them again.
TEST(Binding, DefinitionsLeaveTheParametersAlone) {
    HandMade made("$1=$1x2*$2=$1*1,1,$1,$2,0*", {0.5, 7});
    ASSERT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
    ASSERT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
    ExpectSameValues(Primitives(made.aperture), {1, 1, 1, 1, 0, E}, "bound twice");
    EXPECT_EQ(made.aperture->params[0], 0.5);
    EXPECT_EQ(made.aperture->params[1], 7);
}

TEST(Binding, NoMemoryForADefinitionReleasesTheList) {
    KernelTrackBlocks(1);
    {
        HandMade made("1,1,0.5,0,0*$2=1*$3=2*1,1,$2,$3,0*", {});
        KernelFailAt(IK_FAULT_ALLOC, 2); // the definitions' block
        EXPECT_EQ(BindApertureToMacro(made.aperture, made.macro), -1);
        EXPECT_EQ(made.aperture->primitives, nullptr);
        EXPECT_EQ(made.aperture->itemCount, 0);
        EXPECT_EQ(made.aperture->primitiveCount, 0);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        EXPECT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
        ExpectSameValues(Primitives(made.aperture), {1, 1, 0.5, 0, 0, E, 1, 1, 1, 2, 0, E}, "bound");
    }
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
}

TEST(Binding, NoMemoryReleasesTheList) {
    KernelTrackBlocks(1);
    {
        HandMade made(OnesBody(30), {});
        KernelFailAt(IK_FAULT_ALLOC, 1); // the list itself
        EXPECT_EQ(BindApertureToMacro(made.aperture, made.macro), -1);
        EXPECT_EQ(made.aperture->primitives, nullptr);
        EXPECT_EQ(made.aperture->itemCount, 0);

        KernelFailAt(IK_FAULT_ALLOC, 2); // its first growth
        EXPECT_EQ(BindApertureToMacro(made.aperture, made.macro), -1);
        EXPECT_EQ(made.aperture->primitives, nullptr);
        EXPECT_EQ(made.aperture->itemCount, 0);
        EXPECT_EQ(made.aperture->primitiveCount, 0);
        KernelFailAt(IK_FAULT_ALLOC, 0);

        EXPECT_EQ(BindApertureToMacro(made.aperture, made.macro), 1);
        EXPECT_EQ(made.aperture->itemCount, 31);
    }
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
}

// ---- The AM command -----------------------------------------------------------

const char* const kFlashAfter = "\n%ADD99C,0.01*%\nD99*\nX0Y0D03*\n";

TEST(AM, NameAndBody) {
    TextParse parse("%AMDONUT*1,1,$1,0,0*%\n");
    std::vector<ApertureMacro*> all = parse.Macros();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_STREQ(all[0]->name, "DONUT");
    EXPECT_EQ(all[0]->nameLength, 5);
    EXPECT_STREQ(all[0]->body, "1,1,$1,0,0*");
    EXPECT_EQ(all[0]->bodyLength, 11);
    EXPECT_EQ(all[0]->boundAperture, nullptr);
}

TEST(AM, TextsAsStored) {
    struct Case {
        std::string text, name, body;
    };
    const std::string longName(47, 'Q');
    std::string longBody;
    for (int i = 0; i < 12; i++) longBody += "1,1,0.5,0,0*";
    const Case cases[] = {
        {"%AMTWO*\n1, 1,\t$1, 0, 0*\r\n1,0,$2,0,0*\n%", "TWO", "1,1,$1,0,0*1,0,$2,0,0*"},
        {"%AM*1,1,1,0,0*%", "", "1,1,1,0,0*"},
        {"%AM MY\tNAME *1,1,1,0,0*%", "MYNAME", "1,1,1,0,0*"},
        {"%AMC*0 text here*1,1,1,0,0*%", "C", "0texthere*1,1,1,0,0*"},
        {"%AMV*$3=$1x2*%", "V", "$3=$1x2*"},
        {"%AMEMPTY*%", "EMPTY", ""},
        {"%AM" + longName + "*" + longBody + "%", longName, longBody},
    };
    for (const Case& c : cases) {
        TextParse parse(c.text + kFlashAfter);
        EXPECT_EQ(parse.result, 1) << c.text;
        ASSERT_NE(parse.context.macros.first, nullptr) << c.text;
        const ApertureMacro* m = parse.context.macros.first;
        EXPECT_EQ(std::string(m->name), c.name) << c.text;
        EXPECT_EQ(m->nameLength, static_cast<int32_t>(c.name.size()));
        EXPECT_EQ(std::string(m->body), c.body) << c.text;
        EXPECT_EQ(m->bodyLength, static_cast<int32_t>(c.body.size()));
    }
}

TEST(AM, MalformedMacrosEndTheParse) {
    const char* const bad[] = {"%AMBOX,1*%", "%AMBOX%", "%AMB%OX*1,1,1,0,0*%"};
    for (const char* text : bad) {
        TextParse parse(std::string(text) + kFlashAfter);
        EXPECT_EQ(parse.result, 0) << text;
    }
    const char* const truncated[] = {"G04 cut*\n%AMBOX", "G04 cut*\n%AMBOX*1,1,1,0,0*"};
    for (const char* text : truncated) {
        TextParse parse(text);
        EXPECT_EQ(parse.result, 0) << text;
    }
}

TEST(AM, RedefinitionKeepsThePlaceAndTheNewBody) {
    TextParse parse("%AMA*1,1,$1,0,0*%\n%AMB*1,1,1,0,0*%\n%AMA*21,1,$1,$1,0,0,0*%\n");
    std::vector<ApertureMacro*> all = parse.Macros();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[0]->name, "A");
    EXPECT_STREQ(all[0]->body, "21,1,$1,$1,0,0,0*");
    EXPECT_EQ(all[0]->bodyLength, 17);
    EXPECT_STREQ(all[1]->name, "B");
    EXPECT_EQ(parse.context.macros.last, all[1]);
    EXPECT_TRUE(aperturetest::ListLinked(parse.context.macros));
}

// Enough macros and apertures that the indexes grow several times: every
// redefinition still lands on the first record of its name or code, the
// lists keep their first order, and the lookups find exactly those.
TEST(AM, ManyDefinitionsAndRedefinitionsKeepTheListsAndTheirLookups) {
    std::string text;
    for (int i = 0; i < 700; ++i) text += "%AMM" + std::to_string(i) + "*1,1," + std::to_string(i) + ",0,0*%\n";
    for (int i = 0; i < 700; i += 3) text += "%AMM" + std::to_string(i) + "*1,1,-" + std::to_string(i) + ",0,0*%\n";
    for (int i = 0; i < 300; ++i) text += "%ADD" + std::to_string(10 + 31 * i) + "C,0.5*%\n";
    for (int i = 0; i < 300; i += 7) text += "%ADD" + std::to_string(10 + 31 * i) + "R,1X2*%\n";
    text += "%AMm0*1,1,5,0,0*%\n%AMM0 *1,1,6,0,0*%\n"; // another name; the space is not part of a name
    TextParse parse(text + "D10*X0Y0D03*M02*\n");
    std::vector<ApertureMacro*> macros = parse.Macros();
    ASSERT_EQ(macros.size(), 701u);
    for (int i = 0; i < 700; ++i) {
        std::string name = "M" + std::to_string(i);
        ASSERT_STREQ(macros[static_cast<size_t>(i)]->name, name.c_str());
        EXPECT_EQ(FindMacro(&parse.context.macros, name.c_str()), macros[static_cast<size_t>(i)]);
        std::string body = "1,1," + std::string(i % 3 == 0 && i > 0 ? "-" : "") + std::to_string(i) + ",0,0*";
        if (i == 0) body = "1,1,6,0,0*";
        EXPECT_STREQ(macros[static_cast<size_t>(i)]->body, body.c_str()) << name;
    }
    EXPECT_STREQ(macros[700]->name, "m0");
    EXPECT_EQ(FindMacro(&parse.context.macros, "M700"), nullptr);
    EXPECT_TRUE(aperturetest::ListLinked(parse.context.macros));
    std::vector<Aperture*> apertures = parse.Apertures();
    ASSERT_EQ(apertures.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        Aperture* a = apertures[static_cast<size_t>(i)];
        EXPECT_EQ(a->dCode, 10 + 31 * i);
        EXPECT_EQ(parse.Find(a->dCode), a);
        EXPECT_EQ(a->shape, i % 7 == 0 ? 'R' : 'C') << a->dCode;
    }
    EXPECT_EQ(parse.Find(11), nullptr);
    EXPECT_TRUE(aperturetest::TableLinked(parse.context.apertures));
}

TEST(AM, NamesAreCaseSensitive) {
    TextParse parse(
        "%AMdonut*1,1,1,0,0*%\n%AMDONUT*1,1,2,0,0*%\n"
        "%ADD10donut*%\n%ADD11DONUT*%\n%ADD12Donut*%\nG54D10*\nG54D11*\nG54D12*\n");
    ASSERT_EQ(parse.Macros().size(), 2u);
    EXPECT_EQ(FindMacro(&parse.context.macros, "Donut"), nullptr);
    EXPECT_EQ(FindMacro(&parse.context.macros, "donut"), parse.context.macros.first);
    EXPECT_EQ(FindMacro(&parse.context.macros, "DONUT"), parse.context.macros.last);
    ExpectSameValues(Primitives(parse.Find(10)), {1, 1, 1, 0, 0, E}, "donut");
    ExpectSameValues(Primitives(parse.Find(11)), {1, 1, 2, 0, 0, E}, "DONUT");
    EXPECT_EQ(parse.Find(12)->primitives, nullptr);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(12)) << "selected without a list";
}

// ---- When a binding happens ---------------------------------------------------

const char* const kDonut = "%AMDONUT*1,1,$1,0,0*1,0,$2,0,0*%\n%ADD10DONUT,0.5X0.3*%\n";

// A bare D code selects and binds a macro aperture exactly as G54 does.
TEST(Selection, BareDCodeBindsAsG54Does) {
    {
        TextParse parse(std::string(kDonut) + "D10*\n");
        Aperture* a = parse.Find(10);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(parse.context.currentAperture, a);
        EXPECT_EQ(parse.context.macros.first->boundAperture, a);
        ExpectSameValues(Primitives(a), {1, 1, 0.5, 0, 0, E, 1, 0, 0.3, 0, 0, E}, "bare D");
        EXPECT_EQ(a->primitiveCount, 2);
    }
    {
        TextParse parse(std::string(kDonut) + "D10*\nG54D10*\nD10*\n");
        Aperture* a = parse.Find(10);
        EXPECT_EQ(parse.context.currentAperture, a);
        EXPECT_EQ(parse.context.macros.first->boundAperture, a);
        ExpectSameValues(Primitives(a), {1, 1, 0.5, 0, 0, E, 1, 0, 0.3, 0, 0, E}, "G54");
        EXPECT_EQ(a->primitiveCount, 2);
    }
    {
        // A D code of 10 or more inside a coordinate block binds too.
        TextParse parse(std::string(kDonut) + "X0Y0D10*\n");
        EXPECT_EQ(parse.context.currentAperture, parse.Find(10));
        EXPECT_EQ(parse.Find(10)->itemCount, 12);
    }
    {
        // Lower case and whitespace between G54 and the D.
        TextParse parse(std::string(kDonut) + "g54 * d10*\n");
        EXPECT_EQ(parse.Find(10)->itemCount, 12);
    }
    {
        // Selected twice while its macro does not exist yet: unbound both
        // times; the first selection after the macro's definition binds.
        TextParse parse(
            "%ADD10DONUT,0.5X0.3*%\nD10*\nD10*\n"
            "%AMDONUT*1,1,$1,0,0*%\nD10*\n");
        ExpectSameValues(Primitives(parse.Find(10)), {1, 1, 0.5, 0, 0, E}, "bound at the third selection");
        TextParse unbound("%ADD10DONUT,0.5X0.3*%\nD10*\nD10*\n%AMDONUT*1,1,$1,0,0*%\n");
        EXPECT_EQ(unbound.Find(10)->primitives, nullptr);
        EXPECT_EQ(unbound.context.currentAperture, unbound.Find(10));
    }
    {
        // A failed binding is kept: the second bare selection does not bind
        // again, and both leave the aperture selected.
        TextParse parse("%AMBAD*1,1,$1,0,0*1,1,$2*%\n%ADD10BAD,0.5*%\nD10*\nD11*\nD10*\n");
        Aperture* a = parse.Find(10);
        EXPECT_EQ(parse.context.currentAperture, a);
        ExpectSameValues(Primitives(a), {1, 1, 0.5, 0, 0, E, 1, 1}, "partial list");
    }
}

TEST(Selection, MacroDefinedAfterTheFirstSelection) {
    TextParse parse(
        "%ADD10DONUT,0.5X0.3*%\nG54D10*\n"
        "%AMDONUT*1,1,$1,0,0*%\n");
    EXPECT_EQ(parse.context.currentAperture, parse.Find(10));
    EXPECT_EQ(parse.Find(10)->primitives, nullptr);
    TextParse later(
        "%ADD10DONUT,0.5X0.3*%\nG54D10*\n"
        "%AMDONUT*1,1,$1,0,0*%\nG54D10*\n");
    ExpectSameValues(Primitives(later.Find(10)), {1, 1, 0.5, 0, 0, E}, "bound at the second G54");
}

TEST(Selection, MacroRedefinitionUnbindsTheLastBoundAperture) {
    const std::string start =
        "%AMM*1,1,$1,0,0*%\n%ADD10M,0.5*%\n%ADD11M,0.25*%\n"
        "G54D11*\nG54D10*\n"
        "%AMM*1,1,$1x2,0,0*%\n";
    {
        TextParse parse(start);
        // D10 was bound last: its list is gone.  D11 keeps its instance.
        EXPECT_EQ(parse.Find(10)->primitives, nullptr);
        EXPECT_EQ(parse.Find(10)->itemCount, 0);
        EXPECT_EQ(parse.Find(10)->primitiveCount, 0);
        ExpectSameValues(Primitives(parse.Find(11)), {1, 1, 0.25, 0, 0, E}, "D11 kept");
        EXPECT_EQ(parse.context.macros.first->boundAperture, parse.Find(10));
        EXPECT_EQ(parse.context.macros.first->position, 0);
    }
    {
        TextParse parse(start + "G54D10*\nG54D11*\n");
        ExpectSameValues(Primitives(parse.Find(10)), {1, 1, 1.0, 0, 0, E}, "D10 bound to the new body");
        ExpectSameValues(Primitives(parse.Find(11)), {1, 1, 0.25, 0, 0, E}, "D11 never bound again");
    }
}

// A binding stopped by a bad modifier keeps its part of the list for good.
TEST(Selection, FailedBindingIsKept) {
    TextParse parse("%AMM*1,1,$2,0,0*%\n%ADD10M,0.5*%\nG54D10*\nG54D10*\n");
    Aperture* a = parse.Find(10);
    ExpectSameValues(Primitives(a), {1, 1}, "partial");
    EXPECT_EQ(a->primitiveCount, 0);
    EXPECT_EQ(parse.context.currentAperture, a);
}

TEST(Selection, StandardAperturesAndUnknownCodes) {
    TextParse parse("%ADD10C,1*%\n%ADD11R,1X2*%\nG54D11*\nG54D12*\nG54D0*\n");
    EXPECT_EQ(parse.context.currentAperture, parse.Find(11)) << "unknown and zero codes keep the selection";
    EXPECT_EQ(parse.Find(11)->primitives, nullptr);
}

// Direct calls, with the reader in place: the selection's results.
TEST(Selection, SelectApertureResults) {
    TextParse parse(std::string(kDonut) + "%ADD11C,1*%\n");
    EXPECT_EQ(SelectAperture(&parse.context, 11), 1);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(11));
    EXPECT_EQ(SelectAperture(&parse.context, 77), 1);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(11));
    EXPECT_EQ(SelectAperture(&parse.context, 10), 1);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(10));
    EXPECT_EQ(parse.Find(10)->itemCount, 12);
    // An aperture with neither shape nor name (left so by a failed
    // template read) selects nothing: 0.
    Aperture* a = parse.Find(11);
    a->shape = 0;
    EXPECT_EQ(SelectAperture(&parse.context, 11), 0);
    EXPECT_EQ(parse.context.currentAperture, parse.Find(10));
}

} // namespace
