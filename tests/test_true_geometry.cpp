// The geometry of the true view: macro primitives turned about the macro's
// origin, moires and thermals as the format draws them, rectangle strokes
// swept with both sizes, holes that show what lies under them, arcs from
// their I and J centre with the single-quadrant default, and a bare D01 as
// a dot.  Fixtures are loaded through fltLoadView in the true view from a
// magnification of 10000 (a drawing unit is 0.1 mil); where a rule is about
// the picture (what a hole or a gap leaves open), the drawing is painted
// and pixels are looked at.  The expected arcs are libgerbv's readings of
// the same blocks.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/VectorKernel.h"
#include "kernels/painting.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

using testsupport::CollectObjects;
using testsupport::DrawnObject;
using testsupport::TestDrawing;

namespace {

const double kUnits = 10000;              // drawing units per inch of the fixtures
const double kClose = 1e-6 * kUnits;      // positions computed the same way agree to this
const double kFlat = 0.5 + 2e-4 * kUnits; // a flattened arc's chords stay this close to it

const char* const kHead = "%MOIN*%%FSLAX24Y24*%\n";

// A fixture loaded in the true view (or the host's) into the drawing.
int32_t LoadView(const std::string& text, void* drawing, int32_t view = FLT_VIEW_TRUE) {
    std::string path = testsupport::WriteTempFile(text, ".gbr");
    FilterViewRecord record;
    memset(&record, 0, sizeof record);
    record.view = view;
    record.startMagnification = view == FLT_VIEW_TRUE ? kUnits : 1;
    int32_t result = testsupport::LoadVectorView(path, drawing, &record);
    unlink(path.c_str());
    return result;
}

std::vector<DrawnObject> TrueObjects(const std::string& text) {
    TestDrawing drawing;
    EXPECT_EQ(LoadView(text, drawing.get()), 1);
    return CollectObjects(drawing.get());
}

// A macro of one primitive statement flashed once at (x, y) inches.
std::string MacroFlash(const std::string& statement, double x = 1, double y = 1) {
    char flash[64];
    snprintf(flash, sizeof flash, "X%dY%dD03*\n", static_cast<int>(x * 10000), static_cast<int>(y * 10000));
    return std::string(kHead) + "%AMMAC*\n" + statement + "*%\n%ADD10MAC*%\nG54D10*\n" + flash + "M02*\n";
}

struct Box {
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    void Add(double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// The box of the objects' geometry in inches: points, and circles and
// arcs by their radius (stroked arcs half their pen wider).
Box BoxOf(const std::vector<DrawnObject>& objects) {
    Box box;
    for (const DrawnObject& o : objects) {
        double reach = o.radius + (o.type == 9 ? o.penWidthX / 2.0 : 0.0);
        for (size_t i = 0; i < o.xs.size(); ++i) {
            box.Add((o.xs[i] - reach) / kUnits, (o.ys[i] - reach) / kUnits);
            box.Add((o.xs[i] + reach) / kUnits, (o.ys[i] + reach) / kUnits);
        }
    }
    return box;
}

// ---- Pictures ----------------------------------------------------------------

// The drawing painted over the box (inches) at `dpi`, dark where artwork is.
struct Picture {
    double minX, minY, dpi;
    int width, height;
    std::vector<uint8_t> red; // top row first
    // The red of the pixel at the point (inches); 0 outside the picture.
    int Level(double x, double y) const {
        int px = static_cast<int>(floor((x - minX) * dpi)), py = static_cast<int>(floor(height - (y - minY) * dpi));
        if (px < 0 || py < 0 || px >= width || py >= height) return 0;
        return red[static_cast<size_t>(py) * width + px];
    }
    // Whether the point is painted.
    bool Dark(double x, double y) const { return Level(x, y) > 100; }
};

Picture Paint(void* drawing, double minX, double minY, double maxX, double maxY, double dpi) {
    Picture picture = {minX, minY, dpi, static_cast<int>((maxX - minX) * dpi), static_cast<int>((maxY - minY) * dpi),
                       {}};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    PaintView view;
    memset(&view, 0, sizeof view);
    view.box[0] = minX * kUnits;
    view.box[1] = minY * kUnits;
    view.box[2] = maxX * kUnits;
    view.box[3] = maxY * kUnits;
    view.antialias = 1;
    EXPECT_EQ(PaintDrawingView(cr, drawing, picture.width, picture.height, &view), 1);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.red.push_back(data[y * stride + 4 * x + 2]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return picture;
}

struct Probe {
    double x, y; // inches
    bool dark;
};

void ExpectProbes(const Picture& picture, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) EXPECT_EQ(picture.Dark(p.x, p.y), p.dark) << "at (" << p.x << ", " << p.y << ")";
}

} // namespace

// ---- Macro primitives about the macro's origin --------------------------------

// Each primitive lies 0.5 inch right of the flash point and is turned a
// quarter: about the macro's origin it lands 0.5 above the flash point.
TEST(TrueMacros, PrimitivesTurnAboutTheMacrosOrigin) {
    struct Case {
        const char* statement;
        uint32_t type;       // of every object
        double halfX, halfY; // of the box about (1, 1.5)
    } cases[] = {
        {"20,1,0.1,0.4,0,0.6,0,90", 6, 0.05, 0.1},
        {"21,1,0.2,0.1,0.5,0,90", 6, 0.05, 0.1},
        {"22,1,0.2,0.1,0.4,-0.05,90", 6, 0.05, 0.1},
        {"4,1,4,0.4,-0.05,0.6,-0.05,0.6,0.05,0.4,0.05,0.4,-0.05,90", 6, 0.05, 0.1},
        {"5,1,4,0.5,0,0.2,90", 6, 0.1, 0.1},
        {"7,0.5,0,0.4,0.2,0.05,90", 6, 0.198431348329844, 0.198431348329844}, // to the gaps' edges
        {"6,0.5,0,0.4,0.05,0.05,2,0.01,0.5,90", 0, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        std::vector<DrawnObject> objects = TrueObjects(MacroFlash(c.statement));
        ASSERT_FALSE(objects.empty());
        for (const DrawnObject& o : objects) {
            if (c.type != 0) {
                EXPECT_EQ(o.type, c.type);
            }
        }
        Box box = BoxOf(objects);
        EXPECT_NEAR(box.minX, 1 - c.halfX, 1e-6);
        EXPECT_NEAR(box.maxX, 1 + c.halfX, 1e-6);
        EXPECT_NEAR(box.minY, 1.5 - c.halfY, 1e-4);
        EXPECT_NEAR(box.maxY, 1.5 + c.halfY, 1e-4);
    }
}

// A vector line is the rectangle along it, its ends cut square; without
// length or width it covers nothing.
TEST(TrueMacros, VectorLineIsARectangleWithSquareEnds) {
    std::vector<DrawnObject> objects = TrueObjects(MacroFlash("20,1,0.1,0,0,1,0,0", 0, 0));
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0].type, 6u);
    const double want[4][2] = {{0, 0.05}, {0, -0.05}, {1, -0.05}, {1, 0.05}};
    ASSERT_EQ(objects[0].xs.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(objects[0].xs[i], want[i][0] * kUnits, kClose) << i;
        EXPECT_NEAR(objects[0].ys[i], want[i][1] * kUnits, kClose) << i;
    }
    EXPECT_TRUE(TrueObjects(MacroFlash("20,1,0.1,0.5,0,0.5,0,0")).empty());
    EXPECT_TRUE(TrueObjects(MacroFlash("20,1,0,0,0,1,0,0")).empty());
}

// Rings of the given thickness, one thickness and one gap apart, while
// the count and the diameter last (a ring with no room inside is a disc
// and the last), then two crosshair bars.
TEST(TrueMacros, MoireIsRingsAndACrosshair) {
    std::vector<DrawnObject> o = TrueObjects(MacroFlash("6,0,0,1.0,0.1,0.2,5,0.01,1.2,0", 0, 0));
    ASSERT_EQ(o.size(), 4u);
    const double radii[2] = {0.45, 0.15}; // outer diameters 1.0 and 0.4, each ring 0.1 thick
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(o[i].type, 9u);
        EXPECT_NEAR(o[i].radius, radii[i] * kUnits, kClose);
        EXPECT_EQ(o[i].sweep, 360);
        EXPECT_EQ(o[i].penWidthX, 1000);
    }
    for (int i = 2; i < 4; ++i) EXPECT_EQ(o[i].type, 3u);
    EXPECT_NEAR(o[2].xs[1] - o[2].xs[0], 1.2 * kUnits, kClose);
    EXPECT_NEAR(o[2].ys[1] - o[2].ys[0], 0.01 * kUnits, kClose);
    EXPECT_NEAR(o[3].xs[1] - o[3].xs[0], 0.01 * kUnits, kClose);

