// The command line's two views.  By default render, stats and convert read
// each file once, in the true view (fltLoadView), whatever picture they
// make of it; info and dump show the host's view unless asked.  The host's
// view option gives what a host of the three exports gets, and the true
// view's PNG is the true view's raster load, pixel for pixel.
#include <gtest/gtest.h>

#include <string.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "support/cli.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"
#include "support/picture.h"

namespace {

using testsupport::CliOutcome;
using testsupport::ReadFileBytes;
using testsupport::RunGerbfilt;

// A 2 x 1 inch frame of 0.05 inch strokes, a pad in it, and a clear hole
// in the pad.
const char kBoard[] =
    "G04 A frame of strokes, a square pad inside it with a round clear hole in its middle*\n"
    "%FSLAX24Y24*%%MOIN*%%ADD10C,0.050*%%ADD11R,0.5X0.5*%G54D10*"
    "X0Y0D02*X20000Y0D01*X20000Y10000D01*X0Y10000D01*X0Y0D01*G54D11*X10000Y5000D03*"
    "%LPC*%G54D10*X10000Y5000D03*M02*";

class CliViews : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::MakeTempDir("views");
        ASSERT_FALSE(dir_.empty());
        board_ = dir_ + "/board.gbr";
        second_ = dir_ + "/second.gbr";
        testsupport::WriteTextFile(board_, kBoard);
        testsupport::WriteTextFile(second_, kBoard);
    }
    void TearDown() override { testsupport::RunCommand("rm -rf '" + dir_ + "'", nullptr); }

    // How many times `gerbfilt ARGS` (BOARD, SECOND and DIR replaced) opens
    // BOARD through the kernel, each reading of a file by the filter
    // opening it once; -1 when the command fails.
    int OpensOfBoard(std::string args) {
        args = Replace(Replace(Replace(args, "BOARD", board_), "SECOND", second_), "DIR", dir_);
        std::string log = dir_ + "/opens.log";
        std::remove(log.c_str());
        // a sanitizer's runtime then does not come first, and need not
        std::string command = "GERBFILT_OPENS_OF='" + board_ + "' GERBFILT_OPENS_LOG='" + log + "' LD_PRELOAD='" +
                              testsupport::BinPath("libcount_opens.so") +
                              "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" " +
                              testsupport::BinPath("gerbfilt") + " " + args + " >/dev/null 2>&1";
        if (testsupport::RunCommand(command, nullptr) != 0) return -1;
        std::string opens = ReadFileBytes(log);
        int count = 0;
        for (char c : opens) count += c == '\n' ? 1 : 0;
        return count;
    }

    static std::string Replace(std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }

    std::string dir_, board_, second_;
};

