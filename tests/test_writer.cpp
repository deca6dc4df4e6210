// The RS-274X writer: drawings built in-process with the vector kernel,
// saved with SaveDrawing and compared byte for byte with the expected text.
#include <gtest/gtest.h>

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/gerberwriter.h"
#include "Common/outputapertures.h"
#include "Common/results.h"
#include "Common/writer.h"
#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/host_calls.h"

namespace {

// Format 4.3 with absolute coordinates and leading zeros dropped: one drawing unit is written as
// 1000 and P(0.5, 0.5) as X500Y500. A new line in the body starts with its own line break, which
// is why the header already ends with one and an empty line follows it in each complete file.
const std::string kHeader =
    "G04 Vexmor Products RS-274X Output*\r\n\r\n%FSLAX43Y43*%\r\n%MOIN*%\r\n%ASAXBY*%\r\n"
    "%SFA1.000000B1.000000*%\r\n%IPPOS*%\r\n";
// Starts with a line break because the last command of a body does not end with one. Body() relies
// on this text closing the file exactly once.
const std::string kTrailer = "\r\n%M02*%\r\n";
// How the body of a drawing in pens of width 1 begins: its one aperture
// declared and selected.
const std::string kPen1 = "\r\n%ADD10C,1.000000*%\r\nG54D10*";

// Also the default background of Drawing. A line in this colour is therefore written with clear
// polarity, and a solid brush in it under a visible pen leads to the two-pass form: a clear
// region, then a dark outline.
const uint32_t kWhite = 0xFFFFFF;
const uint32_t kBlack = 0x000000;
const uint32_t kRed = 0x0000FF; // red and blue differ, so a swap shows

// Zeroed before the two assignments so that padding or further fields of the point hold a fixed
// value in each record built from it.
VectorPoint P(double x, double y) {
    VectorPoint p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    return p;
}

// The width is in drawing units and applies to both axes; the style stays 0 from the memset.
// SaveDrawing declares a pen of width 0 as 1.000000, but under a key of its own, so Pen(0) and
// Pen(1) get two apertures of equal size.
PenDescriptor Pen(int32_t width, uint32_t colour = kBlack) {
    PenDescriptor pen;
    memset(&pen, 0, sizeof pen);
    pen.recordSize = sizeof pen;
    pen.widthX = width;
    pen.widthY = width;
    pen.colour = colour;
    return pen;
}

// The default colour is kRed, which is not the default background, so a solid brush without a
// colour argument fills dark.
BrushDescriptor Brush(uint32_t style, uint32_t colour = kRed) {
    BrushDescriptor brush;
    memset(&brush, 0, sizeof brush);
    brush.recordSize = sizeof brush;
    brush.style = style;
    brush.colour = colour;
    return brush;
}
const uint32_t kSolid = 0;
const uint32_t kHollow = VK_BRUSH_NONE;

// The caller passes the size because the record must carry the kernel's VK_SIZE_ constant for its
// type, not sizeof of the C++ struct. One struct can serve several types: PolylineObject is used
// for 4, 5, 18 and 19, and PieObject for 11 and 12 with two different size constants. Fields not
// set afterwards stay zero.
template <typename Record>
Record Blank(uint32_t type, uint32_t size) {
    Record record;
    memset(&record, 0, sizeof record);
    record.recordSize = size;
    record.type = type;
    return record;
}

// A drawing of one layer with a background colour; freed at the end.
struct Drawing {
    DrawingHandle handle;
    // The order matters: the drawing is initialised, then gets its layer, and the layer is made
    // active before objects arrive, since Add names no layer. The checks are EXPECT_EQ because
    // GoogleTest's fatal assertions cannot be used in a constructor; a failed step is reported and
    // construction goes on.
    explicit Drawing(uint32_t background = kWhite) {
        memset(&handle, 0, sizeof handle);
        EXPECT_EQ(InitDrawing(&handle), 1);
        LayerDescriptor layer;
        memset(&layer, 0, sizeof layer);
        layer.recordSize = sizeof layer;
        layer.name[0] = 'L';
        void* layerHandle = nullptr;
        EXPECT_EQ(AddLayer(&handle, &layer, &layerHandle, 4), 1);
        EXPECT_EQ(SetActiveLayer(&handle, layerHandle), 1);
        SetBackgroundColor(&handle, background);
    }
    ~Drawing() { FreeDrawing(&handle); }
    // The destructor frees the handle, so a copied Drawing would free the same drawing twice. The
    // builders therefore take a Drawing by reference.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    void* Add(const void* record) {
        void* object = nullptr;
        uint32_t type;
        // Each record begins with its 32-bit size, followed at byte 4 by its type, so the type can
        // be read without knowing which struct is behind the pointer. That keeps the type passed
        // to AddObject equal to the one in the record. The returned object is what GetObjectData
        // later needs.
        memcpy(&type, static_cast<const uint8_t*>(record) + 4, sizeof type);
        EXPECT_EQ(AddObject(&handle, nullptr, static_cast<int32_t>(type), record, &object), 1) << "type " << type;
        return object;
    }
    void Line(VectorPoint a, VectorPoint b, PenDescriptor pen = Pen(1)) {
        LineObject r = Blank<LineObject>(2, VK_SIZE_LINE);
        r.first = a;
        r.second = b;
        r.pen = pen;
        Add(&r);
    }
    void Point(VectorPoint at, PenDescriptor pen = Pen(1)) {
        PointObject r = Blank<PointObject>(1, VK_SIZE_POINT);
        r.point = at;
        r.pen = pen;
        Add(&r);
    }
    void Rectangle(VectorPoint a, VectorPoint b, PenDescriptor pen, BrushDescriptor brush) {
        RectangleObject r = Blank<RectangleObject>(3, VK_SIZE_RECTANGLE);
        r.first = a;
        r.second = b;
        r.pen = pen;
        r.brush = brush;
        Add(&r);
    }
    // The record only borrows points.data(), and the vector dies when this method returns. Saving
    // happens later, so the tests depend on AddObject having taken the points by then. An empty
    // vector gives a count of 0, which one of the failure tests uses on purpose.
    void Points(uint32_t type, std::vector<VectorPoint> points, PenDescriptor pen = Pen(1)) {
        // Polyline, poly-Bezier and the closed chains share one layout.
        PolylineObject r = Blank<PolylineObject>(type, VK_SIZE_POLYLINE);
        r.points = points.data();
        r.count = static_cast<int32_t>(points.size());
        r.pen = pen;
        Add(&r);
    }
    // fillFlag is 1 for each polygon made here, so whether and how one is filled depends on the
    // brush alone. The points need not repeat the first corner.
    void Polygon(std::vector<VectorPoint> points, PenDescriptor pen, BrushDescriptor brush) {
        PolygonObject r = Blank<PolygonObject>(6, VK_SIZE_POLYGON);
        r.points = points.data();
        r.count = static_cast<int32_t>(points.size());
        r.pen = pen;
        r.brush = brush;
        r.fillFlag = 1;
        Add(&r);
    }
    void Ellipse(VectorPoint centre, double rx, double ry, PenDescriptor pen, BrushDescriptor brush) {
        EllipseObject r = Blank<EllipseObject>(7, VK_SIZE_ELLIPSE);
        r.centre = centre;
        r.pen = pen;
        r.brush = brush;
        r.radiusX = rx;
        r.radiusY = ry;
        Add(&r);
    }
    void Circle(VectorPoint centre, double radius, PenDescriptor pen, BrushDescriptor brush) {
        CircleObject r = Blank<CircleObject>(8, VK_SIZE_CIRCLE);
        r.centre = centre;
        r.pen = pen;
        r.brush = brush;
        r.radius = radius;
        Add(&r);
    }
    // Angles are in degrees, and the sign of the sweep gives the direction. Radius 1, start 0 and
    // sweep 90 run from (1, 0) to (0, 1) and come out as G03; a sweep of -90 ends at (0, -1) and
    // comes out as G02.
    void Arc(VectorPoint centre, double radius, double start, double sweep, PenDescriptor pen = Pen(1)) {
        ArcObject r = Blank<ArcObject>(9, VK_SIZE_ARC);
        r.centre = centre;
        r.pen = pen;
        r.radius = radius;
        r.startAngle = start;
        r.sweepAngle = sweep;
        Add(&r);
    }
    // Type 11 makes a pie; any other value is given the chord's size, so callers should pass only
    // 11 or 12.
    void PieOrChord(uint32_t type, VectorPoint centre, double radius, double start, double sweep, PenDescriptor pen,
                    BrushDescriptor brush) {
        PieObject r = Blank<PieObject>(type, type == 11 ? VK_SIZE_PIE : VK_SIZE_CHORD);
        r.centre = centre;
        r.pen = pen;
        r.brush = brush;
        r.radius = radius;
        r.startAngle = start;
        r.sweepAngle = sweep;
        Add(&r);
    }
    // Type 13 builds a path record; any other type builds a record of type 10, whatever was
    // passed. kinds runs parallel to points, but only the number of points is stored, so both must
    // have the same length. In a path, 6 and 7 start a figure, 2 draws a line, 3 and 5 draw a line
    // and close, and three entries from a 4 onwards form one Bezier segment.
    void* Figure(uint32_t type, std::vector<VectorPoint> points, std::vector<uint8_t> kinds,
                 PenDescriptor pen = Pen(1)) {
        if (type == 13) {
            PathObject r = Blank<PathObject>(13, VK_SIZE_PATH);
            r.points = points.data();
            r.count = static_cast<int32_t>(points.size());
            r.kinds = kinds.data();
            r.pen = pen;
            return Add(&r);
        }
        FigureObject r = Blank<FigureObject>(10, VK_SIZE_FIGURE);
        r.points = points.data();
        r.count = static_cast<int32_t>(points.size());
        r.kinds = kinds.data();
        r.pen = pen;
        return Add(&r);
    }
    // Returns the object so that a test can read the record back after a save and compare it with
    // what was put in.
    void* Symbol(VectorPoint centre, int32_t sides, double size, uint32_t flags, PenDescriptor pen = Pen(1)) {
        SymbolObject r = Blank<SymbolObject>(14, VK_SIZE_SYMBOL);
        r.centre = centre;
        r.sides = sides;
        r.flags = flags;
        r.size = size;
        r.pen = pen;
        return Add(&r);
    }
    void Marker(uint32_t type, VectorPoint at) {
        MarkerObject r = Blank<MarkerObject>(type, VK_SIZE_MARKER);
        r.point = at;
        // Width 7 is used by no other object here, so a marker wrongly given an aperture would
        // show up as a declaration of size 7.000000. The case with markers only expects an empty
        // body.
        r.pen = Pen(7);
        Add(&r);
    }
};

