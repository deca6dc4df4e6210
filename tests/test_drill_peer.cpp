// Excellon drill files as the command line reads them, hole by hole and
// slot by slot against libgerbv's own drill reader: a small file of each
// dialect the CAD tools write, and the drill files of the shared boards.
// Where libgerbv reads a file otherwise, the case names why, and the test
// holds that reason to the letter (the routed slots libgerbv passes over
// are exactly ours; the holes it misplaces are exactly those whose digits
// it reads from the wrong end).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/zipfiles.h"
#include "tools/excellon.h"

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

using gerbfilt::DrillSummary;
using gerbfilt::DrillTool;
using gerbfilt::Plating;

// A hole (x1, y1 unused) or a straight slot, in the file's unit or, once
// converted, in inches.
struct Hit {
    double x, y, x1, y1, diameter;
    bool slot;
};

struct RoutedArc {
    double cx, cy, radius, start, sweep, diameter;
};

struct Collected : gerbfilt::DrillSink {
    std::vector<Hit> hits;
    std::vector<RoutedArc> arcs;
    bool Hole(double x, double y, const DrillTool& tool) override {
        hits.push_back({x, y, x, y, tool.diameter, false});
        return true;
    }
    bool Slot(double x0, double y0, double x1, double y1, const DrillTool& tool) override {
        hits.push_back({x0, y0, x1, y1, tool.diameter, true});
        return true;
    }
    bool Arc(double cx, double cy, double radius, double start, double sweep, const DrillTool& tool) override {
        arcs.push_back({cx, cy, radius, start, sweep, tool.diameter});
        return true;
    }
    std::string Reason() const override { return std::string(); }
};

struct Ours {
    bool read = false;
    DrillSummary summary;
    std::vector<Hit> hits; // in the file's unit
    std::vector<RoutedArc> arcs;
};

Ours ReadOurs(const std::string& path) {
    Ours ours;
    Collected sink;
    ours.read = gerbfilt::ReadExcellon(path, &sink, &ours.summary);
    ours.hits = sink.hits;
    ours.arcs = sink.arcs;
    return ours;
}

std::vector<Hit> InInches(std::vector<Hit> hits, bool millimetres) {
    double k = millimetres ? 1 / 25.4 : 1;
    for (Hit& h : hits) {
        h.x *= k;
        h.y *= k;
        h.x1 *= k;
        h.y1 *= k;
        h.diameter *= k;
    }
    return hits;
}

std::string HitText(const Hit& h) {
    char text[160];
    if (h.slot)
        std::snprintf(text, sizeof text, "slot (%.6g, %.6g)-(%.6g, %.6g) d %.6g", h.x, h.y, h.x1, h.y1, h.diameter);
    else
        std::snprintf(text, sizeof text, "hole (%.6g, %.6g) d %.6g", h.x, h.y, h.diameter);
    return text;
}

bool SameHit(const Hit& a, const Hit& b, double tolerance) {
    return a.slot == b.slot && std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.x1 - b.x1) <= tolerance && std::fabs(a.y1 - b.y1) <= tolerance &&
           std::fabs(a.diameter - b.diameter) <= tolerance;
}

// The places where two lists differ ("#i: ours ... theirs ..."), and how
// many: a list of one more or less counts the rest.
size_t Differences(const std::vector<Hit>& ours, const std::vector<Hit>& theirs, std::string* text,
                   std::vector<size_t>* at = nullptr) {
    size_t count = 0;
    size_t n = std::max(ours.size(), theirs.size());
    for (size_t i = 0; i < n; ++i) {
        bool same = i < ours.size() && i < theirs.size() && SameHit(ours[i], theirs[i], 1e-6);
        if (same) continue;
        ++count;
        if (at) at->push_back(i);
        if (count <= 5)
            *text += "#" + std::to_string(i) + ": ours " + (i < ours.size() ? HitText(ours[i]) : "none") +
                     ", libgerbv " + (i < theirs.size() ? HitText(theirs[i]) : "none") + "\n";
    }
    return count;
}

#ifdef GERBFILT_HAVE_LIBGERBV
// What libgerbv said while it read (it says why it passes over a code).
std::string gTheirWords;

