// The true view's convert round trip: every corpus file loaded in the true
// view, saved by fltSaveView in the unit and magnification the load
// reported, and read back by gerbv's library.  libgerbv reads each saved
// file without a message, and its nets are the drawing's objects one by
// one, in the original's unit: positions and aperture sizes within one unit
// of the last digit written (a millionth of the unit), polarity and arc
// direction the same.
//
// What the writer makes of each object the reader builds:
// - a line: a stroke between its ends with a round aperture of the pen's
//   width (a dot when the ends are one point);
// - a circle: a flash of a round aperture of its diameter;
// - an arc: a G75 arc from its start to its end about its centre (a dot
//   when it has no sweep);
// - a filled rectangle, polygon or chord: a region whose contour runs
//   through its corners (a chord: the arc, then the line back; no arc when
//   it has no sweep or no radius).
#include <gtest/gtest.h>

#include <math.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/VectorKernel.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

#ifdef GERBFILT_HAVE_LIBGERBV
#include <gerbv.h>

// libgerbv and the toolkit below it keep allocations of their type system
// and caches for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgerbv\nleak:libglib\nleak:libgobject\nleak:libgdk\nleak:libgtk\nleak:libfontconfig\n"
           "leak:libcairo\nleak:libpango\n";
}
#endif

namespace {

using testsupport::DrawnObject;

struct Point {
    double x = 0, y = 0;
};

// One thing drawn, as both sides describe it, in the file's unit.
struct Shape {
    enum Kind { Stroke, Arc, Flash, Region } kind = Stroke;
    bool clear = false;
    std::vector<std::vector<Point>> contours; // stroke and arc: one, its two ends; region: each contour's vertices
    std::vector<Point> centres;               // arc: its centre; region: the centre of each arc edge
    double diameter = 0;                      // stroke, arc, flash: the aperture's
    double hole = 0;                          // flash: the aperture's hole
    double sweep = 0;                         // arc: degrees, the sign its direction
};

const char* KindName(Shape::Kind kind) {
    switch (kind) {
        case Shape::Stroke: return "stroke";
        case Shape::Arc: return "arc";
        case Shape::Flash: return "flash";
        default: return "region";
    }
}

// ---- The drawing's side ---------------------------------------------------------

// The shapes the drawing's objects are written as, in the file's unit (the
// drawing's numbers divided by the magnification); false with *why for an
// object of a type the reader does not build.
bool ShapesOfDrawing(const std::vector<DrawnObject>& objects, double magnification, uint32_t background,
                     std::vector<Shape>* shapes, std::string* why) {
    auto at = [magnification](double x, double y) { return Point{x / magnification, y / magnification}; };
    for (size_t i = 0; i < objects.size(); ++i) {
        const DrawnObject& o = objects[i];
        Shape s;
        bool filled = o.hasBrush && o.brushStyle == 0;
        s.clear = (filled ? o.brushColour : o.penColour) == background;
        s.diameter = std::max(o.penWidthX, 1) / magnification;
        switch (o.type) {
            case 2:
                s.kind = Shape::Stroke;
                s.contours = {{at(o.xs[0], o.ys[0]), at(o.xs[1], o.ys[1])}};
                break;
            case 8:
                s.kind = Shape::Flash;
                s.contours = {{at(o.xs[0], o.ys[0])}};
                s.diameter = 2 * o.radius / magnification;
                if (!filled) {
                    *why = "object " + std::to_string(i) + ": a circle without a fill";
                    return false;
                }
                break;
            case 9:
            case 12: {
                double a = o.start * M_PI / 180, b = (o.start + o.sweep) * M_PI / 180;
                Point centre = at(o.xs[0], o.ys[0]);
                Point first = {centre.x + o.radius / magnification * cos(a),
                               centre.y + o.radius / magnification * sin(a)};
                Point second = {centre.x + o.radius / magnification * cos(b),
                                centre.y + o.radius / magnification * sin(b)};
                if (o.type == 12) {
                    if (!filled) {
                        *why = "object " + std::to_string(i) + ": a chord without a fill";
                        return false;
                    }
                    // of no sweep or no radius: no arc, and no area
                    s.kind = Shape::Region;
                    s.contours = {{first, second, first}};
                    if (o.sweep != 0 && o.radius != 0) s.centres = {centre};
                } else if (o.sweep == 0) {
                    s.kind = Shape::Stroke;
                    s.contours = {{first, first}};
                } else {
                    s.kind = Shape::Arc;
                    s.contours = {{first, second}};
                    s.centres = {centre};
                    s.sweep = o.sweep;
                }
                break;
            }
            case 3:
            case 6: {
                if (!filled) {
                    *why = "object " + std::to_string(i) + ": an outline of type " + std::to_string(o.type);
                    return false;
                }
                s.kind = Shape::Region;
                std::vector<Point> contour;
                if (o.type == 3) {
                    contour = {at(o.xs[0], o.ys[0]), at(o.xs[1], o.ys[0]), at(o.xs[1], o.ys[1]), at(o.xs[0], o.ys[1]),
                               at(o.xs[0], o.ys[0])};
                } else {
                    for (size_t k = 0; k < o.xs.size(); ++k) contour.push_back(at(o.xs[k], o.ys[k]));
                    if (!contour.empty()) contour.push_back(contour.front());
                }
                s.contours = {contour};
                break;
            }
            default:
                *why = "object " + std::to_string(i) + ": type " + std::to_string(o.type) +
                       " is not one the reader builds";
                return false;
        }
        shapes->push_back(s);
    }
    return true;
}

#ifdef GERBFILT_HAVE_LIBGERBV

// ---- libgerbv's side --------------------------------------------------------------

// The shapes of libgerbv's nets in the file's unit (libgerbv keeps inches).
std::vector<Shape> ShapesOfImage(const gerbv_image_t* image, double unitsPerInch) {
    std::vector<Shape> shapes;
    auto at = [unitsPerInch](double x, double y) { return Point{x * unitsPerInch, y * unitsPerInch}; };
    auto apertureOf = [image](const gerbv_net_t* net) -> const gerbv_aperture_t* {
        return net->aperture >= 0 && net->aperture < APERTURE_MAX ? image->aperture[net->aperture] : nullptr;
    };
    // a draw in circular mode is an arc, whether or not libgerbv could give
    // it a centre (a straight draw that a file leaves in circular mode)
    auto isArc = [](const gerbv_net_t* net) {
        return net->interpolation == GERBV_INTERPOLATION_CW_CIRCULAR ||
               net->interpolation == GERBV_INTERPOLATION_CCW_CIRCULAR;
    };
    Shape region;
    bool inRegion = false;
    for (const gerbv_net_t* net = image->netlist; net != nullptr; net = net->next) {
        if (net->interpolation == GERBV_INTERPOLATION_DELETED) continue;
        bool clear = net->layer != nullptr && net->layer->polarity == GERBV_POLARITY_CLEAR;
        if (net->interpolation == GERBV_INTERPOLATION_PAREA_START) {
            region = Shape();
            region.kind = Shape::Region;
            region.clear = clear;
            inRegion = true;
            continue;
        }
        if (net->interpolation == GERBV_INTERPOLATION_PAREA_END) {
            shapes.push_back(region);
            inRegion = false;
            continue;
        }
        if (inRegion) {
            if (net->aperture_state == GERBV_APERTURE_STATE_OFF) {
                region.contours.emplace_back();
                continue;
            }
            if (region.contours.empty()) region.contours.emplace_back();
            std::vector<Point>& contour = region.contours.back();
            if (contour.empty()) contour.push_back(at(net->start_x, net->start_y));
            contour.push_back(at(net->stop_x, net->stop_y));
            if (isArc(net))
                region.centres.push_back(net->cirseg != nullptr ? at(net->cirseg->cp_x, net->cirseg->cp_y)
                                                                : Point{NAN, NAN});
            continue;
        }
        const gerbv_aperture_t* aperture = apertureOf(net);
        Shape s;
        s.clear = clear;
        if (aperture != nullptr && aperture->type == GERBV_APTYPE_CIRCLE) {
            s.diameter = aperture->parameter[0] * unitsPerInch;
            s.hole = aperture->parameter[1] * unitsPerInch;
        } else {
            s.diameter = -1; // not a round aperture
        }
        if (net->aperture_state == GERBV_APERTURE_STATE_FLASH) {
            s.kind = Shape::Flash;
            s.contours = {{at(net->stop_x, net->stop_y)}};
        } else if (net->aperture_state != GERBV_APERTURE_STATE_ON) {
            continue;
        } else if (isArc(net)) {
            s.kind = Shape::Arc;
            s.contours = {{at(net->start_x, net->start_y), at(net->stop_x, net->stop_y)}};
            s.centres = {net->cirseg != nullptr ? at(net->cirseg->cp_x, net->cirseg->cp_y) : Point{NAN, NAN}};
            s.sweep = net->cirseg != nullptr ? net->cirseg->angle2 - net->cirseg->angle1 : NAN;
        } else {
            s.kind = Shape::Stroke;
            s.contours = {{at(net->start_x, net->start_y), at(net->stop_x, net->stop_y)}};
        }
        shapes.push_back(s);
    }
    return shapes;
}

// The contours of a region without vertices that repeat the one before (a
// draw to the current point writes nothing), and without those left with
// a single point (which draw nothing: the drawing's polygon of one point,
// libgerbv's region of a move alone).
std::vector<std::vector<Point>> Cleaned(const std::vector<std::vector<Point>>& contours, double tolerance) {
    std::vector<std::vector<Point>> cleaned;
    for (const std::vector<Point>& contour : contours) {
        std::vector<Point> c;
        for (const Point& p : contour)
            if (c.empty() || fabs(p.x - c.back().x) > tolerance || fabs(p.y - c.back().y) > tolerance) c.push_back(p);
        if (c.size() >= 2) cleaned.push_back(c);
    }
    return cleaned;
}

// One unit of the last digit written, and the rounding of the doubles
// that carry it.
bool Near(double a, double b) {
    return fabs(a - b) <= 1e-6 + 1e-12 * std::max(fabs(a), fabs(b));
}

std::string Text(Point p) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "(%.9f, %.9f)", p.x, p.y);
    return buffer;
}

