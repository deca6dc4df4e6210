// Every corpus file read by the filter and by gerbv's library, compared
// element by element.  libgerbv keeps each file as a list of nets in file
// order (coordinates and aperture sizes in inches, before the layer's
// offsets, mirroring, scaling and axis selection); the filter builds its
// objects in file order too.  Each net is turned into the objects the
// filter builds for it, in drawing units (the net's point moved, mirrored,
// scaled and swapped as its state says, times the drawing units per inch
// that fltScale reports), and the drawing's objects must follow one by one:
//
// - a flash: the objects of its aperture at its point (a circle, a
//   rectangle, an obround's rectangle and two half discs, a polygon's
//   vertices on its circle, each macro primitive's objects), holes after;
// - a stroke: a line between its ends whose pen is floor and ceil of the
//   aperture's width times the magnification; a rectangle's swept polygon
//   about the segment's middle;
// - an arc: its centre and both ends;
// - a region: the vertices of each contour, after the half discs of its
//   arcs.
//
// Points must agree within 1e-6 of the file unit.  A difference that comes
// from a rule the filter keeps is tolerated only where the table of kept
// differences names the file and the rule; any other difference fails.
//
// Both views are compared, each with its own table.  The host's view keeps
// the host toolkit's rules, and its table lists them.  The true view draws
// the board as the format defines it and as libgerbv records it: pens equal
// to the aperture's size within one drawing unit, dark and clear as the
// layer and image polarities make them, step-and-repeat copies (each
// element at every copy's place, before the next element, as gerbv draws
// them), the negative image's dark background first, knockouts, the image
// rotation and offset, and the apertures' shapes mirrored, scaled and
// swapped with the coordinates.  Its geometry is the format's and gerbv's:
// arcs where gerbv draws them (libgerbv's centre, size and angles, the
// short way between the angles; a single-quadrant arc whose ends lie at
// radii a rounding apart is gerbv's ellipse through both, ours the circle
// through the start, which may differ by the difference of the radii), an
// arc of no radius straight, a rectangle stroke the hull of the rectangle
// at both ends (its arcs with square ends), macro primitives turned about
// the flash point, a vector line its rectangle, a moire rings and two bars,
// a thermal one polygon of the ring beyond its gaps, and a flashed hole
// left open (the solid's pieces about it).  Its table names, for each
// difference not
// yet mended, the reading rule (the flag of ReadingRules) that owes it; an
// entry for a rule that changes what follows (step and repeat, the negative
// image, knockouts, the image rotation) makes the comparison expect the
// host's way for that rule in that file, so that one missing rule does not
// shift everything after it.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"
#include "tools/filter_calls.h"

#ifdef GERBFILT_HAVE_LIBGERBV
#include <gerbv.h>

// libgerbv and the toolkit below it keep allocations of their type system
// and caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgerbv\nleak:libglib\nleak:libgobject\nleak:libgdk\nleak:libgtk\nleak:libfontconfig\n"
           "leak:libcairo\nleak:libpango\n";
}
#endif

using testsupport::DrawnObject;

namespace {

// The rules by which the filter's objects differ from gerbv's reading.
enum Rule {
    RuleNone = 0,
    ArcRadiusFromEnd, // an arc's radius is its end point's distance from the centre
    QuadrantCentre,   // single-quadrant signs from the motion; multi-quadrant by default
    RectangleStroke,  // a rectangle is swept with its x size alone
    RotatedPrimitive, // a macro primitive is rotated about its own middle
    MoireDiscs,       // a moire's rings are filled discs
    ReservedNumber,   // a number reading exactly -1 or -9 is lowered by 0.00001
    ZeroRadiusArc,    // an arc about its own start point draws nothing
    BareOperation,    // "D01*" without coordinates only sets the operation
    // Rules of the true view not (yet) followed:
    StepAndRepeat,  // %SR copies are not drawn
    NegativeImage,  // %IPNEG: no dark image, its objects not clear
    Knockout,       // %KO: no knocked-out area
    ImageRotation,  // %IR: the image is not turned
    ShapeTransform, // %MI, %SF, %AS move the coordinates but leave the apertures' shapes
    MixedUnits,     // numbers stay in the unit in force when read, after a unit change
    UnequalRadii,   // an arc whose ends lie at radii more than a rounding apart
    RuleCount
};

const char* const kRuleNames[RuleCount] = {
    "none",
    "arc radius from the end point",
    "arc centre of another quadrant",
    "rectangle stroke",
    "macro primitive rotated about its own middle",
    "moire as discs",
    "number of -1 or -9 lowered",
    "arc of radius 0 draws nothing",
    "bare D01 draws nothing",
    "step and repeat not drawn",
    "negative image not drawn",
    "knockout not drawn",
    "image not rotated",
    "aperture shapes not transformed",
    "units mixed",
    "arc ends at unequal radii",
};

// The flag of ReadingRules (Common/rules.h) whose rule of the true view
// mends each difference.
const char* const kRuleOwners[RuleCount] = {
    "none",          "arcCentres",      "arcCentres", "sweptRectangles", "macroOrigin",   "moireRings",
    "exactNumbers",  "dotStrokes",      "dotStrokes", "stepAndRepeat",   "negativeImage", "knockout",
    "imageRotation", "shapeTransforms", "singleUnit", "arcCentres",
};

struct KeptDifference {
    const char* file;
    Rule rule;
    const char* why;
};

// Kept differences, each explained.
const KeptDifference kKept[] = {
    {"gerbv/test-image-offset-1.gbx", ReservedNumber,
     "%IOA-2.0B-1.0*%: the B offset reads -1.00001, as every number of exactly -1 does"},
    {"gerbv/test-layer-offset-1.gbx", ReservedNumber,
     "%OFA-2.0B-1.0*%: the B offset reads -1.00001, as every number of exactly -1 does"},
    {"gerbv/test-aperture-circle-1.gbx", ArcRadiusFromEnd,
     "hand-made arcs whose ends lie at different radii: ours take the end point's"},
    {"gerbv/test-aperture-rectangle-1.gbx", ArcRadiusFromEnd, "the same arcs as test-aperture-circle-1"},
    {"gerbv/test-aperture-rectangle-1.gbx", RectangleStroke,
     "rectangle strokes and arcs: swept with the x size, the sweep of an arc along its chord"},
    {"gerbv/top_sr.gbx", RectangleStroke, "strokes with rectangle apertures"},
    {"gerbv/test-layer-mode-1.gbx", ArcRadiusFromEnd,
     "thermals: each quarter's radius is that of its ends on the gaps' edges"},
    {"gerbv/dsp.GP1", ArcRadiusFromEnd, "thermals, as in test-layer-mode-1"},
    {"gerbv/am-test.gbx", ArcRadiusFromEnd, "a thermal, as in test-layer-mode-1"},
    {"gerbv/am-test.gbx", RotatedPrimitive,
     "rotated vector line, lower-left line and outline: turned about their own middles"},
    {"gerbv/am-test.gbx", MoireDiscs, "its moire: rings as filled discs"},
    {"gerbv/1.grb", QuadrantCentre,
     "single-quadrant arcs (G74): the centre's signs follow the motion, gerbv picks the quadrant that fits"},
    {"gerbv/1.grb", RotatedPrimitive,
     "its fiducial and pad macros' rotated vector lines and outlines: turned about their own middles"},
    {"gerbv/1.grb", ArcRadiusFromEnd, "arcs whose ends lie at radii a rounding apart"},
    {"gerbv/EtchLayer2Bottom.gdo", QuadrantCentre,
     "arcs without G74 or G75: multi-quadrant for us, single-quadrant for gerbv"},
    {"gerbv/EtchLayer2Bottom.gdo", ArcRadiusFromEnd, "arcs whose ends lie at radii a rounding apart"},
    {"gerbv/SE_SG_IF_V2.GTL", ArcRadiusFromEnd, "arcs whose ends lie at radii a rounding apart"},
    {"gerbv/l1-orig.grb", ArcRadiusFromEnd, "region arcs whose ends lie at radii a rounding apart"},
    {"limesdr/LimeSDR-USB_1v4.GTL", ArcRadiusFromEnd, "arcs whose ends lie at radii a rounding apart"},
    {"limesdr/LimeSDR-USB_1v4.GTL", BareOperation, "\"D01*\" alone inside regions: gerbv repeats the vertex"},
    {"limesdr/LimeSDR-USB_1v4.GTO", ArcRadiusFromEnd, "arcs whose ends lie at radii a rounding apart"},
    {"limesdr/LimeSDR-USB_1v4.GTO", ZeroRadiusArc, "a full circle of I-0J0: gerbv draws a dot, we nothing"},
};

// Kept differences of the true view: the rules not mended yet, each under
// the flag that owes it (kRuleOwners), and where libgerbv is lenient with
// an invalid file.  Every rule is mended and no corpus file needs
// leniency.  (openHoles: no corpus file flashes an aperture with a hole;
// the comparison follows them all, see OpenHoleFlash.)
const std::vector<KeptDifference> kKeptTrue = {};

enum View { HostView = 0, TrueView = 1 };

template <typename Table>
bool KeptIn(const Table& table, const std::string& file, Rule rule) {
    for (const KeptDifference& k : table)
        if (file == k.file && rule == k.rule) return true;
    return false;
}

bool Kept(const std::string& file, Rule rule, View view = HostView) {
    return view == TrueView ? KeptIn(kKeptTrue, file, rule) : KeptIn(kKept, file, rule);
}

// ---- The filter's side ------------------------------------------------------------

struct Ours {
    int32_t result = 0;
    double unitsPerInch = 1; // drawing units per inch
    double magnification = 1;
    double fileUnitsPerInch = 1; // 1 or 25.4
    std::vector<DrawnObject> objects;
};

// The host's view through fltLoad and fltScale, the true view through
// fltLoadView from the view's own start.
Ours ReadOurs(const std::string& path, View view = HostView) {
    Ours ours;
    testsupport::TestDrawing drawing;
    if (view == TrueView) {
        FilterViewRecord record{};
        record.view = FLT_VIEW_TRUE;
        ours.result = testsupport::LoadVectorView(path, drawing.get(), &record);
        ours.objects = testsupport::CollectObjects(drawing.get());
        if (ours.result == FLT_SUCCESS) {
            ours.unitsPerInch = record.unitsPerInch;
            ours.magnification = record.magnification;
            ours.fileUnitsPerInch = record.unit == FLT_UNIT_MILLIMETRE ? 25.4 : 1;
        }
        return ours;
    }
    ours.result = testsupport::LoadVector(path, drawing.get());
    ours.objects = testsupport::CollectObjects(drawing.get());
    FilterScaleRecord scale;
    if (filtercalls::LearnScale(fltScale, path.c_str(), &scale) == FLT_SUCCESS) {
        ours.unitsPerInch = scale.unitsPerInch;
        ours.magnification = scale.magnification;
        ours.fileUnitsPerInch = scale.unit == FLT_UNIT_MILLIMETRE ? 25.4 : 1;
    }
    return ours;
}

// A width in file units as the pens make it whole: floor and ceil of the
// width times the magnification, a result within a billionth of a whole
// number taken as it.
double Snapped(double units) {
    double whole = round(units);
    return fabs(units - whole) <= 1e-9 * std::max(1.0, fabs(units)) ? whole : units;
}

#ifdef GERBFILT_HAVE_LIBGERBV

struct Point {
    double x, y;
};

// One difference: where, which rule explains it (none when none does), and
// what.
struct Difference {
    Rule rule;
    std::string what;
};

// The comparison of one file.
class Comparer {
public:
    Comparer(const std::string& file, const Ours& ours, const gerbv_image_t* image, View view = HostView)
        : file_(file), ours_(ours), image_(image), view_(view) {
        tolerance_ = 1e-6 * ours.magnification;
        if (view_ == TrueView) {
            double turn = image_->info->imageRotation;
            if (turn != 0 && !Uses(ImageRotation, "the image is turned")) {
                turnCos_ = cos(turn);
                turnSin_ = sin(turn);
            }
            negative_ = image_->info->polarity == GERBV_POLARITY_NEGATIVE;
            if (negative_ && Uses(NegativeImage, "a negative image")) {
                negative_ = false;
                hostNegative_ = true;
            }
            shapes_ = !Kept(file_, ShapeTransform, view_);
            mixedUnits_ = Kept(file_, MixedUnits, view_);
            if (mixedUnits_) Note(MixedUnits, "a unit changed mid-file");
        }
    }