    // 0.3 thick with a 0.1 gap: the second ring has no room inside
    o = TrueObjects(MacroFlash("6,0,0,1.0,0.3,0.1,5,0,0,0", 0, 0));
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].type, 9u);
    EXPECT_NEAR(o[0].radius, 0.35 * kUnits, kClose);
    EXPECT_EQ(o[0].penWidthX, 3000);
    EXPECT_EQ(o[1].type, 8u);
    EXPECT_NEAR(o[1].radius, 0.1 * kUnits, kClose);
}

// The four quarters, each the ring beyond the gaps next to it, are one
// polygon (joined by edges there and back): every corner lies on one of
// the ring's circles or on a gap's edge, and the polygon covers four
// times the ring's area beyond the gaps of one quarter.
TEST(TrueMacros, ThermalIsTheRingLessItsGaps) {
    struct Case {
        double outer, inner, gap, rotation;
    } cases[] = {{1.0, 0.6, 0.2, 0}, {1.0, 0.6, 0.2, 30}, {1.0, 0.1, 0.2, 0}, {0.08, 0.05, 0.01, -13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outer << " " << c.inner << " " << c.gap << " " << c.rotation);
        char statement[80];
        snprintf(statement, sizeof statement, "7,0,0,%g,%g,%g,%g", c.outer, c.inner, c.gap, c.rotation);
        std::vector<DrawnObject> o = TrueObjects(MacroFlash(statement, 0, 0));
        ASSERT_EQ(o.size(), 1u);
        double ro = c.outer / 2 * kUnits, ri = c.inner / 2 * kUnits, h = c.gap / 2 * kUnits;
        // the area of the disc of radius r beyond both gaps of a quarter
        auto beyond = [h](double r) {
            if (r <= h * sqrt(2.0)) return 0.0;
            auto f = [r](double x) { return x * sqrt(r * r - x * x) / 2 + r * r / 2 * asin(x / r); };
            double top = sqrt(r * r - h * h);
            return f(top) - f(h) - h * (top - h);
        };
        double want = beyond(ro) - beyond(ri);
        double turn = c.rotation * M_PI / 180;
        for (const DrawnObject& q : o) {
            ASSERT_EQ(q.type, 6u);
            double area = 0;
            for (size_t i = 0; i < q.xs.size(); ++i) {
                size_t j = (i + 1) % q.xs.size();
                area += (q.xs[i] * q.ys[j] - q.xs[j] * q.ys[i]) / 2;
                // in the thermal's own frame
                double x = q.xs[i] * cos(turn) + q.ys[i] * sin(turn), y = -q.xs[i] * sin(turn) + q.ys[i] * cos(turn);
                double r = hypot(x, y);
                bool onCircle = fabs(r - ro) < kClose || fabs(r - ri) < kClose;
                bool onGap = fabs(fabs(x) - h) < kClose || fabs(fabs(y) - h) < kClose;
                EXPECT_TRUE(onCircle || onGap) << "corner " << i << " at radius " << r;
                EXPECT_GE(fabs(x), h - kClose);
                EXPECT_GE(fabs(y), h - kClose);
            }
            EXPECT_GT(area, 0) << "counter-clockwise";
            EXPECT_NEAR(area, 4 * want, want * 2e-2);
        }
    }
}

