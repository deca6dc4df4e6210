// Whole boards as a fab sends them: a folder or a zip file of layers, a
// drill file, a job file, a README and a report.  What each file is and
// what told it, the files that are no layer named once, empty layers, the
// drill's holes through every layer, both sides in register, several
// boards in one folder, the zip file's members read within the limits of
// any input, a window onto the board and the picture turned.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/gerber_text.h"
#include "support/host_calls.h"
#include "support/picture.h"
#include "support/zipfiles.h"
#include "tools/layers.h"

namespace {

using testsupport::CliOutcome;
using testsupport::FilesIn;
using testsupport::MakeTempDir;
using testsupport::NearColour;
using testsupport::PathExists;
using testsupport::Picture;
using testsupport::PixelText;
using testsupport::ReadPng;
using testsupport::RegionText;
using testsupport::RunGerbfilt;
using testsupport::WriteTextFile;

using gerbfilt::LayerKind;
using gerbfilt::LayerSide;

std::string Layer(const std::string& comment, const std::string& function, const std::string& body) {
    return "G04 " + comment + "*\n" + (function.empty() ? "" : "%TF.FileFunction," + function + "*%\n") +
           "%FSLAX34Y34*%%MOIN*%\n" + body + "M02*\n";
}

// A board of 2 x 1 inches as KiCad names its files: the outline (bars
// 0.01 wide about it, so that its extent is 2.02 x 1.02 inches in either
// view of pens: at 100 dpi x = 0 is pixel 1, y = 0 row 101), a pad on each side
// (the bottom's where the top's lies once the board is turned over),
// silkscreen reaching past the outline, an empty paste layer, a drill file
// with a hole in the middle and a slot above it, and the files that are
// no layer.
std::vector<std::pair<std::string, std::string>> BoardFilesOf(const std::string& stem) {
    return {
        {stem + "-Edge_Cuts.gbr", Layer("the outline: bars 0.01 wide about (0,0)-(2,1)", "Profile,NP",
                                        RegionText(-0.01, -0.01, 0, 1.01) + RegionText(2, -0.01, 2.01, 1.01) +
                                            RegionText(-0.01, -0.01, 2.01, 0) + RegionText(-0.01, 1, 2.01, 1.01))},
        {stem + "-F_Cu.gbr",
         Layer("top copper: a pad at (0.2,0.2)-(0.6,0.6)", "Copper,L1,Top", RegionText(0.2, 0.2, 0.6, 0.6))},
        {stem + "-B_Cu.gbr",
         Layer("bottom copper: a pad at (1.4,0.2)-(1.8,0.6)", "Copper,L2,Bot", RegionText(1.4, 0.2, 1.8, 0.6))},
        {stem + "-F_SilkS.gbr", Layer("top silkscreen: a mark at (0.2,0.7)-(0.6,0.9), another past the outline", "",
                                      RegionText(0.2, 0.7, 0.6, 0.9) + RegionText(2.2, 0.4, 2.4, 0.6))},
        {stem + "-F_Paste.gbr", Layer("top paste: nothing", "Paste,Top", "")},
        {stem + ".drl",
         "; a hole of 0.1 at (1,0.5), a slot of 0.05 from (0.8,0.85) to (1.2,0.85)\n"
         "M48\nINCH\nT1C0.1\nT2C0.05\n%\nT1\nX1.0Y0.5\nT2\nX0.8Y0.85G85X1.2Y0.85\nM30\n"},
        {"README.txt", "The fabrication files of the board.\n"},
        {stem + "-job.gbrjob", "{\n  \"Header\": {\n    \"GenerationSoftware\": {\"Vendor\": \"KiCad\"}\n  }\n}\n"},
        {stem + "-drl_map.pdf", "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n"},
    };
}

void WriteFolder(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0) << folder;
    for (const auto& file : files) WriteTextFile(folder + "/" + file.first, file.second);
}

// The lines of a table with each run of two or more spaces as " | ".
std::string Columns(const std::string& table) {
    std::string out;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == ' ' && i + 1 < table.size() && table[i + 1] == ' ') {
            while (i + 1 < table.size() && table[i + 1] == ' ') ++i;
            out += " | ";
        } else {
            out.push_back(table[i]);
        }
    }
    return out;
}