    void Run() {
        if (negative_) Background();
        bool inRegion = false;
        std::vector<RawPoint> contour;
        const gerbv_layer_t* layer = nullptr;
        int index = 0;
        for (const gerbv_net_t* net = image_->netlist; net != nullptr; net = net->next, ++index) {
            net_ = index;
            if (net->interpolation == GERBV_INTERPOLATION_DELETED) continue;
            if (net->layer != layer) {
                layer = net->layer;
                if (view_ == TrueView && layer != nullptr) KnockoutOf(net);
            }
            SetPolarity(net);
            std::vector<Point> copies = Copies(net);
            if (net->interpolation == GERBV_INTERPOLATION_PAREA_START) {
                inRegion = true;
                contour.clear();
                continue;
            }
            if (net->interpolation == GERBV_INTERPOLATION_PAREA_END) {
                EndContour(&contour, copies);
                inRegion = false;
                continue;
            }
            if (net->aperture_state == GERBV_APERTURE_STATE_FLASH) {
                for (const Point& c : copies) AtCopy(c, [&] { Flash(net); });
                continue;
            }
            if (inRegion) {
                if (net->aperture_state == GERBV_APERTURE_STATE_OFF) {
                    EndContour(&contour, copies);
                    continue;
                }
                if (contour.empty()) contour.push_back({net, net->start_x, net->start_y});
                contour.push_back({net, net->stop_x, net->stop_y});
                // the true view's region arcs are part of the contour
                if (IsArc(net) && view_ != TrueView)
                    for (const Point& c : copies) AtCopy(c, [&] { Chord(net); });
                continue;
            }
            if (net->aperture_state != GERBV_APERTURE_STATE_ON) continue;
            if (view_ != TrueView && net->cirseg != nullptr && !IsArc(net) && net->cirseg->width == 0 &&
                net->start_x == net->stop_x && net->start_y == net->stop_y) {
                // gerbv's dot for an arc about its own start point (the true
                // view's too: a stroke of no length).
                Note(ZeroRadiusArc, "an arc of radius 0");
                continue;
            }
            for (const Point& c : copies)
                AtCopy(c, [&] {
                    if (IsArc(net))
                        Arc(net);
                    else
                        Stroke(net);
                });
        }
        if (next_ < ours_.objects.size())
            Note(RuleNone,
                 std::to_string(ours_.objects.size() - next_) + " objects of ours left over after the last net");
    }

    std::vector<Difference> differences;
    std::set<Rule> rulesMet;

private:
    // A point of a net as libgerbv keeps it, mapped when it is compared.
    struct RawPoint {
        const gerbv_net_t* net;
        double x, y;
    };

    std::string file_;
    const Ours& ours_;
    const gerbv_image_t* image_;
    View view_;
    double tolerance_;
    size_t next_ = 0; // the next object of ours to match
    int net_ = 0;
    // The true view's image: turned (cosine and sine of %IR), negative,
    // the apertures' shapes transformed with the coordinates.
    double turnCos_ = 1, turnSin_ = 0;
    bool negative_ = false;     // the dark background is expected, polarities inverted
    bool hostNegative_ = false; // the host's way with %IPNEG: every object clear
    bool shapes_ = false;
    bool mixedUnits_ = false; // the host's way with a unit changed mid-file: each number in the unit in force
    // The copy of a step and repeat being compared (inches, added to the
    // net's coordinates), and whether the element is dark.
    double copyX_ = 0, copyY_ = 0;
    bool dark_ = true;

    // Whether the true view follows a rule that changes what follows, for
    // this file: false (and the kept difference met) when the table keeps
    // the host's way.
    bool Uses(Rule rule, const char* what) {
        if (!Kept(file_, rule, view_)) return false;
        Note(rule, what);
        return true;
    }

    template <typename F>
    void AtCopy(Point copy, F compare) {
        copyX_ = copy.x;
        copyY_ = copy.y;
        compare();
        copyX_ = copyY_ = 0;
    }

    // The copies of the net's step and repeat (inches), X outer, Y inner,
    // as gerbv draws them; one at the origin in the host's view.
    std::vector<Point> Copies(const gerbv_net_t* net) {
        std::vector<Point> copies;
        const gerbv_step_and_repeat_t* sr = net->layer != nullptr ? &net->layer->stepAndRepeat : nullptr;
        if (view_ != TrueView || sr == nullptr || (sr->X <= 1 && sr->Y <= 1) ||
            Uses(StepAndRepeat, "a step and repeat"))
            return {{0, 0}};
        for (int i = 0; i < sr->X; ++i)
            for (int j = 0; j < sr->Y; ++j) copies.push_back({i * sr->dist_X, j * sr->dist_Y});
        return copies;
    }

    // Whether the net's elements are dark: the layer's polarity, inverted
    // by a negative image (the host's view: clear on a negative image).
    void SetPolarity(const gerbv_net_t* net) {
        bool clear = net->layer != nullptr && net->layer->polarity == GERBV_POLARITY_CLEAR;
        dark_ = hostNegative_ ? false : clear == negative_;
    }

    // The negative image's background: our first object, dark, covering
    // everything else.
    void Background() {
        if (next_ >= ours_.objects.size()) {
            Note(RuleNone, "no background of the negative image");
            return;
        }
        const DrawnObject* o = &ours_.objects[next_++];
        if ((o->type != 3 && o->type != 6) || !Dark(o)) {
            Note(RuleNone, "the first object (type " + std::to_string(o->type) + ") is no dark background");
            return;
        }
        double x0 = *std::min_element(o->xs.begin(), o->xs.end()), x1 = *std::max_element(o->xs.begin(), o->xs.end());
        double y0 = *std::min_element(o->ys.begin(), o->ys.end()), y1 = *std::max_element(o->ys.begin(), o->ys.end());
        for (size_t i = next_; i < ours_.objects.size(); ++i) {
            const DrawnObject& other = ours_.objects[i];
            for (size_t k = 0; k < other.xs.size(); ++k)
                if (other.xs[k] < x0 - tolerance_ || other.xs[k] > x1 + tolerance_ || other.ys[k] < y0 - tolerance_ ||
                    other.ys[k] > y1 + tolerance_) {
                    Note(RuleNone, "object " + std::to_string(i) + " outside the negative image's background");
                    return;
                }
        }
    }

    // The knockout of the layer the net starts, as gerbv draws it before the
    // layer's first element: a rectangle about its box and border, clear for
    // KOC and dark for KOD (inverted on a negative image), in the image's
    // coordinates.
    void KnockoutOf(const gerbv_net_t* net) {
        const gerbv_knockout_t* ko = &net->layer->knockout;
        if (!ko->firstInstance || ko->type == GERBV_KNOCKOUT_TYPE_NOKNOCKOUT) return;
        if (Uses(Knockout, "a knockout")) return;
        bool saved = dark_;
        dark_ = (ko->polarity == GERBV_POLARITY_DARK) != negative_;
        double x0 = ko->lowerLeftX - ko->border, y0 = ko->lowerLeftY - ko->border;
        double x1 = ko->lowerLeftX + ko->width + ko->border, y1 = ko->lowerLeftY + ko->height + ko->border;
        Quad({MapImage(net, x0, y0), MapImage(net, x1, y0), MapImage(net, x1, y1), MapImage(net, x0, y1)}, "knockout",
             RuleNone);
        dark_ = saved;
    }

    static bool Dark(const DrawnObject* o) { return (o->hasBrush ? o->brushColour : o->penColour) != 0; }

    void Note(Rule rule, const std::string& what) {
        if (rule != RuleNone && Kept(file_, rule, view_)) {
            rulesMet.insert(rule);
            return;
        }
        if (differences.size() < 8)
            differences.push_back(
                {rule, "net " + std::to_string(net_) + ", object " + std::to_string(next_) + ": " + what});
        else if (differences.size() == 8)
            differences.push_back({rule, "..."});
    }

    // The next object of ours, or none (noted) when they are used up.
    const DrawnObject* Take(uint32_t type, const char* what) {
        if (next_ >= ours_.objects.size()) {
            Note(RuleNone, std::string("no object of ours left for ") + what);
            return nullptr;
        }
        const DrawnObject* o = &ours_.objects[next_++];
        if (o->type != type) {
            Note(RuleNone, std::string(what) + ": type " + std::to_string(o->type) + ", not " + std::to_string(type));
            return nullptr;
        }
        ExpectDark(o, what);
        return o;
    }