// What a thermal leaves open shows what lies under it: a dark pour with a
// clear thermal keeps the pour inside the ring and in the gaps.
TEST(TrueMacros, ThermalGapsAndMiddleShowWhatLiesUnder) {
    std::string text = std::string(kHead) +
                       "%AMTH*7,0,0,1.0,0.6,0.2,0*%\n%ADD10TH*%\n"
                       "G36*X-10000Y-10000D02*X10000Y-10000D01*X10000Y10000D01*X-10000Y10000D01*G37*\n"
                       "%LPC*%G54D10*X0Y0D03*M02*\n";
    TestDrawing drawing;
    ASSERT_EQ(LoadView(text, drawing.get()), 1);
    Picture picture = Paint(drawing.get(), -1, -1, 1, 1, 200);
    ExpectProbes(picture, {{0, 0, true},          // the middle
                           {0.4, 0, true},        // a gap
                           {0, -0.4, true},       // another
                           {0.28, 0.28, false},   // the ring, cleared
                           {-0.28, -0.28, false}, // the ring, cleared
                           {0.8, 0.8, true}});    // the pour outside
    // the edges that join the quarters cross the middle and clear nothing
    EXPECT_EQ(picture.Level(0.0025, 0.0025), picture.Level(0.8, 0.8));
}