void KeepWords(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    gTheirWords += message;
    gTheirWords += "\n";
}

// libgerbv's holes (flashes) and slots (strokes of a tool), in inches;
// false when it does not read the file as a drill file.
bool ReadTheirs(const std::string& path, std::vector<Hit>* hits) {
    gTheirWords.clear();
    g_log_set_default_handler(KeepWords, nullptr);
    gerbv_project_t* project = gerbv_create_project();
    gerbv_open_layer_from_filename(project, const_cast<gchar*>(path.c_str()));
    bool ok = project->file[0] != nullptr && project->file[0]->image->layertype == GERBV_LAYERTYPE_DRILL;
    if (ok) {
        gerbv_image_t* image = project->file[0]->image;
        for (gerbv_net_t* net = image->netlist; net; net = net->next) {
            if (net->aperture_state == GERBV_APERTURE_STATE_OFF) continue;
            const gerbv_aperture_t* tool =
                net->aperture >= 0 && net->aperture < APERTURE_MAX ? image->aperture[net->aperture] : nullptr;
            double d = tool ? tool->parameter[0] : -1;
            if (net->aperture_state == GERBV_APERTURE_STATE_FLASH)
                hits->push_back({net->start_x, net->start_y, net->start_x, net->start_y, d, false});
            else
                hits->push_back({net->start_x, net->start_y, net->stop_x, net->stop_y, d, true});
        }
    }
    gerbv_destroy_project(project);
    g_log_set_default_handler(g_log_default_handler, nullptr);
    return ok;
}
#endif

// How libgerbv's reading of a file stands to ours.
enum class Peer {
    Agrees,          // hole by hole and slot by slot
    NoRouting,       // it has no rout mode (G00/M15/G01/M16): its list is ours less the routed slots
    NoHeaderNoFile,  // without an M48 header it does not take the file for a drill file
    DigitsFromRight, // with Altium's FILE_FORMAT it reads the digits from the right although LZ drops the
                     // trailing zeros: it agrees where all the digits are written, and on the same file with
                     // every number written to its full width
};

// Every number without a decimal point after X or Y written to `digits`
// digits, the dropped trailing zeros put back (for LZ files): the same
// holes, whichever end a reader counts the digits from.
std::string WrittenInFull(const std::string& text, size_t digits) {
    std::string out;
    bool body = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out.push_back(c);
        if (c == '%' && (i == 0 || text[i - 1] == '\n')) body = true;
        if (!body || (c != 'X' && c != 'Y') || (i > 0 && text[i - 1] == ';')) continue;
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '-' || text[k] == '+')) out.push_back(text[k++]);
        size_t start = k;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        if (k < text.size() && text[k] == '.') {
            out.append(text, start, k - start);
        } else {
            std::string number = text.substr(start, k - start);
            while (number.size() < digits) number.push_back('0');
            out += number;
        }
        i = k - 1;
    }
    return out;
}

struct Dialect {
    const char* what;
    std::string text; // its first line says what the right reading is
    bool millimetres;
    std::vector<Hit> expected; // in the file's unit
    Plating plating;
    Peer peer;
    size_t routed; // the last `routed` hits are routed slots (NoRouting)
};