    // The true view's polarity: the object is dark exactly when the
    // element is.
    void ExpectDark(const DrawnObject* o, const char* what) {
        if (view_ == TrueView && Dark(o) != dark_)
            Note(RuleNone, std::string(what) + (dark_ ? " clear, gerbv dark" : " dark, gerbv clear"));
    }

    static bool IsArc(const gerbv_net_t* net) {
        return (net->interpolation == GERBV_INTERPOLATION_CW_CIRCULAR ||
                net->interpolation == GERBV_INTERPOLATION_CCW_CIRCULAR) &&
               net->cirseg != nullptr;
    }

    // File units per inch of gerbv's numbers: the filter keeps coordinates
    // in the unit in force when they are read, and sizes in the unit in
    // force when the aperture was defined.
    static double UnitOf(gerbv_unit_t unit) { return unit == GERBV_UNIT_MM ? 25.4 : 1; }
    // The true view draws the whole file in one unit, the drawing's.
    double Scale(const gerbv_net_t* net) const {
        if (view_ == TrueView && !mixedUnits_) return ours_.magnification * ours_.fileUnitsPerInch;
        return ours_.magnification * (net->state != nullptr ? UnitOf(net->state->unit) : ours_.fileUnitsPerInch);
    }

    // A point of the net in drawing units: the state's offsets, mirroring
    // and scale on the A and B axes, the axis selection, the image offset.
    // In the true view, a step and repeat's copy moves the net first, and
    // the image's rotation turns the result before the image offset.
    Point Map(const gerbv_net_t* net, double x, double y) const {
        const gerbv_netstate_t* s = net->state;
        double a = x + copyX_, b = y + copyY_;
        if (s != nullptr) {
            a = (a + s->offsetA) * s->scaleA;
            b = (b + s->offsetB) * s->scaleB;
            if (s->mirrorState == GERBV_MIRROR_STATE_FLIPA || s->mirrorState == GERBV_MIRROR_STATE_FLIPAB) a = -a;
            if (s->mirrorState == GERBV_MIRROR_STATE_FLIPB || s->mirrorState == GERBV_MIRROR_STATE_FLIPAB) b = -b;
            if (s->axisSelect == GERBV_AXIS_SELECT_SWAPAB) std::swap(a, b);
        }
        return Imaged(net, a, b);
    }

    // A point of the image's own coordinates (a knockout's) in drawing units.
    Point MapImage(const gerbv_net_t* net, double x, double y) const { return Imaged(net, x, y); }

    Point Imaged(const gerbv_net_t* net, double a, double b) const {
        if (turnSin_ != 0 || turnCos_ != 1) {
            double ta = a * turnCos_ - b * turnSin_;
            b = a * turnSin_ + b * turnCos_;
            a = ta;
        }
        a += image_->info->offsetA;
        b += image_->info->offsetB;
        double scale = Scale(net);
        return {a * scale, b * scale};
    }

    // The true view's map of an aperture's own shape (inches about the
    // flash point) into the image's directions: the net's mirroring, scale
    // and axis swap, then the image's rotation; the identity in the host's
    // view.  m[0] m[1] / m[2] m[3], row by row.
    struct Linear {
        double m[4];
        Point Of(double x, double y) const { return {m[0] * x + m[1] * y, m[2] * x + m[3] * y}; }
        double Scale() const { return sqrt(fabs(m[0] * m[3] - m[1] * m[2])); }
        bool Conformal() const {
            double s = Scale();
            auto same = [s](double a, double b) { return fabs(a - b) <= 1e-9 * std::max(1.0, s); };
            return (same(m[0], m[3]) && same(m[1], -m[2])) || (same(m[0], -m[3]) && same(m[1], m[2]));
        }
        Point Back(Point p) const {
            double det = m[0] * m[3] - m[1] * m[2];
            return {(m[3] * p.x - m[1] * p.y) / det, (-m[2] * p.x + m[0] * p.y) / det};
        }
    };
    Linear ShapeMap(const gerbv_net_t* net) const {
        Linear l = {{1, 0, 0, 1}};
        if (view_ != TrueView) return l;
        const gerbv_netstate_t* s = net->state;
        if (shapes_ && s != nullptr) {
            double sa = s->scaleA, sb = s->scaleB;
            if (s->mirrorState == GERBV_MIRROR_STATE_FLIPA || s->mirrorState == GERBV_MIRROR_STATE_FLIPAB) sa = -sa;
            if (s->mirrorState == GERBV_MIRROR_STATE_FLIPB || s->mirrorState == GERBV_MIRROR_STATE_FLIPAB) sb = -sb;
            l = s->axisSelect == GERBV_AXIS_SELECT_SWAPAB ? Linear{{0, sb, sa, 0}} : Linear{{sa, 0, 0, sb}};
        }
        return {{turnCos_ * l.m[0] - turnSin_ * l.m[2], turnCos_ * l.m[1] - turnSin_ * l.m[3],
                 turnSin_ * l.m[0] + turnCos_ * l.m[2], turnSin_ * l.m[1] + turnCos_ * l.m[3]}};
    }

    // How much wider than the aperture a round pen stroking from start to
    // stop (the net's own coordinates) is across the stroke, under the
    // net's scale factors: the true view's pens (1 in the host's view).
    double Across(const gerbv_net_t* net) {
        const gerbv_netstate_t* s = net->state;
        if (view_ != TrueView || s == nullptr || (s->scaleA == 1 && s->scaleB == 1)) return 1;
        if (!shapes_) {
            Note(ShapeTransform, "a pen under scale factors");
            return 1;
        }
        double sa = fabs(s->scaleA), sb = fabs(s->scaleB);
        double dx = net->stop_x - net->start_x, dy = net->stop_y - net->start_y;
        double nx = -sb * dy, ny = sa * dx, length = hypot(nx, ny);
        if (length == 0) return sqrt(sa * sb);
        nx /= length;
        ny /= length;
        return hypot(sa * nx, sb * ny);
    }

    // A size of the aperture (inches) in drawing units.
    double Length(const gerbv_aperture_t* aperture, double inches) const {
        if (view_ == TrueView && !mixedUnits_) return inches * ours_.fileUnitsPerInch * ours_.magnification;
        return inches * UnitOf(aperture->unit) * ours_.magnification;
    }

    // Within 1e-6 of the file unit, or 1e-9 of the value where it is
    // larger (the host's view: of the value in drawing units).
    bool Near(double a, double b) const {
        double magnitude = view_ == TrueView ? fabs(a) / ours_.magnification : fabs(a);
        return fabs(a - b) <= tolerance_ * std::max(1.0, magnitude * 1e-3);
    }
    bool Near(Point p, double x, double y) const { return Near(p.x, x) && Near(p.y, y); }

    static std::string Text(double x, double y) {
        char buffer[80];
        snprintf(buffer, sizeof buffer, "(%.9g, %.9g)", x, y);
        return buffer;
    }

    // A point of ours against gerbv's.  A point off by at most 0.00001 of
    // the file unit on either axis is what a number of -1 or -9 makes.
    void ExpectPoint(Rule rule, const char* what, Point want, double x, double y) {
        if (Near(want, x, y)) return;
        double lowered = 1.01e-5 * ours_.magnification;
        if (rule == RuleNone && fabs(want.x - x) <= lowered && fabs(want.y - y) <= lowered) rule = ReservedNumber;
        Note(rule, std::string(what) + " at " + Text(x, y) + ", gerbv " + Text(want.x, want.y));
    }

    void ExpectLength(Rule rule, const char* what, double want, double got) {
        if (!Near(want, got))
            Note(rule, std::string(what) + " " + std::to_string(got) + ", gerbv " + std::to_string(want));
    }

    // The corners of a rectangle object (its two corners) or a polygon.
    static std::vector<Point> Corners(const DrawnObject* o) {
        std::vector<Point> corners;
        if (o->type == 3 && o->xs.size() >= 2) {
            corners.push_back({o->xs[0], o->ys[0]});
            corners.push_back({o->xs[1], o->ys[0]});
            corners.push_back({o->xs[1], o->ys[1]});
            corners.push_back({o->xs[0], o->ys[1]});
        } else {
            for (size_t i = 0; i < o->xs.size(); ++i) corners.push_back({o->xs[i], o->ys[i]});
        }
        return corners;
    }

    // Pen widths of a stroke with the aperture's sizes w and h (inches):
    // floor and ceil of the size in file units times the magnification, a
    // size of 0 counting as one point of the unit in force.
    void ExpectPen(const gerbv_net_t* net, const gerbv_aperture_t* aperture, const DrawnObject* o, double w, double h) {
        if (view_ == TrueView) {
            // the aperture's size within one drawing unit
            double across = Across(net);
            double x = Length(aperture, w) * across, y = Length(aperture, h) * across;
            if (fabs(o->penWidthX - x) > 1 || fabs(o->penWidthY - y) > 1)
                Note(RuleNone, "pen " + std::to_string(o->penWidthX) + " by " + std::to_string(o->penWidthY) +
                                   ", aperture " + std::to_string(x) + " by " + std::to_string(y));
            return;
        }
        double point = (net->state != nullptr ? UnitOf(net->state->unit) : 1) / 72.0 * ours_.magnification;
        int32_t x = static_cast<int32_t>(floor(Snapped(w == 0 ? point : Length(aperture, w))));
        int32_t y = static_cast<int32_t>(ceil(Snapped(h == 0 ? point : Length(aperture, h))));
        if (o->penWidthX != x || o->penWidthY != y)
            Note(RuleNone, "pen " + std::to_string(o->penWidthX) + " by " + std::to_string(o->penWidthY) + ", not " +
                               std::to_string(x) + " by " + std::to_string(y));
    }

    const gerbv_aperture_t* ApertureOf(const gerbv_net_t* net) const {
        if (net->aperture < 0 || net->aperture >= APERTURE_MAX) return nullptr;
        return image_->aperture[net->aperture];
    }

    // ---- Strokes and arcs ------------------------------------------------------

