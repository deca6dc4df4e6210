// The true view's image-level rules, through fltLoadView on small texts:
// the start magnification and pens of the aperture's real width.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

namespace {

using testsupport::DrawnObject;

// One load of a text in a view, from a start magnification (0: the view's
// own): the result, the view record's out fields and the objects.
struct ViewLoad {
    int32_t result = -100;
    alignas(8) FilterViewRecord view{}; // its doubles aligned for the checks that read them
    std::vector<DrawnObject> objects;
};

ViewLoad LoadText(const std::string& text, int32_t view, double start = 0) {
    ViewLoad load;
    std::string path = testsupport::WriteTempFile(text, ".gbr");
    testsupport::TestDrawing drawing;
    load.view.view = view;
    load.view.startMagnification = start;
    load.result = testsupport::LoadVectorView(path, drawing.get(), &load.view);
    load.objects = testsupport::CollectObjects(drawing.get());
    std::remove(path.c_str());
    return load;
}

TEST(TrueViewStart, EachViewHasItsOwnStartAndTheTrueOneNeverRises) {
    // Two apertures 0.5 inch apart: the host's rule raises its
    // magnification from 1 to 100; the true view's start is beyond it.
    const std::string text = "G04 two circles, 1 and 0.5 inch*\n%MOIN*%%ADD10C,1.0*%%ADD11C,0.5*%D10*X0Y0D03*\nM02*\n";
    struct Case {
        int32_t view;
        double start, magnification;
    } cases[] = {
        {FLT_VIEW_HOST, 0, 100},  {FLT_VIEW_HOST, 1, 100},   {FLT_VIEW_TRUE, 0, 1e5},
        {FLT_VIEW_TRUE, -3, 1e5}, {FLT_VIEW_TRUE, 1e4, 1e4},
    };
    for (const Case& c : cases) {
        ViewLoad load = LoadText(text, c.view, c.start);
        ASSERT_EQ(load.result, 1);
        EXPECT_EQ(load.view.magnification, c.magnification) << c.view << " from " << c.start;
        EXPECT_EQ(load.view.unitsPerInch, c.magnification);
    }
    ViewLoad mm = LoadText("%MOMM*%%ADD10C,1*%D10*X0Y0D03*\nM02*\n", FLT_VIEW_TRUE);
    EXPECT_EQ(mm.view.unit, FLT_UNIT_MILLIMETRE);
    EXPECT_EQ(mm.view.unitsPerInch, 2.54e6);
}

// A stroke's pen is the aperture's width in drawing units, rounded down
// (x) and up (y) to whole units: a quarter micrometre of an inch.  A width
// of 0 is a hairline, not the host's point.
TEST(TrueViewPens, AStrokesPenIsTheAperturesWidth) {
    struct Case {
        const char* what;
        const char* apertures; // defines D10
        int32_t widthX, widthY;
    } cases[] = {
        {"8 mil", "%MOIN*%%ADD10C,0.008*%", 800, 800},
        {"0.29 mm, a whole number of units", "%MOMM*%%ADD10C,0.29*%", 29000, 29000},
        {"a width between units", "%MOIN*%%ADD10C,0.0123456*%", 1234, 1235},
        {"a polygon's outer diameter", "%MOIN*%%ADD10P,0.02X6*%", 2000, 2000},
        {"an obround's two sizes", "%MOIN*%%ADD10O,0.02X0.01*%", 2000, 1000},
        {"no width", "%MOIN*%%ADD10C,0*%", 0, 0},
        {"a macro line of no width", "%MOIN*%%AMZ*20,1,0,0,0,1,0,0*%%ADD10Z*%", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewLoad load =
            LoadText(std::string("%FSLAX24Y24*%") + c.apertures + "D10*X0Y0D02*X10000Y0D01*\nM02*\n", FLT_VIEW_TRUE);
        ASSERT_EQ(load.result, 1);
        ASSERT_FALSE(load.objects.empty());
        const DrawnObject& line = load.objects.back();
        ASSERT_EQ(line.type, 2u);
        EXPECT_EQ(line.penWidthX, c.widthX);
        EXPECT_EQ(line.penWidthY, c.widthY);
    }
}

// Numbers exactly as written: -1 and -9 are numbers like any other (the
// host's view lowers them by 0.00001, its readers of old having taken them
// for a lack of memory and a missing number).
TEST(TrueViewNumbers, MinusOneAndMinusNineAreReadAsWritten) {
    struct Case {
        const char* what;
        const char* text;
        double x, y;         // the flash's centre, file units, true view
        double hostX, hostY; // the same in the host's view
    } cases[] = {
        {"coordinates", "X-1Y-9D03*", -0.001, -0.009, -0.00100001, -0.00900001},
        {"offsets", "%OFA-1B-9*%X0Y0D03*", -1, -9, -1.00001, -9.00001},
        {"a scale factor", "%SFA-9B-9*%X1Y1D03*", -0.009, -0.009, -0.00900001, -0.00900001},
        {"decimals", "%OFA-1.0B-9.000*%X0Y0D03*", -1, -9, -1.00001, -9.00001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = std::string("G04 one flash*\n%MOIN*%%ADD10C,0.01*%D10*") + c.text + "\nM02*\n";
        for (int32_t view : {FLT_VIEW_TRUE, FLT_VIEW_HOST}) {
            ViewLoad load = LoadText(text, view, 1);
            ASSERT_EQ(load.result, 1);
            ASSERT_EQ(load.objects.size(), 1u);
            EXPECT_NEAR(load.objects[0].xs[0], view == FLT_VIEW_TRUE ? c.x : c.hostX, 1e-12) << view;
            EXPECT_NEAR(load.objects[0].ys[0], view == FLT_VIEW_TRUE ? c.y : c.hostY, 1e-12) << view;
        }
    }
}

// Step and repeat: every element of the block at every copy's place, X
// outer and Y inner, each element's copies before the next element, as
// gerbv draws them; the next %SR ends the block.  The host's view draws
// each element once.
TEST(TrueViewStepAndRepeat, EveryElementAtEveryCopy) {
    const std::string text =
        "G04 a flash, a region and an arc, three times along x and twice along y, then one flash*\n"
        "%FSLAX24Y24*%%MOIN*%%SRX3Y2I5.0J2*%%ADD10C,0.1*%D10*X0Y0D03*"
        "G36*X0Y0D02*X10000Y0D01*X10000Y10000D01*G37*"
        "X10000Y0D02*G75*G03X0Y10000I-10000J0D01*G01*%SR*%X90000Y0D03*\nM02*\n";
    ViewLoad host = LoadText(text, FLT_VIEW_HOST, 1);
    ASSERT_EQ(host.result, 1);
    EXPECT_EQ(host.objects.size(), 4u);
    ViewLoad load = LoadText(text, FLT_VIEW_TRUE, 1);
    ASSERT_EQ(load.result, 1);
    ASSERT_EQ(load.objects.size(), 19u);
    const double xs[6] = {0, 0, 5, 5, 10, 10}, ys[6] = {0, 2, 0, 2, 0, 2};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const DrawnObject& flash = load.objects[static_cast<size_t>(k)];
        const DrawnObject& region = load.objects[static_cast<size_t>(6 + k)];
        const DrawnObject& arc = load.objects[static_cast<size_t>(12 + k)];
        EXPECT_EQ(flash.type, 8u);
        EXPECT_NEAR(flash.xs[0], xs[k], 1e-12);
        EXPECT_NEAR(flash.ys[0], ys[k], 1e-12);
        EXPECT_EQ(region.type, 6u);
        EXPECT_NEAR(region.xs[2], xs[k] + 1, 1e-12);
        EXPECT_NEAR(region.ys[2], ys[k] + 1, 1e-12);
        EXPECT_EQ(arc.type, 9u);
        EXPECT_NEAR(arc.xs[0], xs[k], 1e-12);
        EXPECT_NEAR(arc.ys[0], ys[k], 1e-12);
    }
    EXPECT_EQ(load.objects[18].type, 8u);
    EXPECT_NEAR(load.objects[18].xs[0], 9, 1e-12);
}

// The negative image: the image dark and its objects clear.  The first
// object is a dark rectangle over the drawing's extent, a flash of dark
// polarity is clear, one of clear polarity dark; the host's view draws
// both clear and no background.
TEST(TrueViewNegativeImage, TheImageIsDarkAndItsObjectsClear) {
    const std::string text =
        "G04 a clear flash, then a dark one, on a dark image*\n%FSLAX24Y24*%%MOIN*%%IPNEG*%"
        "%ADD10C,0.1*%D10*X0Y0D03*%LPC*%X20000Y10000D03*\nM02*\n";
    ViewLoad host = LoadText(text, FLT_VIEW_HOST, 1);
    ASSERT_EQ(host.result, 1);
    ASSERT_EQ(host.objects.size(), 2u);
    EXPECT_EQ(host.objects[0].brushColour, 0u);
    EXPECT_EQ(host.objects[1].brushColour, 0u);
    ViewLoad load = LoadText(text, FLT_VIEW_TRUE, 1);
    ASSERT_EQ(load.result, 1);
    ASSERT_EQ(load.objects.size(), 3u);
    const DrawnObject& background = load.objects[0];
    EXPECT_EQ(background.type, 3u);
    EXPECT_NE(background.brushColour, 0u);
    EXPECT_NEAR(background.xs[0], -0.05, 1e-9);
    EXPECT_NEAR(background.ys[0], -0.05, 1e-9);
    EXPECT_NEAR(background.xs[1], 2.05, 1e-9);
    EXPECT_NEAR(background.ys[1], 1.05, 1e-9);
    EXPECT_EQ(load.objects[1].brushColour, 0u);
    EXPECT_NE(load.objects[2].brushColour, 0u);
    // turned positive again before anything is drawn: no background
    ViewLoad again = LoadText("%IPNEG*%%IPPOS*%X0Y0D03*\nM02*\n", FLT_VIEW_TRUE, 1);
    ASSERT_EQ(again.objects.size(), 1u);
    EXPECT_NE(again.objects[0].brushColour, 0u);
}

// The load transforms turn, mirror and scale each aperture flashed after
// them about its flash point (mirrored, then turned, then scaled), and
// scale the pens of strokes; regions and coordinates are left alone.  The
// host's view passes over them.
TEST(TrueViewLoadTransforms, ApertureShapesAboutTheFlashPoint) {
    struct Case {
        const char* what;
        const char* text;     // D10 R 0.2 x 0.1, D11 C 0.1, D12 a 3-vertex polygon turned 30 degrees
        double width, height; // of the rectangle flashed at (1, 0)
        double radius;        // of the circle flashed at (2, 0)
        double vertexAngle;   // the direction of one polygon vertex from its centre at (3, 0)
        double pen;           // of the stroke
    } cases[] = {
        {"none", "", 0.2, 0.1, 0.05, 30, 0.1},
        {"turned a quarter", "%LR90*%", 0.1, 0.2, 0.05, 120, 0.1},
        {"mirrored in x", "%LMX*%", 0.2, 0.1, 0.05, 150, 0.1},
        {"scaled twice", "%LS2.0*%", 0.4, 0.2, 0.1, 30, 0.2},
        {"mirrored, then turned", "%LMY*%%LR90*%", 0.1, 0.2, 0.05, 60, 0.1},
        {"undone", "%LMXY*%%LR45*%%LS3*%%LMN*%%LR0*%%LS1*%", 0.2, 0.1, 0.05, 30, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = std::string("%FSLAX24Y24*%%MOIN*%%ADD10R,0.2X0.1*%%ADD11C,0.1*%%ADD12P,0.2X3X30*%") +
                           c.text +
                           "D10*X10000Y0D03*D11*X20000Y0D03*D12*X30000Y0D03*D11*X0Y10000D02*X10000Y10000D01*\nM02*\n";
        ViewLoad load = LoadText(text, FLT_VIEW_TRUE);
        ASSERT_EQ(load.result, 1);
        ASSERT_EQ(load.objects.size(), 4u);
        // in inches
        for (DrawnObject& o : load.objects) {
            for (double& x : o.xs) x /= 1e5;
            for (double& y : o.ys) y /= 1e5;
            o.radius /= 1e5;
        }
        const DrawnObject& rectangle = load.objects[0];
        ASSERT_EQ(rectangle.type, 3u);
        EXPECT_NEAR(fabs(rectangle.xs[1] - rectangle.xs[0]), c.width, 1e-9);
        EXPECT_NEAR(fabs(rectangle.ys[1] - rectangle.ys[0]), c.height, 1e-9);
        EXPECT_NEAR((rectangle.xs[0] + rectangle.xs[1]) / 2, 1, 1e-9);
        EXPECT_NEAR(load.objects[1].radius, c.radius, 1e-9);
        const DrawnObject& polygon = load.objects[2];
        bool found = false;
        for (size_t i = 0; i < polygon.xs.size(); ++i) {
            double angle = atan2(polygon.ys[i], polygon.xs[i] - 3) * 180 / M_PI;
            if (angle < 0) angle += 360;
            found = found || fabs(angle - c.vertexAngle) < 1e-6;
        }
        EXPECT_TRUE(found) << "no vertex towards " << c.vertexAngle;
        EXPECT_NEAR(load.objects[3].penWidthY / 1e5, c.pen, 1e-9);
        ViewLoad host = LoadText(text, FLT_VIEW_HOST, 1);
        ASSERT_EQ(host.objects.size(), 4u);
        EXPECT_NEAR(fabs(host.objects[0].xs[1] - host.objects[0].xs[0]), 0.2, 1e-9);
    }
}

// One unit: the first unit command sets the drawing's, and what is read
// under another is converted into it (coordinates, aperture sizes, a
// macro's lengths); the host's view keeps each number in the unit in force.
TEST(TrueViewUnits, AFileIsDrawnInOneUnit) {
    const std::string text =
        "G04 two discs 0.05 inch wide, 0.1 inch apart, the second in millimetres*\n"
        "%FSLAX24Y24*%%MOIN*%%ADD10C,0.05*%%MOMM*%%ADD11C,1.27*%%AMDISC*1,1,1.27,2.54,0*%"
        "%ADD12DISC*%D10*X0Y0D03*D11*X25400Y0D03*D12*X0Y0D03*\nM02*\n";
    ViewLoad load = LoadText(text, FLT_VIEW_TRUE, 1);
    ASSERT_EQ(load.result, 1);
    EXPECT_EQ(load.view.unit, FLT_UNIT_INCH);
    ASSERT_EQ(load.objects.size(), 3u);
    const double xs[3] = {0, 0.1, 0.1};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(load.objects[i].xs[0], xs[i], 1e-12);
        EXPECT_NEAR(load.objects[i].radius, 0.025, 1e-12);
    }
    ViewLoad host = LoadText(text, FLT_VIEW_HOST, 1);
    ASSERT_EQ(host.objects.size(), 3u);
    EXPECT_NEAR(host.objects[1].xs[0] / host.view.magnification, 2.54, 1e-12);
    EXPECT_NEAR(host.objects[1].radius / host.view.magnification, 0.635, 1e-12);
}

// A hostile repeat asks for 10^16 copies: the copies are bounded, count
// against the memory budget like every object (the load ends with -1
// within a small budget, quickly), and an element that draws nothing is
// not repeated at all.
TEST(TrueViewStepAndRepeat, AHostileRepeatIsBounded) {
    const std::string repeat = "%FSLAX24Y24*%%MOIN*%%SRX100000000Y100000000I0.001J0.001*%";
    int64_t limit = KernelGetAllocationLimit();
    KernelSetAllocationLimit(16 << 20);
    ViewLoad flashes = LoadText(repeat + "%ADD10C,0.1*%D10*X0Y0D03*X1Y1D03*\nM02*\n", FLT_VIEW_TRUE, 1);
    EXPECT_EQ(flashes.result, -1);
    KernelSetAllocationLimit(limit);
    // a rectangle of one size draws nothing: one try, not 10^16
    ViewLoad nothing = LoadText(repeat +
                                    "%ADD10R,0.1*%%ADD11C,0.1*%D10*X0Y0D03*D11*G04 one flash*\n"
                                    "%SRX1Y1*%X0Y0D03*\nM02*\n",
                                FLT_VIEW_TRUE, 1);
    EXPECT_EQ(nothing.result, 1);
    EXPECT_EQ(nothing.objects.size(), 1u);
}

} // namespace