// ---- Rectangle strokes ------------------------------------------------------------

// Swept with both sizes: a rectangle along a level or upright segment, the
// hexagon of the end rectangles' corners along any other.
TEST(TrueStrokes, RectangleIsSweptWithBothSizes) {
    std::string head = std::string(kHead) + "%ADD10R,0.2X0.1*%\nD10*\n";
    std::vector<DrawnObject> o = TrueObjects(head + "X0Y0D02*X10000Y0D01*M02*\n");
    ASSERT_EQ(o.size(), 1u);
    ASSERT_EQ(o[0].type, 3u);
    EXPECT_NEAR(std::min(o[0].xs[0], o[0].xs[1]), -0.1 * kUnits, kClose);
    EXPECT_NEAR(std::max(o[0].xs[0], o[0].xs[1]), 1.1 * kUnits, kClose);
    EXPECT_NEAR(std::max(o[0].ys[0], o[0].ys[1]), 0.05 * kUnits, kClose);

    o = TrueObjects(head + "X10000Y10000D02*X0Y0D01*M02*\n");
    ASSERT_EQ(o.size(), 1u);
    ASSERT_EQ(o[0].type, 6u);
    std::vector<std::pair<double, double>> corners;
    for (size_t i = 0; i < o[0].xs.size(); ++i) corners.push_back({o[0].xs[i] / kUnits, o[0].ys[i] / kUnits});
    std::vector<std::pair<double, double>> want = {{1.1, 1.05},   {1.1, 0.95},  {0.1, -0.05},
                                                   {-0.1, -0.05}, {-0.1, 0.05}, {0.9, 1.05}};
    ASSERT_EQ(corners.size(), want.size());
    for (auto& w : want) {
        bool found = false;
        for (auto& c : corners) found = found || (fabs(c.first - w.first) < 1e-9 && fabs(c.second - w.second) < 1e-9);
        EXPECT_TRUE(found) << "no corner at (" << w.first << ", " << w.second << ")";
    }
}