// The colours of the pictures below: copper red, silkscreen blue, the
// outline green, holes black, on white.
const char kColours[] =
    " --colour copper=red --colour silkscreen=blue --colour outline=#00ff00 --colour drill=black --background white";

class Board : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("board");
        folder_ = dir_ + "/board";
        WriteFolder(folder_, BoardFilesOf("board"));
    }
    void TearDown() override { testsupport::RunCommand("rm -rf '" + dir_ + "'", nullptr); }
    std::string dir_, folder_;
};

} // namespace

TEST(BoardLayers, TheFileFunctionTellsTheLayerBeforeTheName) {
    struct Case {
        const char* function;
        LayerKind kind;
        LayerSide side;
    } cases[] = {
        {"Copper,L1,Top", LayerKind::Copper, LayerSide::Top},
        {"Copper,L4,Bot,Signal", LayerKind::Copper, LayerSide::Bottom},
        {"Copper,L2,Inr,Plane", LayerKind::Copper, LayerSide::Inner},
        {"Soldermask,Top", LayerKind::Mask, LayerSide::Top},
        {"Paste,Bot", LayerKind::Paste, LayerSide::Bottom},
        {"Legend,Top", LayerKind::Silkscreen, LayerSide::Top},
        {"Profile,NP", LayerKind::Outline, LayerSide::Both},
        {"Plated,1,2,PTH", LayerKind::Drill, LayerSide::Both},
        {"NonPlated,1,2,NPTH,Drill", LayerKind::Drill, LayerSide::Both},
        {"Other,Comment", LayerKind::Other, LayerSide::Unknown},
        {"AssemblyDrawing,Top", LayerKind::Other, LayerSide::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        gerbfilt::LayerName layer = gerbfilt::LayerOfFileFunction(c.function);
        EXPECT_EQ(static_cast<int>(layer.kind), static_cast<int>(c.kind));
        EXPECT_EQ(static_cast<int>(layer.side), static_cast<int>(c.side));
        EXPECT_EQ(layer.decided, std::string("%TF.FileFunction,") + c.function);
    }
    // the attribute, or KiCad's comment form of it, wherever it stands; a
    // job file's JSON "FileFunction" is neither
    struct Text {
        const char* text;
        const char* function;
    } texts[] = {
        {"G04 x*\n%TF.FileFunction,Copper,L1,Top*%\n%FSLAX34Y34*%", "Copper,L1,Top"},
        {"G04 #@! TF.FileFunction,Soldermask,Bot*\n", "Soldermask,Bot"},
        {"; #@! TF.FileFunction,Plated,1,2,PTH\nM48\n", "Plated,1,2,PTH"},
        {"{\"FileFunction\": \"Copper,L1,Top\"}", ""},
        {"G04 TF.FileFunction,Copper,L1,Top*", ""},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(gerbfilt::FindFileFunction(t.text, std::strlen(t.text)), t.function);
    }
    // "cu" tells copper where a word starts, not inside one
    EXPECT_EQ(static_cast<int>(gerbfilt::RecogniseLayer("board-CuTop.gbr").kind), static_cast<int>(LayerKind::Copper));
    EXPECT_EQ(static_cast<int>(gerbfilt::RecogniseLayer("test-circular-interpolation.gbx").kind),
              static_cast<int>(LayerKind::Other));
}

TEST(BoardLayers, TheStemNamesTheBoardOfAFile) {
    struct Case {
        const char* file;
        const char* stem;
    } cases[] = {
        {"board.GTL", "board"},
        {"BusPirate-v3.5b-SSOP.GTL", "BusPirate-v3.5b-SSOP"},
        {"herovco_front-CuTop.gtl", "herovco_front"},
        {"herovco_front-EdgeCuts.gm1", "herovco_front"},
        {"herovco_front.drl", "herovco_front"},
        {"board-F_Cu.gbr", "board"},
        {"A64-OlinuXino_Rev_D-F.Cu.gbr", "A64-OlinuXino_Rev_D"},
        {"STMP157-OLinuXino-LIME2_Rev_B1-Ln1PWR_Cu.gbr", "STMP157-OLinuXino-LIME2_Rev_B1"},
        {"STMP157-OLinuXino-LIME2_Rev_B1-Edge_Cuts.gbr", "STMP157-OLinuXino-LIME2_Rev_B1"},
        {"A20-OLinuXino-MICRO_L1-Top.gbr", "A20-OLinuXino-MICRO_L1"},
        {"LimeSDR-USB_1v4-RoundHoles.TXT", "LimeSDR-USB_1v4"},
        {"board-NPTH.drl", "board"},
        {"gerbers/board-B_Mask.gbr", "gerbers/board"},
    };
    for (const Case& c : cases) EXPECT_EQ(gerbfilt::BoardStem(c.file), c.stem) << c.file;
}

// `gerbfilt layers` and `render --list`: every file, what it is and what
// told it; the drill file read for its holes.
TEST_F(Board, LayersListsEveryFileAndWhatToldIt) {
    CliOutcome run = RunGerbfilt("layers " + folder_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Columns(run.out),
              "file | kind | side | colour | told by\n"
              "README.txt | - | - | - | not a layer: a text file without Gerber commands\n"
              "board-B_Cu.gbr | copper | bottom | #c8823ce6 | %TF.FileFunction,Copper,L2,Bot\n"
              "board-Edge_Cuts.gbr | outline | both | #ffe650ff | %TF.FileFunction,Profile,NP\n"
              "board-F_Cu.gbr | copper | top | #c8823ce6 | %TF.FileFunction,Copper,L1,Top\n"
              "board-F_Paste.gbr | paste | top | #bebec896 | %TF.FileFunction,Paste,Top\n"
              "board-F_SilkS.gbr | silkscreen | top | #f5f5f0f0 | name ending F_SilkS\n"
              "board-drl_map.pdf | - | - | - | not a layer: a PDF document\n"
              "board-job.gbrjob | - | - | - | not a layer: a text file without Gerber commands\n"
              "board.drl | drill | both | #000000ff | an Excellon file: 1 hole, 1 slot\n");
    // the render's list: one side's layers in the order painted, in the colours asked for
    run = RunGerbfilt("render " + folder_ + " --side bottom --list --colour copper=red");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Columns(run.out),
              "file | kind | side | colour | told by\n"
              "board-B_Cu.gbr | copper | bottom | #ff0000ff | %TF.FileFunction,Copper,L2,Bot\n"
              "board-Edge_Cuts.gbr | outline | both | #ffe650ff | %TF.FileFunction,Profile,NP\n"
              "board.drl | drill | both | #000000ff | an Excellon file: 1 hole, 1 slot\n"
              "README.txt | - | - | - | not a layer: a text file without Gerber commands\n"
              "board-drl_map.pdf | - | - | - | not a layer: a PDF document\n"
              "board-job.gbrjob | - | - | - | not a layer: a text file without Gerber commands\n");
}