// What differs between the drawing's shape and libgerbv's; empty when
// they agree.
std::string Compare(const Shape& ours, const Shape& theirs) {
    if (ours.kind != theirs.kind) return std::string(KindName(ours.kind)) + ", libgerbv " + KindName(theirs.kind);
    if (ours.clear != theirs.clear) return ours.clear ? "clear, libgerbv dark" : "dark, libgerbv clear";
    if (ours.kind != Shape::Region) {
        if (!Near(ours.diameter, theirs.diameter) || !Near(ours.hole, theirs.hole))
            return "aperture " + std::to_string(ours.diameter) + " hole " + std::to_string(ours.hole) + ", libgerbv " +
                   std::to_string(theirs.diameter) + " hole " + std::to_string(theirs.hole);
    }
    std::vector<std::vector<Point>> a = ours.contours, b = theirs.contours;
    if (ours.kind == Shape::Region) {
        // far below the digits written: only points that the file writes
        // as one go
        a = Cleaned(a, 1e-9);
        b = Cleaned(b, 1e-9);
    }
    if (a.size() != b.size()) return std::to_string(a.size()) + " contours, libgerbv " + std::to_string(b.size());
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return "contour of " + std::to_string(a[c].size()) + " points, libgerbv " + std::to_string(b[c].size());
        for (size_t k = 0; k < a[c].size(); ++k)
            if (!Near(a[c][k].x, b[c][k].x) || !Near(a[c][k].y, b[c][k].y))
                return "point " + std::to_string(k) + " at " + Text(a[c][k]) + ", libgerbv " + Text(b[c][k]);
    }
    if (ours.centres.size() != theirs.centres.size())
        return std::to_string(ours.centres.size()) + " arc centres, libgerbv " + std::to_string(theirs.centres.size());
    for (size_t k = 0; k < ours.centres.size(); ++k)
        if (!Near(ours.centres[k].x, theirs.centres[k].x) || !Near(ours.centres[k].y, theirs.centres[k].y))
            return "arc centre at " + Text(ours.centres[k]) + ", libgerbv " + Text(theirs.centres[k]);
    if (ours.kind == Shape::Arc) {
        bool full = fabs(ours.sweep) >= 360 - 1e-9, theirsFull = fabs(theirs.sweep) >= 360 - 1e-6;
        if ((ours.sweep < 0) != (theirs.sweep < 0) || full != theirsFull)
            return "sweep " + std::to_string(ours.sweep) + ", libgerbv " + std::to_string(theirs.sweep);
    }
    return "";
}

