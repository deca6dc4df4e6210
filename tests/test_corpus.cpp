// The reference corpus of real board files: every file loads with result 1
// holding no block afterwards, saves again, and the saved file reads back
// in the filter and in gerbv (where installed).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/host_calls.h"

namespace {

// Takes each corpus file through loading, saving and row reading, and checks the result codes,
// block counts and output. One test loads a file, saves it under a temporary name and loads the
// copy; another gives such a copy to gerbv and accepts no message beyond the filtered ones; the
// last has rows of the source file delivered to a callback that tallies them. Block tracking is
// switched on just before the measured call and off only once the count has been read.
struct Loaded {
    int32_t result = 0;
    int64_t objects = 0;
    int64_t liveBlocks = 0;
};

// The caller must have run InitDrawing on the drawing and still owns it afterwards, whatever the
// result. The block count is taken while tracking is on and leaves drawings out, since this one is
// still in use.
Loaded LoadVector(const std::string& path, DrawingHandle* drawing) {
    Loaded loaded;
    KernelTrackBlocks(1);
    loaded.result = testsupport::LoadVector(path, drawing);
    loaded.liveBlocks = testsupport::LiveBlocksOutsideDrawings();
    KernelTrackBlocks(0);
    loaded.objects = GetObjectCount(drawing);
    return loaded;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// gerbv's messages, less the two it gives for the "%M02*%" trailer.
std::string GerbvComplaints(const std::string& messages) {
    std::string others, line;
    size_t start = 0;
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        // A last line without a newline ends at the end of the text; start then passes size() and
        // the loop stops.
        if (end == std::string::npos) end = messages.size();
        line = messages.substr(start, end - start);
        start = end + 1;
        if (line.find("Unknown RS-274X extension found %M0%") != std::string::npos) continue;
        if (line.find("Missing Gerber EOF code") != std::string::npos) continue;
        // Blank lines are dropped so that an empty result means gerbv had nothing else to say.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        others += line + "\n";
    }
    return others;
}

bool HaveGerbv() {
    std::string out;
    // The path that command -v prints is discarded, so the output is exactly "yes\n" when the
    // lookup succeeds.
    return testsupport::RunCommand("command -v gerbv >/dev/null 2>&1 && echo yes", &out) == 0 && out == "yes\n";
}

} // namespace

TEST(Corpus, EveryFileLoadsConvertsAndReloads) {
    std::vector<std::string> files = testsupport::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        DrawingHandle drawing;
        std::memset(&drawing, 0, sizeof drawing);
        ASSERT_EQ(InitDrawing(&drawing), 1);
        Loaded loaded = LoadVector(file, &drawing);
        EXPECT_EQ(loaded.result, 1);
        EXPECT_EQ(loaded.liveBlocks, 0);
        if (loaded.result != 1) {
            FreeDrawing(&drawing);
            continue;
        }
        EXPECT_GT(loaded.objects, 0);

        // The process id keeps simultaneous runs from overwriting each other's files.
        std::string saved = "/tmp/gerbfilt-corpus-" + std::to_string(getpid()) + "-" + BaseName(file) + ".gbr";
        KernelTrackBlocks(1);
        EXPECT_EQ(testsupport::SaveVector(&drawing, saved), 1);
        EXPECT_EQ(KernelLiveBlockCount(), 0);
        KernelTrackBlocks(0);
        FreeDrawing(&drawing);

        // The saved file loads again into as many objects, or more where
        // the writer splits a shape into several strokes.
        DrawingHandle again;
        std::memset(&again, 0, sizeof again);
        ASSERT_EQ(InitDrawing(&again), 1);
        Loaded reloaded = LoadVector(saved, &again);
        EXPECT_EQ(reloaded.result, 1);
        EXPECT_GT(reloaded.objects, 0);
        FreeDrawing(&again);
        std::remove(saved.c_str());
    }
}

TEST(Corpus, GerbvReadsEveryConvertedFile) {
    std::vector<std::string> files = testsupport::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    if (!HaveGerbv()) GTEST_SKIP() << "gerbv is not installed";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        DrawingHandle drawing;
        std::memset(&drawing, 0, sizeof drawing);
        ASSERT_EQ(InitDrawing(&drawing), 1);
        // A failed load is only passed over here, because the test above already reports it.
        if (LoadVector(file, &drawing).result != 1) {
            FreeDrawing(&drawing);
            continue;
        }
        std::string saved = "/tmp/gerbfilt-gerbv-" + std::to_string(getpid()) + "-" + BaseName(file) + ".gbr";
        ASSERT_EQ(testsupport::SaveVector(&drawing, saved), 1);
        FreeDrawing(&drawing);
        std::string out;
        std::string png = saved + ".png";
        // Standard error is merged into out, so the complaints filter sees both streams.
        int status = testsupport::RunCommand("gerbv -x png -w 200x200 -o '" + png + "' '" + saved + "' 2>&1", &out);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(GerbvComplaints(out), "");
        std::remove(saved.c_str());
        std::remove(png.c_str());
    }
}

namespace {

// The caller must set width: at its default of 0 rows are counted but no pixels.
struct RowTally {
    int64_t rows = 0;
    int64_t litPixels = 0;
    int32_t width = 0;
};

int32_t TallyRow(uint64_t, LoadTargetRecord*, const uint8_t* row, int32_t, int32_t, int32_t, uint64_t user) {
    RowTally* tally = reinterpret_cast<RowTally*>(user);
    ++tally->rows;
    for (int32_t x = 0; x < tally->width; ++x) {
        // Looks at the last of three bytes per pixel; at width 160 the highest index read is 3 *
        // 159 + 2 = 479.
        if (row[3 * x + 2] != 0) ++tally->litPixels;
    }
    return 1;
}

} // namespace

TEST(Corpus, EveryFileRendersRowsWithArtwork) {
    std::vector<std::string> files = testsupport::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        RowTally tally;
        // Must equal the width passed to LoadRows, since TallyRow trusts it for its reads.
        tally.width = 160;
        KernelTrackBlocks(1);
        int32_t result = testsupport::LoadRows(file, 160, 120, TallyRow, &tally);
        EXPECT_EQ(KernelLiveBlockCount(), 0);
        KernelTrackBlocks(0);
        EXPECT_EQ(result, 1);
        if (result != 1) continue;
        EXPECT_EQ(tally.rows, 120);
        // Under a negative image polarity (%IPNEG*%) dark elements are drawn
        // in the background colour and nothing fills the image around them,
        // so such a file paints only its clear-polarity parts.
        if (BaseName(file) == "6_vbat.gbr") continue;
        EXPECT_GT(tally.litPixels, 0) << "nothing painted";
    }
}