// A folder is a board: what is no layer is named once and the board is
// drawn, exit 0; the empty paste layer is named as such.  Both sides
// have the outline's frame (the silkscreen past it left out), the bottom
// mirrored so that its pad lies where the top's does, and the drill's
// hole and slot go through every layer.
TEST_F(Board, BothSidesInRegisterWithTheHolesThrough) {
    struct Case {
        const char* side;
        int x, y;
        uint8_t rgb[3];
        const char* what;
    } cases[] = {
        {"top", 41, 61, {255, 0, 0}, "the top pad"},
        {"top", 161, 61, {255, 255, 255}, "no bottom pad"},
        {"top", 41, 21, {0, 0, 255}, "the silkscreen"},
        {"top", 101, 51, {0, 0, 0}, "the hole"},
        {"top", 101, 16, {0, 0, 0}, "the slot"},
        {"top", 0, 51, {0, 255, 0}, "the outline's left edge"},
        {"bottom", 41, 61, {255, 0, 0}, "the bottom pad, seen from below where the top's is seen from above"},
        {"bottom", 161, 61, {255, 255, 255}, "no top pad"},
        {"bottom", 41, 21, {255, 255, 255}, "no top silkscreen"},
        {"bottom", 101, 51, {0, 0, 0}, "the hole"},
        {"bottom", 201, 51, {0, 255, 0}, "the outline's right edge, the left one mirrored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.side) + ": " + c.what);
        CliOutcome run = RunGerbfilt("render -q " + folder_ + " --side " + c.side + " -o " + dir_ +
                                     "/side.png --dpi 100 --margin 0" + kColours);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string paste = std::string(c.side) == "top"
                                ? "gerbfilt: " + folder_ + "/board-F_Paste.gbr: an empty layer, nothing to draw\n"
                                : "";
        EXPECT_EQ(run.err, "gerbfilt: " + folder_ + "/README.txt: not a layer (a text file without Gerber commands)\n" +
                               "gerbfilt: " + folder_ + "/board-drl_map.pdf: not a layer (a PDF document)\n" +
                               "gerbfilt: " + folder_ +
                               "/board-job.gbrjob: not a layer (a text file without Gerber commands)\n" + paste);
        Picture picture;
        ASSERT_TRUE(ReadPng(dir_ + "/side.png", &picture));
        EXPECT_EQ(picture.width, 202) << "the outline's extent, 2.02 inches at 100 dpi";
        EXPECT_EQ(picture.height, 102);
        EXPECT_TRUE(NearColour(picture.at(c.x, c.y), c.rgb[0], c.rgb[1], c.rgb[2])) << PixelText(picture.at(c.x, c.y));
    }
    // Without an outline both sides take the frame of all the board's
    // layers: the same size, though each side's own layers differ.
    ASSERT_EQ(std::remove((folder_ + "/board-Edge_Cuts.gbr").c_str()), 0);
    Picture top, bottom;
    for (Picture* picture : {&top, &bottom}) {
        const char* side = picture == &top ? "top" : "bottom";
        CliOutcome run = RunGerbfilt("render -q " + folder_ + " --side " + side + " -o " + dir_ + "/" + side +
                                     ".png --width 400" + kColours);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(ReadPng(dir_ + "/" + side + ".png", picture));
    }
    EXPECT_EQ(top.width, bottom.width);
    EXPECT_EQ(top.height, bottom.height);
}

// A side without a layer of its own is an error line, not the outline
// and the holes alone.
TEST_F(Board, ASideWithoutItsOwnLayersIsAnError) {
    ASSERT_EQ(std::remove((folder_ + "/board-B_Cu.gbr").c_str()), 0);
    CliOutcome run = RunGerbfilt("render -q " + folder_ + " --side bottom -o " + dir_ + "/bottom.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gerbfilt: " + folder_ + ": no bottom layer to draw"), std::string::npos) << run.err;
    EXPECT_FALSE(PathExists(dir_ + "/bottom.png"));
}

