// True scale: the unit and magnification that the filter's reading reports
// through fltScale, the board's real size in `gerbfilt stats`, and the
// pictures of `gerbfilt render` at their real size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "support/cli.h"
#include "support/corpus.h"
#include "support/host_calls.h"
#include "support/picture.h"

namespace {

using testsupport::CliOutcome;
using testsupport::FilesIn;
using testsupport::MakeTempDir;
using testsupport::PathExists;
using testsupport::RunGerbfilt;
using testsupport::WriteTextFile;

} // namespace

// Each text goes to a temporary file, since fltScale reads from a file name and not from memory.
// The unit expected is the one in force when the reading is over: in "MOMM then G70" the later G70
// wins, so the record says inch although the text opened in millimetres.
TEST(TrueScale, FltScaleReportsTheUnitAndMagnificationTheReadingEndsWith) {
    struct Case {
        const char* what;
        const char* text;
        int32_t unit;
        double magnification;
        // The magnification times the file units in an inch: 1 for inch files, 25.4 for millimetre
        // ones. For the magnified millimetre case that is 100 x 25.4 = 2540.
        double unitsPerInch;
    } cases[] = {
        {"MOIN", "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 1, 1},
        {"no unit: inch", "%FSLAX24Y24*%%ADD10C,0.01*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 1, 1},
        {"MOMM", "%FSLAX24Y24*%%MOMM*%%ADD10C,0.25*%D10*X0Y0D03*M02*", FLT_UNIT_MILLIMETRE, 1, 25.4},
        {"G71", "G71*%FSLAX24Y24*%%ADD10C,0.25*%D10*X0Y0D03*M02*", FLT_UNIT_MILLIMETRE, 1, 25.4},
        {"MOMM then G70", "%MOMM*%G70*%FSLAX24Y24*%%ADD10C,0.25*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 1, 1},
        // C,1 then C,0.5 raises the magnification to 100
        {"magnified inch", "%MOIN*%%FSLAX24Y24*%%ADD10C,1*%%ADD11C,0.5*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 100, 100},
        {"magnified mm", "%MOMM*%%FSLAX24Y24*%%ADD10C,1*%%ADD11C,0.5*%D10*X0Y0D03*M02*", FLT_UNIT_MILLIMETRE, 100,
         2540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = testsupport::WriteTempFile(c.text);
        FilterScaleRecord record;
        // No case expects 0 for the magnification or the units per inch, so a call that succeeded
        // without writing them would fail the checks below. The file name has to be set after
        // this, or it would be wiped.
        std::memset(&record, 0, sizeof record);
        // The record holds only a pointer into path's buffer, so path must stay alive and
        // unchanged until the call returns.
        record.fileName = path.c_str();
        ASSERT_EQ(fltScale(&record), FLT_SUCCESS);
        EXPECT_EQ(record.unit, c.unit);
        EXPECT_DOUBLE_EQ(record.magnification, c.magnification);
        // Compares within a few units in the last place, which leaves room for the rounding of a
        // product with 25.4, a number that has no exact binary form.
        EXPECT_DOUBLE_EQ(record.unitsPerInch, c.unitsPerInch);
        std::remove(path.c_str());
    }
}

// A failing call must not write any part of the record, so a caller may go on using what it held
// before. The three texts fail at different points: at opening, at recognising the format, and
// after a reading that found a unit but no object to draw.
TEST(TrueScale, FltScaleFailuresLeaveTheRecordAsItWas) {
    struct Case {
        const char* what;
        const char* text; // null: no such file
        int32_t result;
    } cases[] = {
        {"missing file", nullptr, FLT_OPEN_FAILED},
        {"not Gerber", "\x01\x02\x03 binary", FLT_NOT_SUPPORTED},
        {"nothing drawable", "%MOMM*%%FSLAX24Y24*%M02*", FLT_NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.text ? testsupport::WriteTempFile(c.text) : std::string("/nonexistent/board.gbr");
        FilterScaleRecord record;
        // A fill that is neither zero nor a likely result, so that even a field reset to 0 shows
        // up in the comparison.
        std::memset(&record, 0x5A, sizeof record);
        record.fileName = path.c_str();
        // Taken after the file name is set, so the comparison also covers the pointer: the call
        // may neither clear nor replace it.
        FilterScaleRecord before = record;
        EXPECT_EQ(fltScale(&record), c.result);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
        if (c.text) std::remove(path.c_str());
    }
    // A null record is answered with a result code; there is no record to compare here.
    EXPECT_EQ(fltScale(nullptr), FLT_NOT_SUPPORTED);
}

// Traces one size through both views. The region's X508000 has four decimals, so it is 50.8 mm, or
// 50.8 / 25.4 = 2 inches; the host's view magnifies by 100, giving 5080 drawing units, and the
// true view by 100,000, giving 5.08e+06. The frame's 0.001 inch pen is 100 units wide in the true
// view, with 50 beyond each end: 200,000 + 100 = 200,100 units, or 2.001 inches.
TEST(TrueScale, StatsPrintsTheSizeInTheFilesUnitAndInDrawingUnits) {
    // a 2 x 1 inch frame of 0.001 inch strokes
    const char* frame = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.001*%D10*X0Y0D02*X20000Y0D01*X20000Y10000D01*X0Y10000D01*M02*";
    // a region of 50.8 x 25.4 mm (magnified 100 times by its apertures in
    // the host's view)
    const char* region =
        "%FSLAX34Y34*%%MOMM*%%ADD10C,1*%%ADD11C,0.5*%G36*X0Y0D02*X508000Y0D01*X508000Y254000D01*X0Y254000D01*"
        "X0Y0D01*G37*M02*";
    struct Case {
        const char* what;
        const char* text;
        // Appended directly to the path, hence the leading space; an empty string selects the true
        // view.
        const char* view;
        // The newline is part of the expected text, so anything printed after the closing bracket
        // fails the case. The same holds for the size line.
        const char* unitLine;
        // Millimetre files get their size in inches as well; for inch files that would repeat the
        // first pair, so it is absent.
        const char* sizeLine;
    } cases[] = {
        // the host's whole-unit pens are hairlines
        {"inch, host's view", frame, " --host-view", "unit: inch, magnification 1 (1 drawing units per inch)\n",
         "size: 2 x 1 in (2 x 1 drawing units)\n"},
        {"magnified mm, host's view", region, " --host-view",
         "unit: millimetre, magnification 100 (2540 drawing units per inch)\n",
         "size: 50.8 x 25.4 mm (2 x 1 in; 5080 x 2540 drawing units)\n"},
        // the true view's pens are the aperture's width, half of it around
        // the strokes' ends
        {"inch, true view", frame, "", "unit: inch, magnification 100000 (100000 drawing units per inch)\n",
         "size: 2.001 x 1.001 in (200100 x 100100 drawing units)\n"},
        {"mm, true view", region, "", "unit: millimetre, magnification 100000 (2.54e+06 drawing units per inch)\n",
         "size: 50.8 x 25.4 mm (2 x 1 in; 5.08e+06 x 2.54e+06 drawing units)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = testsupport::WriteTempFile(c.text);
        CliOutcome run = RunGerbfilt("stats -q " + path + c.view);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.unitLine), std::string::npos) << run.out << run.err;
        EXPECT_NE(run.out.find(c.sizeLine), std::string::npos) << run.out << run.err;
        std::remove(path.c_str());
    }
}

namespace {

// The shell's "command -v" prints where the program was found and exits with 0, or prints nothing
// and fails; both signs are required before the comparison with gerbv runs.
bool HaveGerbv() {
    std::string out;
    return testsupport::RunCommand("command -v gerbv 2>/dev/null", &out) == 0 && !out.empty();
}

// A region of 2 x 1 inches with its lower left corner at (1, 1) inch,
// written in each unit and magnification, and a square hole in its middle.
const char kInchBoard[] =
    "%FSLAX24Y24*%%MOIN*%G36*X10000Y10000D02*X30000Y10000D01*X30000Y20000D01*X10000Y20000D01*"
    "X10000Y10000D01*G37*%LPC*%G36*X19000Y14000D02*X21000Y14000D01*X21000Y16000D01*"
    "X19000Y16000D01*X19000Y14000D01*G37*M02*";
// With four decimals X254000 is 25.4 mm, or 1 inch, and X762000 is 76.2 mm, or 3 inches, so this
// outline matches the inch board's. Only the inch board has the hole, which lies inside the
// outline and leaves the size unchanged.
const char kMillimetreBoard[] =
    "%FSLAX34Y34*%%MOMM*%G36*X254000Y254000D02*X762000Y254000D01*X762000Y508000D01*"
    "X254000Y508000D01*X254000Y254000D01*G37*M02*";
// magnified 100 times by the two apertures
const char kMagnifiedMillimetreBoard[] =
    "%FSLAX34Y34*%%MOMM*%%ADD10C,1*%%ADD11C,0.5*%G36*X254000Y254000D02*"
    "X762000Y254000D01*X762000Y508000D01*X254000Y508000D01*X254000Y254000D01*"
    "G37*M02*";

} // namespace

// A side in pixels is its inches times the dpi, plus the margin as a share of that side in total,
// not on each edge: 2 x 100 = 200 becomes 210 with 5 % and 240 with 20 %. Neither the file's unit
// nor its magnification may show in the result.
TEST(TrueScale, DpiGivesTheBoardsRealSizeInEveryUnit) {
    std::string dir = MakeTempDir("scale");
    struct Case {
        const char* what;
        const char* text;
        const char* args;
        // Compared exactly, so rounding in the way from millimetres to pixels must not add one:
        // 50.8 mm at 333 dpi has to give 666, not 667.
        int width, height;
    } cases[] = {
        {"inch", kInchBoard, "--dpi 100 --margin 0", 200, 100},
        {"millimetre", kMillimetreBoard, "--dpi 100 --margin 0", 200, 100},
        {"magnified millimetre", kMagnifiedMillimetreBoard, "--dpi 100 --margin 0", 200, 100},
        {"magnified millimetre at 333 dpi", kMagnifiedMillimetreBoard, "--dpi 333 --margin 0", 666, 333},
        {"the default margin adds 5 %", kMillimetreBoard, "--dpi 100", 210, 105},
        {"a margin of 20 %", kInchBoard, "--dpi 100 --margin 20", 240, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = testsupport::WriteTempFile(c.text);
        CliOutcome run = RunGerbfilt("render -q " + in + " -o " + dir + "/out.png " + c.args);
        // All cases write the same out.png. Stopping here keeps a failed render from being judged
        // by the picture the case before it left behind.
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        testsupport::Picture picture;
        ASSERT_TRUE(testsupport::ReadPng(dir + "/out.png", &picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        std::remove(in.c_str());
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// gerbv's pictures at -D N are the board's real size times N; so are
// ours, within a pixel, for inch and millimetre boards, magnified or not.
// Files whose extent comes from thin strokes are left out: gerbv widens
// the extent by half the aperture, while the filter's whole-unit pens are
// hairlines.
TEST(TrueScale, DpiSizesAreGerbvsWithinAPixel) {
    std::string corpus = testsupport::CorpusDir();
    // The skips return from the test before the temporary directory is made, so they leave nothing
    // to clean up.
    if (corpus.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    if (!HaveGerbv()) GTEST_SKIP() << "gerbv is not installed (scripts/install-deps installs it)";
    std::string dir = MakeTempDir("scale");
    struct Case {
        const char* file;
        int dpi;
    } cases[] = {
        {"gerbv/l1-orig.grb", 300},                     // inch, magnified 100
        {"gerbv/SE_SG_IF_V2.GTL", 150},                 // inch, magnified 100
        {"gerbv/test-polygon-fill-1.gbx", 600},         // inch, magnification 1
        {"olimex/A20-OLinuXino-MICRO_L1-Top.gbr", 300}, // inch by G70
        {"herovco/herovco_front-MaskTop.gts", 300},     // millimetre
        {"herovco/herovco_switch-CuTop.gtl", 600},      // millimetre
        {"gerbv/artwork_1.grb", 100},                   // millimetre
        {"limesdr/LimeSDR-USB_1v4.GTL", 300},           // millimetre
    };
    for (const Case& c : cases) {
        std::string file = corpus + "/" + c.file;
        std::string dpi = std::to_string(c.dpi);
        SCOPED_TRACE(std::string(c.file) + " at " + dpi + " dpi");
        // An empty string means that neither program is given a margin option, so the second round
        // compares their defaults.
        for (const char* margin : {"0", ""}) {
            std::string ours = dir + "/ours.png", theirs = dir + "/gerbv.png";
            // gerbv's border and our margin default to the same 5 %
            CliOutcome run = RunGerbfilt("render -q '" + file + "' -o " + ours + " --dpi " + dpi +
                                         (*margin ? std::string(" --margin ") + margin : std::string()));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            // Receives gerbv's errors too, through 2>&1, and is shown if its picture can't be
            // read.
            std::string log;
            testsupport::RunCommand(
                "gerbv -x png -D " + dpi + (*margin ? " -B 0" : "") + " -o " + theirs + " '" + file + "' 2>&1", &log);
            testsupport::Picture a, b;
            ASSERT_TRUE(testsupport::ReadPng(ours, &a));
            ASSERT_TRUE(testsupport::ReadPng(theirs, &b)) << log;
            EXPECT_NEAR(a.width, b.width, 1) << "margin " << (*margin ? margin : "default");
            EXPECT_NEAR(a.height, b.height, 1) << "margin " << (*margin ? margin : "default");
        }
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// The board is the same 2 x 1 inches in each case, so the page is too: at 72 points to the inch,
// 144 x 72. The SVG states its size in the file's own unit. Its viewBox starts at 0 0 although the
// board's corner lies at (1, 1) inch, as the drawing is moved to its own corner.
TEST(TrueScale, SvgAndPdfAreTheBoardsRealSize) {
    std::string dir = MakeTempDir("scale");
    // The viewBox is in drawing units: the file's numbers times the
    // magnification of the view's reading (100,000 in the true view).
    struct Case {
        const char* what;
        const char* text;
        const char* view;
        const char* svgSize; // the root element's width, height and viewBox
        const char* pdfBox;  // the page, points
    } cases[] = {
        {"inch", kInchBoard, " --host-view", "width=\"2in\" height=\"1in\" viewBox=\"0 0 2 1\"",
         "/MediaBox [ 0 0 144 72 ]"},
        {"millimetre", kMillimetreBoard, " --host-view", "width=\"50.8mm\" height=\"25.4mm\" viewBox=\"0 0 50.8 25.4\"",
         "/MediaBox [ 0 0 144 72 ]"},
        {"magnified millimetre", kMagnifiedMillimetreBoard, " --host-view",
         "width=\"50.8mm\" height=\"25.4mm\" viewBox=\"0 0 5080 2540\"", "/MediaBox [ 0 0 144 72 ]"},
        {"inch, true view", kInchBoard, "", "width=\"2in\" height=\"1in\" viewBox=\"0 0 200000 100000\"",
         "/MediaBox [ 0 0 144 72 ]"},
        {"millimetre, true view", kMagnifiedMillimetreBoard, "",
         "width=\"50.8mm\" height=\"25.4mm\" viewBox=\"0 0 5080000 2540000\"", "/MediaBox [ 0 0 144 72 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = testsupport::WriteTempFile(c.text);
        // the same at any pixel size: only the hairlines' width follows it
        for (std::string size : {"", " --width 3000"}) {
            // The loop variable is a copy of the list's string, so appending the view changes this
            // round only.
            size += c.view;
            // Without "--margin 0" the default 5 % would widen the picture to 2.1 inches, and
            // neither expected string would match.
            CliOutcome run = RunGerbfilt("render -q " + in + " -o " + dir + "/out.svg --margin 0" + size);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            std::string svg = testsupport::ReadFileBytes(dir + "/out.svg");
            EXPECT_NE(svg.find(c.svgSize), std::string::npos) << svg.substr(0, 400);
            run = RunGerbfilt("render -q " + in + " -o " + dir + "/out.pdf --margin 0" + size);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            std::string pdf = testsupport::ReadFileBytes(dir + "/out.pdf");
            EXPECT_NE(pdf.find(c.pdfBox), std::string::npos);
        }
        std::remove(in.c_str());
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// The margin keeps artwork off the picture's edge: the arcs and strokes of
// gerbv's circle test reach the edge without one.
TEST(TrueScale, TheMarginKeepsArtworkOffTheEdge) {
    std::string corpus = testsupport::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    std::string dir = MakeTempDir("scale");
    for (const char* file : {"gerbv/test-aperture-circle-1.gbx", "gerbv/test-aperture-rectangle-1.gbx"}) {
        SCOPED_TRACE(file);
        for (bool margin : {true, false}) {
            CliOutcome run = RunGerbfilt(std::string("render -q ") + corpus + "/" + file + " -o " + dir + "/out.png" +
                                         (margin ? "" : " --margin 0"));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            testsupport::Picture picture;
            ASSERT_TRUE(testsupport::ReadPng(dir + "/out.png", &picture));
            // Counts border pixels whose first channel is above 0, so even a faintly covered pixel
            // counts against the margin. Corners are visited by both loops and may count twice,
            // which doesn't matter as the total is only compared with 0.
            long onEdge = 0;
            for (int x = 0; x < picture.width; ++x)
                onEdge += picture.at(x, 0)[0] > 0 || picture.at(x, picture.height - 1)[0] > 0;
            for (int y = 0; y < picture.height; ++y)
                onEdge += picture.at(0, y)[0] > 0 || picture.at(picture.width - 1, y)[0] > 0;
            if (margin)
                EXPECT_EQ(onEdge, 0);
            else
                EXPECT_GT(onEdge, 0) << "the extent itself should touch the edge";
        }
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// --transparent: the PNG's alpha is the artwork's coverage, its hole and
// its surroundings see-through; the SVG has no background rectangle.
TEST(TrueScale, TransparentLeavesTheBackgroundAndTheHolesSeeThrough) {
    std::string dir = MakeTempDir("scale");
    std::string in = testsupport::WriteTempFile(kInchBoard);
    CliOutcome run =
        RunGerbfilt("render -q " + in + " -o " + dir + "/t.png --dpi 100 --transparent --foreground '#1020f0'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    testsupport::Picture picture;
    std::vector<uint8_t> alpha;
    bool hasAlpha = false;
    ASSERT_TRUE(testsupport::ReadPngAlpha(dir + "/t.png", &picture, &alpha, &hasAlpha));
    ASSERT_TRUE(hasAlpha);
    // The points probed below are chosen for a 210 x 105 picture, in which the board's 200 pixels
    // have 5 of margin at the left and right.
    ASSERT_EQ(picture.width, 210);
    // One byte for each pixel, row after row without padding. The cast makes the multiplication
    // run in size_t.
    auto alphaAt = [&](int x, int y) { return alpha[static_cast<size_t>(y) * picture.width + x]; };
    EXPECT_EQ(alphaAt(2, 2), 0) << "the margin";
    // The hole spans 1.9 to 2.1 inches by 1.4 to 1.6, which is 20 pixels square around the
    // picture's centre, so this point is well clear of its edges.
    EXPECT_EQ(alphaAt(105, 52), 0) << "the clear hole";
    EXPECT_EQ(alphaAt(40, 30), 255) << "the region";
    // The pixel is fully covered, so its colour must be the foreground's bytes unblended, in the
    // order red, green, blue.
    const uint8_t* dark = picture.at(40, 30);
    EXPECT_EQ(dark[0], 0x10);
    EXPECT_EQ(dark[1], 0x20);
    EXPECT_EQ(dark[2], 0xf0);

    // The round with a white background proves that the searched text is what the SVG really
    // contains; without it, a changed spelling would let the transparent round pass for the wrong
    // reason.
    for (bool transparent : {false, true}) {
        run = RunGerbfilt("render -q " + in + " -o " + dir + "/t.svg " +
                          (transparent ? "--transparent" : "--background white"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::string svg = testsupport::ReadFileBytes(dir + "/t.svg");
        EXPECT_EQ(svg.find("style=\"fill:rgb(100%,100%,100%);fill-opacity:1;stroke:none;\"/>") == std::string::npos,
                  transparent)
            << "the white background rectangle";
        EXPECT_EQ(svg.find("<image"), std::string::npos) << "the hole is a shape, not an image";
    }
    // a background for a picture without one would change nothing: refused
    run = RunGerbfilt("render -q " + in + " -o " + dir + "/t.svg --background white --transparent");
    EXPECT_EQ(run.status, 2);
    // The whole error output is compared, so the refusal must be the only thing printed there.
    EXPECT_EQ(run.err, "gerbfilt: --background has no part in a --transparent picture: it has no background\n");
    std::remove(in.c_str());
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}
