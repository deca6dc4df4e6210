// The constructs of real CAD files that the reader once lost, each as a
// small fixture of its own, loaded through fltLoad, with the objects it
// gives.  Each fixture says in its G04 line what the right drawing is.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "support/drawing_objects.h"

using testsupport::DrawnObject;

namespace {

// Keeps the objects' order and repeats, so comparing the result with a fixture's list pins both
// the number of objects and which index holds which kind. The checks below index on the strength
// of that comparison.
std::vector<uint32_t> Types(const std::vector<DrawnObject>& objects) {
    std::vector<uint32_t> types;
    for (const DrawnObject& o : objects) types.push_back(o.type);
    return types;
}

// One case of the table: a Gerber text and what loading it must give. The text need not be
// complete, since the test may append a macro with its flash, or the closing M02, before the load.
struct Fixture {
    const char* name;
    const char* text;
    std::vector<uint32_t> types; // the objects' types in order
    // Runs only once the types have matched, so it may index any object listed in types without
    // testing the size first.
    std::function<void(const std::vector<DrawnObject>&)> check;
};

// With radius $1, each disc has diameter $1+$1 and each edge line has that same width, which
// rounds the body's outline outwards by $1. The outline names its first corner again at the end,
// as a count of 4 needs five points.
const char* const kRoundRect =
    "%AMRoundRect*\n"
    "0 Rectangle with rounded corners*\n"
    "0 $1 Rounding radius*\n"
    "0 $2 $3 $4 $5 $6 $7 $8 $9 X,Y pos of 4 corners*\n"
    "0 Add a 4 corners polygon primitive as pad body*\n"
    "4,1,4,$2,$3,$4,$5,$6,$7,$8,$9,$2,$3,0*\n"
    "0 Add four circle primitives for the rounded corners*\n"
    "1,1,$1+$1,$2,$3*\n1,1,$1+$1,$4,$5*\n1,1,$1+$1,$6,$7*\n1,1,$1+$1,$8,$9*\n"
    "0 Add four rect primitives between the rounded corners*\n"
    "20,1,$1+$1,$2,$3,$4,$5,0*\n20,1,$1+$1,$4,$5,$6,$7,0*\n20,1,$1+$1,$6,$7,$8,$9,0*\n"
    "20,1,$1+$1,$8,$9,$2,$3,0*%\n";

// Expected positions and radii are in each file's own unit, inches after MOIN and millimetres
// after MOMM. The digits after the point in FS set the scale: under X24, 20000 is 2.
const Fixture kFixtures[] = {
    {"attributes skipped whole",
     "G04 One disc at (1, 1); no letter of an attribute selects or draws; the file ends in an\n"
     "G04 attribute without its closing percent sign.*\n"
     "%TF.GenerationSoftware,KiCad,Pcbnew,5.1.5*%\n%TF.FileFunction,Copper,L1,Top*%\n"
     "%FSLAX46Y46*%\n%MOMM*%\n%TA.AperFunction,SMDPad,CuDef*%\n%ADD10C,0.5*%\n%ADD12C,3*%\n%TD*%\n"
     "D10*\n%TO.N,GND*%\n%TO.P,D12,1*%\n%LPD*%\n%LMXY*%\n%LR45*%\n%LS2*%\nX1000000Y1000000D03*\nM02*\n%TD*",
     {VK_OBJECT_CIRCLE},
     [](const std::vector<DrawnObject>& o) {
         // Half of D10's 0.5. D12 would give 1.5, and a scale of 2 from LS would give 0.5.
         EXPECT_DOUBLE_EQ(o[0].radius, 0.25) << "D10, not the D12 of a pin name";
         EXPECT_DOUBLE_EQ(o[0].xs[0], 1);
         EXPECT_DOUBLE_EQ(o[0].ys[0], 1) << "the load transforms are not applied";
     }},
    {"rounded rectangle with comment statements",
     "G04 A 2 x 1 mm pad with corners of radius 0.25: its body, four discs, four edges.*\n"
     "%FSLAX46Y46*%\n%MOMM*%\n",
     {VK_OBJECT_POLYGON, VK_OBJECT_CIRCLE, VK_OBJECT_CIRCLE, VK_OBJECT_CIRCLE, VK_OBJECT_CIRCLE, VK_OBJECT_LINE,
      VK_OBJECT_LINE, VK_OBJECT_LINE, VK_OBJECT_LINE},
     [](const std::vector<DrawnObject>& o) {
         // Four corners and the first one repeated.
         EXPECT_EQ(o[0].xs.size(), 5u);
         for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(o[i].radius, 0.25);
         // Object 1 is the macro's first disc, centred on the corner $2,$3.
         EXPECT_DOUBLE_EQ(o[1].xs[0], -0.75);
         EXPECT_DOUBLE_EQ(o[1].ys[0], -0.25);
     }},
    {"variable definitions",
     "G04 A disc of diameter 0.2 at (0.3, -0.1) of the flash point (2, 0).*\n"
     "%FSLAX24Y24*%\n%MOIN*%\n"
     "%AMDOT*\n$4=$2X0.5*\n$5=$3X-1*\n$100=$1+$1*\n1,1,$100,$4+0.2,$5*%\n"
     "%ADD10DOT,0.1X0.2X0.1*%\nD10*\nX20000Y0D03*\n",
     {VK_OBJECT_CIRCLE},
     [](const std::vector<DrawnObject>& o) {
         // From 0.1, 0.2 and 0.1, $4 is 0.2 x 0.5 = 0.1, $5 is -0.1 and $100, the diameter, is
         // 0.2. The disc's x is 0.1 + 0.2 = 0.3 from the flash at 2.
         EXPECT_NEAR(o[0].radius, 0.1, 1e-12);
         EXPECT_NEAR(o[0].xs[0], 2.3, 1e-12);
         EXPECT_NEAR(o[0].ys[0], -0.1, 1e-12);
     }},
    {"upper-case X multiplies",
     "G04 An octagon of 8 vertices on a circle of radius 1.08239 x 0.06 / 2.*\n"
     "%FSLAX23Y23*%\nG70*\n%AMOC8*5,1,8,0,0,1.08239X$1,22.5*%\n%ADD10OC8,0.06*%\nD10*\nX1000Y1000D03*\n",
     {VK_OBJECT_POLYGON},
     [](const std::vector<DrawnObject>& o) {
         // Unlike the outline above, this polygon has no repeated closing point. A wrong count
         // leaves the check here, before the loop indexes the vertices.
         ASSERT_EQ(o[0].xs.size(), 8u);
         for (size_t i = 0; i < 8; ++i)
             EXPECT_NEAR(hypot(o[0].xs[i] - 1, o[0].ys[i] - 1), 1.08239 * 0.06 / 2, 1e-9) << i;
     }},
    {"macro aperture selected by a bare D code",
     "G04 Two thermal pads of four quarters each, the macro bound at the first D11.*\n"
     "%FSLAX24Y24*%\n%MOIN*%\n%AMTHERMAL*7,0,0,0.1,0.08,0.01,0*%\n%ADD11THERMAL*%\n"
     "D11*\nX0Y0D03*\nD11*\nX10000Y0D03*\n",
     {VK_OBJECT_ARC, VK_OBJECT_ARC, VK_OBJECT_ARC, VK_OBJECT_ARC, VK_OBJECT_ARC, VK_OBJECT_ARC, VK_OBJECT_ARC,
      VK_OBJECT_ARC},
     [](const std::vector<DrawnObject>& o) {
         // Each flash gives four arcs, so object 4 is the first of the second flash.
         EXPECT_NEAR(o[0].xs[0], 0, 1e-12);
         EXPECT_NEAR(o[4].xs[0], 1, 1e-12);
     }},
    {"circular interpolation is modal",
     "G04 A full circle of radius 0.5 about (1, 0), then a straight line.*\n"
     "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\nG01*\nX15000Y0D02*\nG03*\n"
     "X15000Y0I-5000J0D01*\nG01*\nX20000Y0D01*\n",
     {VK_OBJECT_ARC, VK_OBJECT_LINE},
     [](const std::vector<DrawnObject>& o) {
         EXPECT_NEAR(o[0].xs[0], 1, 1e-12);
         EXPECT_NEAR(o[0].radius, 0.5, 1e-12);
         EXPECT_NEAR(o[0].sweep, 360, 1e-9);
     }},
    {"format statement with sequence and code digit counts",
     "G04 A disc at (1.234, 0.5), not ten times farther out.*\n"
     "%FSLAN2X34Y34*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX12340Y5000D03*\n",
     {VK_OBJECT_CIRCLE},
     [](const std::vector<DrawnObject>& o) {
         EXPECT_NEAR(o[0].xs[0], 1.234, 1e-12);
         EXPECT_NEAR(o[0].ys[0], 0.5, 1e-12);
     }},
    {"pen widths in the file's own unit",
     "G04 Strokes 0.25 and 2.5 mm wide: pens of 0 by 1 and 2 by 3 whole millimetres.*\n"
     "%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.25*%\n%ADD11C,2.5*%\n"
     "D10*\nX0Y0D02*\nX10000000Y0D01*\nD11*\nX0Y5000000D01*\n",
     {VK_OBJECT_LINE, VK_OBJECT_LINE},
     [](const std::vector<DrawnObject>& o) {
         // The pair brackets the stroke's width in whole millimetres: 0.25 lies between 0 and 1,
         // 2.5 between 2 and 3.
         EXPECT_EQ(o[0].penWidthX, 0);
         EXPECT_EQ(o[0].penWidthY, 1);
         EXPECT_EQ(o[1].penWidthX, 2);
         EXPECT_EQ(o[1].penWidthY, 3);
     }},
};

} // namespace

TEST(RealCadConstructs, EachFixtureGivesItsObjects) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        std::string text = f.text;
        // The macro fixture is found by its name, so renaming it would leave its text without the
        // macro and the flash.
        if (std::string(f.name).find("rounded rectangle") != std::string::npos)
            text += std::string(kRoundRect) +
                    "%ADD10RoundRect,0.25X-0.75X-0.25X0.75X-0.25X0.75X0.25X-0.75X0.25*%\nD10*\nX0Y0D03*\n";
        // The attributes fixture has to end inside its unclosed attribute, so nothing may follow
        // it. The comparison needs a text of at least four characters.
        if (text.compare(text.size() - 4, 4, "%TD*") != 0) text += "M02*\n";
        testsupport::TestDrawing drawing;
        ASSERT_EQ(testsupport::LoadGerberText(text, drawing.get()), 1);
        std::vector<DrawnObject> objects = testsupport::CollectObjects(drawing.get());
        // Has to come before the check, which indexes without bounds tests. A mismatch ends the
        // whole test, so later fixtures are not run.
        ASSERT_EQ(Types(objects), f.types);
        f.check(objects);
    }
}