// A layer that fails to load still fails the run (exit 1); the others are drawn.
TEST_F(Board, ALayerThatFailsStillFails) {
    WriteTextFile(folder_ + "/board-B_Cu.gbr", "%FSLAX34Y34*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D02*X10000Y0D01*%ADD11");
    CliOutcome run = RunGerbfilt("render -q " + folder_ + " --side bottom -o " + dir_ + "/bottom.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gerbfilt: " + folder_ + "/board-B_Cu.gbr: nothing to draw, or a malformed command"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(PathExists(dir_ + "/bottom.png"));
}

// A drill file alone is a layer of dots; in a transparent stack its holes
// are see-through; in SVG and PDF too.
TEST_F(Board, HolesAloneAreDotsAndInAStackSeeThrough) {
    CliOutcome run = RunGerbfilt("render -q " + folder_ + "/board.drl -o " + dir_ + "/drill.png --dpi 100 --margin 0");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPng(dir_ + "/drill.png", &picture));
    // the hole's and the slot's extent: x 0.775 to 1.225, y 0.45 to 0.875
    EXPECT_EQ(picture.width, 45);
    EXPECT_EQ(picture.height, 43);
    EXPECT_TRUE(NearColour(picture.at(22, 37), 200, 0, 0))
        << "the hole in the filter's red: " << PixelText(picture.at(22, 37));
    EXPECT_TRUE(NearColour(picture.at(22, 3), 200, 0, 0)) << "the slot: " << PixelText(picture.at(22, 3));
    EXPECT_TRUE(NearColour(picture.at(2, 20), 0, 0, 0)) << "nothing else: " << PixelText(picture.at(2, 20));

    run = RunGerbfilt("render -q " + folder_ + " --side top --transparent -o " + dir_ +
                      "/clear.png --dpi 100 --margin 0");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> alpha;
    bool hasAlpha = false;
    ASSERT_TRUE(testsupport::ReadPngAlpha(dir_ + "/clear.png", &picture, &alpha, &hasAlpha));
    ASSERT_TRUE(hasAlpha);
    EXPECT_EQ(alpha[51 * picture.width + 101], 0) << "the hole";
    EXPECT_NEAR(alpha[61 * picture.width + 41], 230, 2) << "the copper, its alpha";

    // a Gerber drill layer (KiCad writes its drill files as X2 Gerber too) is drilled the same way
    WriteTextFile(folder_ + "/board-PTH-drl.gbr",
                  Layer("a hole of 0.2 at (1.6,0.4)", "Plated,1,2,PTH", "%ADD10C,0.2*%D10*X16000Y4000D03*"));
    run = RunGerbfilt("render -q " + folder_ + " --side top -o " + dir_ + "/x2.png --dpi 100 --margin 0" + kColours);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(ReadPng(dir_ + "/x2.png", &picture));
    EXPECT_TRUE(NearColour(picture.at(161, 61), 0, 0, 0)) << "the Gerber hole: " << PixelText(picture.at(161, 61));
    EXPECT_TRUE(NearColour(picture.at(161, 40), 255, 255, 255)) << PixelText(picture.at(161, 40));

    for (const char* format : {"svg", "pdf"}) {
        SCOPED_TRACE(format);
        for (const char* transparent : {"", " --transparent"}) {
            run = RunGerbfilt("render -q " + folder_ + " --side top -o " + dir_ + "/side." + format + transparent);
            EXPECT_EQ(run.status, 0) << run.err;
            std::string bytes = testsupport::ReadFileBytes(dir_ + "/side." + format);
            if (std::string(format) == "svg") {
                EXPECT_EQ(bytes.find("holes") != std::string::npos, *transparent != '\0')
                    << "a transparent picture's holes are a mask of what they leave";
            }
        }
    }
}