// The layer's scale shapes the swept rectangle too (its segment is scaled
// as a coordinate).
TEST(TrueStrokes, SweptRectangleTakesTheLayersShape) {
    struct Case {
        const char* transform;
        double minX, maxX, halfY; // the stroke's box
    } cases[] = {{"%SFA1B2*%", -0.1, 1.1, 0.1}, {"%SFA0.5B1*%", -0.05, 0.55, 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        std::vector<DrawnObject> o =
            TrueObjects(std::string(kHead) + c.transform + "%ADD10R,0.2X0.1*%\nD10*X0Y0D02*X10000Y0D01*M02*\n");
        ASSERT_EQ(o.size(), 1u);
        Box box = BoxOf(o);
        EXPECT_NEAR(box.minX, c.minX, 1e-9);
        EXPECT_NEAR(box.maxX, c.maxX, 1e-9);
        EXPECT_NEAR(box.minY, -c.halfY, 1e-9);
        EXPECT_NEAR(box.maxY, c.halfY, 1e-9);
    }
}

// An arc drawn with a rectangle is stroked with its x size and ends
// square; its chord is not swept.
TEST(TrueStrokes, RectangleArcHasSquareEnds) {
    std::string text = std::string(kHead) + "%ADD10R,0.1X0.04*%\nD10*G75*X10000Y0D02*G03X0Y10000I-10000J0D01*M02*\n";
    TestDrawing drawing;
    ASSERT_EQ(LoadView(text, drawing.get()), 1);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].type, 9u);
    EXPECT_EQ(o[0].penWidthX, 1000);
    EXPECT_EQ(o[1].type, 6u);
    EXPECT_EQ(o[2].type, 6u);
    Picture picture = Paint(drawing.get(), -0.2, -0.2, 1.2, 1.2, 200);
    ExpectProbes(picture, {{1.04, -0.04, true},  // the start's square corner
                           {-0.04, 1.04, true},  // the end's
                           {0.5, 0.5, false},    // the chord's middle
                           {0.71, 0.71, true}}); // on the arc
}

// ---- Holes -------------------------------------------------------------------------------

// Every standard aperture with a hole, flashed dark over a thin dark stripe
// and clear over a dark pour: the stripe and the pour show through the hole.
TEST(TrueHoles, EveryHoleShowsWhatLiesUnder) {
    struct Case {
        const char* aperture;
        double solidX, solidY; // a point of the solid part (inches from the flash)
    } cases[] = {
        {"C,0.4X0.2", 0, 0.15},         {"C,0.4X0.25X0.1", 0, 0.15},     {"R,0.4X0.3X0.15", 0.15, 0.1},
        {"R,0.4X0.3X0.2X0.1", 0, 0.12}, {"O,0.5X0.3X0.15", 0.1, 0.1},    {"O,0.3X0.5X0.1X0.3", 0, 0.2},
        {"P,0.5X6X15X0.2", 0, 0.18},    {"P,0.5X5X0X0.2X0.12", 0, 0.18}, {"O,0.5X0.3X0.4X0.1", 0.22, 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aperture);
        std::string text = std::string(kHead) + "%ADD10" + c.aperture +
                           "*%\n%ADD11C,0.02*%\n"
                           "D11*X-5000Y0D02*X5000Y0D01*\n"
                           "G36*X-5000Y-15000D02*X5000Y-15000D01*X5000Y-5000D01*X-5000Y-5000D01*G37*\n"
                           "D10*X0Y0D03*%LPC*%X0Y-10000D03*M02*\n";
        TestDrawing drawing;
        ASSERT_EQ(LoadView(text, drawing.get()), 1);
        Picture picture = Paint(drawing.get(), -0.5, -1.5, 0.5, 0.5, 400);
        ExpectProbes(picture, {{0, 0, true},                        // the stripe through the hole
                               {0, 0.03, false},                    // the hole beside the stripe
                               {c.solidX, c.solidY, true},          // the solid part
                               {0, -1.0, true},                     // the pour through the clear hole
                               {c.solidX, c.solidY - 1.0, false}}); // the clear solid part
    }
}

// A hole as large as the solid leaves nothing; a hole without size is no
// hole; a round hole that reaches out of a square is cut back to it.
TEST(TrueHoles, HolesOfNoSizeOrTooLarge) {
    std::string head = std::string(kHead);
    EXPECT_TRUE(TrueObjects(head + "%ADD10C,0.4X0.4*%D10*X0Y0D03*M02*\n").empty());
    EXPECT_TRUE(TrueObjects(head + "%ADD10C,0.4X0.5X0.5*%D10*X0Y0D03*M02*\n").empty());
    std::vector<DrawnObject> o = TrueObjects(head + "%ADD10R,0.4X0.3X0*%D10*X0Y0D03*M02*\n");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, 3u);

    TestDrawing drawing;
    ASSERT_EQ(LoadView(head + "%ADD10R,0.4X0.4X0.5*%D10*X0Y0D03*M02*\n", drawing.get()), 1);
    Picture picture = Paint(drawing.get(), -0.3, -0.3, 0.3, 0.3, 400);
    ExpectProbes(picture,
                 {{0.19, 0.19, true}, {-0.19, 0.19, true}, {0, 0, false}, {0.19, 0, false}, {0.25, 0.25, false}});
}

