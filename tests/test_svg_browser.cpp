// `gerbfilt render -o X.svg` against `-o X.png`: a browser (headless
// chromium, where it is installed) shows the SVG, and its screenshot must
// be the same artwork as the PNG of the raster path, compared as masks of
// the artwork block by block, so that anti-aliasing and sub-pixel
// differences of two renderers do not count while a missing, moved or
// mis-scaled shape does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/picture.h"

namespace {

using testsupport::CliOutcome;
using testsupport::FilesIn;
using testsupport::MakeTempDir;
using testsupport::PathExists;
using testsupport::RunGerbfilt;
using testsupport::WriteTextFile;

using testsupport::Picture;
using testsupport::ReadPng;

// The browser's command, or empty when there is none.
std::string Browser() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        std::string out;
        if (testsupport::RunCommand(std::string("command -v ") + name + " 2>/dev/null", &out) == 0 && !out.empty())
            return name;
    }
    return std::string();
}

// Screenshot of file at width x height into png; true when it was written.
bool Screenshot(const std::string& browser, const std::string& file, int width, int height, const std::string& png,
                const std::string& profile, std::string* log) {
    std::string command = "timeout 120 " + browser +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars"
                          " --force-device-scale-factor=1 --user-data-dir=" +
                          profile + (geteuid() == 0 ? " --no-sandbox" : "") + " --screenshot=" + png +
                          " --window-size=" + std::to_string(width) + "," + std::to_string(height) + " file://" + file +
                          " 2>&1";
    return testsupport::RunCommand(command, log) == 0;
}

// A page that shows the SVG at width x height CSS pixels: the SVG itself is
// as large as the board, in inches or millimetres.
std::string PageFor(const std::string& svg, int width, int height) {
    std::string page = svg + ".html";
    std::FILE* file = std::fopen(page.c_str(), "w");
    if (!file) return std::string();
    std::fprintf(file,
                 "<!DOCTYPE html><html><body style=\"margin:0\"><img src=\"file://%s\" width=\"%d\" height=\"%d\" "
                 "style=\"display:block\"></body></html>\n",
                 svg.c_str(), width, height);
    std::fclose(file);
    return page;
}

// Whether a pixel is nearer the artwork's colour than the background's.
bool IsArtwork(const uint8_t* p, const uint8_t* fg, const uint8_t* bg) {
    int toFg = 0, toBg = 0;
    for (int c = 0; c < 3; ++c) {
        toFg += (p[c] - fg[c]) * (p[c] - fg[c]);
        toBg += (p[c] - bg[c]) * (p[c] - bg[c]);
    }
    return toFg < toBg;
}

struct Comparison {
    double artworkShare = 0;  // of the PNG's pixels
    double mismatchShare = 0; // pixels whose masks differ, of all pixels
    double worstBlock = 0;    // the largest difference of artwork shares in one block
};

// Masks of both pictures compared by blocks of block x block pixels.
Comparison Compare(const Picture& raster, const Picture& browser, const uint8_t* fg, const uint8_t* bg, int block) {
    Comparison result;
    long artwork = 0, mismatched = 0;
    for (int by = 0; by < raster.height; by += block) {
        for (int bx = 0; bx < raster.width; bx += block) {
            int inRaster = 0, inBrowser = 0, pixels = 0;
            for (int y = by; y < by + block && y < raster.height; ++y) {
                for (int x = bx; x < bx + block && x < raster.width; ++x) {
                    bool a = IsArtwork(raster.at(x, y), fg, bg);
                    bool b = IsArtwork(browser.at(x, y), fg, bg);
                    inRaster += a;
                    inBrowser += b;
                    mismatched += a != b;
                    ++pixels;
                }
            }
            artwork += inRaster;
            double diff = std::fabs(inRaster - inBrowser) / static_cast<double>(pixels);
            if (diff > result.worstBlock) result.worstBlock = diff;
        }
    }
    double total = static_cast<double>(raster.width) * raster.height;
    result.artworkShare = artwork / total;
    result.mismatchShare = mismatched / total;
    return result;
}