// A zip file is a folder: the same pictures, its members named as in it.
TEST_F(Board, AZipFileIsDrawnAsItsFolder) {
    std::vector<std::pair<std::string, std::string>> files = BoardFilesOf("board");
    std::string zip = dir_ + "/board.zip";
    ASSERT_TRUE(testsupport::WriteZip(zip, files));
    for (const char* side : {"top", "bottom"}) {
        SCOPED_TRACE(side);
        CliOutcome fromFolder = RunGerbfilt("render -q " + folder_ + " --side " + side + " -o " + dir_ + "/folder.png");
        CliOutcome fromZip = RunGerbfilt("render -q " + zip + " --side " + side + " -o " + dir_ + "/zip.png");
        ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
        ASSERT_EQ(fromZip.status, 0) << fromZip.err;
        EXPECT_EQ(testsupport::ReadFileBytes(dir_ + "/folder.png"), testsupport::ReadFileBytes(dir_ + "/zip.png"));
        EXPECT_NE(fromZip.err.find("gerbfilt: " + zip + ":README.txt: not a layer"), std::string::npos) << fromZip.err;
    }
    // members in a folder of the zip, and the layers command
    std::vector<std::pair<std::string, std::string>> nested;
    for (const auto& file : files) nested.push_back({"gerbers/" + file.first, file.second});
    ASSERT_TRUE(testsupport::WriteZip(zip, nested));
    CliOutcome run = RunGerbfilt("layers " + zip);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(Columns(run.out).find("gerbers/board-F_Cu.gbr | copper | top"), std::string::npos) << run.out;
    run = RunGerbfilt("render -q " + zip + " --side top -o " + dir_ + "/nested.png");
    EXPECT_EQ(run.status, 0) << run.err;
}