TEST_F(CliViews, EachCommandReadsTheFileOnceInTheDefaultView) {
    const struct {
        const char* args;
        int opens;
    } kCases[] = {
        {"stats BOARD", 1},
        {"render BOARD -o DIR/a.png", 1},
        {"render BOARD -o DIR/a.png --width 300", 1},
        {"render BOARD -o DIR/a.png --dpi 100", 1},
        {"render BOARD -o DIR/a.png --width 200 --height 100 --margin 0", 1},
        {"render BOARD -o DIR/a.svg", 1},
        {"render BOARD -o DIR/a.pdf --dpi 100", 1},
        {"render BOARD SECOND --stack -o DIR/s.png", 1},
        {"render BOARD SECOND --stack -o DIR/s.svg --dpi 100", 1},
        {"render BOARD SECOND -o DIR/out/", 1},
        {"convert BOARD -o DIR/c.gbr", 1},
        {"dump --true-view BOARD", 1},
        {"info --true-view BOARD", 1},
        // the host's view: a raster load after the vector load that tells
        // the extent (once for a size that needs none), a description
        {"render --host-view BOARD -o DIR/a.png", 2},
        {"render --host-view BOARD -o DIR/a.png --width 200 --height 100 --margin 0", 1},
        {"render --host-view BOARD -o DIR/a.svg", 1},
        {"stats --host-view BOARD", 1},
        {"dump BOARD", 1},
        {"info BOARD", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(OpensOfBoard(c.args), c.opens);
    }
}

// The rows of a raster load through fltLoadView.
struct Rows {
    int32_t width = 0;
    std::vector<uint8_t> rgb; // top row first
};

int32_t KeepRow(uint64_t, LoadTargetRecord*, const uint8_t* row, int32_t, int32_t, int32_t, uint64_t user) {
    Rows* rows = reinterpret_cast<Rows*>(user);
    for (int32_t x = 0; x < rows->width; ++x) {
        rows->rgb.push_back(row[3 * x + 2]);
        rows->rgb.push_back(row[3 * x + 1]);
        rows->rgb.push_back(row[3 * x]);
    }
    return 1;
}

Rows RasterRows(const std::string& path, int32_t view, int32_t width, int32_t height, bool hardEdges) {
    Rows rows;
    rows.width = width;
    LoadTargetRecord target;
    memset(&target, 0, sizeof target);
    HostPairRecord host{};
    FilterLoadRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = path.c_str();
    record.target = &target;
    record.callback = KeepRow;
    record.userData = reinterpret_cast<uint64_t>(&rows);
    record.width = width;
    record.height = height;
    record.renderOption = hardEdges ? 1 : 0;
    record.loadMode = FLT_LOAD_RASTER;
    record.host = &host;
    FilterViewRecord viewRecord{};
    viewRecord.view = view;
    viewRecord.startMagnification = view == FLT_VIEW_TRUE ? 0 : 1;
    EXPECT_EQ(fltLoadView(&record, &viewRecord), FLT_SUCCESS);
    return rows;
}

// A PNG of a size that needs no extent (both sides, no margin) is the
// view's raster load at that size, in both views, anti-aliased or not.
TEST_F(CliViews, APngIsTheViewsRasterLoad) {
    for (bool hardEdges : {false, true}) {
        for (int32_t view : {FLT_VIEW_HOST, FLT_VIEW_TRUE}) {
            SCOPED_TRACE(std::string(view == FLT_VIEW_TRUE ? "true view" : "host's view") +
                         (hardEdges ? ", hard edges" : ""));
            std::string png = dir_ + "/a.png";
            CliOutcome run =
                RunGerbfilt("render " + board_ + " -o " + png + " --width 200 --height 100 --margin 0" +
                            (view == FLT_VIEW_HOST ? " --host-view" : "") + (hardEdges ? " --no-antialias" : ""));
            ASSERT_EQ(run.status, 0) << run.err;
            testsupport::Picture picture;
            ASSERT_TRUE(testsupport::ReadPng(png, &picture));
            Rows rows = RasterRows(board_, view, 200, 100, hardEdges);
            EXPECT_EQ(picture.width, 200);
            EXPECT_EQ(picture.height, 100);
            EXPECT_TRUE(picture.rgb == rows.rgb);
        }
    }
    // The views differ: the host's pens are hairlines.
    Rows host = RasterRows(board_, FLT_VIEW_HOST, 200, 100, true);
    Rows truth = RasterRows(board_, FLT_VIEW_TRUE, 200, 100, true);
    EXPECT_FALSE(host.rgb == truth.rgb);
}

// Each command takes either view; not both at once.
TEST_F(CliViews, TheViewOptions) {
    const struct {
        const char* args;
        int status;
        const char* out; // a part of standard output
    } kCases[] = {
        {"stats BOARD", 0, "view: true\n"},
        {"stats --host-view BOARD", 0, "view: host\n"},
        {"dump BOARD", 0, "{\"drawing\":{\"view\":\"host\",\"unit\":\"inch\",\"magnification\":1,"},
        // the host's whole-unit pens: 0 inches wide; the true view's 0.05 inch
        {"dump BOARD", 0, "\"points\":[[0,0],[2,0]],\"pen\":{\"style\":0,\"width\":[0,1]"},
        {"dump BOARD --true-view", 0, "\"points\":[[0,0],[2e+05,0]],\"pen\":{\"style\":0,\"width\":[5000,5000]"},
        {"dump BOARD --true-view", 0, "{\"drawing\":{\"view\":\"true\",\"unit\":\"inch\",\"magnification\":1e+05,"},
        {"info BOARD", 0, "compression: None\n"},
        // fitted to 2.05 x 1.05 inches (the pens' width around the frame),
        // and to 2 x 1 (the host's hairlines)
        {"info BOARD --true-view --width 800 --fit", 0,
         "width: 781\nheight: 400\nbits: 24\nbytes: 937600\ncompression: None\nview: true\nunit: inch\n"
         "magnification: 100000\n"},
        {"info BOARD --width 800 --fit", 0, "width: 800\nheight: 400\n"},
        {"stats BOARD --host-view --true-view", 2, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        CliOutcome run = RunGerbfilt(Replace(c.args, "BOARD", board_));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    // info in the host's view is the six lines of the host's record alone
    CliOutcome info = RunGerbfilt("info " + board_);
    EXPECT_EQ(info.out, "format: 169\nwidth: 400\nheight: 400\nbits: 24\nbytes: 480000\ncompression: None\n");
}

// convert writes the true view in the file's own unit; --host-view what
// fltSave writes.
TEST_F(CliViews, ConvertWritesTheViewsSave) {
    std::string out = dir_ + "/c.gbr";
    ASSERT_EQ(RunGerbfilt("convert " + board_ + " -o " + out).status, 0);
    std::string standard = ReadFileBytes(out);
    EXPECT_EQ(standard.rfind("G04 RS-274X written by gerbfilt, in inches*\r\n%FSLAX36Y36*%\r\n%MOIN*%\r\n", 0), 0u);
    EXPECT_NE(standard.find("%ADD10C,0.050000*%"), std::string::npos) << standard;
    EXPECT_NE(standard.find("\r\nX2000000D01*\r\nY1000000D01*"), std::string::npos) << standard;
    ASSERT_EQ(RunGerbfilt("convert --host-view " + board_ + " -o " + out).status, 0);
    testsupport::TestDrawing drawing;
    ASSERT_EQ(testsupport::LoadVector(board_, drawing.get()), FLT_SUCCESS);
    std::string saved = dir_ + "/saved.gbr";
    ASSERT_EQ(testsupport::SaveVector(drawing.get(), saved), FLT_SUCCESS);
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(saved));
}

} // namespace