TEST(SvgInABrowser, ShowsTheSameArtworkAsThePng) {
    std::string browser = Browser();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    std::string dir = MakeTempDir("svg");
    ASSERT_FALSE(dir.empty());
    std::string source = GERBFILT_SOURCE_DIR;
    struct Case {
        std::string file;
        std::string colours;  // gerbfilt options
        uint8_t fg[3], bg[3]; // the colours they give
    };
    std::vector<Case> cases = {
        {source + "/examples/board.gbr", "", {200, 0, 0}, {0, 0, 0}},
        {source + "/examples/board.gbr", "--foreground copper --background '#0b3d1e'", {184, 115, 51}, {11, 61, 30}},
        {source + "/tests/fixtures/macro-every-primitive.gbr",
         "--background white --foreground black",
         {0, 0, 0},
         {255, 255, 255}},
    };
    std::string corpus = testsupport::CorpusDir();
    if (!corpus.empty()) {
        // Regions, arcs and clear polarity from real boards.
        for (const char* name : {"gerbv/test-polygon-fill-1.gbx", "gerbv/test-merge-b.gbx", "gerbv/am-test.gbx"})
            cases.push_back({corpus + "/" + name, "", {200, 0, 0}, {0, 0, 0}});
    }
    std::string gerbfilt = testsupport::BinPath("gerbfilt");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.colours);
        std::string stem = dir + "/case" + std::to_string(index++);
        std::string out;
        ASSERT_EQ(
            testsupport::RunCommand(
                gerbfilt + " render '" + c.file + "' -o " + stem + ".png --width 320 " + c.colours + " 2>&1", &out),
            0)
            << out;
        ASSERT_EQ(
            testsupport::RunCommand(
                gerbfilt + " render '" + c.file + "' -o " + stem + ".svg --width 320 " + c.colours + " 2>&1", &out),
            0)
            << out;
        Picture raster, shot;
        ASSERT_TRUE(ReadPng(stem + ".png", &raster));
        std::string log;
        ASSERT_TRUE(Screenshot(browser, PageFor(stem + ".svg", raster.width, raster.height), raster.width,
                               raster.height, stem + ".shot.png", dir + "/profile", &log))
            << log;
        ASSERT_TRUE(ReadPng(stem + ".shot.png", &shot)) << log;
        ASSERT_EQ(shot.width, raster.width);
        ASSERT_EQ(shot.height, raster.height);
        Comparison result = Compare(raster, shot, c.fg, c.bg, 8);
        EXPECT_GT(result.artworkShare, 0.001) << "the PNG shows no artwork to compare";
        EXPECT_LT(result.mismatchShare, 0.02) << "worst block " << result.worstBlock;
        EXPECT_LT(result.worstBlock, 0.35) << "mismatch " << result.mismatchShare;
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

// The comparison can fail: the same SVG shown at twice the PNG's size (a
// browser window that cuts off three quarters) is not the PNG.
TEST(SvgInABrowser, TheComparisonSeesAPictureThatIsNotTheSame) {
    std::string browser = Browser();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    std::string dir = MakeTempDir("svg");
    ASSERT_FALSE(dir.empty());
    std::string board = std::string(GERBFILT_SOURCE_DIR) + "/examples/board.gbr";
    std::string gerbfilt = testsupport::BinPath("gerbfilt");
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(gerbfilt + " render " + board + " -o " + dir + "/small.png --width 320", &out),
              0);
    ASSERT_EQ(testsupport::RunCommand(gerbfilt + " render " + board + " -o " + dir + "/large.svg --width 640", &out),
              0);
    Picture raster, shot;
    ASSERT_TRUE(ReadPng(dir + "/small.png", &raster));
    std::string log;
    ASSERT_TRUE(Screenshot(browser, PageFor(dir + "/large.svg", 2 * raster.width, 2 * raster.height), raster.width,
                           raster.height, dir + "/shot.png", dir + "/profile", &log))
        << log;
    ASSERT_TRUE(ReadPng(dir + "/shot.png", &shot));
    ASSERT_EQ(shot.width, raster.width);
    const uint8_t red[3] = {200, 0, 0}, black[3] = {0, 0, 0};
    Comparison result = Compare(raster, shot, red, black, 8);
    EXPECT_TRUE(result.mismatchShare >= 0.02 || result.worstBlock >= 0.35)
        << "mismatch " << result.mismatchShare << ", worst block " << result.worstBlock;
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}

} // namespace