// A zip's member is never written where its name points, and what the
// archive held is gone when the run ends.
TEST_F(Board, ZipMembersNeverLeaveTheirTemporaryFolder) {
    std::string tmp = dir_ + "/tmp";
    std::string deep = dir_ + "/a/b";
    ASSERT_EQ(testsupport::RunCommand("mkdir -p '" + tmp + "' '" + deep + "'", nullptr), 0);
    std::string pad = Layer("a pad", "Copper,L1,Top", RegionText(0, 0, 1, 1));
    std::string zip = dir_ + "/hostile.zip";
    ASSERT_TRUE(
        testsupport::WriteZip(zip, {{"../../escaped-F_Cu.gbr", pad},
                                    {"/tmp/absolute-B_Cu.gbr", Layer("a pad", "Copper,L2,Bot", RegionText(0, 0, 1, 1))},
                                    {"__MACOSX/._board-F_Cu.gbr", "\x00\x05\x16\x07"},
                                    {".hidden-F_Cu.gbr", pad}}));
    CliOutcome run = RunGerbfilt("layers " + zip);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Columns(run.out),
              "file | kind | side | colour | told by\n"
              "../../escaped-F_Cu.gbr | copper | top | #c8823ce6 | %TF.FileFunction,Copper,L1,Top\n"
              "/tmp/absolute-B_Cu.gbr | copper | bottom | #c8823ce6 | %TF.FileFunction,Copper,L2,Bot\n");
    run = RunGerbfilt("render -q " + zip + " -o " + dir_ + "/hostile.png");
    EXPECT_EQ(run.status, 0) << run.err;
    run = testsupport::CliOutcome();
    std::string out;
    testsupport::RunCommand("cd '" + deep + "' && TMPDIR='" + tmp + "' " + testsupport::BinPath("gerbfilt") +
                                " render -q '" + zip + "' -o '" + dir_ + "/hostile.png' 2>&1",
                            &out);
    for (const std::string& where : {dir_, dir_ + "/a", deep, tmp, std::string("/tmp")})
        EXPECT_FALSE(PathExists(where + "/escaped-F_Cu.gbr")) << where;
    EXPECT_FALSE(PathExists("/tmp/absolute-B_Cu.gbr"));
    EXPECT_EQ(FilesIn(tmp), std::vector<std::string>()) << "the members' copies are removed";
}

namespace {

// The bytes of a zip file with every uncompressed size of the member
// called name (in its local header and its central directory entry) made
// size: an archive that lies about what it holds.
std::string WithDeclaredSize(std::string zip, const std::string& name, uint32_t size) {
    auto patch = [&zip, size](size_t at) {
        for (int k = 0; k < 4; ++k) zip[at + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    };
    for (size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
        if (at + 46 > zip.size()) break;
        bool local = zip[at + 2] == 3 && zip[at + 3] == 4;
        bool central = zip[at + 2] == 1 && zip[at + 3] == 2;
        size_t nameAt = local ? at + 30 : at + 46;
        if ((local || central) && zip.compare(nameAt, name.size(), name) == 0) patch(at + (local ? 22 : 24));
    }
    return zip;
}

} // namespace

// Every member within the limits of any input: one that says it holds
// more than 2 GiB is not taken out, nor a zip whose members say so
// together; one that holds more than it says stops there; a damaged one
// is named.  Each is a failure of the run, the rest drawn.
TEST_F(Board, ZipMembersHaveTheLimitsOfAnyInput) {
    std::string pad = Layer("a pad", "Copper,L1,Top", RegionText(0, 0, 1, 1));
    std::string zip = dir_ + "/board.zip";
    ASSERT_TRUE(testsupport::WriteZip(
        zip, {{"board-F_Cu.gbr", pad}, {"board-B_Cu.gbr", std::string(5000, 'G') + pad}, {"board-F_Mask.gbr", pad}}));
    std::string bytes = testsupport::ReadFileBytes(zip);
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string message;
    } cases[] = {
        {"a member of 3 GB", WithDeclaredSize(bytes, "board-B_Cu.gbr", 3000000000u), 1,
         "gerbfilt: ZIP:board-B_Cu.gbr: cannot be read: larger than the 2 GiB that gerbfilt reads from one input\n"},
        {"members of 3.4 GB in all",
         WithDeclaredSize(WithDeclaredSize(bytes, "board-B_Cu.gbr", 1700000000u), "board-F_Mask.gbr", 1700000000u), 1,
         "gerbfilt: ZIP: its members hold 3242 MiB in all, more than the 2 GiB that gerbfilt reads from one input\n"},
        {"a member that holds more than it says", WithDeclaredSize(bytes, "board-B_Cu.gbr", 100), 1,
         "gerbfilt: ZIP:board-B_Cu.gbr: cannot be read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir_ + "/lying.zip";
        WriteTextFile(path, c.bytes);
        CliOutcome run = RunGerbfilt("render -q " + path + " -o " + dir_ + "/lying.png");
        EXPECT_EQ(run.status, c.status);
        std::string message = c.message;
        for (size_t at; (at = message.find("ZIP")) != std::string::npos;) message.replace(at, 3, path);
        EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
    }
    // a damaged member: its bytes changed in the archive
    std::string damaged = bytes;
    size_t at = damaged.find("GGGG");
    if (at == std::string::npos) {
        // deflated: a byte of its compressed data changed
        at = damaged.find("board-B_Cu.gbr") + 14 + 20;
    }
    damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
    WriteTextFile(dir_ + "/damaged.zip", damaged);
    CliOutcome run = RunGerbfilt("render -q " + dir_ + "/damaged.zip -o " + dir_ + "/damaged.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gerbfilt: " + dir_ + "/damaged.zip:board-B_Cu.gbr: cannot be read: "), std::string::npos)
        << run.err;
    EXPECT_TRUE(PathExists(dir_ + "/damaged.png")) << "the other layers drawn";
}