const std::vector<Dialect>& Dialects() {
    static const std::vector<Dialect> dialects = {
        {"KiCad, decimal millimetres, plated and non-plated tools, a G85 slot",
         "; holes at (114.85,-114.307) and (153.204,-105.544) of 0.4, one of 3.2 at (110,-60), a slot of 3.2\n"
         "M48\n; DRILL file {KiCad 6.0.6} date Fri Jun 24 07:06:23 2022\n"
         "; FORMAT={-:-/ absolute / metric / decimal}\n; #@! TF.FileFunction,MixedPlating,1,2\nFMAT,2\nMETRIC\n"
         "; #@! TA.AperFunction,Plated,PTH,ViaDrill\nT1C0.400\n"
         "; #@! TA.AperFunction,NonPlated,NPTH,ComponentDrill\nT2C3.200\n%\nG90\nG05\nT1\nX114.85Y-114.307\n"
         "X153.204Y-105.544\nT2\nX110.0Y-60.0\nX123.45Y-92.7G85X124.15Y-92.7\nT0\nM30\n",
         true,
         {{114.85, -114.307, 114.85, -114.307, 0.4, false},
          {153.204, -105.544, 153.204, -105.544, 0.4, false},
          {110, -60, 110, -60, 3.2, false},
          {123.45, -92.7, 124.15, -92.7, 3.2, true}},
         Plating::Mixed,
         Peer::Agrees,
         0},
        {"KiCad, millimetres 3:3 without trailing zeros (LZ)",
         "; holes at (114.85,-114.307) and (1.5,-1.05), read from the left\n"
         "M48\n; FORMAT={3:3/ absolute / metric / suppress trailing zeros}\nFMAT,2\nMETRIC,LZ\n"
         "; #@! TF.FileFunction,Plated,1,2,PTH\nT1C0.800\n%\nG90\nG05\nT1\nX11485Y-114307\nX0015Y-00105\nM30\n",
         true,
         {{114.85, -114.307, 114.85, -114.307, 0.8, false}, {1.5, -1.05, 1.5, -1.05, 0.8, false}},
         Plating::Plated,
         Peer::Agrees,
         0},
        {"KiCad, millimetres 3:3 without leading zeros (TZ)",
         "; holes at (114.85,-114.307) and (1.5,-1.05), read from the right\n"
         "M48\n; FORMAT={3:3/ absolute / metric / suppress leading zeros}\nFMAT,2\nMETRIC,TZ\n"
         "; #@! TF.FileFunction,NonPlated,1,2,NPTH\nT1C3.000\n%\nG90\nG05\nT1\nX114850Y-114307\nX1500Y-1050\nM30\n",
         true,
         {{114.85, -114.307, 114.85, -114.307, 3, false}, {1.5, -1.05, 1.5, -1.05, 3, false}},
         Plating::NonPlated,
         Peer::Agrees,
         0},
        {"KiCad, an oval hole routed (G00, M15, G01, M16, G05)",
         "; a hole at (10,10) and a slot of 1.1 from (123.45,-92.7) to (124.15,-92.7)\n"
         "M48\nFMAT,2\nMETRIC\nT1C1.100\n%\nG90\nG05\nT1\nX10.0Y10.0\nG00X123.45Y-92.7\nM15\nG01X124.15Y-92.7\n"
         "M16\nG05\nM30\n",
         true,
         {{10, 10, 10, 10, 1.1, false}, {123.45, -92.7, 124.15, -92.7, 1.1, true}},
         Plating::Unknown,
         Peer::NoRouting,
         1},
        {"Altium, 4:4 millimetres with LZ, TYPE=PLATED and NON_PLATED",
         "; holes at (1.4,0.55) and (96.4552,50.1234) of 0.2, and at (50,30) of 3\n"
         "M48\n;Layer_Color=9474304\n;FILE_FORMAT=4:4\nMETRIC,LZ\n;TYPE=PLATED\nT1F00S00C0.2000\n;TYPE=NON_PLATED\n"
         "T2F00S00C3.0000\n%\nT01\nX00014Y000055\nX00964552Y00501234\nT02\nX0050Y0030\nM30\n",
         true,
         {{1.4, 0.55, 1.4, 0.55, 0.2, false},
          {96.4552, 50.1234, 96.4552, 50.1234, 0.2, false},
          {50, 30, 50, 30, 3, false}},
         Plating::Mixed,
         Peer::DigitsFromRight,
         0},
        {"Altium, routed slots ended by M17",
         "; slots of 0.8 from (7.275,9) to (6.075,9) and from (4.2,12.3) to (4.2,11.1)\n"
         "M48\n;FILE_FORMAT=4:4\nMETRIC,LZ\n;TYPE=PLATED\nT4F00S00C0.8000\n;TYPE=NON_PLATED\n%\nG90\nG05\nT04\n"
         "G00X0007275Y0009\nM15\nG01X0006075\nM16\nG00X00042Y00123\nM15\nG01Y00111\nM16\nM17\nM30\n",
         true,
         {{7.275, 9, 6.075, 9, 0.8, true}, {4.2, 12.3, 4.2, 11.1, 0.8, true}},
         Plating::Plated,
         Peer::NoRouting,
         2},
        {"Eagle, inches 2.4 without leading zeros, a % before M48",
         "; holes of 0.02 at (1.0476,0.9263) and (0.6376,1.3663), one of 0.0354 at (1.5726,0.9806)\n"
         "%\nM48\nM72\nT01C0.0200\nT02C0.0354\n%\nT01\nX10476Y9263\nX6376Y13663\nT02\nX15726Y9806\nM30\n",
         false,
         {{1.0476, 0.9263, 1.0476, 0.9263, 0.02, false},
          {0.6376, 1.3663, 0.6376, 1.3663, 0.02, false},
          {1.5726, 0.9806, 1.5726, 0.9806, 0.0354, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"inches, TZ with the digits written out (00.0000)",
         "; holes at (0.5,-1.25) and (0.0001,0)\nM48\nINCH,TZ,00.0000\nT1C0.035\n%\nT1\nX5000Y-12500\nX+1Y0\nM30\n",
         false,
         {{0.5, -1.25, 0.5, -1.25, 0.035, false}, {0.0001, 0, 0.0001, 0, 0.035, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"inches with LZ",
         "; holes at (1.2345,1) and (14,55)\nM48\nINCH,LZ\nT1C0.04\n%\nT1\nX012345Y01\nX14Y55\nM30\n",
         false,
         {{1.2345, 1, 1.2345, 1, 0.04, false}, {14, 55, 14, 55, 0.04, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"incremental (ICI,ON), then absolute again (G90), modal Y",
         "; holes at (1,1), (2,1), (2,3) and (5,3)\nM48\nMETRIC\nICI,ON\nT1C1.0\n%\nT1\nX1.0Y1.0\nX1.0\nY2.0\n"
         "G90\nX5.0\nM30\n",
         true,
         {{1, 1, 1, 1, 1, false}, {2, 1, 2, 1, 1, false}, {2, 3, 2, 3, 1, false}, {5, 3, 5, 3, 1, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"inches, then millimetres (M71) in the body, a G85 slot with implied digits",
         "; holes of 0.1 at (1,1) and (1,0) (25.4 mm), a slot from (0.5,0.5) to (0.75,0.5)\n"
         "M48\nINCH\nT1C0.1\n%\nT1\nX10000Y10000\nX5000Y5000G85X7500Y5000\nM71\nX25.4Y0\nM30\n",
         false,
         {{1, 1, 1, 1, 0.1, false}, {0.5, 0.5, 0.75, 0.5, 0.1, true}, {1, 0, 1, 0, 0.1, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"a hole repeated (R3 with a step)",
         "; holes at x 1, 2, 3 and 4 on y 1\nM48\nMETRIC\nT1C1.0\n%\nT1\nX1.0Y1.0\nR3X1.0\nM30\n",
         true,
         {{1, 1, 1, 1, 1, false}, {2, 1, 2, 1, 1, false}, {3, 1, 3, 1, 1, false}, {4, 1, 4, 1, 1, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"nothing after M30 is drilled",
         "; one hole at (0.5,0.5)\nM48\nINCH\nT1C0.04\n%\nT1\nX5000Y5000\nM30\nX7500Y5000\n",
         false,
         {{0.5, 0.5, 0.5, 0.5, 0.04, false}},
         Plating::Unknown,
         Peer::Agrees,
         0},
        {"no header: a tool defined in the body",
         "; holes of 0.8 at (1,1) and (2,1)\nT1C0.8\nX1.0Y1.0\nX2.0Y1.0\nM30\n",
         false,
         {{1, 1, 1, 1, 0.8, false}, {2, 1, 2, 1, 0.8, false}},
         Plating::Unknown,
         Peer::NoHeaderNoFile,
         0},
    };
    return dialects;
}

} // namespace

// Each dialect read as its first line says, and as libgerbv reads it, or
// differing from it for the reason the case names.
TEST(DrillPeer, EachDialectAgainstItsRightReadingAndLibgerbv) {
    for (const Dialect& d : Dialects()) {
        SCOPED_TRACE(d.what);
        std::string path = testsupport::WriteTempFile(d.text, ".drl");
        Ours ours = ReadOurs(path);
        ASSERT_TRUE(ours.read) << ours.summary.message;
        EXPECT_EQ(ours.summary.millimetres, d.millimetres);
        EXPECT_EQ(static_cast<int>(ours.summary.plating), static_cast<int>(d.plating));
        std::string text;
        EXPECT_EQ(Differences(ours.hits, d.expected, &text), 0u) << text;
#ifdef GERBFILT_HAVE_LIBGERBV
        std::vector<Hit> mine = InInches(ours.hits, ours.summary.millimetres);
        std::vector<Hit> theirs;
        bool theyRead = ReadTheirs(path, &theirs);
        text.clear();
        switch (d.peer) {
            case Peer::Agrees:
                ASSERT_TRUE(theyRead) << gTheirWords;
                EXPECT_EQ(Differences(mine, theirs, &text), 0u) << text;
                break;
            case Peer::NoRouting: {
                ASSERT_TRUE(theyRead) << gTheirWords;
                EXPECT_NE(gTheirWords.find("rout"), std::string::npos) << gTheirWords;
                std::vector<Hit> drilled(mine.begin(), mine.end() - static_cast<long>(d.routed));
                EXPECT_EQ(Differences(drilled, theirs, &text), 0u) << text;
                break;
            }
            case Peer::NoHeaderNoFile: EXPECT_FALSE(theyRead); break;
            case Peer::DigitsFromRight: {
                ASSERT_TRUE(theyRead) << gTheirWords;
                EXPECT_GT(Differences(mine, theirs, &text), 0u) << "libgerbv reads this file as we do now";
                std::string full = testsupport::WriteTempFile(WrittenInFull(d.text, 8), ".drl");
                theirs.clear();
                ASSERT_TRUE(ReadTheirs(full, &theirs));
                text.clear();
                EXPECT_EQ(Differences(mine, theirs, &text), 0u) << text;
                std::remove(full.c_str());
                break;
            }
        }
#endif
        std::remove(path.c_str());
    }
}

TEST(DrillPeer, RoutedArcsFollowTheirRadiusOrCentre) {
    // from (0,0) to (2,0) counter-clockwise about (1,0), below the x axis
    // (A, the radius), then on to (1,1) clockwise about (1,0) (I and J, the
    // centre from the start), up over (2,0)
    std::string path = testsupport::WriteTempFile(
        "; a half circle about (1,0) below the x axis from (0,0) to (2,0), a quarter on to (1,1)\n"
        "M48\nMETRIC\nT1C0.5\n%\nT1\nG00X0Y0\nM15\nG03X2.0Y0A1.0\nG02X1.0Y1.0I-1.0J0\nM16\nG05\nM30\n",
        ".drl");
    Ours ours = ReadOurs(path);
    ASSERT_TRUE(ours.read) << ours.summary.message;
    ASSERT_EQ(ours.arcs.size(), 2u);
    const RoutedArc& below = ours.arcs[0];
    EXPECT_NEAR(below.cx, 1, 1e-9);
    EXPECT_NEAR(below.cy, 0, 1e-9);
    EXPECT_NEAR(below.radius, 1, 1e-9);
    EXPECT_NEAR(below.start, 180, 1e-9);
    EXPECT_NEAR(below.sweep, 180, 1e-9);
    const RoutedArc& quarter = ours.arcs[1];
    EXPECT_NEAR(quarter.cx, 1, 1e-9);
    EXPECT_NEAR(quarter.cy, 0, 1e-9);
    EXPECT_NEAR(quarter.radius, 1, 1e-9);
    EXPECT_NEAR(quarter.start, 0, 1e-9);
    EXPECT_NEAR(quarter.sweep, -270, 1e-9) << "clockwise from 0 degrees down and round to 90";
    EXPECT_EQ(ours.summary.slots, 2);
    EXPECT_EQ(ours.summary.holes, 0);
    std::remove(path.c_str());
}

TEST(DrillPeer, FaultsNameTheLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"M48\nMETRIC\n%\nX1.0Y1.0\n", "line 4: a hole before any tool was chosen"},
        {"M48\nMETRIC\nT1C1.0\n%\nT2\nX1.0Y1.0\n", "line 6: a hole of tool T2, which has no size"},
        {"M48\nMETRIC\nT1C1.0\n%\nT1\nX-Y1\n", "line 6: a number without digits after X"},
        {"M48\nMETRIC\nT1C1.0\n%\nT1\nX1.0Y1.0G85Y\n", "line 6: a number without digits after Y"},
        {"M48\nMETRIC\nT1C1.0\n%\nT1\nR5X1.0\n", "line 6: a repeat without a hole before it"},
        {"M48\nMETRIC\nT1C1.0\n%\nT1\nX" + std::string(70000, '1') + "\n", "line 6: longer than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string path = testsupport::WriteTempFile(c.text, ".drl");
        Ours ours = ReadOurs(path);
        EXPECT_FALSE(ours.read);
        EXPECT_EQ(ours.summary.message, c.message);
        std::remove(path.c_str());
    }
}

// The drill files of the shared boards: every hole and slot as libgerbv
// reads it, but for the reasons named.
TEST(DrillPeer, TheDrillFilesOfTheSharedBoards) {
    std::string boards = testsupport::BoardsDir();
    if (boards.empty()) GTEST_SKIP() << "the shared boards (../shared/boards) are absent";
    std::string eagle = testsupport::WriteTempFile("", ".TXT");
    std::string bytes;
    ASSERT_TRUE(
        testsupport::ReadZipMember(boards + "/BusPirate-v3.5b-SSOP-gerber.zip", "BusPirate-v3.5b-SSOP.TXT", &bytes));
    std::FILE* file = std::fopen(eagle.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    struct Board {
        std::string path;
        int64_t holes, slots;
        Plating plating;
        Peer peer;
    } files[] = {
        {boards + "/herovco_front/herovco_front.drl", 200, 10, Plating::Mixed, Peer::Agrees},
        {boards + "/limesdr-drill/LimeSDR-USB_1v4-RoundHoles.TXT", 2144, 0, Plating::Mixed, Peer::DigitsFromRight},
        {boards + "/limesdr-drill/LimeSDR-USB_1v4-SlotHoles.TXT", 0, 3, Plating::Plated, Peer::NoRouting},
        {eagle, 104, 0, Plating::Unknown, Peer::Agrees},
    };
    for (const Board& b : files) {
        SCOPED_TRACE(b.path);
        Ours ours = ReadOurs(b.path);
        ASSERT_TRUE(ours.read) << ours.summary.message;
        EXPECT_EQ(ours.summary.holes, b.holes);
        EXPECT_EQ(ours.summary.slots, b.slots);
        EXPECT_EQ(static_cast<int>(ours.summary.plating), static_cast<int>(b.plating));
#ifdef GERBFILT_HAVE_LIBGERBV
        std::vector<Hit> mine = InInches(ours.hits, ours.summary.millimetres);
        std::vector<Hit> theirs;
        ASSERT_TRUE(ReadTheirs(b.path, &theirs)) << gTheirWords;
        std::string text;
        if (b.peer == Peer::Agrees) {
            EXPECT_EQ(Differences(mine, theirs, &text), 0u) << text;
        } else if (b.peer == Peer::NoRouting) {
            EXPECT_EQ(theirs.size(), 0u) << "libgerbv has no rout mode";
            EXPECT_NE(gTheirWords.find("rout"), std::string::npos) << gTheirWords;
        } else {
            // libgerbv misplaces exactly the holes whose numbers lack digits
            // at their end; written in full, the file reads the same to both
            std::string original;
            {
                std::FILE* in = std::fopen(b.path.c_str(), "rb");
                char buffer[65536];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) original.append(buffer, n);
                std::fclose(in);
            }
            std::vector<size_t> at;
            size_t differing = Differences(mine, theirs, &text, &at);
            EXPECT_GT(differing, 0u);
            std::printf("%s: libgerbv places %zu of %zu holes elsewhere, e.g.\n%s", b.path.c_str(), differing,
                        mine.size(), text.c_str());
            std::string full = testsupport::WriteTempFile(WrittenInFull(original, 8), ".TXT");
            theirs.clear();
            ASSERT_TRUE(ReadTheirs(full, &theirs));
            text.clear();
            EXPECT_EQ(Differences(mine, theirs, &text), 0u) << text;
            std::remove(full.c_str());
        }
#endif
    }
    std::remove(eagle.c_str());
}