namespace {

// The nearest of the palette's colours to the pixel, by its index.
int Nearest(const uint8_t* p, const std::vector<std::array<int, 3>>& palette) {
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        long d = 0;
        for (int c = 0; c < 3; ++c) d += static_cast<long>(p[c] - palette[i][c]) * (p[c] - palette[i][c]);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace

// A stack of an inch layer and a magnified millimetre layer with a clear
// hole, as SVG in a browser and as PNG: the same layers in the same places,
// the hole showing the inch layer beneath.
TEST(SvgInABrowser, AStackedSvgShowsTheLayersWhereThePngHasThem) {
    std::string browser = Browser();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    std::string dir = MakeTempDir("svg");
    ASSERT_FALSE(dir.empty());
    // inch: 0.5 to 2.5 inches, with a stroke along its top; millimetre: 25.4 to
    // 50.8 mm (1 to 2 inches), a hole from 35 to 40 mm
    WriteTextFile(dir + "/inch.GBL",
                  "%FSLAX34Y34*%%MOIN*%G36*X5000Y5000D02*X25000Y5000D01*X25000Y25000D01*X5000Y25000D01*"
                  "X5000Y5000D01*G37*M02*");
    WriteTextFile(dir + "/mm.GTL",
                  "%FSLAX34Y34*%%MOMM*%%ADD10C,1*%%ADD11C,0.5*%G36*X254000Y254000D02*X508000Y254000D01*"
                  "X508000Y508000D01*X254000Y508000D01*X254000Y254000D01*G37*%LPC*%G36*X350000Y350000D02*"
                  "X400000Y350000D01*X400000Y400000D01*X350000Y400000D01*X350000Y350000D01*G37*M02*");
    std::string gerbfilt = testsupport::BinPath("gerbfilt");
    std::string args = " --stack " + dir + "/inch.GBL " + dir +
                       "/mm.GTL --width 320 --background white --colour "
                       "inch.GBL=red --colour mm.GTL=blue";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(gerbfilt + " render -q -o " + dir + "/stack.png" + args + " 2>&1", &out), 0)
        << out;
    ASSERT_EQ(testsupport::RunCommand(gerbfilt + " render -q -o " + dir + "/stack.svg" + args + " 2>&1", &out), 0)
        << out;
    Picture raster, shot;
    ASSERT_TRUE(ReadPng(dir + "/stack.png", &raster));
    std::string log;
    ASSERT_TRUE(Screenshot(browser, PageFor(dir + "/stack.svg", raster.width, raster.height), raster.width,
                           raster.height, dir + "/shot.png", dir + "/profile", &log))
        << log;
    ASSERT_TRUE(ReadPng(dir + "/shot.png", &shot)) << log;
    ASSERT_EQ(shot.width, raster.width);
    ASSERT_EQ(shot.height, raster.height);
    const std::vector<std::array<int, 3>> palette = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    long mismatched = 0;
    long counts[3] = {0, 0, 0};
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            int a = Nearest(raster.at(x, y), palette);
            mismatched += a != Nearest(shot.at(x, y), palette);
            ++counts[a];
        }
    }
    double pixels = static_cast<double>(raster.width) * raster.height;
    EXPECT_LT(mismatched / pixels, 0.02);
    // every colour has its share in the PNG: white margin, red ring and hole, blue square
    EXPECT_GT(counts[0] / pixels, 0.05);
    EXPECT_GT(counts[1] / pixels, 0.4);
    EXPECT_GT(counts[2] / pixels, 0.15);
    // the hole's middle (37.5 mm = 1.476 in) in the browser: the red layer below
    double inch = raster.width / (2.0 * 1.05); // pixels per inch, with the 5 % margin
    int hx = static_cast<int>(raster.width / 2.0 + (1.476 - 1.5) * inch);
    int hy = static_cast<int>(raster.height / 2.0 - (1.476 - 1.5) * inch);
    EXPECT_EQ(Nearest(shot.at(hx, hy), palette), 1);
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}