// A folder of several boards is refused with the list; --board picks one.
TEST_F(Board, SeveralBoardsAreRefusedAndOneIsPicked) {
    std::string both = dir_ + "/both";
    std::vector<std::pair<std::string, std::string>> files = BoardFilesOf("alpha");
    for (const auto& file : BoardFilesOf("beta"))
        if (file.first != "README.txt") files.push_back(file);
    WriteFolder(both, files);
    CliOutcome run = RunGerbfilt("render -q " + both + " --side top -o " + dir_ + "/top.png");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "gerbfilt: " + both +
                           ": the files of 2 boards; pick one with --board STEM:\n"
                           "  alpha: alpha-B_Cu.gbr alpha-Edge_Cuts.gbr alpha-F_Cu.gbr alpha-F_Paste.gbr "
                           "alpha-F_SilkS.gbr alpha.drl\n"
                           "  beta: beta-B_Cu.gbr beta-Edge_Cuts.gbr beta-F_Cu.gbr beta-F_Paste.gbr beta-F_SilkS.gbr "
                           "beta.drl\n");
    EXPECT_FALSE(PathExists(dir_ + "/top.png"));
    run = RunGerbfilt("render -q " + both + " --board beta --side top -o " + dir_ + "/top.png --dpi 100 --margin 0");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("gerbfilt: " + both + ": 6 files of other boards left out\n"), std::string::npos) << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPng(dir_ + "/top.png", &picture));
    EXPECT_EQ(picture.width, 202);
    run = RunGerbfilt("render -q " + both + " --board gamma --side top -o " + dir_ + "/top.png");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "gerbfilt: " + both + ": no layer of a board gamma in it (its boards: alpha, beta)\n");
    // the list shows the boards
    run = RunGerbfilt("layers " + both);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(Columns(run.out).find("beta | beta-F_Cu.gbr | copper | top"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "gerbfilt: " + both + ": the files of 2 boards; --board STEM lists one\n");
}