// ---- Arcs ------------------------------------------------------------------------------

// Each block's arc as libgerbv reads it: the centre from I and J (signed
// in G75, the quadrant that the motion picks in G74 and when no mode is
// named), the start point's radius, the short way from the start angle to
// the end angle in single-quadrant mode.
TEST(TrueArcs, CentreRadiusAndAnglesAsLibgerbvReadsThem) {
    struct Case {
        const char* mode;
        const char* block; // from (1, 0) or (0, 1) as written
        double cx, cy, radius, start, sweep;
    } cases[] = {
        {"", "X10000Y0D02*G03X0Y10000I10000J0D01*", 0, 0, 1, 0, 90},
        {"", "X10000Y0D02*G02X0Y10000I10000J0D01*", 2, 0, 1, 180, 26.56505117707799},
        {"", "X0Y10000D02*G02X10000Y0I0J10000D01*", 0, 0, 1, 0, 90},
        {"", "X0Y10000D02*G03X10000Y0I0J10000D01*", 0, 2, 1, 243.43494882292202, 26.56505117707799},
        {"G74*", "X10000Y0D02*G03X10000Y0I10000J0D01*", 0, 0, 1, 0, 0},
        {"G75*", "X10000Y0D02*G03X0Y10000I-10000J0D01*", 0, 0, 1, 0, 90},
        {"G75*", "X10000Y0D02*G03X10000Y0I-10000J0D01*", 0, 0, 1, 0, 360},
        {"G75*", "X10000Y0D02*G02X10000Y0I-10000J0D01*", 0, 0, 1, 0, 360},
        {"G75*", "X10000Y0D02*G02X0Y10000I-10000J0D01*", 0, 0, 1, 90, 270},
        {"G75*", "X10000Y0D02*G03X0Y11000I-10000J0D01*", 0, 0, 1, 0, 90},
        {"G75*%MIA1*%", "X10000Y0D02*G03X0Y10000I-10000J0D01*", 0, 0, 1, 90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + c.block);
        std::vector<DrawnObject> o =
            TrueObjects(std::string(kHead) + "%ADD10C,0.01*%D10*" + c.mode + c.block + "M02*\n");
        ASSERT_EQ(o.size(), 1u);
        ASSERT_EQ(o[0].type, 9u);
        EXPECT_NEAR(o[0].xs[0], c.cx * kUnits, kClose);
        EXPECT_NEAR(o[0].ys[0], c.cy * kUnits, kClose);
        EXPECT_NEAR(o[0].radius, c.radius * kUnits, kClose);
        EXPECT_NEAR(fmod(o[0].start + 360, 360), c.start, 1e-9);
        EXPECT_NEAR(o[0].sweep, c.sweep, 1e-9);
    }
}

// An arc block without radius (I and J both 0, or neither given) is drawn
// straight, in either quadrant mode; inside a region it is a straight edge.
TEST(TrueArcs, AnArcOfNoRadiusIsStraight) {
    for (const char* mode : {"G74*", "G75*"}) {
        SCOPED_TRACE(mode);
        std::vector<DrawnObject> o = TrueObjects(std::string(kHead) + "%ADD10C,0.01*%D10*" + mode +
                                                 "X10000Y0D02*G03X20000Y0I0J0D01*X20000Y0D01*M02*\n");
        ASSERT_EQ(o.size(), 2u);
        EXPECT_EQ(o[0].type, 2u);
        EXPECT_NEAR(o[0].xs[0], 1 * kUnits, kClose);
        EXPECT_NEAR(o[0].xs[1], 2 * kUnits, kClose);
        EXPECT_EQ(o[1].type, 2u); // a block of the circular mode without I and J: a dot
        EXPECT_EQ(o[1].xs[0], o[1].xs[1]);
    }
    std::vector<DrawnObject> o =
        TrueObjects(std::string(kHead) + "G75*G36*X0Y0D02*X10000Y0D01*G03X0Y10000I0J0D01*G01X0Y0D01*G37*M02*\n");
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, 6u);
    EXPECT_EQ(o[0].xs.size(), 4u);
}