// The messages libgerbv gave while it read the image.
std::string Messages(const gerbv_image_t* image) {
    std::string text;
    if (image->gerbv_stats == nullptr) return text;
    for (const gerbv_error_list_t* e = image->gerbv_stats->error_list; e != nullptr; e = e->next)
        if (e->error_text != nullptr && e->error_text[0] != 0) text += std::string(e->error_text) + "\n";
    return text;
}

#endif

TEST(ConvertRoundTrip, LibgerbvReadsEveryConvertedFileAsTheDrawingInTheFilesUnit) {
#ifndef GERBFILT_HAVE_LIBGERBV
    GTEST_SKIP() << "gerbv's library (pkg-config libgerbv) is not installed";
#else
    std::vector<std::string> files = testsupport::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    std::string dir = testsupport::CorpusDir();
    for (const std::string& path : files) {
        std::string file = path.substr(dir.size() + 1);
        SCOPED_TRACE(file);
        testsupport::TestDrawing drawing;
        FilterViewRecord view{};
        view.view = FLT_VIEW_TRUE;
        ASSERT_EQ(testsupport::LoadVectorView(path, drawing.get(), &view), 1);
        std::vector<Shape> ours;
        std::string why;
        ASSERT_TRUE(ShapesOfDrawing(testsupport::CollectObjects(drawing.get()), view.magnification,
                                    GetBackgroundColor(drawing.get()), &ours, &why))
            << why;

        std::string saved = testsupport::WriteTempFile("", ".gbr");
        ASSERT_EQ(testsupport::SaveVectorView(drawing.get(), saved, view), 1);
        gerbv_project_t* project = gerbv_create_project();
        gerbv_open_layer_from_filename(project, const_cast<gchar*>(saved.c_str()));
        ASSERT_NE(project->file[0], nullptr) << "libgerbv could not read " << saved;
        const gerbv_image_t* image = project->file[0]->image;
        EXPECT_EQ(Messages(image), "");
        std::vector<Shape> theirs = ShapesOfImage(image, view.unit == FLT_UNIT_MILLIMETRE ? 25.4 : 1);
        gerbv_destroy_project(project);
        unlink(saved.c_str());

        EXPECT_EQ(theirs.size(), ours.size()) << "libgerbv's shapes against the drawing's objects";
        int reported = 0;
        for (size_t i = 0; i < std::min(ours.size(), theirs.size()) && reported < 5; ++i) {
            std::string difference = Compare(ours[i], theirs[i]);
            if (difference.empty()) continue;
            ADD_FAILURE() << "object " << i << " (" << KindName(ours[i].kind) << "): " << difference;
            ++reported;
        }
    }
#endif
}

} // namespace