    void Stroke(const gerbv_net_t* net) {
        const gerbv_aperture_t* a = ApertureOf(net);
        Point start = Map(net, net->start_x, net->start_y), stop = Map(net, net->stop_x, net->stop_y);
        if (a == nullptr) return;
        switch (a->type) {
            case GERBV_APTYPE_CIRCLE:
            case GERBV_APTYPE_POLYGON:
            case GERBV_APTYPE_OVAL: {
                const DrawnObject* o = Take(2, "stroke");
                if (o == nullptr) return;
                ExpectPoint(RuleNone, "stroke start", start, o->xs[0], o->ys[0]);
                ExpectPoint(RuleNone, "stroke end", stop, o->xs[1], o->ys[1]);
                ExpectPen(net, a, o, a->parameter[0], a->type == GERBV_APTYPE_OVAL ? a->parameter[1] : a->parameter[0]);
                return;
            }
            case GERBV_APTYPE_RECTANGLE: {
                if (view_ == TrueView) {
                    SweptRectangle(net, a, start, stop);
                    return;
                }
                const DrawnObject* o = Take(6, "rectangle stroke");
                if (o == nullptr || o->xs.size() != 4) return;
                double mx = (o->xs[0] + o->xs[1] + o->xs[2] + o->xs[3]) / 4;
                double my = (o->ys[0] + o->ys[1] + o->ys[2] + o->ys[3]) / 4;
                Point middle = {(start.x + stop.x) / 2, (start.y + stop.y) / 2};
                ExpectPoint(RuleNone, "rectangle stroke middle", middle, mx, my);
                Note(RectangleStroke, "a rectangle stroke");
                return;
            }
            case GERBV_APTYPE_MACRO:
                for (const gerbv_simplified_amacro_t* p = a->simplified; p != nullptr; p = p->next) {
                    const DrawnObject* o = Take(2, "macro stroke");
                    if (o == nullptr) return;
                    ExpectPoint(RuleNone, "macro stroke start", start, o->xs[0], o->ys[0]);
                    ExpectPoint(RuleNone, "macro stroke end", stop, o->xs[1], o->ys[1]);
                }
                return;
            default: return;
        }
    }

    // Twice the area of a polygon's corners.
    static double TwiceArea(const std::vector<Point>& p) {
        double area = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            const Point& q = p[(i + 1) % p.size()];
            area += p[i].x * q.y - q.x * p[i].y;
        }
        return area;
    }

