// Whole boards in one picture: the layer names a board's files are told
// by, stacks of layers in different units lining up by their real
// coordinates, clear shapes that show the layer below, folders of a
// board's files with what is not Gerber skipped, and one side's layers,
// the bottom mirrored.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/gerber_text.h"
#include "support/host_calls.h"
#include "support/picture.h"
#include "tools/layers.h"

namespace {

using testsupport::CliOutcome;
using testsupport::FilesIn;
using testsupport::MakeTempDir;
using testsupport::NearColour;
using testsupport::PathExists;
using testsupport::PixelText;
using testsupport::RegionText;
using testsupport::RunGerbfilt;
using testsupport::WriteTextFile;

using gerbfilt::LayerKind;
using gerbfilt::LayerSide;

// An inch layer: a square from 0.5 to 2.5 inches.
const std::string kInchLayer = "%FSLAX34Y34*%%MOIN*%" + RegionText(0.5, 0.5, 2.5, 2.5) + "M02*";
// A millimetre layer, magnified 100 times by its apertures: the square
// from 25.4 to 50.8 mm (1 to 2 inches) with a clear square hole from 35 to
// 40 mm in it.
const std::string kMillimetreLayer = "%FSLAX34Y34*%%MOMM*%%ADD10C,1*%%ADD11C,0.5*%" +
                                     RegionText(25.4, 25.4, 50.8, 50.8) + "%LPC*%" + RegionText(35, 35, 40, 40) +
                                     "M02*";

} // namespace

TEST(StackLayers, FilesAreToldByTheirNames) {
    struct Case {
        const char* name;
        LayerKind kind;
        LayerSide side;
    } cases[] = {
        {"BusPirate-v3.9-SSOP.GTL", LayerKind::Copper, LayerSide::Top},
        {"board.gbl", LayerKind::Copper, LayerSide::Bottom},
        {"gerbers/board.GTS", LayerKind::Mask, LayerSide::Top},
        {"board.GBS", LayerKind::Mask, LayerSide::Bottom},
        {"board.GTO", LayerKind::Silkscreen, LayerSide::Top},
        {"board.GBO", LayerKind::Silkscreen, LayerSide::Bottom},
        {"board.GTP", LayerKind::Paste, LayerSide::Top},
        {"board.GKO", LayerKind::Outline, LayerSide::Both},
        {"board.GM1", LayerKind::Outline, LayerSide::Both},
        {"board.G2", LayerKind::Copper, LayerSide::Inner},
        {"board.GL3", LayerKind::Copper, LayerSide::Inner},
        {"board.cmp", LayerKind::Copper, LayerSide::Top},
        {"board.sol", LayerKind::Copper, LayerSide::Bottom},
        {"board-F_Cu.gbr", LayerKind::Copper, LayerSide::Top},
        {"board-B_Cu.gbr", LayerKind::Copper, LayerSide::Bottom},
        {"A64-OlinuXino_Rev_D-F.Cu.gbr", LayerKind::Copper, LayerSide::Top},
        {"board-In1_Cu.gbr", LayerKind::Copper, LayerSide::Inner},
        {"STMP157-OLinuXino-LIME2_Rev_B1-Ln1PWR_Cu.gbr", LayerKind::Copper, LayerSide::Inner},
        {"board-F_Mask.gbr", LayerKind::Mask, LayerSide::Top},
        {"board-B_SilkS.gbr", LayerKind::Silkscreen, LayerSide::Bottom},
        {"board-F_Silkscreen.gbr", LayerKind::Silkscreen, LayerSide::Top},
        {"board-B_Paste.gbr", LayerKind::Paste, LayerSide::Bottom},
        {"STMP157-OLinuXino-LIME2_Rev_B1-Edge_Cuts.gbr", LayerKind::Outline, LayerSide::Both},
        {"A20-OLinuXino-MICRO_L1-Top.gbr", LayerKind::Copper, LayerSide::Top},
        {"bottom_soldermask.gbr", LayerKind::Mask, LayerSide::Bottom},
        {"top_silk.gbr", LayerKind::Silkscreen, LayerSide::Top},
        {"outline.gbr", LayerKind::Outline, LayerSide::Both},
        {"hellboard.front.gbr", LayerKind::Other, LayerSide::Unknown},
        {"board-User_Drawings.gbr", LayerKind::Other, LayerSide::Unknown},
        {"artwork_1.grb", LayerKind::Other, LayerSide::Unknown},
    };
    for (const Case& c : cases) {
        gerbfilt::LayerName layer = gerbfilt::RecogniseLayer(c.name);
        EXPECT_EQ(static_cast<int>(layer.kind), static_cast<int>(c.kind)) << c.name;
        EXPECT_EQ(static_cast<int>(layer.side), static_cast<int>(c.side)) << c.name;
    }
}