// A window onto the board at any resolution, the size limit counting the
// window's pixels; the picture turned.
TEST_F(Board, AWindowAndATurn) {
    struct Case {
        std::string args;
        int width, height;
        int x, y;
        uint8_t rgb[3];
        const char* what;
    } cases[] = {
        {"--window 0.9,0.4,1.1,0.6 --dpi 1000", 200, 200, 100, 100, {0, 0, 0}, "the hole, in inches as the board is"},
        {"--window 22.86,10.16,27.94,15.24mm --dpi 1000", 200, 200, 100, 100, {0, 0, 0}, "the same in millimetres"},
        {"--window 0.1in,0.1in,0.7in,0.7in --width 300", 300, 300, 150, 150, {255, 0, 0}, "the top pad"},
        {"--window 0.9,0.4,1.1,0.6 --dpi 1000", 200, 200, 5, 5, {255, 255, 255}, "the board's ground about the hole"},
        // a window at 20000 dpi: 4000 x 4000 pixels, while the board would be 40400 x 20400
        {"--window 0.1,0.1,0.3,0.3 --dpi 20000", 4000, 4000, 3000, 1000, {255, 0, 0}, "the pad's corner, magnified"},
        {"--rotate 90 --dpi 100 --margin 0",
         102,
         202,
         61,
         161,
         {255, 0, 0},
         "turned a quarter to the left: the pad at the lower left is at the lower right"},
        {"--rotate 180 --dpi 100 --margin 0", 202, 102, 161, 41, {255, 0, 0}, "turned half round: at the upper right"},
        {"--rotate 270 --dpi 100 --margin 0", 102, 202, 41, 41, {255, 0, 0}, "three quarters: at the upper left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + ": " + c.what);
        CliOutcome run =
            RunGerbfilt("render -q " + folder_ + " --side top -o " + dir_ + "/window.png " + c.args + kColours);
        ASSERT_EQ(run.status, 0) << run.err;
        Picture picture;
        ASSERT_TRUE(ReadPng(dir_ + "/window.png", &picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        if (c.x < picture.width && c.y < picture.height) {
            EXPECT_TRUE(NearColour(picture.at(c.x, c.y), c.rgb[0], c.rgb[1], c.rgb[2]))
                << PixelText(picture.at(c.x, c.y));
        }
    }
    // the whole board at 20000 dpi is refused before anything is drawn
    CliOutcome run = RunGerbfilt("render -q " + folder_ + " --side top -o " + dir_ + "/big.png --dpi 20000");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("more than 30000 pixels"), std::string::npos) << run.err;
    // one Gerber file takes the window and the turn too
    run = RunGerbfilt("render -q " + folder_ + "/board-F_Cu.gbr -o " + dir_ +
                      "/one.png --window 0.3,0.3,0.5,0.5 "
                      "--width 100 --rotate 90");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture one;
    ASSERT_TRUE(ReadPng(dir_ + "/one.png", &one));
    EXPECT_EQ(one.width, 100);
    EXPECT_TRUE(NearColour(one.at(50, 50), 200, 0, 0)) << PixelText(one.at(50, 50));
    struct Refused {
        const char* args;
        const char* message;
    } refused[] = {
        {"--window 1,2,3", "gerbfilt: --window: expected X0,Y0,X1,Y1: four numbers"},
        {"--window 1,2,0,4", "gerbfilt: --window: the window is empty: X1 must be more than X0"},
        {"--window 1,2,3,4cm", "gerbfilt: --window: \"4cm\" is not a number"},
        {"--window 0,0,1,1 --margin 10", "gerbfilt: --margin has no part in a --window picture"},
        {"--rotate 45", "gerbfilt: --rotate: 45 not in {0,90,180,270}"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.args);
        run = RunGerbfilt("render -q " + folder_ + " -o " + dir_ + "/x.png " + r.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, std::strlen(r.message)), r.message) << run.err;
    }
}

// A drill file's holes are objects of the drawing, within --max-memory
// as any layer's; past it the drill file fails with the filter's words
// for it, and the rest of the board is drawn.
TEST_F(Board, DrillFilesKeepTheMemoryBudget) {
    WriteTextFile(folder_ + "/board.drl",
                  "; 200001 holes of 0.01 along a line\n"
                  "M48\nINCH\nT1C0.01\n%\nT1\nX0.1Y0.5\nR200000X0.000009\nM30\n");
    CliOutcome run = RunGerbfilt("--max-memory 8M render -q " + folder_ + " --side top -o " + dir_ + "/top.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gerbfilt: " + folder_ +
                           "/board.drl: an Excellon drill file that cannot be read: line 8: out of memory, or the file "
                           "asks for more than --max-memory (result -1)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(PathExists(dir_ + "/top.png"));
    run = RunGerbfilt("render -q " + folder_ + " --side top -o " + dir_ + "/top.png");
    EXPECT_EQ(run.status, 0) << "within the default budget: " << run.err;
}