// A region's arc is part of its contour: an arc that bites into the
// region leaves the bite open (a chord beside the contour would fill it).
TEST(TrueArcs, ARegionsArcIsPartOfItsContour) {
    std::string text = std::string(kHead) +
                       "G04 A square with a round bite out of its top edge*\n"
                       "G75*G36*X0Y0D02*X20000Y0D01*X20000Y20000D01*X15000Y20000D01*G02X5000Y20000I-5000J0D01*"
                       "G01X0Y20000D01*X0Y0D01*G37*M02*\n";
    TestDrawing drawing;
    ASSERT_EQ(LoadView(text, drawing.get()), 1);
    std::vector<DrawnObject> o = CollectObjects(drawing.get());
    ASSERT_EQ(o.size(), 1u);
    ASSERT_EQ(o[0].type, 6u);
    // the corners, and the arc's points on its circle between (1.5, 2) and (0.5, 2)
    size_t onArc = 0;
    for (size_t i = 0; i < o[0].xs.size(); ++i) {
        double r = hypot(o[0].xs[i] / kUnits - 1, o[0].ys[i] / kUnits - 2);
        if (fabs(r - 0.5) < 1e-9 && o[0].ys[i] / kUnits < 2) ++onArc;
    }
    EXPECT_GT(onArc, 8u);
    Picture picture = Paint(drawing.get(), -0.1, -0.1, 2.1, 2.1, 100);
    ExpectProbes(picture, {{1, 1.8, false}, {1, 1.4, true}, {0.2, 1.9, true}, {1.8, 1.9, true}});
}

// ---- Bare operation codes ------------------------------------------------------------

// "D01*" alone strokes where the pen stands: a dot of the aperture; alone
// in a region it repeats the vertex, and "D02*" alone closes the contour.
TEST(TrueDots, ABareD01IsADotOfTheAperture) {
    std::vector<DrawnObject> o = TrueObjects(
        std::string(kHead) + "%ADD10C,0.05*%%ADD11R,0.1X0.2*%D10*X10000Y0D02*D01*D11*X20000Y0D02*D01*M02*\n");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].type, 2u);
    EXPECT_EQ(o[0].xs[0], 1 * kUnits);
    EXPECT_EQ(o[0].xs[1], 1 * kUnits);
    EXPECT_EQ(o[0].ys[1], 0);
    EXPECT_EQ(o[0].penWidthX, 500);
    EXPECT_EQ(o[1].type, 3u); // a rectangle swept along no length: itself
    EXPECT_NEAR(o[1].xs[1] - o[1].xs[0], 0.1 * kUnits, kClose);
    EXPECT_NEAR(o[1].ys[1] - o[1].ys[0], 0.2 * kUnits, kClose);

    o = TrueObjects(std::string(kHead) +
                    "G36*X0Y0D02*X10000Y0D01*D01*X10000Y10000D01*D02*X0Y10000D01*X0Y0D01*G37*M02*\n");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].xs.size(), 4u); // (0, 0), (1, 0) twice, (1, 1)
    EXPECT_EQ(o[1].xs.size(), 3u); // from (1, 1)
}

// The host's view keeps its rules for the same blocks.
TEST(TrueDots, TheHostsViewKeepsABareD01AsAnOperationCode) {
    TestDrawing drawing;
    ASSERT_EQ(LoadView(std::string(kHead) + "%ADD10C,0.05*%D10*X10000Y0D02*D01*X10000Y0D02*M02*\n", drawing.get(),
                       FLT_VIEW_HOST),
              0);
    EXPECT_TRUE(CollectObjects(drawing.get()).empty());
}