// An inch layer and a magnified millimetre one line up by their real
// coordinates; the later layer's clear hole shows the layer below it, not
// the background; the order given is the order painted.
TEST(StackLayers, LayersInDifferentUnitsLineUpAndClearShapesShowTheLayerBelow) {
    std::string dir = MakeTempDir("stack");
    std::string inch = dir + "/inch.gbr", mm = dir + "/mm.gbr";
    WriteTextFile(inch, kInchLayer);
    WriteTextFile(mm, kMillimetreLayer);
    std::string colours = " --colour inch.gbr=red --colour mm.gbr='#0000ffff' --background white";
    struct Case {
        std::string inputs;
        int x, y; // a pixel of the 200 x 200 picture (2 inches at 100 dpi, y down)
        uint8_t rgb[3];
        const char* what;
    } cases[] = {
        {inch + " " + mm, 45, 100, {255, 0, 0}, "the inch square outside the millimetre one"},
        {inch + " " + mm, 55, 100, {0, 0, 255}, "the millimetre square from 1 inch on"},
        {inch + " " + mm, 145, 100, {0, 0, 255}, "the millimetre square up to 2 inches"},
        {inch + " " + mm, 155, 100, {255, 0, 0}, "the inch square beyond 2 inches"},
        {inch + " " + mm, 97, 102, {255, 0, 0}, "the hole (35 to 40 mm) shows the inch layer"},
        {mm + " " + inch, 97, 102, {255, 0, 0}, "painted first, the millimetre layer is under the inch one"},
        {mm + " " + inch, 55, 100, {255, 0, 0}, "painted first, the millimetre layer is under the inch one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliOutcome run =
            RunGerbfilt("render -q --stack " + c.inputs + " -o " + dir + "/stack.png --dpi 100 --margin 0" + colours);
        ASSERT_EQ(run.status, 0) << run.err;
        testsupport::Picture picture;
        ASSERT_TRUE(testsupport::ReadPng(dir + "/stack.png", &picture));
        ASSERT_EQ(picture.width, 200);
        ASSERT_EQ(picture.height, 200);
        EXPECT_TRUE(NearColour(picture.at(c.x, c.y), c.rgb[0], c.rgb[1], c.rgb[2])) << PixelText(picture.at(c.x, c.y));
    }
    // with alpha: half of the blue over the red
    CliOutcome run =
        RunGerbfilt("render -q --stack " + inch + " " + mm + " -o " + dir + "/half.png --dpi 100 --margin 0" +
                    " --colour inch.gbr=red --colour mm.gbr='#0000ff80' --background white");
    ASSERT_EQ(run.status, 0) << run.err;
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::ReadPng(dir + "/half.png", &picture));
    EXPECT_TRUE(NearColour(picture.at(55, 100), 127, 0, 128)) << PixelText(picture.at(55, 100));
    // to standard output, as PNG unless --format says otherwise
    run = RunGerbfilt("render -q --stack " + inch + " " + mm + " -o - --dpi 100 --margin 0" + colours + " > " + dir +
                      "/piped.png");
    ASSERT_EQ(run.status, 0) << run.err;
    testsupport::Picture piped;
    ASSERT_TRUE(testsupport::ReadPng(dir + "/piped.png", &piped));
    EXPECT_EQ(piped.width, 200);
    // SVG and PDF of the same stack: vector files of the board's size
    for (const char* format : {"svg", "pdf"}) {
        run = RunGerbfilt("render -q --stack " + inch + " " + mm + " -o " + dir + "/stack." + format + " --margin 0" +
                          colours);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string bytes = testsupport::ReadFileBytes(dir + "/stack." + format);
        if (std::string(format) == "svg")
            EXPECT_NE(bytes.find("width=\"2in\" height=\"2in\""), std::string::npos);
        else
            EXPECT_NE(bytes.find("/MediaBox [ 0 0 144 144 ]"), std::string::npos);
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

TEST(StackLayers, ColoursThatCannotBeUsedAreUsageErrors) {
    std::string dir = MakeTempDir("stack");
    WriteTextFile(dir + "/a.GTL", kInchLayer);
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--colour a.GTL=#12345", "expected KEY=COLOUR"},
        {"--colour =red", "expected KEY=COLOUR"},
        {"--colour b.GTL=red", "no layer of this picture is b.GTL"},
        {"--colour copper=nosuchcolour", "expected KEY=COLOUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliOutcome run = RunGerbfilt("render -q --stack " + dir + "/a.GTL -o " + dir + "/out.png " + c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // a kind without a layer here is no fault: the same colours serve every side of a board
    CliOutcome run = RunGerbfilt("render -q --stack " + dir + "/a.GTL -o " + dir +
                                 "/out.png --colour copper='#ff000080' --colour silkscreen=white");
    EXPECT_EQ(run.status, 0) << run.err;
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// A board's folder: the README is named once as no layer and the picture
// drawn (exit 0); the drill file's hole goes through every layer; --side
// takes one side's layers, the bottom mirrored as seen from below.
TEST(StackLayers, AFolderIsStackedAndOneSideIsPicked) {
    std::string dir = MakeTempDir("stack");
    std::string board = dir + "/board";
    ASSERT_EQ(mkdir(board.c_str(), 0777), 0);
    const std::string head = "%FSLAX34Y34*%%MOIN*%";
    // every layer spans 0 to 2 inches; each has a mark of its own
    std::string frame = RegionText(0, 0, 0.05, 0.05) + RegionText(1.95, 1.95, 2, 2);
    WriteTextFile(board + "/board.GTL",
                  head + frame + RegionText(0.2, 0.2, 0.6, 0.6) + "M02*"); // top copper: lower left
    WriteTextFile(board + "/board.GTO", head + frame + RegionText(0.2, 1.4, 0.6, 1.8) + "M02*"); // top silk: upper left
    WriteTextFile(board + "/board.GBL",
                  head + frame + RegionText(0.2, 0.8, 1.6, 1.2) + "M02*"); // bottom copper: a band across the middle
    // a hole of 0.2 inch at (1.4, 1): through the bottom copper's band
    WriteTextFile(board + "/board.drl", "M48\nINCH\nT01C0.2\n%\nT01\nX1.4Y1.0\nM30\n");
    WriteTextFile(board + "/README.txt", "Fabrication files of the board.\n");
    std::string colours = " --colour copper=red --colour silkscreen=blue --background white";
    struct Case {
        const char* side; // --side, or empty
        int x, y;         // a pixel of the 200 x 200 picture (y down)
        uint8_t rgb[3];
        const char* what;
    } cases[] = {
        {"", 40, 160, {255, 0, 0}, "all layers: the top copper"},
        {"", 40, 100, {255, 0, 0}, "all layers: the bottom copper"},
        {"", 40, 40, {0, 0, 255}, "all layers: the silkscreen"},
        {"", 140, 100, {0, 0, 0}, "all layers: the hole, black through the copper"},
        {"top", 40, 160, {255, 0, 0}, "top: the top copper"},
        {"top", 40, 40, {0, 0, 255}, "top: the silkscreen"},
        {"top", 40, 100, {255, 255, 255}, "top: no bottom copper"},
        {"top", 140, 100, {0, 0, 0}, "top: the hole"},
        {"bottom", 160, 100, {255, 0, 0}, "bottom: its copper, mirrored to the right"},
        {"bottom", 10, 100, {255, 255, 255}, "bottom: nothing left of the band"},
        {"bottom", 60, 100, {0, 0, 0}, "bottom: the hole, mirrored"},
        {"bottom", 160, 160, {255, 255, 255}, "bottom: no top copper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string side = *c.side ? std::string(" --side ") + c.side : std::string();
        CliOutcome run =
            RunGerbfilt("render -q " + board + " -o " + dir + "/board.png --dpi 100 --margin 0" + side + colours);
        EXPECT_EQ(run.status, 0) << "what is no layer is named and the board drawn: " << run.err;
        EXPECT_EQ(run.err, "gerbfilt: " + board + "/README.txt: not a layer (a text file without Gerber commands)\n");
        testsupport::Picture picture;
        ASSERT_TRUE(testsupport::ReadPng(dir + "/board.png", &picture));
        ASSERT_EQ(picture.width, 200);
        EXPECT_TRUE(NearColour(picture.at(c.x, c.y), c.rgb[0], c.rgb[1], c.rgb[2])) << PixelText(picture.at(c.x, c.y));
    }
    // the same files given one by one, without the others, go well
    CliOutcome run = RunGerbfilt("render -q --side top " + board + "/board.GTL " + board + "/board.GTO " + board +
                                 "/board.GBL -o " + dir + "/top.png");
    EXPECT_EQ(run.status, 0) << run.err;
    // a README named by the user is no layer of a board: its failure
    run = RunGerbfilt("render -q --stack " + board + "/board.GTL " + board + "/README.txt -o " + dir + "/top.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gerbfilt: " + board + "/README.txt: a text file without Gerber commands\n");
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// A real board from the corpus, its top side: every layer drawn.
TEST(StackLayers, ACorpusBoardsTopSide) {
    std::string corpus = testsupport::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    std::string dir = MakeTempDir("stack");
    CliOutcome run = RunGerbfilt("render -q " + corpus + "/buspirate --side top -o " + dir + "/top.png --width 400");
    ASSERT_EQ(run.status, 0) << run.err;
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::ReadPng(dir + "/top.png", &picture));
    EXPECT_EQ(picture.width, 400);
    long board = 0, copper = 0, mask = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            board += NearColour(p, 11, 61, 30);
            copper += p[0] > 120 && p[1] < 140 && p[2] < 90; // copper over the green
            mask += p[0] > 200 && p[1] > 170 && p[2] > 90;   // the mask's openings over copper
        }
    }
    long pixels = static_cast<long>(picture.width) * picture.height;
    EXPECT_GT(board, pixels / 20) << "the board's green";
    EXPECT_GT(copper, pixels / 50) << "the top copper";
    EXPECT_GT(mask, pixels / 200) << "the mask's openings";
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}