    // The convex hull of points (counter-clockwise), collinear ones left out.
    static std::vector<Point> Hull(std::vector<Point> p) {
        std::sort(p.begin(), p.end(),
                  [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        std::vector<Point> hull(2 * p.size());
        size_t k = 0;
        auto turn = [](const Point& o, const Point& a, const Point& b) {
            return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
        };
        for (size_t i = 0; i < p.size(); ++i) {
            while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
            hull[k++] = p[i];
        }
        for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
            while (k >= t && turn(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
            hull[k++] = p[i - 1];
        }
        hull.resize(k > 1 ? k - 1 : k);
        return hull;
    }

    // The true view's rectangle stroke: the rectangle swept from start to
    // stop, the hull of its corners at both ends (gerbv's hexagon); ours is
    // that polygon, or a rectangle when it has four corners.  Every corner
    // of ours is a corner of an end's rectangle and the areas agree.
    void SweptRectangle(const gerbv_net_t* net, const gerbv_aperture_t* a, Point start, Point stop) {
        double w = Length(a, a->parameter[0]), h = Length(a, a->parameter[1]);
        shape_ = ShapeMap(net);
        std::vector<Point> candidates;
        for (const Point& end : {start, stop})
            for (const Point& corner :
                 {Point{-w / 2, -h / 2}, Point{w / 2, -h / 2}, Point{w / 2, h / 2}, Point{-w / 2, h / 2}}) {
                Point d = shape_.Of(corner.x, corner.y);
                candidates.push_back({end.x + d.x, end.y + d.y});
            }
        std::vector<Point> hull = Hull(candidates);
        uint32_t type = hull.size() == 4 && ours_.objects.size() > next_ && ours_.objects[next_].type == 3 ? 3 : 6;
        const DrawnObject* o = Take(type, "rectangle stroke");
        if (o == nullptr) return;
        std::vector<Point> corners = Corners(o);
        for (const Point& c : corners) {
            bool found = false;
            for (const Point& p : candidates) found = found || Near(p, c.x, c.y);
            if (!found) {
                Note(RuleNone, "rectangle stroke corner at " + Text(c.x, c.y) + ", no corner of the swept rectangle");
                return;
            }
        }
        double ours = fabs(TwiceArea(corners)), theirs = fabs(TwiceArea(hull));
        if (fabs(ours - theirs) > 4 * tolerance_ * (w + h + hypot(stop.x - start.x, stop.y - start.y)))
            Note(RuleNone,
                 "rectangle stroke of area " + std::to_string(ours / 2) + ", swept " + std::to_string(theirs / 2));
    }

    // The end points of an arc or chord of ours, from its centre, radius
    // and angles.
    static void Ends(const DrawnObject* o, Point* first, Point* second) {
        double r = o->radius, a = o->start * M_PI / 180, b = (o->start + o->sweep) * M_PI / 180;
        *first = {o->xs[0] + r * cos(a), o->ys[0] + r * sin(a)};
        *second = {o->xs[0] + r * cos(b), o->ys[0] + r * sin(b)};
    }

    // An arc of ours against gerbv's: the centre (a centre elsewhere is
    // what a different quadrant mode makes), then both ends in either order
    // (ours lie on the end point's radius).
    void CompareArc(const gerbv_net_t* net, const DrawnObject* o, const char* what) {
        if (view_ == TrueView) {
            CompareDrawnArc(net, o, what);
            return;
        }
        Point centre = Map(net, net->cirseg->cp_x, net->cirseg->cp_y);
        Point start = Map(net, net->start_x, net->start_y), stop = Map(net, net->stop_x, net->stop_y);
        if (!Near(centre, o->xs[0], o->ys[0])) {
            Note(QuadrantCentre,
                 std::string(what) + " centre at " + Text(o->xs[0], o->ys[0]) + ", gerbv " + Text(centre.x, centre.y));
            return;
        }
        Point first, second;
        Ends(o, &first, &second);
        double startRadius = hypot(start.x - centre.x, start.y - centre.y);
        double stopRadius = hypot(stop.x - centre.x, stop.y - centre.y);
        Rule rule = Near(startRadius, stopRadius) ? RuleNone : ArcRadiusFromEnd;
        bool forward = Near(start, first.x, first.y) && Near(stop, second.x, second.y);
        bool backward = Near(start, second.x, second.y) && Near(stop, first.x, first.y);
        if (!forward && !backward) {
            Note(rule, std::string(what) + " from " + Text(first.x, first.y) + " to " + Text(second.x, second.y) +
                           ", gerbv " + Text(start.x, start.y) + " to " + Text(stop.x, stop.y));
            return;
        }
        // The way round: the middles of both arcs.
        double ours = (o->start + o->sweep / 2) * M_PI / 180;
        double theirs = (net->cirseg->angle1 + net->cirseg->angle2) / 2 * M_PI / 180;
        Point middle = {centre.x + stopRadius * cos(theirs), centre.y + stopRadius * sin(theirs)};
        ExpectPoint(rule, (std::string(what) + " middle").c_str(), middle, o->xs[0] + o->radius * cos(ours),
                    o->ys[0] + o->radius * sin(ours));
    }

    // A point of gerbv's drawn arc at an angle (degrees): its centre, the
    // half width across and the half height up, in the net's coordinates.
    Point ArcPoint(const gerbv_net_t* net, double degrees) const {
        const gerbv_cirseg_t* c = net->cirseg;
        double r = degrees * M_PI / 180;
        return Map(net, c->cp_x + c->width / 2 * cos(r), c->cp_y + c->height / 2 * sin(r));
    }

    // How far gerbv's arc departs from a circle (drawing units): libgerbv
    // draws a single-quadrant arc whose ends lie at radii a rounding apart
    // as the ellipse through both, ours is the circle through the start.
    double ArcSlack(const gerbv_net_t* net) const {
        return fabs(net->cirseg->width - net->cirseg->height) / 2 * Scale(net);
    }

    // The true view's arc against the arc gerbv draws: the centre, the
    // radius, both ends in either order and the middle, from libgerbv's
    // centre, size and angles (the short way from the first angle to the
    // second).
    void CompareDrawnArc(const gerbv_net_t* net, const DrawnObject* o, const char* what) {
        const gerbv_cirseg_t* c = net->cirseg;
        Point centre = Map(net, c->cp_x, c->cp_y);
        double slack = ArcSlack(net);
        if (slack > 0.001 * Scale(net)) {
            Note(UnequalRadii, std::string(what) + ": ends at radii " + std::to_string(c->width / 2) + " and " +
                                   std::to_string(c->height / 2) + " from the centre");
            return;
        }
        auto near = [&](Point p, double x, double y) {
            return hypot(p.x - x, p.y - y) <= slack + 2 * tolerance_ || Near(p, x, y);
        };
        if (!near(centre, o->xs[0], o->ys[0])) {
            Note(RuleNone,
                 std::string(what) + " centre at " + Text(o->xs[0], o->ys[0]) + ", gerbv " + Text(centre.x, centre.y));
            return;
        }
        Point first, second;
        Ends(o, &first, &second);
        Point start = ArcPoint(net, c->angle1), stop = ArcPoint(net, c->angle2);
        bool forward = near(start, first.x, first.y) && near(stop, second.x, second.y);
        bool backward = near(start, second.x, second.y) && near(stop, first.x, first.y);
        if (!forward && !backward) {
            Note(RuleNone, std::string(what) + " from " + Text(first.x, first.y) + " to " + Text(second.x, second.y) +
                               ", gerbv " + Text(start.x, start.y) + " to " + Text(stop.x, stop.y));
            return;
        }
        double ours = (o->start + o->sweep / 2) * M_PI / 180;
        Point middle = ArcPoint(net, (c->angle1 + c->angle2) / 2);
        double x = o->xs[0] + o->radius * cos(ours), y = o->ys[0] + o->radius * sin(ours);
        if (!near(middle, x, y))
            Note(RuleNone, std::string(what) + " middle at " + Text(x, y) + ", gerbv " + Text(middle.x, middle.y));
    }

    // The square ends of an arc stroked with a rectangle (the true view):
    // two squares of half the pen's width beyond the arc's ends.
    void SquareEnds(const gerbv_net_t* net, double w) {
        const gerbv_cirseg_t* c = net->cirseg;
        Point centre = Map(net, c->cp_x, c->cp_y);
        Point ends[2] = {ArcPoint(net, c->angle1), ArcPoint(net, c->angle2)};
        for (int k = 0; k < 2; ++k) {
            const DrawnObject* o = Take(6, "square end");
            if (o == nullptr || o->xs.size() != 4) return;
            Point mean = {(o->xs[0] + o->xs[1] + o->xs[2] + o->xs[3]) / 4,
                          (o->ys[0] + o->ys[1] + o->ys[2] + o->ys[3]) / 4};
            bool found = false;
            for (const Point& e : ends) {
                double rx = e.x - centre.x, ry = e.y - centre.y, r = hypot(rx, ry);
                if (r == 0) continue;
                for (double side : {-1.0, 1.0}) {
                    Point want = {e.x - side * ry / r * w / 4, e.y + side * rx / r * w / 4};
                    found =
                        found || hypot(want.x - mean.x, want.y - mean.y) <= ArcSlack(net) + w * 1e-3 + 2 * tolerance_;
                }
            }
            if (!found) Note(RuleNone, "square end about " + Text(mean.x, mean.y) + ", beyond no end of the arc");
        }
    }

    void Arc(const gerbv_net_t* net) {
        const gerbv_aperture_t* a = ApertureOf(net);
        if (view_ == TrueView && a != nullptr && a->type == GERBV_APTYPE_RECTANGLE) {
            // the x size's pen, with square ends
            const DrawnObject* o = Take(9, "arc");
            if (o == nullptr) return;
            CompareArc(net, o, "arc");
            ExpectPen(net, a, o, a->parameter[0], a->parameter[0]);
            SquareEnds(net, Length(a, a->parameter[0]));
            return;
        }
        if (a != nullptr && a->type == GERBV_APTYPE_RECTANGLE) {
            // The rectangle's sweep along the chord comes first.
            Take(6, "rectangle swept along an arc's chord");
            Note(RectangleStroke, "a rectangle along an arc");
        }
        const DrawnObject* o = Take(9, "arc");
        if (o == nullptr) return;
        CompareArc(net, o, "arc");
        if (a != nullptr && (a->type == GERBV_APTYPE_CIRCLE || a->type == GERBV_APTYPE_POLYGON))
            ExpectPen(net, a, o, a->parameter[0], a->parameter[0]);
        if (a != nullptr && a->type == GERBV_APTYPE_OVAL) ExpectPen(net, a, o, a->parameter[0], a->parameter[1]);
    }

    void Chord(const gerbv_net_t* net) {
        const DrawnObject* o = Take(12, "region arc");
        if (o == nullptr) return;
        CompareArc(net, o, "region arc");
    }

    // A region's contour at each copy of its step and repeat.
    void EndContour(std::vector<RawPoint>* raw, const std::vector<Point>& copies) {
        if (raw->empty()) return;
        for (const Point& c : copies)
            AtCopy(c, [&] {
                std::vector<Point> contour;
                for (const RawPoint& p : *raw) contour.push_back(Map(p.net, p.x, p.y));
                if (view_ == TrueView)
                    CompareArcContour(*raw, contour);
                else
                    CompareContour(&contour);
            });
        raw->clear();
    }

    // The true view's contour: gerbv's vertices in order, and between the
    // two ends of each arc, the arc's points, on the arc gerbv draws.
    void CompareArcContour(const std::vector<RawPoint>& raw, const std::vector<Point>& contour) {
        const DrawnObject* o = Take(6, "region");
        if (o == nullptr) return;
        size_t k = 0, count = o->xs.size();
        for (size_t i = 0; i < contour.size(); ++i) {
            const gerbv_net_t* net = raw[i].net;
            if (i > 0 && IsArc(net)) {
                const gerbv_cirseg_t* c = net->cirseg;
                Point centre = Map(net, c->cp_x, c->cp_y), middle = ArcPoint(net, (c->angle1 + c->angle2) / 2);
                double radius = c->width / 2 * Scale(net), slack = ArcSlack(net) + 2 * tolerance_;
                double half = fabs(c->angle2 - c->angle1) / 2 * M_PI / 180;
                double mx = middle.x - centre.x, my = middle.y - centre.y, m = hypot(mx, my);
                // each point further along the arc from its start than the
                // one before: the signed turn from the arc's middle
                auto along = [&](double x, double y) {
                    double dx = x - centre.x, dy = y - centre.y;
                    return atan2(mx * dy - my * dx, mx * dx + my * dy);
                };
                double from = along(contour[i - 1].x, contour[i - 1].y), before = from;
                for (; k < count && !Near(contour[i], o->xs[k], o->ys[k]); ++k) {
                    double now = along(o->xs[k], o->ys[k]);
                    // a full turn starts opposite its middle, either way
                    if (before == from && fabs(from) > M_PI - 1e-6) from = before = now > 0 ? M_PI : -M_PI;
                    if (from > 0 ? !(now < before) : !(now > before)) {
                        Note(RuleNone, "region arc point " + std::to_string(k) + " not further along the arc");
                        return;
                    }
                    before = now;
                    double dx = o->xs[k] - centre.x, dy = o->ys[k] - centre.y, d = hypot(dx, dy);
                    double turn =
                        d > 0 && m > 0 ? acos(std::max(-1.0, std::min(1.0, (dx * mx + dy * my) / (d * m)))) : 0;
                    if (fabs(d - radius) > slack || turn > half + 1e-6) {
                        Note(RuleNone, "region arc point " + std::to_string(k) + " at " + Text(o->xs[k], o->ys[k]) +
                                           ", off gerbv's arc about " + Text(centre.x, centre.y));
                        return;
                    }
                }
            }
            if (k >= count || !Near(contour[i], o->xs[k], o->ys[k])) {
                Note(RuleNone, "region vertex " + std::to_string(k) + " of " + std::to_string(count) +
                                   ", not gerbv's " + Text(contour[i].x, contour[i].y));
                return;
            }
            ++k;
        }
        if (k != count)
            Note(RuleNone, "region of " + std::to_string(count) + " vertices, gerbv's ends at " + std::to_string(k));
    }

    void CompareContour(std::vector<Point>* contour) {
        if (contour->empty()) return;
        const DrawnObject* o = Take(6, "region");
        if (o != nullptr) {
            if (o->xs.size() != contour->size()) {
                // A bare D01 is a vertex of gerbv's on the one before it.
                std::vector<Point> ours, theirs;
                for (size_t i = 0; i < o->xs.size(); ++i)
                    if (ours.empty() || !Near(ours.back(), o->xs[i], o->ys[i])) ours.push_back({o->xs[i], o->ys[i]});
                for (const Point& p : *contour)
                    if (theirs.empty() || !Near(theirs.back(), p.x, p.y)) theirs.push_back(p);
                bool same = ours.size() == theirs.size();
                for (size_t i = 0; same && i < ours.size(); ++i) same = Near(theirs[i], ours[i].x, ours[i].y);
                Note(same ? BareOperation : RuleNone, "region of " + std::to_string(o->xs.size()) +
                                                          " vertices, gerbv " + std::to_string(contour->size()));
            } else {
                for (size_t i = 0; i < contour->size(); ++i)
                    if (!Near((*contour)[i], o->xs[i], o->ys[i])) {
                        Note(RuleNone, "region vertex " + std::to_string(i) + " at " + Text(o->xs[i], o->ys[i]) +
                                           ", gerbv " + Text((*contour)[i].x, (*contour)[i].y));
                        break;
                    }
            }
        }
        contour->clear();
    }

    // ---- Flashes -----------------------------------------------------------------

    void Circle(Point centre, double radius, const char* what) {
        const DrawnObject* o = Take(8, what);
        if (o == nullptr) return;
        ExpectPoint(RuleNone, what, centre, o->xs[0], o->ys[0]);
        ExpectLength(RuleNone, "radius", radius * shape_.Scale(), o->radius);
    }

    // Four corners, in any order, of a rectangle object (a polygon when
    // turned).
    void Quad(const std::vector<Point>& want, const char* what, Rule rule) {
        const DrawnObject* o = Take(ours_.objects.size() > next_ && ours_.objects[next_].type == 3 ? 3 : 6, what);
        if (o == nullptr) return;
        std::vector<Point> corners = Corners(o);
        if (corners.size() != 4) {
            Note(RuleNone, std::string(what) + " of " + std::to_string(corners.size()) + " corners");
            return;
        }
        for (const Point& p : want) {
            bool found = false;
            for (const Point& c : corners) found = found || Near(p, c.x, c.y);
            if (!found) {
                Note(rule, std::string(what) + ": no corner of ours at gerbv's " + Text(p.x, p.y));
                return;
            }
        }
    }

    // The aperture's shape map of the element being compared.
    Linear shape_ = {{1, 0, 0, 1}};

    void Rectangle(Point centre, double w, double h, const char* what, Rule rule = RuleNone) {
        if (view_ == TrueView) {
            std::vector<Point> want;
            for (const Point& corner :
                 {Point{-w / 2, -h / 2}, Point{w / 2, -h / 2}, Point{w / 2, h / 2}, Point{-w / 2, h / 2}}) {
                Point d = shape_.Of(corner.x, corner.y);
                want.push_back({centre.x + d.x, centre.y + d.y});
            }
            Quad(want, what, rule);
            return;
        }
        const DrawnObject* o = Take(3, what);
        if (o == nullptr || o->xs.size() < 2) return;
        ExpectPoint(rule, what, {centre.x - w / 2, centre.y - h / 2}, std::min(o->xs[0], o->xs[1]),
                    std::min(o->ys[0], o->ys[1]));
        ExpectPoint(rule, what, {centre.x + w / 2, centre.y + h / 2}, std::max(o->xs[0], o->xs[1]),
                    std::max(o->ys[0], o->ys[1]));
    }

    void Polygon(Point centre, double radius, int vertices, const char* what, Rule rule = RuleNone) {
        const DrawnObject* o = Take(6, what);
        if (o == nullptr) return;
        if (static_cast<int>(o->xs.size()) != vertices) {
            Note(RuleNone, std::string(what) + " of " + std::to_string(o->xs.size()) + " vertices, not " +
                               std::to_string(vertices));
            return;
        }
        // A shape map that is not a turn and a scale makes the circle an
        // ellipse: its vertices are on the circle once mapped back.
        bool round = shape_.Conformal();
        for (size_t i = 0; i < o->xs.size(); ++i) {
            Point d = {o->xs[i] - centre.x, o->ys[i] - centre.y};
            if (!round) d = shape_.Back(d);
            if (!Near(round ? radius : radius / shape_.Scale(), hypot(d.x, d.y))) {
                Note(rule, std::string(what) + " vertex " + std::to_string(i) + " off its circle");
                return;
            }
        }
    }

    // A hole of the host's view: drawn clear over what lies under it.
    void Hole(Point at, const gerbv_aperture_t* a, int first) {
        int count = a->nuf_parameters - first;
        if (count != 1 && count != 2) return;
        // the true view's holes are open (OpenHoleFlash): none drawn
        if (view_ == TrueView) return;
        bool saved = dark_;
        dark_ = !dark_;
        if (count == 1) Circle(at, Length(a, a->parameter[first]) / 2, "round hole");
        if (count == 2)
            Rectangle(at, Length(a, a->parameter[first]), Length(a, a->parameter[first + 1]), "square hole");
        dark_ = saved;
    }

    // Objects of ours that lie within `reach` of the flash point and leave
    // the hole (round of radius holeR, or rectangular of half sizes hx, hy)
    // open: `count` of them, of the given type.
    void Pieces(Point at, uint32_t type, int count, double reach, double holeR, double hx, double hy,
                const char* what) {
        for (int i = 0; i < count; ++i) {
            const DrawnObject* o = Take(type, what);
            if (o == nullptr) return;
            double extra = type == 12 || type == 8 ? o->radius : 0;
            for (size_t k = 0; k < o->xs.size(); ++k) {
                double dx = o->xs[k] - at.x, dy = o->ys[k] - at.y;
                bool inHole = holeR > 0 ? hypot(dx, dy) < holeR - 2 * tolerance_
                                        : fabs(dx) < hx - 2 * tolerance_ && fabs(dy) < hy - 2 * tolerance_;
                if (hypot(dx, dy) > reach + extra + 2 * tolerance_ || (extra == 0 && inHole)) {
                    Note(RuleNone, std::string(what) + " point at " + Text(o->xs[k], o->ys[k]) +
                                       (inHole ? ", inside the hole" : ", beyond the aperture"));
                    return;
                }
            }
        }
    }

    // The number of a centred rectangle's sides (half sizes a, b) beyond
    // which some of the points lie.
    static int SidesPassed(const std::vector<Point>& points, Point at, double a, double b) {
        int sides = 0;
        for (int side = 0; side < 4; ++side) {
            bool passed = false;
            for (const Point& p : points) {
                double along = side == 0 ? p.x - at.x : side == 1 ? p.y - at.y : side == 2 ? at.x - p.x : at.y - p.y;
                passed = passed || along > (side % 2 == 0 ? a : b);
            }
            sides += passed ? 1 : 0;
        }
        return sides;
    }

    // A disc about q less a centred rectangle (half sizes a, b) about at:
    // the whole disc when one side's half-plane holds it, else a chord
    // beyond each side it crosses.
    void DiscLessRectangle(Point at, Point q, double r, double a, double b, const char* what) {
        double d[4] = {a - (q.x - at.x), b - (q.y - at.y), a + (q.x - at.x), b + (q.y - at.y)};
        for (double side : d)
            if (side <= -r) {
                Circle(q, r, what);
                return;
            }
        for (double side : d)
            if (side < r) {
                const DrawnObject* o = Take(12, what);
                if (o == nullptr) return;
                ExpectPoint(RuleNone, what, q, o->xs[0], o->ys[0]);
                ExpectLength(RuleNone, "chord radius", r, o->radius);
            }
    }

    // The true view's flash of an aperture with a hole: the solid less the
    // hole, which shows what lies under it (Common/holes.cpp): a round hole
    // in a circle is a ring; a rectangular hole leaves the chords,
    // rectangles or polygons beyond its sides; a round hole in any other
    // shape is one polygon.  False when the aperture has no hole.
    bool OpenHoleFlash(Point at, const gerbv_aperture_t* a, int first) {
        int count = a->nuf_parameters - first;
        if (count != 1 && count != 2) return false;
        double hw = Length(a, a->parameter[first]), hh = count == 2 ? Length(a, a->parameter[first + 1]) : 0;
        if (hw <= 0 || (count == 2 && hh <= 0)) return false;
        bool round = count == 1;
        double p0 = Length(a, a->parameter[0]), p1 = Length(a, a->parameter[1]);
        switch (a->type) {
            case GERBV_APTYPE_CIRCLE: {
                double r = p0 / 2;
                if (!round) {
                    DiscLessRectangle(at, at, r, hw / 2, hh / 2, "circle less its hole");
                } else if (hw / 2 < r) {
                    const DrawnObject* o = Take(9, "ring");
                    if (o == nullptr) return true;
                    ExpectPoint(RuleNone, "ring centre", at, o->xs[0], o->ys[0]);
                    ExpectLength(RuleNone, "ring radius", (r + hw / 2) / 2, o->radius);
                    if (o->sweep != 360 || fabs(o->penWidthX - (r - hw / 2)) > 1)
                        Note(RuleNone, "ring of " + std::to_string(o->sweep) + " degrees, " +
                                           std::to_string(o->penWidthX) + " wide");
                }
                return true;
            }
            case GERBV_APTYPE_RECTANGLE: {
                double reach = hypot(p0, p1) / 2;
                if (round) {
                    Pieces(at, 6, 1, reach, hw / 2, 0, 0, "rectangle less its hole");
                } else {
                    int pieces = (hh < p1 ? 2 : 0) + (hw < p0 ? 2 : 0);
                    Pieces(at, 3, pieces, reach, 0, hw / 2, hh / 2, "rectangle less its hole");
                }
                return true;
            }
            case GERBV_APTYPE_OVAL: {
                double reach = std::max(p0, p1) / 2;
                if (round) {
                    Pieces(at, 6, 1, reach, hw / 2, 0, 0, "obround less its hole");
                    return true;
                }
                bool level = p0 >= p1;
                double r = (level ? p1 : p0) / 2, shift = (level ? p0 - p1 : p1 - p0) / 2;
                double halfX = level ? shift : r, halfY = level ? r : shift;
                if (halfX > 0 && halfY > 0) {
                    int pieces = (hh / 2 < halfY ? 2 : 0) + (hw / 2 < halfX ? 2 : 0);
                    Pieces(at, 3, pieces, reach, 0, hw / 2, hh / 2, "obround less its hole");
                }
                Point end = {at.x + (level ? shift : 0), at.y + (level ? 0 : shift)};
                DiscLessRectangle(at, end, r, hw / 2, hh / 2, "obround end less its hole");
                if (shift > 0)
                    DiscLessRectangle(at, {2 * at.x - end.x, 2 * at.y - end.y}, r, hw / 2, hh / 2,
                                      "obround end less its hole");
                return true;
            }
            case GERBV_APTYPE_POLYGON: {
                if (round) {
                    Pieces(at, 6, 1, p0 / 2, hw / 2, 0, 0, "polygon less its hole");
                    return true;
                }
                std::vector<Point> vertices;
                int n = static_cast<int>(a->parameter[1]);
                for (int i = 0; i < n; ++i) {
                    double turn = (a->parameter[2] + 360.0 * i / n) * M_PI / 180;
                    vertices.push_back({at.x + p0 / 2 * cos(turn), at.y + p0 / 2 * sin(turn)});
                }
                Pieces(at, 6, SidesPassed(vertices, at, hw / 2, hh / 2), p0 / 2, 0, hw / 2, hh / 2,
                       "polygon less its hole");
                return true;
            }
            default: return false;
        }
    }

    void Flash(const gerbv_net_t* net) {
        const gerbv_aperture_t* a = ApertureOf(net);
        Point at = Map(net, net->stop_x, net->stop_y);
        if (a == nullptr) return;
        shape_ = ShapeMap(net);
        if (view_ == TrueView) {
            int first = a->type == GERBV_APTYPE_CIRCLE    ? 1
                        : a->type == GERBV_APTYPE_POLYGON ? 3
                        : a->type == GERBV_APTYPE_MACRO   ? 0
                                                          : 2;
            if (first > 0 && OpenHoleFlash(at, a, first)) return;
        }
        double p0 = Length(a, a->parameter[0]), p1 = Length(a, a->parameter[1]);
        switch (a->type) {
            case GERBV_APTYPE_CIRCLE:
                Circle(at, p0 / 2, "circle flash");
                Hole(at, a, 1);
                return;
            case GERBV_APTYPE_RECTANGLE:
                Rectangle(at, p0, p1, "rectangle flash");
                Hole(at, a, 2);
                return;
            case GERBV_APTYPE_OVAL:
                if (p1 > p0)
                    Rectangle(at, p0, p1 - p0, "obround flash");
                else
                    Rectangle(at, p0 - p1, p1, "obround flash");
                for (int i = 0; i < 2; ++i) {
                    // an end that the shape map does not keep round is a polygon
                    const DrawnObject* o = Take(shape_.Conformal() ? 12 : 6, "obround end");
                    if (o != nullptr && shape_.Conformal())
                        ExpectLength(RuleNone, "obround end radius", std::min(p0, p1) / 2 * shape_.Scale(), o->radius);
                }
                Hole(at, a, 2);
                return;
            case GERBV_APTYPE_POLYGON:
                Polygon(at, p0 / 2 * shape_.Scale(), static_cast<int>(a->parameter[1]), "polygon flash");
                Hole(at, a, 3);
                return;
            case GERBV_APTYPE_MACRO:
                for (const gerbv_simplified_amacro_t* p = a->simplified; p != nullptr; p = p->next) Primitive(a, at, p);
                return;
            default: return;
        }
    }

    // Points of a primitive at (x, y) of the flash point, turned by the
    // primitive's rotation about the flash point as gerbv turns them.
    struct Frame {
        Point at;
        double c, s;
        Linear shape; // the true view's map of the aperture's shape
        Point Of(double x, double y) const {
            Point d = shape.Of(x * c - y * s, x * s + y * c);
            return {at.x + d.x, at.y + d.y};
        }
    };

    // A rectangle of a macro, its four corners (drawing units, about the
    // flash point) as gerbv places them: ours is an axis-aligned rectangle
    // when not rotated, a polygon of the rectangle turned about its own
    // middle otherwise.
    void MacroRectangle(const Frame& f, double rotation, double x0, double y0, double x1, double y1, const char* what) {
        if (rotation == 0) {
            Rectangle(f.Of((x0 + x1) / 2, (y0 + y1) / 2), x1 - x0, y1 - y0, what);
            return;
        }
        // Turned by a quarter, a rectangle stays one; by other angles it
        // becomes a polygon.
        const DrawnObject* o = Take(ours_.objects.size() > next_ && ours_.objects[next_].type == 3 ? 3 : 6, what);
        if (o == nullptr) return;
        std::vector<Point> corners = Corners(o);
        if (corners.size() != 4) {
            Note(RuleNone, std::string(what) + " of " + std::to_string(corners.size()) + " corners");
            return;
        }
        Point want[4] = {f.Of(x0, y0), f.Of(x1, y0), f.Of(x1, y1), f.Of(x0, y1)};
        for (const Point& p : want) {
            bool found = false;
            for (const Point& c : corners) found = found || Near(p, c.x, c.y);
            if (!found) {
                Note(RotatedPrimitive, std::string(what) + ": no corner of ours at gerbv's " + Text(p.x, p.y));
                return;
            }
        }
    }

    void Primitive(const gerbv_aperture_t* a, Point at, const gerbv_simplified_amacro_t* p) {
        const double* q = p->parameter;
        auto L = [&](double inches) { return Length(a, inches); };
        auto frame = [&](double degrees) {
            double r = degrees * M_PI / 180;
            return Frame{at, degrees == 0 ? 1 : cos(r), degrees == 0 ? 0 : sin(r), shape_};
        };
        // The exposure of the primitives that have one: off draws clear.
        bool saved = dark_;
        bool exposed = true;
        switch (p->type) {
            case GERBV_APTYPE_MACRO_CIRCLE:
            case GERBV_APTYPE_MACRO_OUTLINE:
            case GERBV_APTYPE_MACRO_POLYGON:
            case GERBV_APTYPE_MACRO_LINE20:
            case GERBV_APTYPE_MACRO_LINE21:
            case GERBV_APTYPE_MACRO_LINE22: exposed = q[0] != 0; break;
            default: break;
        }
        if (!exposed) dark_ = !dark_;
        ComparePrimitive(p, q, L, frame);
        dark_ = saved;
    }

    // The true view's moire: stroked rings of the ring thickness (a ring
    // with no room inside a disc, the last), then the crosshair's two bars,
    // all turned in the frame.
    template <typename LengthOf>
    void MoireRings(const double* q, LengthOf L, const Frame& f) {
        Point centre = f.Of(L(q[0]), L(q[1]));
        double outer = L(q[2]), thickness = L(q[3]), gap = L(q[4]);
        int rings = std::min(static_cast<int>(q[5]), 100);
        for (int i = 0; i < rings && thickness > 0 && outer > 0; ++i) {
            double inner = outer - 2 * thickness;
            if (inner <= 0) {
                Circle(centre, outer / 2, "moire disc");
                break;
            }
            const DrawnObject* o = Take(9, "moire ring");
            if (o == nullptr) return;
            ExpectPoint(RuleNone, "moire ring centre", centre, o->xs[0], o->ys[0]);
            ExpectLength(RuleNone, "moire ring radius", (outer + inner) / 4, o->radius);
            if (o->sweep != 360) Note(RuleNone, "moire ring of " + std::to_string(o->sweep) + " degrees");
            if (fabs(o->penWidthX - thickness) > 1)
                Note(RuleNone, "moire ring " + std::to_string(o->penWidthX) + " wide, " + std::to_string(thickness));
            outer -= 2 * (thickness + gap);
        }
        double length = L(q[7]), width = L(q[6]);
        if (length <= 0 || width <= 0) return;
        for (int bar = 0; bar < 2; ++bar) {
            double hx = (bar == 0 ? length : width) / 2, hy = (bar == 0 ? width : length) / 2;
            std::vector<Point> want;
            for (const Point& corner : {Point{-hx, -hy}, Point{hx, -hy}, Point{hx, hy}, Point{-hx, hy}}) {
                Point d = f.Of(corner.x, corner.y);
                want.push_back({centre.x + d.x - f.at.x, centre.y + d.y - f.at.y});
            }
            Quad(want, "moire crosshair", RuleNone);
        }
    }

    // The true view's thermal: one polygon of the four quarters of the ring
    // beyond its gaps.  Every corner lies on one of the ring's circles or on
    // a gap's edge, beyond both gaps, and the polygon covers the ring's
    // area beyond them to within the flattening of its arcs.
    template <typename LengthOf>
    void ThermalRing(const double* q, LengthOf L, const Frame& f) {
        Point centre = f.Of(L(q[0]), L(q[1]));
        double ro = L(q[2]) / 2, ri = std::max(0.0, L(q[3]) / 2), h = L(q[4]) / 2;
        if (!(ro > ri) || h * sqrt(2.0) >= ro) return;
        const DrawnObject* o = Take(6, "thermal");
        if (o == nullptr) return;
        // the frame's turn, undone about the centre
        Point ux = f.Of(1, 0), uy = f.Of(0, 1);
        double c = ux.x - f.at.x, s = ux.y - f.at.y, scale = hypot(c, s);
        (void)uy;
        std::vector<Point> corners;
        double slack = 2 * tolerance_ + 1e-9 * ro;
        for (size_t i = 0; i < o->xs.size(); ++i) {
            double dx = o->xs[i] - centre.x, dy = o->ys[i] - centre.y;
            double x = (dx * c + dy * s) / (scale * scale), y = (-dx * s + dy * c) / (scale * scale);
            double r = hypot(x, y);
            bool onCircle = fabs(r - ro) <= slack || fabs(r - ri) <= slack;
            bool onGap = fabs(fabs(x) - h) <= slack || fabs(fabs(y) - h) <= slack;
            if (!(onCircle || onGap) || fabs(x) < h - slack || fabs(y) < h - slack) {
                Note(RuleNone, "thermal corner " + std::to_string(i) + " at " + Text(o->xs[i], o->ys[i]) +
                                   ", off the ring beyond its gaps");
                return;
            }
            corners.push_back({x, y});
        }
        auto beyond = [h](double r) {
            if (r <= h * sqrt(2.0)) return 0.0;
            auto g = [r](double x) { return x * sqrt(r * r - x * x) / 2 + r * r / 2 * asin(x / r); };
            double top = sqrt(r * r - h * h);
            return g(top) - g(h) - h * (top - h);
        };
        double want = 4 * (beyond(ro) - beyond(ri)), area = TwiceArea(corners) / 2;
        if (fabs(area - want) > 0.01 * want)
            Note(RuleNone,
                 "thermal of area " + std::to_string(area) + ", the ring beyond its gaps " + std::to_string(want));
    }

    template <typename LengthOf, typename FrameOf>
    void ComparePrimitive(const gerbv_simplified_amacro_t* p, const double* q, LengthOf L, FrameOf frame) {
        switch (p->type) {
            case GERBV_APTYPE_MACRO_CIRCLE: Circle(frame(0).Of(L(q[2]), L(q[3])), L(q[1]) / 2, "macro circle"); return;
            case GERBV_APTYPE_MACRO_OUTLINE: {
                int n = static_cast<int>(q[1]) + 1;
                double rotation = q[2 * n + 2];
                Frame f = frame(rotation);
                Rule rule = rotation != 0 ? RotatedPrimitive : RuleNone;
                const DrawnObject* o = Take(6, "macro outline");
                if (o == nullptr) return;
                if (static_cast<int>(o->xs.size()) != n) {
                    Note(RuleNone,
                         "macro outline of " + std::to_string(o->xs.size()) + " vertices, not " + std::to_string(n));
                    return;
                }
                for (int i = 0; i < n; ++i) {
                    Point want = f.Of(L(q[2 + 2 * i]), L(q[3 + 2 * i]));
                    if (!Near(want, o->xs[i], o->ys[i])) {
                        Note(rule, "macro outline vertex " + std::to_string(i) + " at " + Text(o->xs[i], o->ys[i]) +
                                       ", gerbv " + Text(want.x, want.y));
                        return;
                    }
                }
                return;
            }
            case GERBV_APTYPE_MACRO_POLYGON: {
                Rule rule = q[5] != 0 ? RotatedPrimitive : RuleNone;
                Polygon(frame(q[5]).Of(L(q[2]), L(q[3])), L(q[4]) / 2 * shape_.Scale(), static_cast<int>(q[1]),
                        "macro polygon", rule);
                return;
            }
            case GERBV_APTYPE_MACRO_MOIRE: {
                if (view_ == TrueView) {
                    MoireRings(q, L, frame(q[8]));
                    return;
                }
                // Discs of decreasing radius, then the two crosshair lines.
                double r = (q[2] - q[3]) / 2;
                int rings = std::min(static_cast<int>(q[5]), 100);
                int discs = 0;
                while (r > 0 && rings > 0) {
                    ++discs;
                    --rings;
                    r -= q[4] + q[3];
                }
                for (int i = 0; i < discs; ++i) Take(8, "moire disc");
                Take(2, "moire crosshair");
                Take(2, "moire crosshair");
                Note(MoireDiscs, "a moire");
                return;
            }
            case GERBV_APTYPE_MACRO_THERMAL: {
                if (view_ == TrueView) {
                    ThermalRing(q, L, frame(q[5]));
                    return;
                }
                Rule rule = q[5] != 0 ? RotatedPrimitive : RuleNone;
                Point centre = frame(q[5]).Of(L(q[0]), L(q[1]));
                // The quarters' middle line; ours have the radius of their
                // end points, which lie on the gaps' edges.
                double middle = L(q[2] + q[3]) / 4, atGap = hypot(middle, L(q[4]) / 2);
                for (int i = 0; i < 4; ++i) {
                    const DrawnObject* o = Take(9, "thermal quarter");
                    if (o == nullptr) return;
                    ExpectPoint(rule, "thermal centre", centre, o->xs[0], o->ys[0]);
                    if (!Near(middle, o->radius))
                        ExpectLength(Near(atGap, o->radius) ? ArcRadiusFromEnd : RuleNone, "thermal quarter radius",
                                     middle, o->radius);
                }
                return;
            }
            case GERBV_APTYPE_MACRO_LINE20: {
                if (view_ == TrueView) {
                    // the line's rectangle, its ends cut square
                    Frame f = frame(q[6]);
                    double x1 = L(q[2]), y1 = L(q[3]), x2 = L(q[4]), y2 = L(q[5]), length = hypot(x2 - x1, y2 - y1);
                    if (length == 0 || q[1] == 0) return;
                    double nx = -(y2 - y1) / length * L(q[1]) / 2, ny = (x2 - x1) / length * L(q[1]) / 2;
                    Quad({f.Of(x1 + nx, y1 + ny), f.Of(x1 - nx, y1 - ny), f.Of(x2 - nx, y2 - ny),
                          f.Of(x2 + nx, y2 + ny)},
                         "macro vector line", RuleNone);
                    return;
                }
                const DrawnObject* o = Take(2, "macro vector line");
                if (o == nullptr) return;
                Frame f = frame(q[6]);
                Rule rule = q[6] != 0 ? RotatedPrimitive : RuleNone;
                ExpectPoint(rule, "macro vector line start", f.Of(L(q[2]), L(q[3])), o->xs[0], o->ys[0]);
                ExpectPoint(rule, "macro vector line end", f.Of(L(q[4]), L(q[5])), o->xs[1], o->ys[1]);
                return;
            }
            case GERBV_APTYPE_MACRO_LINE21: {
                double w = L(q[1]), h = L(q[2]), x = L(q[3]), y = L(q[4]);
                MacroRectangle(frame(q[5]), q[5], x - w / 2, y - h / 2, x + w / 2, y + h / 2, "macro centre line");
                return;
            }
            case GERBV_APTYPE_MACRO_LINE22: {
                double w = L(q[1]), h = L(q[2]), x = L(q[3]), y = L(q[4]);
                MacroRectangle(frame(q[5]), q[5], x, y, x + w, y + h, "macro lower-left line");
                return;
            }
            default: return;
        }
    }
};

#endif // GERBFILT_HAVE_LIBGERBV

} // namespace

#ifdef GERBFILT_HAVE_LIBGERBV
// Every corpus file in one view against libgerbv's reading, and every kept
// difference of that view's table still met.
template <typename Table>
void CompareCorpus(View view, const Table& table) {
    std::string dir = testsupport::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    std::set<std::pair<std::string, Rule>> used;
    for (const std::string& path : testsupport::CorpusFiles()) {
        std::string file = path.substr(dir.size() + 1);
        SCOPED_TRACE(file);
        Ours ours = ReadOurs(path, view);
        ASSERT_EQ(ours.result, 1);
        gerbv_project_t* project = gerbv_create_project();
        gerbv_open_layer_from_filename(project, const_cast<gchar*>(path.c_str()));
        ASSERT_NE(project->file[0], nullptr) << "gerbv could not read it";
        Comparer comparer(file, ours, project->file[0]->image, view);
        comparer.Run();
        gerbv_destroy_project(project);
        for (const Difference& d : comparer.differences) ADD_FAILURE() << "[" << kRuleNames[d.rule] << "] " << d.what;
        for (Rule rule : comparer.rulesMet) used.insert({file, rule});
    }
    for (const KeptDifference& k : table)
        EXPECT_TRUE(used.count({k.file, k.rule}))
            << k.file << ": kept difference no longer met: " << kRuleNames[k.rule]
            << (view == TrueView ? std::string(" (") + kRuleOwners[k.rule] + ")" : std::string());
}
#endif

TEST(PeerObjects, EveryCorpusFileAgreesWithLibgerbvObjectByObject) {
#ifndef GERBFILT_HAVE_LIBGERBV
    GTEST_SKIP() << "libgerbv was not found by pkg-config when this was built (scripts/install-deps installs it)";
#else
    CompareCorpus(HostView, kKept);
#endif
}

// The true view: every corpus file as libgerbv records and applies it.
TEST(PeerObjects, EveryCorpusFileInTheTrueViewAgreesWithLibgerbv) {
#ifndef GERBFILT_HAVE_LIBGERBV
    GTEST_SKIP() << "libgerbv was not found by pkg-config when this was built (scripts/install-deps installs it)";
#else
    CompareCorpus(TrueView, kKeptTrue);
#endif
}

// Small files of the image-level rules, each read by us in the true view
// and by libgerbv: they agree object by object (rotated, offset, mirrored,
// swapped and scaled images with rectangles, obrounds and strokes, copies
// of a step and repeat turned with the image, a negative image).
TEST(PeerObjects, TheImageRulesAgreeWithLibgerbvInTheTrueView) {
#ifndef GERBFILT_HAVE_LIBGERBV
    GTEST_SKIP() << "libgerbv was not found by pkg-config when this was built (scripts/install-deps installs it)";
#else
    const std::string body =
        "%ADD10C,0.02*%%ADD11R,0.2X0.1*%%ADD12O,0.3X0.1*%%ADD13P,0.2X5X10*%"
        "D10*X0Y0D02*X10000Y5000D01*D11*X20000Y10000D03*D12*X30000Y0D03*D13*X0Y20000D03*";
    struct Case {
        const char* what;
        std::string head;
        std::string endOfKnockout = ""; // put before this part of the body: "%KO*%"
    } cases[] = {
        {"a quarter turn", "%IR90*%"},
        {"three quarters and an offset after the turn", "%IR270*%%IOA1.5B-0.5*%"},
        {"mirrored", "%MIA1B0*%"},
        {"the axes swapped", "%ASAYBX*%"},
        {"scaled along A", "%SFA2B1*%"},
        {"copies turned with the image", "%IR90*%%SRX2Y3I4J2*%"},
        {"a negative image repeated", "%IPNEG*%%SRX2Y1I5J0*%"},
        {"a clear knockout", "%KOCX0.5Y0.5I1J1.5*%"},
        {"a dark knockout on a negative image, turned", "%IPNEG*%%IR90*%%KODX-1Y0I2J1*%"},
        // (before the polygon: libgerbv measures a polygon flash by its
        // aperture's circle, we by its corners)
        {"a knockout of a border", "%KOCK0.05*%", "D13*X0Y20000D03*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = body;
        if (!c.endOfKnockout.empty()) text.insert(text.find(c.endOfKnockout), "%KO*%");
        std::string path = testsupport::WriteTempFile("%FSLAX24Y24*%%MOIN*%" + c.head + text + "\nM02*\n", ".gbr");
        Ours ours = ReadOurs(path, TrueView);
        ASSERT_EQ(ours.result, 1);
        gerbv_project_t* project = gerbv_create_project();
        gerbv_open_layer_from_filename(project, const_cast<gchar*>(path.c_str()));
        ASSERT_NE(project->file[0], nullptr);
        Comparer comparer("fixture", ours, project->file[0]->image, TrueView);
        comparer.Run();
        gerbv_destroy_project(project);
        for (const Difference& d : comparer.differences) ADD_FAILURE() << "[" << kRuleNames[d.rule] << "] " << d.what;
        remove(path.c_str());
    }
#endif
}

// The comparer tells files apart: our objects of a small fixture against
// gerbv's reading of the same fixture with one thing changed.
TEST(PeerObjects, TheComparerSeesEachKindOfChange) {
#ifndef GERBFILT_HAVE_LIBGERBV
    GTEST_SKIP() << "libgerbv was not found by pkg-config when this was built (scripts/install-deps installs it)";
#else
    const std::string head = "%FSLAX24Y24*%%MOMM*%%ADD10C,0.25*%%ADD11R,1X0.5*%D10*";
    const std::string body =
        "X0Y0D02*X100000Y0D01*G75*G03X0Y100000I-100000J0D01*G01*D11*X50000Y50000D03*"
        "G36*X0Y0D02*X10000Y0D01*X10000Y10000D01*G37*";
    struct Case {
        const char* what;
        std::string from, to;
        bool hostToo = true; // a change that the host's view sees as well
    } cases[] = {
        {"the same file", "", ""},
        {"a flash made clear (the true view's polarities)", "D11*X50000Y50000D03*", "D11*%LPC*%X50000Y50000D03*",
         false},
        {"a pen a drawing unit and a bit wider (the true view's real pens)", "%ADD10C,0.25*%", "%ADD10C,0.2500101*%",
         false},
        {"a flash moved by 0.00002 mm", "X50000Y50000D03*", "X50000Y50002D03*"},
        {"a stroke's end moved", "X100000Y0D01*", "X100010Y0D01*"},
        {"a region vertex moved", "X10000Y10000D01*G37", "X10000Y10001D01*G37"},
        {"a wider stroke", "%ADD10C,0.25*%", "%ADD10C,2.25*%"},
        {"a rectangle of another size", "%ADD11R,1X0.5*%", "%ADD11R,1X0.6*%"},
        {"an arc the other way", "G03X0Y100000", "G02X0Y100000"},
        {"a flash more", "G36*", "X0Y0D03*G36*"},
    };
    for (View view : {HostView, TrueView})
        for (const Case& c : cases) {
            if (view == HostView && !c.hostToo) continue;
            SCOPED_TRACE(std::string(c.what) + (view == TrueView ? " (true view)" : " (host view)"));
            std::string ourText = head + body, theirText = head + body;
            if (!c.from.empty()) {
                size_t at = theirText.find(c.from);
                ASSERT_NE(at, std::string::npos);
                theirText.replace(at, c.from.size(), c.to);
            }
            std::string ourPath = testsupport::WriteTempFile(ourText + "\nM02*\n", ".gbr");
            std::string theirPath = testsupport::WriteTempFile(theirText + "\nM02*\n", ".gbr");
            Ours ours = ReadOurs(ourPath, view);
            ASSERT_EQ(ours.result, 1);
            gerbv_project_t* project = gerbv_create_project();
            gerbv_open_layer_from_filename(project, const_cast<gchar*>(theirPath.c_str()));
            ASSERT_NE(project->file[0], nullptr);
            Comparer comparer("fixture", ours, project->file[0]->image, view);
            comparer.Run();
            gerbv_destroy_project(project);
            // Each change is a difference that no kept rule explains.
            size_t unexplained = 0;
            std::string all;
            for (const Difference& d : comparer.differences) {
                all += d.what + "\n";
                if (d.rule == RuleNone) ++unexplained;
            }
            if (c.from.empty())
                EXPECT_EQ(comparer.differences.size(), 0u) << all;
            else
                EXPECT_GE(unexplained, 1u) << all;
            remove(ourPath.c_str());
            remove(theirPath.c_str());
        }
#endif
}
