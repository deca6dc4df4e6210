// The corpus before and after the reading mends: each real file's load
// result, object count and two digests of its objects (their geometry and
// colours, and apart from that their pen widths), as they were read before
// the mends, beside the constructs of the file that the mends read
// differently.  A file that holds none of a mend's constructs must load to
// the same records as before; a file listed with one must have changed.
//
// The digests cover what CollectObjects gives back: layer, type, points,
// radius, angles, colours, brush style and fill flag; pens apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

namespace {

// What a mend reads differently, one bit each.
enum Construct : unsigned {
    Attributes = 1u << 0,    // %TF %TA %TO %TD, %LM %LR %LS skipped whole
    MacroComment = 1u << 1,  // a "0 text*" statement in a macro
    MacroVariable = 1u << 2, // a "$n=expression*" statement
    MacroUpperX = 1u << 3,   // 'X' as the multiplication
    BareDMacro = 1u << 4,    // a macro aperture selected by "Dnn*"
    ModalArc = 1u << 5,      // G02/G03 kept for the blocks after it
    FormatFields = 1u << 6,  // %FS with N, G, D or M digit counts
    // Kept out of GeometryConstructs, because a changed pen width shows only in the pens digest.
    PenWidths = 1u << 7,     // pens at the aperture's exact size
};
// The bits that demand a change in result, object count or geometry digest. A new construct that
// alters objects must be added here, or its files would be held to their old geometry.
const unsigned GeometryConstructs =
    Attributes | MacroComment | MacroVariable | MacroUpperX | BareDMacro | ModalArc | FormatFields;

// What one load of a file comes to. The same struct holds the stored values and the fresh ones, so
// its field order must match the braces in kBefore: result, objects, geometry, pens.
struct Records {
    int32_t result = 0;
    size_t objects = 0;
    uint64_t geometry = 0;
    uint64_t pens = 0;
};

// One expectation per corpus file. The table is filled by position, so a field added or moved here
// means changing every row.
struct BeforeRow {
    // The path below the corpus directory, with its subfolder, compared as exact text:
    // "gerbv/1.grb" matches, "1.grb" does not.
    const char* file;
    Records before;
    // Zero means that nothing may change, neither geometry nor pens. Several bits may be set
    // together.
    unsigned constructs;
    // Printed only when an expected geometry change fails to appear; in rows with no construct it
    // serves as a note to the reader.
    const char* why; // the constructs as they stand in the file
};

// Chains the bytes of each value onto the hash passed in. The comparison is therefore exact: a
// difference in the last bit of a double, or 0.0 against -0.0, gives another digest. An empty list
// returns the hash unchanged, and the length itself is not mixed in.
uint64_t HashDoubles(const std::vector<double>& values, uint64_t hash) {
    for (double v : values) hash = testsupport::Fnv1a(&v, sizeof v, hash);
    return hash;
}

// Loads the file into a drawing of its own and folds the collected objects, in order, into the two
// digests. The same objects in another order give different digests, so a change in drawing order
// counts as a change of geometry.
Records ReadRecords(const std::string& path) {
    Records records;
    testsupport::TestDrawing drawing;
    records.result = testsupport::LoadVector(path, drawing.get());
    std::vector<testsupport::DrawnObject> objects = testsupport::CollectObjects(drawing.get());
    records.objects = objects.size();
    // Both digests start from the same value, and a file that yields no objects keeps it. That is
    // why the rows with 0 objects, such as "gerbv/limit-ex.grb", show this number twice.
    uint64_t geometry = 0xcbf29ce484222325ull, pens = 0xcbf29ce484222325ull;
    for (const testsupport::DrawnObject& o : objects) {
        // Every field is brought to 32 bits so that the array has no padding and its bytes depend
        // on the values alone. Adding, dropping or reordering an entry changes the digest of each
        // file that has objects, and the stored table would no longer apply.
        int32_t ints[] = {o.layer,
                          static_cast<int32_t>(o.type),
                          static_cast<int32_t>(o.penColour),
                          o.hasBrush ? 1 : 0,
                          static_cast<int32_t>(o.brushColour),
                          static_cast<int32_t>(o.brushStyle),
                          static_cast<int32_t>(o.fillFlag)};
        geometry = testsupport::Fnv1a(ints, sizeof ints, geometry);
        geometry = HashDoubles(o.xs, geometry);
        geometry = HashDoubles(o.ys, geometry);
        // These three are hashed for every object whatever its type, so their order here is as
        // fixed as that of the integers above.
        geometry = HashDoubles({o.radius, o.start, o.sweep}, geometry);
        // Widths go into a digest of their own so that a file can be required to keep its shapes
        // while its pens change.
        int32_t widths[] = {o.penWidthX, o.penWidthY};
        pens = testsupport::Fnv1a(widths, sizeof widths, pens);
    }
    records.geometry = geometry;
    records.pens = pens;
    return records;
}

// Read with the reader as it was before the mends.
const BeforeRow kBefore[] = {
    {"gerbv/test-aperture-circle-1.gbx", {1, 5, 0x49c645773171ce24ull, 0xb393e36724fb1774ull}, 0, ""},
    {"gerbv/test-aperture-rectangle-1.gbx", {1, 8, 0x78b80d5ad1980a0full, 0xfe6add35ecc6e7a5ull}, 0, ""},
    {"gerbv/test-circular-interpolation-mq-ccw.gbx", {1, 1, 0xe99134c5768cb704ull, 0x8cd4c29d1e47d34ull}, 0, ""},
    {"gerbv/test-image-rotation-1.gbx", {1, 3, 0x54c4b52f06029bdfull, 0xf4ee5b8cdc9d2654ull}, 0, ""},
    {"gerbv/test-image-offset-1.gbx", {1, 2, 0xd3ebcf21ce8e400ull, 0x32d748215c66e845ull}, 0, ""},
    {"gerbv/test-layer-mirror-image-1.gbx", {1, 3, 0xd5df7d2bcfc894bfull, 0xf4ee5b8cdc9d2654ull}, 0, ""},
    {"gerbv/test-layer-scale-factor-1.gbx", {1, 2, 0x3599cd5d0b891d25ull, 0x32d748215c66e845ull}, 0, ""},
    {"gerbv/test-layer-offset-1.gbx", {1, 2, 0xd3ebcf21ce8e400ull, 0x32d748215c66e845ull}, 0, ""},
    {"gerbv/test-layer-axis-select-1.gbx", {1, 1, 0x8b03186ed949d8dfull, 0x8cd4c29d1e47d34ull}, 0, ""},
    {"gerbv/test-layer-step-and_repeat-1.gbx", {1, 2, 0x5ab614114e59b7a5ull, 0x32d748215c66e845ull}, 0, ""},
    {"gerbv/test-layer-mode-1.gbx",
     {1, 27, 0x47bae5502f1e8a4bull, 0xca44b2a3b561914ull},
     PenWidths,
     "strokes in millimetres"},
    {"gerbv/test-polygon-fill-1.gbx",
     {1, 5, 0x90bf6b77bb6cf47aull, 0xb393e36724fb1774ull},
     0,
     "a block without offsets after a G03 block: no arc about its start, as before"},
    {"gerbv/test-merge-b.gbx",
     {1, 74, 0xac9bf22e6a7d0bf0ull, 0xb9fed2f8a8059805ull},
     PenWidths,
     "strokes in a magnified inch file"},
    {"gerbv/test-aperture-macro-line21-rotation.gbx", {1, 1, 0xf8ffac3c5ce626c5ull, 0x8cd4c29d1e47d34ull}, 0, ""},
    {"gerbv/am-test.gbx",
     {1, 28, 0xae349f4f50c19d73ull, 0x5ab27a3b6c8d2d57ull},
     MacroComment,
     "a macro opening with a comment"},
    {"gerbv/limit-ex.grb",
     {0, 0, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull},
     MacroComment,
     "its only macro opens with a comment"},
    {"gerbv/1.grb",
     {1, 37967, 0xe3d99a6d078b5552ull, 0x77cfacb5a20533f4ull},
     MacroVariable | MacroUpperX,
     "$n= definitions and X products in its pad macros"},
    {"gerbv/gerbv_am_expression_bug.ger",
     {1, 2, 0x4d283f8d4a718798ull, 0x32d748215c66e845ull},
     MacroUpperX,
     "\"$1X0.5\" in its macro"},
    {"gerbv/l1-orig.grb",
     {1, 3167, 0x1d48d98d248f1a05ull, 0xc552efe452478b66ull},
     PenWidths,
     "strokes in a magnified inch file"},
    {"gerbv/cd1r2.1_sieb0.off", {1, 6077, 0x76fd3ab7e57f1516ull, 0x4ebfa9825e79def4ull}, 0, ""},
    {"gerbv/top_sr.gbx",
     {1, 457, 0xa5496acd6ac65fb6ull, 0x40b0d9ff6dab09d4ull},
     PenWidths,
     "strokes in a magnified inch file"},
    {"gerbv/hellboard.front.gbr", {1, 2205, 0xafd83d3b6a47fab3ull, 0xf295f71ad681cf4ull}, 0, ""},
    {"gerbv/6_vbat.gbr",
     {1, 4920, 0x7c6964ab46556553ull, 0x2a5289b3469a0365ull},
     PenWidths,
     "strokes in a magnified inch file"},
    {"gerbv/SE_SG_IF_V2.GTL",
     {1, 10147, 0xe3d4588de321ea11ull, 0x601a1e39f3508ab4ull},
     ModalArc,
     "799 bare G02*/G03* lines"},
    {"gerbv/rs232_cm.top", {1, 166, 0xf68b9b5f93f6736aull, 0x4423ac13a7133b45ull}, FormatFields, "%FSLAN2X34Y34*%"},
    {"gerbv/EtchLayer2Bottom.gdo",
     {1, 2872, 0x4a41cb2e99e0de4full, 0x12079710410ec999ull},
     ModalArc,
     "arcs in blocks after a G03 block"},
    {"gerbv/artwork_1.grb",
     {1, 14380, 0xdabc98d56b1e48a9ull, 0x3cb14570bd711165ull},
     PenWidths,
     "strokes in millimetres"},
    {"gerbv/dsp.GP1",
     {1, 774, 0x53e800d6a9acf3b8ull, 0xdc040a754ebffd45ull},
     BareDMacro,
     "thermal macro apertures selected by bare D codes"},
    {"gerbv/top-cop.gbx",
     {1, 723, 0x883adb108a487ffcull, 0x88c3091208ed7066ull},
     MacroUpperX | BareDMacro,
     "octagon macros \"1.08239X$1\" selected by bare D codes"},
    {"gerbv/example.grb", {1, 7, 0x69110bb4794816a6ull, 0x348ac2367b105094ull}, 0, ""},
    {"limesdr/LimeSDR-USB_1v4.GTL",
     {1, 5874, 0xd8dc54eff7f2a203ull, 0xe7755a0ab71c3905ull},
     BareDMacro | ModalArc,
     "macro pads selected by bare D codes, bare G03* lines"},
    {"limesdr/LimeSDR-USB_1v4.GTO",
     {1, 11789, 0x55b419b1e0843cb7ull, 0xeaad0c83a7d83d06ull},
     ModalArc,
     "full circles after bare G03* lines"},
    {"buspirate/BusPirate-v3.9-SSOP.GTL",
     {1, 3813, 0xc071a7897fea0adull, 0x24d4b61bd43574ull},
     0,
     "X in its macros, which are never selected"},
    {"buspirate/BusPirate-v3.9-SSOP.GBL",
     {1, 2250, 0x86335b25b932adaeull, 0x3a5cab6793c0b8c5ull},
     0,
     "X in its macros, which are never selected"},
    {"buspirate/BusPirate-v3.9-SSOP.GTS",
     {1, 184, 0x2d2afd8e7611c5cull, 0xcbfc4c5cf55aa9a5ull},
     0,
     "X in its macros, which are never selected"},
    {"olimex/STMP157-OLinuXino-LIME2_Rev_B1-Ln1PWR_Cu.gbr",
     {0, 0, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull},
     Attributes,
     "X2 attributes, \"KiCad\" among them"},
    {"olimex/STMP157-OLinuXino-LIME2_Rev_B1-Edge_Cuts.gbr",
     {0, 0, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull},
     Attributes,
     "X2 attributes, \"KiCad\" among them"},
    {"olimex/A64-OlinuXino_Rev_D-F.Cu.gbr",
     {1, 20136, 0xb78e8901bdbcc9f9ull, 0x80ede80d81f15885ull},
     PenWidths,
     "strokes in millimetres"},
    {"olimex/A20-OLinuXino-MICRO_L1-Top.gbr",
     {1, 21930, 0xadf326e4579e9c82ull, 0x9587d87466c8465ull},
     PenWidths,
     "strokes in a magnified inch file; its X macros are never selected"},
    {"herovco/herovco_back-CuTop.gtl",
     {1, 512, 0x32b1b26500a0a769ull, 0x8c74fe55660cb5d7ull},
     MacroComment | BareDMacro,
     "rounded-rectangle macros with comments, bare D selections"},
    {"herovco/herovco_front-MaskTop.gts",
     {1, 373, 0x34ff174b0a8fd1fcull, 0x8086e436fbdd1c86ull},
     MacroComment | BareDMacro,
     "rounded-rectangle macros with comments, bare D selections"},
    {"herovco/herovco_switch-CuTop.gtl",
     {1, 27, 0x2000ab66a2de1b4full, 0x19e59cbe4a3ae8a6ull},
     MacroComment | BareDMacro,
     "rounded-rectangle macros with comments, bare D selections"},
};

} // namespace