using testsupport::ReadFileBytes;

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A fresh path for one save, removed again at the end of the test.
struct OutputPath {
    std::string path;
    OutputPath() {
        // WriteTempFile reserves a unique name by creating an empty file. It is deleted again at
        // once, so that a file found after a save must have been made by the writer. The
        // destructor's unlink simply fails, with no effect, when the save made none.
        path = testsupport::WriteTempFile("", ".gbr");
        EXPECT_FALSE(path.empty());
        unlink(path.c_str());
    }
    ~OutputPath() { unlink(path.c_str()); }
};

// exists is kept beside text because a missing file and an empty one both give an empty text, and
// the failure tests need to tell them apart.
struct Saved {
    int32_t result;
    bool exists;
    std::string text;
};

// The file is read back before out goes out of scope, as its destructor deletes it. Nothing is
// asserted about the result, so the same helper serves saves that are meant to fail.
Saved Save(Drawing& drawing) {
    OutputPath out;
    Saved saved;
    saved.result = SaveDrawing(&drawing.handle, out.path.c_str());
    saved.exists = FileExists(out.path);
    saved.text = saved.exists ? ReadFileBytes(out.path) : std::string();
    return saved;
}

// Whether text begins or ends with part; a failure shows both.
::testing::AssertionResult StartsWith(const std::string& text, const std::string& part) {
    // Comparing from position 0 is valid for a text shorter than part: compare then looks at what
    // there is and reports a difference.
    if (text.compare(0, part.size(), part) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "[" << text << "] does not begin with [" << part << "]";
}

::testing::AssertionResult EndsWith(const std::string& text, const std::string& part) {
    // The size test has to come first. The sizes are unsigned, so with a text shorter than part
    // the subtraction would wrap to a huge position and compare would throw std::out_of_range.
    if (text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "[" << text << "] does not end with [" << part << "]";
}

// The text between the header and the trailer of a complete file.
std::string Body(const Saved& saved) {
    EXPECT_EQ(saved.result, 1);
    const std::string& text = saved.text;
    // The sum of both lengths is checked first so that header and trailer cannot overlap;
    // otherwise the length given to substr below would wrap. When the frame is wrong the function
    // returns a marker text instead, which keeps the caller's later checks from matching by
    // accident.
    bool framed =
        text.size() >= kHeader.size() + kTrailer.size() && StartsWith(text, kHeader) && EndsWith(text, kTrailer);
    EXPECT_TRUE(framed) << text;
    if (!framed) return "<not framed>";
    return text.substr(kHeader.size(), text.size() - kHeader.size() - kTrailer.size());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping occurrences would be counted
    // too. The parts looked for here, such as "D01*" or "%ADD", cannot overlap themselves.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ---- Golden bodies ---------------------------------------------------------

struct GoldenCase {
    // build is a plain function pointer, which a lambda converts to only if it captures nothing.
    // Each builder must therefore get everything it needs from its Drawing argument or from
    // constants.
    const char* name;
    void (*build)(Drawing&);
    std::string body; // between the header and the trailer
};

// To read the bodies: apertures are numbered from D10 and all declared in a first pass, then a
// second pass writes the objects. The current point starts at (0, 0). A move or draw leaves out
// the word of an axis that has not changed, and a move to the current point is not written at all.
const GoldenCase kGolden[] = {
    {"empty drawing", [](Drawing&) {}, ""},
    {"markers only",
     [](Drawing& d) {
         d.Marker(15, P(1, 1));
         d.Marker(16, P(2, 2));
         d.Marker(17, P(3, 3));
     },
     ""},
    {"line from the origin: no move", [](Drawing& d) { d.Line(P(0, 0), P(1, 2), Pen(5)); },
     "\r\n%ADD10C,5.000000*%\r\nG54D10*\r\nX1000Y2000D01*"},
    {"lines: modal words, nothing to the current point",
     [](Drawing& d) {
         // The first line needs a move and a draw; the draw drops Y because it stays 1. The second
         // starts at the current point (2, 1), so it adds only Y3000D01. The third has no length
         // and writes nothing.
         d.Line(P(1, 1), P(2, 1));
         d.Line(P(2, 1), P(2, 3));
         d.Line(P(2, 3), P(2, 3));
         // 0.0004 and 0.0006 become 0.4 and 0.6 thousandths, printed as 0 and 1. Y is still 3 from
         // the line before, so both the move and the draw carry X alone.
         d.Line(P(0.0004, 3), P(0.0006, 3));
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*\r\nY3000D01*\r\nX0D02*\r\nX1D01*"},
    {"flash at the origin writes both words",
     [](Drawing& d) {
         // A flash, unlike a move or draw, repeats both coordinates even where the point is the
         // current one, and a second flash in the same place is kept. Width 0 is declared as
         // 1.000000, and both points share that one aperture.
         d.Point(P(0, 0), Pen(0));
         d.Point(P(0, 0), Pen(0));
     },
     kPen1 + "\r\nX0Y0D03*\r\nX0Y0D03*"},
    {"rectangle outline", [](Drawing& d) { d.Rectangle(P(1, 1), P(3, 2), Pen(2), Brush(kHollow)); },
     "\r\n%ADD10C,2.000000*%\r\nG54D10*\r\nX1000Y1000D02*\r\nX3000D01*\r\nY2000D01*\r\nX1000D01*\r\nY1000D01*"},
    {"rectangle region", [](Drawing& d) { d.Rectangle(P(1, 1), P(3, 2), Pen(2), Brush(kSolid, kRed)); },
     "\r\n%ADD10C,2.000000*%\r\nG54D10*\r\nG36*\r\nX1000Y1000D02*\r\nX3000D01*\r\nY2000D01*\r\nX1000D01*"
     "\r\nY1000D01*\r\nG37*"},
    {"clear fill under a visible pen: clear region, then dark outline",
     [](Drawing& d) { d.Rectangle(P(1, 1), P(3, 2), Pen(2), Brush(kSolid, kWhite)); },
     "\r\n%ADD10C,2.000000*%\r\n%LPC*%\r\nG54D10*\r\nG36*\r\nX1000Y1000D02*\r\nX3000D01*\r\nY2000D01*"
     "\r\nX1000D01*\r\nY1000D01*\r\n%LPD*%\r\nX3000D01*\r\nY2000D01*\r\nX1000D01*\r\nY1000D01*\r\nG37*"},
    {"fill in the background colour under an invisible pen: one clear region",
     [](Drawing& d) { d.Rectangle(P(1, 1), P(3, 2), Pen(2, kWhite), Brush(kSolid, kWhite)); },
     "\r\n%ADD10C,2.000000*%\r\n%LPC*%\r\nG54D10*\r\nG36*\r\nX1000Y1000D02*\r\nX3000D01*\r\nY2000D01*"
     "\r\nX1000D01*\r\nY1000D01*\r\nG37*"},
    {"polygon region is not closed by a draw of its own",
     [](Drawing& d) {
         // Three corners give one move and two draws, and the side from (2, 2) back to (1, 1) does
         // not appear in the text. A rectangle region, by contrast, writes all four of its sides.
         d.Polygon({P(1, 1), P(2, 1), P(2, 2)}, Pen(1), Brush(kSolid, kRed));
     },
     kPen1 + "\r\nG36*\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*\r\nG37*"},
    {"polygon under the two-pass rule: the outline is closed",
     [](Drawing& d) {
         // The clear pass stops at (2, 2), so the dark pass must first move back to (1, 1). For a
         // rectangle that move is absent, because its clear pass has already returned to the first
         // corner.
         d.Polygon({P(1, 1), P(2, 1), P(2, 2)}, Pen(1), Brush(kSolid, kWhite));
     },
     "\r\n%ADD10C,1.000000*%\r\n%LPC*%\r\nG54D10*\r\nG36*\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*"
     "\r\n%LPD*%\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*\r\nX1000Y1000D01*\r\nG37*"},
    {"polyline: open chain; one point writes at most a move",
     [](Drawing& d) {
         // The second chain has no segment to draw. It still writes its move, because (5, 5)
         // differs from the current point (2, 2), and no new selection, because the pen has the
         // same width.
         d.Points(4, {P(1, 1), P(2, 1), P(2, 2)});
         d.Points(4, {P(5, 5)});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*\r\nX5000Y5000D02*"},
    {"ellipse with radii 2 and 1: horizontal obround",
     [](Drawing& d) { d.Ellipse(P(0, 0), 2, 1, Pen(1), Brush(kHollow)); },
     kPen1 + "\r\nX-1000Y-1000D02*\r\nG75*\r\nG02X-1000Y1000I0J1000D01*\r\nX1000D01*"
             "\r\nG75*\r\nG02X1000Y-1000I0J-1000D01*\r\nX-1000D01*"},
    {"ellipse with radii 1 and 2: vertical obround",
     [](Drawing& d) { d.Ellipse(P(0, 0), 1, 2, Pen(1), Brush(kHollow)); },
     kPen1 + "\r\nX-1000Y-1000D02*\r\nG75*\r\nG03X1000Y-1000I1000J0D01*\r\nY1000D01*"
             "\r\nG75*\r\nG03X-1000Y1000I-1000J0D01*\r\nY-1000D01*"},
    {"filled ellipse under the two-pass rule: LPD on the G37 line",
     [](Drawing& d) { d.Ellipse(P(0, 0), 2, 1, Pen(1), Brush(kSolid, kWhite)); },
     "\r\n%ADD10C,1.000000*%\r\n%LPC*%\r\nG54D10*\r\nX-1000Y-1000D02*\r\nG36*\r\nG75*\r\nG02X-1000Y1000I0J1000D01*"
     "\r\nX1000D01*\r\nG75*\r\nG02X1000Y-1000I0J-1000D01*\r\nX-1000D01*\r\nG37*%LPD*%"
     "\r\nG75*\r\nG02X-1000Y1000I0J1000D01*\r\nX1000D01*\r\nG75*\r\nG02X1000Y-1000I0J-1000D01*\r\nX-1000D01*"},
    // cos(90 degrees) with pi in single precision is -4.4e-8: "%.0f" prints -0.
    {"arc with a positive sweep: G03", [](Drawing& d) { d.Arc(P(0, 0), 1, 0, 90); },
     kPen1 + "\r\nX1000D02*\r\nG75*\r\nG03X-0Y1000I-1000J0D01*"},
    {"arc with a negative sweep: G02", [](Drawing& d) { d.Arc(P(0, 0), 1, 0, -90); },
     kPen1 + "\r\nX1000D02*\r\nG75*\r\nG02X-0Y-1000I-1000J0D01*"},
    {"arc with a zero sweep: G03 back to its start", [](Drawing& d) { d.Arc(P(0, 0), 1, 0, 0); },
     kPen1 + "\r\nX1000D02*\r\nG75*\r\nG03X1000Y0I-1000J0D01*"},
    {"chord outline: a draw back to the start",
     [](Drawing& d) { d.PieOrChord(12, P(0, 0), 1, 0, 90, Pen(1), Brush(kHollow)); },
     kPen1 + "\r\nX1000D02*\r\nG75*\r\nG03X-0Y1000I-1000J0D01*\r\nX1000Y0D01*"},
    {"chord region", [](Drawing& d) { d.PieOrChord(12, P(0, 0), 1, 0, 90, Pen(1), Brush(kSolid, kRed)); },
     kPen1 + "\r\nG36*\r\nX1000D02*\r\nG75*\r\nG03X-0Y1000I-1000J0D01*\r\nX1000Y0D01*"
             "\r\nG37*"},
    {"chord under the two-pass rule: region, LPD, outline",
     [](Drawing& d) { d.PieOrChord(12, P(0, 0), 1, 0, 90, Pen(1), Brush(kSolid, kWhite)); },
     "\r\n%ADD10C,1.000000*%\r\n%LPC*%\r\nG54D10*\r\nG36*\r\nX1000D02*\r\nG75*\r\nG03X-0Y1000I-1000J0D01*"
     "\r\nX1000Y0D01*\r\nG37*\r\n%LPD*%\r\nG75*\r\nG03X-0Y1000I-1000J0D01*\r\nX1000Y0D01*"},
    {"pie with a solid brush: outline through the centre",
     [](Drawing& d) { d.PieOrChord(11, P(0, 0), 1, 0, 90, Pen(1), Brush(kSolid, kRed)); },
     kPen1 + "\r\nX1000D02*\r\nG75*\r\nG03X-0Y1000I-1000J0D01*\r\nX0Y0D01*"
             "\r\nX1000D01*"},
    // Segment 1 ends within rounding of (4, 0), so segment 2 begins with a tiny move.
    {"seven-point Bezier: two segments of ten chords",
     [](Drawing& d) {
         // Seven points are a start plus two groups of three, with (4, 0) ending one segment and
         // starting the next. The control points are evenly spaced, so x is 1 + 3t: the ten steps
         // of 0.1 in t give 1300, 1600 and so on up to 4000.
         d.Points(5, {P(1, 0), P(2, 0), P(3, 0), P(4, 0), P(4, 1), P(4, 2), P(4, 3)});
         // Three points are fewer than the four that a first segment needs, so this object adds
         // nothing, not even a move.
         d.Points(5, {P(9, 9), P(8, 8), P(7, 7)});
     },
     kPen1 + "\r\nX1000D02*\r\nX1300D01*\r\nX1600D01*\r\nX1900D01*\r\nX2200D01*"
             "\r\nX2500D01*\r\nX2800D01*\r\nX3100D01*\r\nX3400D01*\r\nX3700D01*\r\nX4000D01*\r\nX4000D02*\r\nY300D01*"
             "\r\nY600D01*\r\nY900D01*\r\nY1200D01*\r\nY1500D01*\r\nY1800D01*\r\nY2100D01*\r\nY2400D01*\r\nY2700D01*"
             "\r\nY3000D01*"},
    {"path of two closed figures: each closes to its own start",
     [](Drawing& d) {
         // Kind 3 at (2, 2) draws to that point and then back to the figure's start at (1, 1). The
         // second figure closes to (3, 3) and not to (1, 1), which shows that the start is looked
         // up afresh for each figure.
         d.Figure(13, {P(1, 1), P(2, 1), P(2, 2), P(3, 3), P(4, 3), P(4, 4)}, {6, 2, 3, 6, 2, 3});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*\r\nX1000Y1000D01*"
             "\r\nX3000Y3000D02*\r\nX4000D01*\r\nY4000D01*\r\nX3000Y3000D01*"},
    {"path: a Bezier segment, its closing mark passed over with it",
     [](Drawing& d) {
         // The three points after the start are consumed together as one segment, so the 5 on the
         // last of them is not treated as a close. The text ends at X4000 with no draw back to
         // X1000.
         d.Figure(13, {P(1, 0), P(2, 0), P(3, 0), P(4, 0)}, {6, 4, 4, 5});
     },
     kPen1 + "\r\nX1000D02*\r\nX1300D01*\r\nX1600D01*\r\nX1900D01*\r\nX2200D01*"
             "\r\nX2500D01*\r\nX2800D01*\r\nX3100D01*\r\nX3400D01*\r\nX3700D01*\r\nX4000D01*"},
    // A line with nothing before it, an unknown kind and a Bezier segment cut
    // off by the end of the arrays are skipped; the rest is written.
    {"path: points without a figure start, unknown kinds and cut-off Bezier skipped",
     [](Drawing& d) {
         // Only the entries at index 5 and 6, the start at (1, 1) and the line to (2, 2), reach
         // the file. The three 4s at index 2 to 4 come before the first start, and the two 4s at
         // the end lack a third point.
         d.Figure(13, {P(5, 5), P(7, 7), P(8, 8), P(6, 6), P(9, 9), P(1, 1), P(2, 2), P(3, 3), P(4, 4)},
                  {2, 0, 4, 4, 4, 6, 2, 4, 4});
         // Neither entry is a start: the first would draw and close with no figure open, and 200
         // is no known kind. The path writes nothing after the object before it.
         d.Figure(13, {P(5, 5), P(6, 6)}, {3, 200});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000Y2000D01*"},
    {"figure (type 10): the kernel's path, never closed here",
     [](Drawing& d) {
         // The same kinds 6, 2, 3 in a path of type 13 would add a last draw back to (1, 1). Here
         // the text stops at (2, 2).
         d.Figure(10, {P(1, 1), P(2, 1), P(2, 2)}, {6, 2, 3});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*"},
    {"figure (type 10): unknown kinds and a line before any start skipped",
     [](Drawing& d) {
         // Kind 7 starts the figure at (1, 1) and kind 2 draws to (2, 1). The last entry, of kind
         // 5, is dropped in a type 10 figure, whereas a path draws to such a point and closes.
         d.Figure(10, {P(9, 9), P(8, 8), P(1, 1), P(2, 1), P(3, 3)}, {2, 1, 7, 2, 5});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*"},
    {"closed polyline (type 18): the kernel's figure with its closing line",
     [](Drawing& d) {
         // With type 4 the same three points would end at Y2000; type 18 adds the draw from (2, 2)
         // back to (1, 1).
         d.Points(18, {P(1, 1), P(2, 1), P(2, 2)});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*\r\nX1000Y1000D01*"},
    {"aperture keys: widths 0 and 1, a disc and a ring of one size, a pen as wide as the ring",
     [](Drawing& d) {
         // Lines of width 0 and 1 take D10 and D11, the disc D12 and the ring D13. The disc and
         // the ring both have size 2 yet do not share. The ring's second number is its diameter
         // less the pen width, with a width of 0 counted as 1: 2 - 1 = 1.
         d.Line(P(0, 0), P(1, 0), Pen(0));
         d.Line(P(1, 0), P(2, 0), Pen(1));
         d.Circle(P(5, 5), 1, Pen(0), Brush(kSolid, kRed));
         d.Circle(P(6, 5), 1, Pen(0), Brush(kHollow));
         // Repeats the first pen after other apertures were used: D10 is found again, not declared
         // anew. The next line, of width 2, finds the ring's D13, since pens and rings are looked
         // up by the same kind of key while discs are kept apart.
         d.Line(P(0, 0), P(1, 0), Pen(0));
         d.Line(P(1, 0), P(1, 1), Pen(2));
     },
     "\r\n%ADD10C,1.000000*%\r\n%ADD11C,1.000000*%\r\n%ADD12C,2.000000*%\r\n%ADD13C,2.000000X1.000000*%"
     "\r\nG54D10*\r\nX1000D01*\r\nG54D11*\r\nX2000D01*\r\nG54D12*\r\nX5000Y5000D03*\r\nG54D13*\r\nX6000Y5000D03*"
     "\r\nG54D10*\r\nX0Y0D02*\r\nX1000D01*\r\nG54D13*\r\nY1000D01*"},
    {"rings of one size share the first ring's aperture; a background fill makes a ring",
     [](Drawing& d) {
         // The declaration's second number is the diameter less the pen width, here 0.5 - 3 =
         // -2.5. The next circle is of the same size and would come to 0.5 - 1 = -0.5, but it
         // takes over D10 as first declared, because a ring's key depends on its diameter only.
         d.Circle(P(1, 1), 0.25, Pen(3), Brush(kHollow));
         d.Circle(P(2, 2), 0.25, Pen(0), Brush(kSolid, kWhite));
         d.Circle(P(3, 3), 0.25, Pen(0), Brush(kSolid, kRed));
     },
     // The background fill first decides clear, then the outline decides
     // dark again: the polarity request stays, and LPD is written twice.
     "\r\n%ADD10C,0.500000X-2.500000*%\r\n%ADD11C,0.500000*%\r\n%LPD*%\r\nG54D10*\r\nX1000Y1000D03*"
     "\r\n%LPD*%\r\nX2000Y2000D03*\r\nG54D11*\r\nX3000Y3000D03*"},
    // The second pass starts with the first pass's polarity request still
    // due, so its first object writes the polarity once more.
    {"polarity commands where the polarity changes",
     [](Drawing& d) {
         // Each line starts where the one before it ended, so no moves get between the commands.
         // The two white lines share one LPC. The cases above that are dark throughout contain no
         // LP command at all.
         d.Line(P(0, 0), P(1, 0), Pen(1, kBlack));
         d.Line(P(1, 0), P(2, 0), Pen(1, kWhite));
         d.Line(P(2, 0), P(3, 0), Pen(1, kWhite));
         d.Line(P(3, 0), P(4, 0), Pen(1, kBlack));
     },
     "\r\n%ADD10C,1.000000*%\r\n%LPD*%\r\nG54D10*\r\nX1000D01*\r\n%LPC*%\r\nX2000D01*\r\nX3000D01*"
     "\r\n%LPD*%\r\nX4000D01*"},
    {"after a two-pass outline the next clear object asks for LPC again",
     [](Drawing& d) {
         // The outline's own LPD leaves the file dark although the object counted as clear.
         // Without a fresh LPC the white line after it would be drawn dark. It needs no move, as
         // the outline ended at (1, 1).
         d.Rectangle(P(1, 1), P(2, 2), Pen(1), Brush(kSolid, kWhite));
         d.Line(P(1, 1), P(3, 1), Pen(1, kWhite));
     },
     "\r\n%ADD10C,1.000000*%\r\n%LPC*%\r\nG54D10*\r\nG36*\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*"
     "\r\nX1000D01*\r\nY1000D01*\r\n%LPD*%\r\nX2000D01*\r\nY2000D01*\r\nX1000D01*\r\nY1000D01*\r\nG37*"
     "\r\n%LPC*%\r\nX3000D01*"},
    {"polarity: a hollow brush under a background pen is clear, a solid brush of another colour dark",
     [](Drawing& d) {
         // With a hollow brush the white pen decides, and the outline is clear. In the next
         // rectangle the red fill decides: one dark region without an outline pass. Its move is
         // X3000 alone, since Y is already 1.
         d.Rectangle(P(1, 1), P(2, 2), Pen(1, kWhite), Brush(kHollow));
         d.Rectangle(P(3, 1), P(4, 2), Pen(1, kWhite), Brush(kSolid, kRed));
     },
     "\r\n%ADD10C,1.000000*%\r\n%LPC*%\r\nG54D10*\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*\r\nX1000D01*"
     "\r\nY1000D01*\r\n%LPD*%\r\nG36*\r\nX3000D02*\r\nX4000D01*\r\nY2000D01*\r\nX3000D01*\r\nY1000D01*\r\nG37*"},
    // 0x01FFFFFF is not the background 0x00FFFFFF; a pen of style 5 still shows.
    {"colours compare as whole 32-bit words, the pen's style is not looked at",
     [](Drawing& d) {
         // If only the lower 24 bits were compared, this pen would equal the white background and
         // the body would open with LPC. The expected text opens with LPD.
         d.Line(P(0, 0), P(1, 0), Pen(1, 0x01FFFFFF));
         d.Rectangle(P(1, 1), P(2, 2), Pen(1, kWhite), Brush(kSolid, 0x01FFFFFF));
         PenDescriptor styled = Pen(1);
         styled.style = 5;
         d.Rectangle(P(3, 3), P(4, 4), styled, Brush(kSolid, kWhite));
     },
     "\r\n%ADD10C,1.000000*%\r\n%LPD*%\r\nG54D10*\r\nX1000D01*\r\nG36*\r\nY1000D02*\r\nX2000D01*\r\nY2000D01*"
     "\r\nX1000D01*\r\nY1000D01*\r\nG37*\r\n%LPC*%\r\nG36*\r\nX3000Y3000D02*\r\nX4000D01*\r\nY4000D01*\r\nX3000D01*"
     "\r\nY3000D01*\r\n%LPD*%\r\nX4000D01*\r\nY4000D01*\r\nX3000D01*\r\nY3000D01*\r\nG37*"},
    {"ring under a pen in the background colour: a clear flash",
     [](Drawing& d) { d.Circle(P(1, 1), 0.5, Pen(1, kWhite), Brush(kHollow)); },
     "\r\n%ADD10C,1.000000X0.000000*%\r\n%LPC*%\r\nG54D10*\r\nX1000Y1000D03*"},
    {"polygon repeating its first point: the outline pass moves and closes with nothing",
     [](Drawing& d) {
         // The clear pass draws to the repeated corner and so ends at (1, 1). The dark pass can
         // start there without a move, and its closing draw has no length and is left out.
         d.Polygon({P(1, 1), P(2, 1), P(2, 2), P(1, 1)}, Pen(1), Brush(kSolid, kWhite));
     },
     "\r\n%ADD10C,1.000000*%\r\n%LPC*%\r\nG54D10*\r\nG36*\r\nX1000Y1000D02*\r\nX2000D01*\r\nY2000D01*"
     "\r\nX1000Y1000D01*\r\n%LPD*%\r\nX2000D01*\r\nY2000D01*\r\nX1000Y1000D01*\r\nG37*"},
    {"filled ellipse of equal radii: a move, then a region of two half circles",
     [](Drawing& d) { d.Ellipse(P(0, 0), 1, 1, Pen(1), Brush(kSolid, kRed)); },
     kPen1 + "\r\nX-1000D02*\r\nG36*\r\nG75*\r\nG03X1000Y0I1000J0D01*"
             "\r\nG75*\r\nG03X-1000Y0I-1000J0D01*\r\nG37*"},
    // The closing search looks for kind 6 only: a figure begun with kind 7
    // closes to the kind 6 before it, or to point 0.
    {"path: kind 5 draws and closes; a kind 7 start is passed over by the closing search",
     [](Drawing& d) {
         d.Figure(13, {P(1, 1), P(2, 1), P(3, 3), P(4, 3), P(4, 4)}, {6, 2, 7, 2, 5});
         d.Figure(13, {P(5, 5), P(6, 5), P(6, 6)}, {7, 2, 3});
     },
     kPen1 + "\r\nX1000Y1000D02*\r\nX2000D01*\r\nX3000Y3000D02*\r\nX4000D01*"
             "\r\nY4000D01*\r\nX1000Y1000D01*\r\nX5000Y5000D02*\r\nX6000D01*\r\nY6000D01*\r\nX5000Y5000D01*"},
};

TEST(WriterGolden, FilesMatchByteForByte) {
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.name);
        Drawing drawing;
        c.build(drawing);
        Saved saved = Save(drawing);
        // ASSERT_TRUE leaves the whole test, so a case that makes no file stops the cases after
        // it. A differing text is only reported, under the name given to SCOPED_TRACE, and the
        // loop goes on. Each case has a fresh Drawing, so aperture numbers and the current point
        // start over.
        ASSERT_TRUE(saved.exists);
        EXPECT_EQ(saved.text, kHeader + c.body + kTrailer);
    }
}

// ---- The standard form: the drawing's real unit --------------------------------

// The header and trailer of the standard form in each unit.
std::string StandardHeader(int32_t unit) {
    // Both formats have six decimals, so one inch or one millimetre is written as 1000000. G01 is
    // set here once, and draws carry it again only after an arc. Any unit other than millimetres
    // gets the inch header.
    return unit == FLT_UNIT_MILLIMETRE
               ? "G04 RS-274X written by gerbfilt, in millimetres*\r\n%FSLAX46Y46*%\r\n%MOMM*%\r\nG01*\r\n"
               : "G04 RS-274X written by gerbfilt, in inches*\r\n%FSLAX36Y36*%\r\n%MOIN*%\r\nG01*\r\n";
}
// Here M02 is a plain command, not wrapped in percent signs as in kTrailer.
const std::string kStandardTrailer = "\r\nM02*\r\n";

struct StandardCase {
    const char* name;
    int32_t unit;
    // Coordinates and sizes are divided by this. At 10000 per inch, x = 10000 is one inch and is
    // written X1000000, and Pen(80) is declared as 0.008000. At 1000 per millimetre, 25400 is 25.4
    // mm and is written X25400000.
    double magnification; // drawing units per file unit
    void (*build)(Drawing&);
    std::string body;
};

// Inch drawings at 10000 units per inch (a drawing unit is 100 millionths
// of an inch), millimetre ones at 1000 per millimetre.
const StandardCase kStandard[] = {
    {"empty drawing", FLT_UNIT_INCH, 10000, [](Drawing&) {}, ""},
    {"a line from the origin: both words of the first move, sizes in inches", FLT_UNIT_INCH, 10000,
     [](Drawing& d) { d.Line(P(0, 0), P(10000, 20000), Pen(80)); },
     "\r\n%ADD10C,0.008000*%\r\nG54D10*\r\nX0Y0D02*\r\nX1000000Y2000000D01*"},
    {"millimetres: MOMM, format 4.6, sizes in millimetres", FLT_UNIT_MILLIMETRE, 1000,
     [](Drawing& d) { d.Line(P(0, 0), P(25400, 0), Pen(200)); },
     "\r\n%ADD10C,0.200000*%\r\nG54D10*\r\nX0Y0D02*\r\nX25400000D01*"},
    {"a line from a point to itself: a dot there", FLT_UNIT_INCH, 10000,
     [](Drawing& d) {
         // In the host's form a line of no length writes nothing when it starts at the current
         // point. Here it becomes a draw to its own point with both words written, and the second,
         // identical line draws its dot again.
         d.Line(P(100, 100), P(100, 100), Pen(80));
         d.Line(P(100, 100), P(100, 100), Pen(80));
     },
     "\r\n%ADD10C,0.008000*%\r\nG54D10*\r\nX10000Y10000D02*\r\nX10000Y10000D01*\r\nX10000Y10000D01*"},
    // cos(90 degrees) with pi in double precision is 6.1e-17: the arc's end
    // lies a rounding off (0, 1000000).
    {"a straight draw after an arc sets G01 again", FLT_UNIT_INCH, 10000,
     [](Drawing& d) {
         // The rounding in the arc's end makes it differ from the start of the next line, hence
         // the extra X0D02. The move does not carry G01; the first straight draw after the arc
         // does, and the draw after that leaves it out because the mode holds.
         d.Arc(P(0, 0), 10000, 0, 90, Pen(80));
         d.Line(P(0, 10000), P(-10000, 10000), Pen(80));
         d.Line(P(-10000, 10000), P(-10000, 0), Pen(80));
     },
     "\r\n%ADD10C,0.008000*%\r\nG54D10*\r\nX1000000Y0D02*\r\nG75*\r\nG03X0Y1000000I-1000000J0D01*\r\nX0D02*"
     "\r\nG01X-1000000D01*\r\nY0D01*"},
    {"an arc of no sweep: a dot at its start, not a full circle", FLT_UNIT_INCH, 10000,
     [](Drawing& d) { d.Arc(P(0, 0), 10000, 0, 0, Pen(80)); },
     "\r\n%ADD10C,0.008000*%\r\nG54D10*\r\nX1000000Y0D02*\r\nX1000000Y0D01*"},
    {"a clear disc stays a disc, of clear polarity", FLT_UNIT_INCH, 10000,
     [](Drawing& d) { d.Circle(P(100, 100), 250, Pen(138, kWhite), Brush(kSolid, kWhite)); },
     "\r\n%ADD10C,0.050000*%\r\n%LPC*%\r\nG54D10*\r\nX10000Y10000D03*"},
    {"a circle without a fill: the ring its pen strokes, not a pen's aperture", FLT_UNIT_INCH, 10000,
     [](Drawing& d) {
         // The pen straddles the circle: the outer size is 2 * 250 + 100 = 600 units, or 0.06
         // inch, and the hole 2 * 250 - 100 = 400, or 0.04. The line of width 600 has the same
         // outer size but no hole, so it must get an aperture of its own.
         d.Circle(P(0, 0), 250, Pen(100), Brush(kHollow));
         d.Line(P(0, 0), P(100, 0), Pen(600));
     },
     "\r\n%ADD10C,0.060000X0.040000*%\r\n%ADD11C,0.060000*%\r\nG54D10*\r\nX0Y0D03*\r\nG54D11*\r\nX10000D01*"},
    {"a ring whose pen covers its middle: a disc, one aperture with a pen as wide", FLT_UNIT_INCH, 10000,
     [](Drawing& d) {
         // The outer size is 2 * 50 + 100 = 200 and the hole 2 * 50 - 100 = 0, so no hole is
         // declared. What remains is a plain round of 0.02 inch, the same as a pen of width 200,
         // and both objects use D10.
         d.Circle(P(0, 0), 50, Pen(100), Brush(kHollow));
         d.Line(P(0, 0), P(100, 0), Pen(200));
     },
     "\r\n%ADD10C,0.020000*%\r\nG54D10*\r\nX0Y0D03*\r\nX10000D01*"},
    {"a polygon's contour is closed", FLT_UNIT_INCH, 10000,
     [](Drawing& d) {
         // SaveDrawing leaves out the last side of a polygon region; the standard form writes the
         // draw back to (1, 1) corner's counterpart here, (100, 100), before G37.
         d.Polygon({P(100, 100), P(200, 100), P(200, 200)}, Pen(1), Brush(kSolid, kRed));
     },
     "\r\n%ADD10C,0.000100*%\r\nG54D10*\r\nG36*\r\nX10000Y10000D02*\r\nX20000D01*\r\nY20000D01*"
     "\r\nX10000Y10000D01*\r\nG37*"},
};

TEST(WriterStandard, FilesMatchByteForByte) {
    for (const StandardCase& c : kStandard) {
        SCOPED_TRACE(c.name);
        Drawing drawing;
        c.build(drawing);
        OutputPath out;
        ASSERT_EQ(SaveDrawingInUnit(&drawing.handle, out.path.c_str(), c.unit, c.magnification), 1);
        EXPECT_EQ(ReadFileBytes(out.path), StandardHeader(c.unit) + c.body + kStandardTrailer);
    }
}

// A unit the standard form does not write, or a magnification it cannot
// divide by, is refused before anything is made.
TEST(WriterStandard, UnknownUnitOrMagnificationMakesNoFile) {
    // Each row has one bad value only: the first two pair an unknown unit with a usable
    // magnification, the others a known unit with zero, a negative, NaN or infinity. The check for
    // the file shows that the refusal comes before the output is opened.
    const struct {
        int32_t unit;
        double magnification;
    } kRefused[] = {{0, 1},
                    {3, 1},
                    {FLT_UNIT_INCH, 0},
                    {FLT_UNIT_INCH, -10},
                    {FLT_UNIT_MILLIMETRE, NAN},
                    {FLT_UNIT_MILLIMETRE, INFINITY}};
    Drawing drawing;
    drawing.Line(P(0, 0), P(1, 1));
    for (const auto& c : kRefused) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.magnification));
        OutputPath out;
        EXPECT_EQ(SaveDrawingInUnit(&drawing.handle, out.path.c_str(), c.unit, c.magnification), ResultNotGerber);
        EXPECT_FALSE(FileExists(out.path));
    }
}

// The text is spelled out here instead of being put together from kHeader and kTrailer, so those
// two constants are themselves checked by a second source.
TEST(WriterGolden, EmptyDrawingIsHeaderEmptyLineAndTrailer) {
    Drawing drawing;
    Saved saved = Save(drawing);
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.text,
              "G04 Vexmor Products RS-274X Output*\r\n\r\n%FSLAX43Y43*%\r\n%MOIN*%\r\n%ASAXBY*%\r\n"
              "%SFA1.000000B1.000000*%\r\n%IPPOS*%\r\n\r\n%M02*%\r\n");
}

// ---- Object conversion details ------------------------------------------

TEST(WriterConvert, SymbolIsChangedInTheCopyOnly) {
    Drawing drawing;
    // A size of -1 and no outline flag are the two values read back at the end. The save must
    // still write the outline of a square, and the caller's record must keep both values as they
    // were.
    void* symbol = drawing.Symbol(P(0, 0), 4, -1.0, 0);
    Saved saved = Save(drawing);
    std::string body = Body(saved);
    // The kernel's closed square through (1, 0), (0, 1), (-1, 0), (0, -1).
    const std::string start = kPen1 + "\r\nX1000D02*";
    const std::string end = "\r\nX1000Y0D01*";
    EXPECT_TRUE(StartsWith(body, start));
    EXPECT_TRUE(EndsWith(body, end));
    // The corners in between are counted, not compared: one move and four draws make a closed
    // square.
    EXPECT_EQ(Count(body, "D02*"), 1u) << body;
    EXPECT_EQ(Count(body, "D01*"), 4u) << body;

    SymbolObject record;
    memset(&record, 0, sizeof record);
    // The type passed here must match the object, and the same type goes to FreeObjectData
    // afterwards, which releases what the call put into the record.
    ASSERT_EQ(GetObjectData(&drawing.handle, symbol, 14, &record), 1);
    EXPECT_EQ(record.flags & VK_SYMBOL_OUTLINE, 0u);
    EXPECT_EQ(record.size, -1.0);
    FreeObjectData(14, &record);
}

// A failing second-pass step ends the save with its result after the
// object's LP and G54 commands; nothing follows, no trailer.
TEST(WriterConvert, FailingSecondPassStepEndsTheFile) {
    struct Case {
        const char* name;
        void (*add)(Drawing&);
        int32_t result;
    };
    const Case cases[] = {
        {"closed polyline the kernel cannot build", [](Drawing& d) { d.Points(18, {}, Pen(2, kWhite)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing drawing;
        // The three objects have widths 1, 2 and 3, so the expected text shows that the first pass
        // declared all of them, the last one included, before the second pass stopped at the
        // middle object. The result 0 is what the save returns for it.
        drawing.Line(P(0, 0), P(1, 0), Pen(1, kBlack));
        c.add(drawing);
        drawing.Line(P(5, 5), P(6, 6), Pen(3));
        Saved saved = Save(drawing);
        EXPECT_EQ(saved.result, c.result);
        ASSERT_TRUE(saved.exists);
        EXPECT_EQ(saved.text, kHeader +
                                  "\r\n%ADD10C,1.000000*%\r\n%ADD11C,2.000000*%\r\n%ADD12C,3.000000*%"
                                  "\r\n%LPD*%\r\nG54D10*\r\nX1000D01*\r\n%LPC*%\r\nG54D11*");
    }
}

// A declaration that cannot be written fails the first pass: the header and
// the declarations before it stay, nothing else.
TEST(WriterConvert, FailingDeclarationEndsTheFirstPass) {
    Drawing drawing;
    // The second line has the width of the first and causes no write, so the ring's declaration is
    // the third. The line of width 4 comes after the failure and must leave no trace.
    drawing.Line(P(0, 0), P(1, 0), Pen(1));
    drawing.Line(P(0, 0), P(1, 0), Pen(1));
    drawing.Circle(P(1, 1), 1.0, Pen(1), Brush(kHollow));
    drawing.Line(P(0, 0), P(1, 0), Pen(4));
    OutputPath out;
    // The count starts when the fault is armed, and the setting is global to the kernel. It has to
    // be set back to 0 before further work, or it could reach into a later save or test.
    KernelFailAt(IK_FAULT_WRITE, 3); // header, D10, then the ring's D11
    EXPECT_EQ(SaveDrawing(&drawing.handle, out.path.c_str()), ResultWriteFailed);
    KernelFailAt(IK_FAULT_WRITE, 0);
    EXPECT_EQ(ReadFileBytes(out.path), kHeader + "\r\n%ADD10C,1.000000*%");
}

// An object with a coordinate, size, radius or angle that would not be a
// finite number in the file (not finite in the drawing, or so large that a
// thousand times it is not) is passed over in both passes: the file is the
// one the drawing without it gives, byte for byte, in the host's form and
// the standard one, and the count of such objects is what a save check
// tells.  (Such objects once wrote "XinfY1000D01*" and "%ADD10C,inf*%".)
TEST(WriterConvert, ObjectsThatAreNotFiniteInTheFileArePassedOver) {
    // static, because the lambdas below must capture nothing to convert to function pointers, and
    // such a lambda can still use static variables.
    static const double inf = INFINITY, nan = NAN;
    struct Case {
        const char* name;
        void (*add)(Drawing&);
    };
    // Values of 1e306 are finite in the drawing, but a thousand times that is 1e309, beyond the
    // largest double of about 1.8e308, and would be printed as inf.
    const Case cases[] = {
        {"line to infinity", [](Drawing& d) { d.Line(P(0, 0), P(inf, -inf)); }},
        {"line to 1e306 inches", [](Drawing& d) { d.Line(P(0, 0), P(1e306, 1)); }},
        {"point at NaN", [](Drawing& d) { d.Point(P(nan, 1)); }},
        {"rectangle", [](Drawing& d) { d.Rectangle(P(0, 0), P(1, inf), Pen(2), Brush(kSolid, kRed)); }},
        {"polyline",
         [](Drawing& d) {
             d.Points(4, {P(0, 0), P(nan, 0), P(1, 1)});
         }},
        {"poly-Bezier",
         [](Drawing& d) {
             d.Points(5, {P(0, 0), P(1, 1), P(2, inf), P(3, 0)});
         }},
        {"polygon",
         [](Drawing& d) {
             d.Polygon({P(0, 0), P(1, 0), P(1, -inf)}, Pen(2), Brush(kSolid, kRed));
         }},
        {"ellipse", [](Drawing& d) { d.Ellipse(P(0, 0), inf, 1, Pen(1), Brush(kSolid, kRed)); }},
        {"circle of NaN radius", [](Drawing& d) { d.Circle(P(1, 1), nan, Pen(1), Brush(kHollow)); }},
        {"circle at infinity", [](Drawing& d) { d.Circle(P(inf, 1), 0.5, Pen(1), Brush(kSolid, kRed)); }},
        {"arc of NaN sweep", [](Drawing& d) { d.Arc(P(0, 0), 1, 0, nan); }},
        {"arc of 1e306 radius", [](Drawing& d) { d.Arc(P(0, 0), 1e306, 0, 90); }},
        {"pie", [](Drawing& d) { d.PieOrChord(11, P(0, 0), inf, 0, 90, Pen(1), Brush(kSolid, kRed)); }},
        {"chord", [](Drawing& d) { d.PieOrChord(12, P(nan, 0), 1, 0, 90, Pen(1), Brush(kSolid, kRed)); }},
        {"figure",
         [](Drawing& d) {
             d.Figure(10, {P(0, 0), P(inf, 1)}, {6, 3});
         }},
        {"path",
         [](Drawing& d) {
             d.Figure(13, {P(0, 0), P(1, nan)}, {6, 3});
         }},
        {"symbol", [](Drawing& d) { d.Symbol(P(0, 0), 4, nan, 0); }},
        {"closed polyline",
         [](Drawing& d) {
             d.Points(18, {P(0, 0), P(1, 0), P(inf, 1)});
         }},
    };
    for (int standard = 0; standard < 2; ++standard) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (standard ? ", standard form" : ", host's form"));
            auto save = [standard](Drawing& d, std::string* text) {
                OutputPath out;
                int32_t result = standard ? SaveDrawingInUnit(&d.handle, out.path.c_str(), FLT_UNIT_INCH, 1.0)
                                          : SaveDrawing(&d.handle, out.path.c_str());
                *text = ReadFileBytes(out.path);
                return result;
            };
            // The bad object stands between two good lines of different widths. If the first pass
            // still counted it, the D numbers could shift; if the second did, the current point or
            // the selection could change. Either would make the two texts differ.
            Drawing with, without;
            for (Drawing* d : {&with, &without}) d->Line(P(0, 0), P(1, 0), Pen(1));
            c.add(with);
            for (Drawing* d : {&with, &without}) d->Line(P(5, 5), P(6, 6), Pen(3));
            std::string text, expected;
            EXPECT_EQ(save(with, &text), 1);
            EXPECT_EQ(save(without, &expected), 1);
            EXPECT_EQ(text, expected);
            EXPECT_EQ(text.find("inf"), std::string::npos);
            EXPECT_EQ(text.find("nan"), std::string::npos);
            // Starts at -1, which is no possible count, so a call that returns 1 without storing
            // anything is noticed. A unit of 0 asks for the count in the host's form.
            int64_t count = -1;
            EXPECT_EQ(CountPassedOver(&with.handle, standard ? FLT_UNIT_INCH : 0, 1.0, &count), 1);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(CountPassedOver(&without.handle, standard ? FLT_UNIT_INCH : 0, 1.0, &count), 1);
            EXPECT_EQ(count, 0);
        }
    }
}

// ---- Aperture table limit ---------------------------------------------------

// A failed LP write still clears the polarity request, and no G54 is tried
// after it; the next object then writes only its selection.
TEST(WriterApertures, FailedPolarityWriteClearsTheRequestAndSkipsTheSelection) {
    OutputPath out;
    // The writer is set up by hand instead of through SaveDrawing, so that one call of
    // PrepareAperture can be watched. Pass 1 is the one that writes polarity and selection, and
    // both are marked as due.
    std::unique_ptr<GerberWriter> writer(new GerberWriter());
    writer->fileHandle = FileOpen(out.path.c_str(), 0x4302, 0x80);
    ASSERT_GE(writer->fileHandle, 0);
    writer->pass = 1;
    writer->clear = 1;
    writer->polarityChanged = 1;
    writer->apertureChanged = 1;
    // Clears the counts so that the single write found afterwards can only be the failed LPC. A
    // second one would mean that the selection had been tried as well.
    KernelResetCounters();
    KernelFailAt(IK_FAULT_WRITE, 1);
    EXPECT_EQ(PrepareAperture(writer.get(), 10, 1, 0.0), ResultWriteFailed);
    KernelFailAt(IK_FAULT_WRITE, 0);
    EXPECT_EQ(writer->polarityChanged, 0u);
    EXPECT_EQ(KernelCallCount(IK_FAULT_WRITE), 1);
    EXPECT_EQ(PrepareAperture(writer.get(), 10, 1, 0.0), 1);
    FileClose(writer->fileHandle);
    EXPECT_EQ(ReadFileBytes(out.path), "\r\nG54D10*");
}

TEST(WriterApertures, TableStopsAt990AndReusesTheNearestKey) {
    Drawing drawing;
    // Width w gets D(w + 9): 1 becomes D10 and 989 becomes D998, which leaves one free place of
    // the 990. The lines have no length and start at the origin, so they declare and select
    // apertures but draw nothing.
    for (int32_t width = 1; width <= 989; ++width) drawing.Line(P(0, 0), P(0, 0), Pen(width));
    drawing.Circle(P(1, 1), 0.5, Pen(1), Brush(kSolid, kRed));    // D999: a solid disc, key -1/72
    drawing.Circle(P(2, 2), 1000.0, Pen(1), Brush(kSolid, kRed)); // new disc: nearest disc, D999
    drawing.Line(P(0, 0), P(3, 0), Pen(5000));                    // new pen: nearest pen, D998 (989)
    drawing.Line(P(3, 0), P(4, 0), Pen(17));                      // known pen: D26
    drawing.Circle(P(5, 5), 2.0, Pen(3), Brush(kHollow));         // new ring of 4: nearest pen, D13 (4)
    std::string body = Body(Save(drawing));
    // From here on the table is full: the two new circles and the pen of 5000 add no declaration.
    // In the tail the second disc also has no selection before it, as D999 is still the current
    // aperture.
    EXPECT_EQ(Count(body, "%ADD"), 990u);
    EXPECT_NE(body.find("\r\n%ADD998C,989.000000*%\r\n%ADD999C,1.000000*%\r\nG54D10*"), std::string::npos);
    EXPECT_EQ(body.find("D1000"), std::string::npos);
    const std::string tail =
        "\r\nG54D999*\r\nX1000Y1000D03*\r\nX2000Y2000D03*\r\nG54D998*\r\nX0Y0D02*\r\nX3000D01*\r\nG54D26*"
        "\r\nX4000D01*\r\nG54D13*\r\nX5000Y5000D03*";
    EXPECT_TRUE(EndsWith(body, tail));
}

// ---- The output stream -------------------------------------------------------

TEST(WriterStream, LongFragmentIsWrittenWholeOrNotAtAll) {
    OutputPath out;
    std::unique_ptr<GerberWriter> writer(new GerberWriter());
    writer->fileHandle = FileOpen(out.path.c_str(), 0x4302, 0x80);
    ASSERT_GE(writer->fileHandle, 0);
    // 2503 characters do not fit the writer's own buffer, so WriteText takes a block for them. The
    // second call is denied that block and must write nothing: the file holds this text once, not
    // twice or in part.
    std::string longText(2500, 'x');
    longText += "end";
    KernelTrackBlocks(1);
    EXPECT_EQ(WriteText(writer.get(), "%s", longText.c_str()), 1);
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(WriteText(writer.get(), "%s", longText.c_str()), ResultNoMemory);
    KernelFailAt(IK_FAULT_ALLOC, 0);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
    // One less than the buffer size leaves room for the terminating zero, making this the longest
    // text that fits.
    std::string exact(WRITE_BUFFER_SIZE - 1, 'y'); // fills the buffer exactly
    EXPECT_EQ(WriteText(writer.get(), "%s", exact.c_str()), 1);
    // Fixes the number format: %.0f rounds halves to the even neighbour, so 2.5 gives 2 and 3.5
    // gives 4, and -0.4 keeps its sign as -0. The double percent sign yields a single one.
    EXPECT_EQ(WriteText(writer.get(), "%%d%d %.0f %.0f %.0f %f", 5, 2.5, 3.5, -0.4, 1.0), 1);
    FileClose(writer->fileHandle);
    EXPECT_EQ(ReadFileBytes(out.path), longText + exact + "%d5 2 4 -0 1.000000");
}

TEST(WriterStream, HugeCoordinatesWriteWholeFragments) {
    Drawing drawing;
    drawing.Ellipse(P(0, 0), 1.5e300, 1e300, Pen(1), Brush(kHollow));
    KernelTrackBlocks(1);
    Saved saved = Save(drawing);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
    std::string body = Body(saved);
    // The obround's first half circle: corner (-(A - B), B), offsets (0, B), in thousandths.
    const double left = (0.0 - (1.5e300 - 1e300)) * 1000, top = (0.0 + 1e300) * 1000;
    // At this size %.0f prints some 300 digits, so a difference in the last bit would show. The
    // values are therefore worked out step by step, not as simplified products.
    const double j = 0.0 * 1000 - (0.0 - 1e300) * 1000;
    char expected[4096];
    int n = snprintf(expected, sizeof expected, "\r\nG75*\r\nG02X%.0fY%.0fI%.0fJ%.0fD01*", left, top, 0.0, j);
    // Makes sure that the fragment really is longer than the buffer; otherwise the test would pass
    // without reaching the case it is for.
    ASSERT_GT(n, WRITE_BUFFER_SIZE);
    EXPECT_NE(body.find(expected), std::string::npos);
}

TEST(WriterStream, UnopenablePathGivesMinus14AndNoFile) {
    Drawing drawing;
    drawing.Line(P(0, 0), P(1, 0));
    const std::string path = "/nonexistent-gerbfilt-dir/out.gbr";
    KernelTrackBlocks(1);
    EXPECT_EQ(SaveDrawing(&drawing.handle, path.c_str()), ResultOpenFailed);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
    EXPECT_FALSE(FileExists(path));
    // A null path gives the same result as a path that cannot be opened.
    EXPECT_EQ(SaveDrawing(&drawing.handle, nullptr), ResultOpenFailed);
}

// A drawing the kernel cannot copy: its result comes back unchanged, no
// file is made, and the writer's half-made copy is released (a leak checker
// sees it otherwise).
TEST(WriterStream, FailedCopyMakesNoFile) {
    // A zeroed handle that never went through InitDrawing. The copy is then asked for directly, to
    // learn the kernel's own result for such a handle, so the test names no fixed number.
    DrawingHandle never;
    memset(&never, 0, sizeof never);
    OutputPath out;
    int32_t result = SaveDrawing(&never, out.path.c_str());
    EXPECT_NE(result, 1);
    EXPECT_EQ(result, CopyDrawing(&never, &never, 0));
    EXPECT_FALSE(FileExists(out.path));
}

// A drawing that uses every written object type.
void BuildEveryType(Drawing& d) {
    // The sweeps below depend on this variety: solid and hollow brushes, both polarities, sweeps
    // in both directions, wide and tall ellipses, and several pen widths. There are 23 objects, a
    // number that NoBlockIsHeldAfterASave checks, so adding or removing one means changing it
    // there too.
    d.Point(P(0.5, 0.5), Pen(2));
    d.Line(P(0, 0), P(1, 2), Pen(1));
    d.Rectangle(P(1, 1), P(3, 2), Pen(2), Brush(kSolid, kWhite));
    d.Rectangle(P(4, 1), P(5, 2), Pen(2), Brush(kSolid, kRed));
    d.Points(4, {P(1, 3), P(2, 3), P(2, 4)}, Pen(3));
    d.Points(5, {P(3, 3), P(3.5, 4), P(4, 4), P(4.5, 3)}, Pen(1));
    d.Polygon({P(6, 1), P(7, 1), P(7, 2)}, Pen(1), Brush(kSolid, kRed));
    d.Ellipse(P(8, 4), 1, 0.5, Pen(1), Brush(kHollow));
    d.Ellipse(P(8, 7), 0.5, 1, Pen(1), Brush(kSolid, kRed));
    d.Circle(P(2, 6), 0.25, Pen(1), Brush(kSolid, kRed));
    d.Circle(P(3, 6), 0.25, Pen(1), Brush(kHollow));
    d.Arc(P(5, 6), 0.5, 30, 120, Pen(1));
    d.Figure(10, {P(1, 8), P(2, 8), P(2, 9), P(1, 8)}, {6, 2, 2, 2}, Pen(1));
    d.PieOrChord(11, P(4, 8), 0.5, 0, 90, Pen(1), Brush(kSolid, kRed));
    d.PieOrChord(12, P(6, 8), 0.5, 45, -90, Pen(1), Brush(kSolid, kRed));
    d.Figure(13, {P(1, 10), P(2, 10), P(2, 11), P(3, 10), P(3.5, 11), P(4, 11), P(4.5, 10)}, {6, 2, 3, 6, 4, 4, 5},
             Pen(1));
    d.Symbol(P(7, 10), 6, 0.5, 0, Pen(1));
    d.Marker(15, P(0, 0));
    d.Marker(16, P(0, 0));
    d.Marker(17, P(0, 0));
    d.Points(18, {P(9, 1), P(10, 1), P(10, 2)}, Pen(1));
    d.Points(19, {P(9, 3), P(9.5, 4), P(10, 4), P(10.5, 3)}, Pen(1));
    d.Line(P(0, 0), P(11, 11), Pen(1, kWhite));
}

TEST(WriterStream, NoBlockIsHeldAfterASave) {
    Drawing drawing;
    BuildEveryType(drawing);
    // Tracking is switched on after the drawing is built, so its own blocks are not counted. The
    // live count is read before tracking ends.
    KernelTrackBlocks(1);
    Saved saved = Save(drawing);
    int64_t live = KernelLiveBlockCount();
    KernelTrackBlocks(0);
    EXPECT_EQ(saved.result, 1);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(GetObjectCount(&drawing.handle), 23);
}

// Whether text matches pattern, where "#" stands for a whole number (an
// optional sign and digits) and "~" for a decimal one; all else is literal.
bool MatchPattern(const char* pattern, const char* text) {
    // Digits are taken greedily and never given back, so a placeholder must not be followed by a
    // digit in the pattern. A lone minus fails for lack of digits. At the end of the text the
    // literal comparison fails on the terminating zero and returns, so nothing is read past it.
    for (; *pattern; ++pattern) {
        if (*pattern == '#' || *pattern == '~') {
            if (*text == '-') ++text;
            const char* digits = text;
            while (isdigit(static_cast<unsigned char>(*text)) || (*pattern == '~' && *text == '.')) ++text;
            if (text == digits) return false;
        } else if (*text++ != *pattern) {
            return false;
        }
    }
    return *text == 0;
}

// Whether text is one whole fragment of those the writer hands to FileWrite.
bool IsFragment(const std::string& text) {
    // A draw such as "\r\nX2000D01*" is written in three pieces: the line break, "X2000" and
    // "D01*". A flash or an arc's first line goes out as one. A change in how the writer splits
    // its output must be carried into this list.
    static const char* const kFragments[] = {
        "\r\n",
        "\r\n%ADD#C,~*%",
        "\r\n%ADD#C,~X~*%",
        "\r\n%LPC*%",
        "\r\n%LPD*%",
        "%LPD*%",
        "\r\nG36*",
        "\r\nG37*",
        "\r\nG54D#*",
        "\r\nX#Y#D03*",
        "\r\nG75*",
        "\r\nG75*\r\nG02X#Y#I#J#D01*",
        "\r\nG75*\r\nG03X#Y#I#J#D01*",
        "\r\nG02",
        "\r\nG03",
        "X#",
        "Y#",
        "D01*",
        "D02*",
        "X#Y#I#J#D01*",
        "\r\n%M02*%\r\n",
    };
    if (text == kHeader) return true;
    for (const char* fragment : kFragments) {
        if (MatchPattern(fragment, text.c_str())) return true;
    }
    return false;
}

// The fragment check of the sweep below can fail: merged or cut pieces are
// not fragments.
TEST(WriterStream, FragmentCheckRejectsPiecesThatAreNotOne) {
    EXPECT_TRUE(IsFragment("\r\n%ADD12C,0.500000X-0.500000*%"));
    EXPECT_TRUE(IsFragment("X-1000"));
    EXPECT_TRUE(IsFragment("%LPD*%"));
    for (const char* piece : {"\r\nX1000", "X1000Y", "X1000D01*", "\r\nG54D*", "", "%ADD10C,1.000000*%", "G37*"}) {
        EXPECT_FALSE(IsFragment(piece)) << piece;
    }
}

TEST(WriterStream, WriteFailureAtEveryFragmentLeavesExactlyTheTextBefore) {
    Drawing drawing;
    BuildEveryType(drawing);
    OutputPath out;
    KernelResetCounters();
    ASSERT_EQ(SaveDrawing(&drawing.handle, out.path.c_str()), 1);
    // The good run gives the number of writes that the loop has to cover and the text it must end
    // up with.
    const int64_t writes = KernelCallCount(IK_FAULT_WRITE);
    const std::string full = ReadFileBytes(out.path);
    ASSERT_GT(writes, 20);

    // Empty at first, because a save whose first write fails leaves an empty file. Each round then
    // hands on the longer text it has found.
    std::string before; // what failing at fragment n must leave
    KernelTrackBlocks(1);
    for (int64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        KernelFailAt(IK_FAULT_WRITE, n);
        int32_t result = SaveDrawing(&drawing.handle, out.path.c_str());
        KernelFailAt(IK_FAULT_WRITE, 0);
        EXPECT_EQ(result, ResultWriteFailed);
        EXPECT_EQ(KernelLiveBlockCount(), 0);
        std::string text = ReadFileBytes(out.path);
        ASSERT_EQ(text, before);
        // The next run writes this fragment too: it is one whole command or word.
        KernelFailAt(IK_FAULT_WRITE, n + 1);
        SaveDrawing(&drawing.handle, out.path.c_str());
        KernelFailAt(IK_FAULT_WRITE, 0);
        std::string next = ReadFileBytes(out.path);
        ASSERT_GT(next.size(), text.size());
        ASSERT_TRUE(StartsWith(next, text));
        std::string piece = next.substr(text.size());
        EXPECT_TRUE(IsFragment(piece)) << "fragment [" << piece << "]";
        before = next;
    }
    KernelTrackBlocks(0);
    EXPECT_EQ(before, full);
    EXPECT_TRUE(EndsWith(full, kTrailer));
}

TEST(WriterStream, FailedHeaderWriteLeavesAnEmptyFile) {
    Drawing drawing;
    OutputPath out;
    KernelFailAt(IK_FAULT_WRITE, 1);
    EXPECT_EQ(SaveDrawing(&drawing.handle, out.path.c_str()), ResultWriteFailed);
    KernelFailAt(IK_FAULT_WRITE, 0);
    // The file is opened before the header is written, so unlike a path that cannot be opened this
    // failure does leave a file behind.
    EXPECT_TRUE(FileExists(out.path));
    EXPECT_EQ(ReadFileBytes(out.path), "");
}

// Memory failures anywhere in a save (the copy, the fetched records, the
// kernel's paths) end it with the kernel's result, no block held, and no
// trailer; a failed copy leaves no file.
TEST(WriterStream, AllocationFailureAtEveryCall) {
    Drawing drawing;
    BuildEveryType(drawing);
    OutputPath out;
    KernelResetCounters();
    ASSERT_EQ(SaveDrawing(&drawing.handle, out.path.c_str()), 1);
    const int64_t allocations = KernelCallCount(IK_FAULT_ALLOC);
    const std::string full = ReadFileBytes(out.path);
    unlink(out.path.c_str());
    ASSERT_GT(allocations, 0) << "the copy and the fetched records are kernel blocks";

    // These record how far the failing saves got. Without them the sweep could pass even if each
    // failure struck in the same stage, for instance during the copy.
    bool sawNoFile = false, sawFirstPass = false, sawSecondPass = false;
    KernelTrackBlocks(1);
    for (int64_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        KernelFailAt(IK_FAULT_ALLOC, n);
        int32_t result = SaveDrawing(&drawing.handle, out.path.c_str());
        KernelFailAt(IK_FAULT_ALLOC, 0);
        EXPECT_EQ(KernelLiveBlockCount(), 0);
        bool exists = FileExists(out.path);
        std::string text = exists ? ReadFileBytes(out.path) : std::string();
        // Removed in each round, so that a file seen in the next one was made by that save.
        unlink(out.path.c_str());
        // A denied block need not end the save. If it reports success all the same, the file must
        // be complete.
        if (result == 1) {
            EXPECT_EQ(text, full);
            continue;
        }
        EXPECT_EQ(result, ResultNoMemory);
        if (!exists) {
            sawNoFile = true;
            continue;
        }
        EXPECT_LT(text.size(), full.size());
        EXPECT_EQ(full.compare(0, text.size(), text), 0);
        // No selection in the text means that the save stopped before the first G54, which is
        // taken as the first pass; any G54 puts the failure in the second.
        if (text.find("G54D") == std::string::npos) {
            sawFirstPass = true;
        } else {
            sawSecondPass = true;
        }
    }
    KernelTrackBlocks(0);
    EXPECT_TRUE(sawNoFile);
    EXPECT_TRUE(sawFirstPass);
    EXPECT_TRUE(sawSecondPass);
}

TEST(WriterStream, CallerDrawingIsUntouched) {
    Drawing drawing;
    drawing.Points(4, {P(1, 1), P(2, 1)});
    // If the first save changed the drawing, the second would give another text. The last check
    // rules out two files that agree only because both are empty or wrong.
    Saved first = Save(drawing);
    Saved second = Save(drawing);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.text, second.text);
    EXPECT_NE(first.text.find("X1000Y1000D02*\r\nX2000D01*"), std::string::npos);
}

// ---- A peer reads what we write -------------------------------------------

// gerbv reads a drawing of every object type in both forms: the host's,
// whose trailer is the parameter block "%M02*%" (which gerbv does not take
// for its end-of-file code: it says so twice and reads the file anyway),
// and the standard form, of which it says nothing at all.
TEST(WriterPeer, GerbvReadsEveryObjectTypeWithoutComplaint) {
    std::string where;
    if (testsupport::RunCommand("which gerbv 2>/dev/null", &where) != 0 || where.empty()) {
        GTEST_SKIP() << "gerbv is not installed";
    }
    const struct {
        const char* name;
        bool standard;
        // Matched as parts of a line. A matching line is dropped before the search for words such
        // as "unknown", which the first of these messages would otherwise trip.
        std::vector<std::string> allowed; // messages gerbv may give
    } kForms[] = {
        {"host's form", false, {"Unknown RS-274X extension found %M0%", "Missing Gerber EOF code"}},
        {"standard form", true, {}},
    };
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        Drawing drawing;
        BuildEveryType(drawing);
        OutputPath out;
        ASSERT_EQ(form.standard ? SaveDrawingInUnit(&drawing.handle, out.path.c_str(), FLT_UNIT_INCH, 1)
                                : SaveDrawing(&drawing.handle, out.path.c_str()),
                  1);
        std::string png = out.path + ".png";
        std::string messages;
        int status = testsupport::RunCommand("gerbv -x png -o " + png + " " + out.path + " 2>&1", &messages);
        struct stat st;
        long pngSize = stat(png.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
        // Deleted before any check runs, right after its size was taken, since OutputPath removes
        // only the drawing's own file.
        unlink(png.c_str());
        EXPECT_EQ(status, 0) << messages;
        std::istringstream lines(messages);
        std::string line, others;
        while (std::getline(lines, line)) {
            bool allowed = false;
            for (const std::string& a : form.allowed) allowed = allowed || line.find(a) != std::string::npos;
            if (!allowed) others += line + "\n";
        }
        // The standard form allows no output at all. For the host's form other lines are tolerated
        // as long as they contain none of the words below, which are compared in lower case.
        if (form.standard) {
            EXPECT_EQ(others, "");
        }
        for (char& c : others) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        for (const char* word : {"error", "warning", "critical", "unknown", "invalid", "cannot"}) {
            EXPECT_EQ(others.find(word), std::string::npos) << messages;
        }
        // gerbv read every object: the picture is not blank.
        EXPECT_GT(pngSize, 1000) << messages;
    }
}

} // namespace