// Walks the corpus, not the table, so a row whose file is absent goes unnoticed while a file
// without a row fails. For example, "gerbv/l1-orig.grb" carries only PenWidths: its geometry must
// equal the stored digest and its pens must differ. "gerbv/dsp.GP1" carries only BareDMacro: its
// geometry must differ and its pens are not compared.
TEST(CorpusMends, OnlyFilesWithAMendedConstructChange) {
    std::string dir = testsupport::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    std::vector<std::string> files = testsupport::CorpusFiles();
    for (const std::string& file : files) {
        // Relies on each path starting with dir and one separator. With dir "/c" and file
        // "/c/gerbv/1.grb" the cut is at 2 + 1 = 3, leaving "gerbv/1.grb".
        std::string relative = file.substr(dir.size() + 1);
        SCOPED_TRACE(relative);
        Records now = ReadRecords(file);
        const BeforeRow* row = nullptr;
        // The search does not stop at a match, so if a file were listed twice the later row would
        // count.
        for (const BeforeRow& r : kBefore)
            if (relative == r.file) row = &r;
        if (row == nullptr) {
            // The message is written as a table row holding the current values, with no constructs
            // and an empty note. The switch to hexadecimal comes after the result and object
            // count, which therefore print in decimal.
            ADD_FAILURE() << "not in the table: {\"" << relative << "\", {" << now.result << ", " << now.objects
                          << ", 0x" << std::hex << now.geometry << "ull, 0x" << now.pens << "ull}, 0, \"\"},";
            continue;
        }
        const Records& before = row->before;
        // One difference is enough. A file stored with result 0 that now loads with 1 counts as
        // changed whatever its digests are.
        bool geometryChanged =
            now.result != before.result || now.objects != before.objects || now.geometry != before.geometry;
        // One changed value satisfies all the geometry bits of a row together. For a file listed
        // with MacroVariable and MacroUpperX this shows that something changed, not that both
        // constructs had an effect.
        if (row->constructs & GeometryConstructs) {
            EXPECT_TRUE(geometryChanged) << "listed with a construct that changes its objects, but unchanged ("
                                         << row->why << ")";
        } else {
            // Reported without ending the test, so the remaining files are still compared.
            EXPECT_FALSE(geometryChanged) << "objects changed (result " << now.result << ", " << now.objects
                                          << " objects) in a file with none of the constructs";
        }
        if (row->constructs & PenWidths) {
            // Checked whether or not the geometry changed, since the bit may stand beside geometry
            // constructs.
            EXPECT_NE(now.pens, before.pens) << "pens listed as changed, but unchanged";
        } else if (!geometryChanged) {
            // Reached only when the objects are as before. The pens digest takes one pair of
            // widths per object, so added or lost objects would alter it even if no pen was read
            // differently.
            EXPECT_EQ(now.pens, before.pens) << "pen widths changed in a file whose pens the mends keep";
        }
    }
}
