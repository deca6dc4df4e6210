// Truncated and corrupted input: every corpus file and fixture cut at many
// lengths, and with single bytes changed.  Each load returns one of the
// documented results (1, 0, -1, -9), puts the drawing's word at 992 back,
// crashes nothing and holds no block afterwards; a raster load of every
// eighth case delivers all its rows exactly when it succeeds.
//
// Lengths: every length for a file of less than 4 KB; for a larger one,
// 200 lengths spaced evenly on a logarithmic scale (most cuts fall in the
// header, the apertures and the macros) and 30 spread evenly over the
// whole file.  Changed bytes: 300 positions per file from a fixed seed,
// each a single bit flipped or the byte replaced by a random one; in a file
// larger than 32 KB, 276 of them lie in its first 32 KB and are loaded with
// the 8 KB that follow them, the other 24 anywhere, loaded whole.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/host_calls.h"

namespace {

const uint64_t kLoadWord = 0x7a7a7a7aull;
const size_t kSmallFile = 4096;
const size_t kFlipWindow = 32 * 1024;
const size_t kFlipTail = 8 * 1024;

bool Documented(int32_t result) {
    return result == 1 || result == 0 || result == -1 || result == -9;
}

std::string Base(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Rewrites the scratch file with the bytes.
bool WriteScratch(const std::string& path, const char* bytes, size_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        KernelTrackBlocks(1);
        scratch_ = testsupport::WriteTempFile("");
    }
    void TearDown() override {
        EXPECT_EQ(KernelLiveBlockCount(), 0) << testsupport::LiveBlockList();
        KernelTrackBlocks(0);
        unlink(scratch_.c_str());
    }

    // Loads the bytes (vector mode, and every eighth case raster mode too)
    // and checks the outcome; false when a check failed.
    bool Check(const char* bytes, size_t count, const std::string& what) {
        if (!WriteScratch(scratch_, bytes, count)) {
            ADD_FAILURE() << "cannot write " << scratch_;
            return false;
        }
        ++cases_;
        DrawingHandle drawing;
        memset(&drawing, 0, sizeof drawing);
        InitDrawing(&drawing);
        drawing.loadWord = kLoadWord;
        int32_t result = testsupport::LoadVector(scratch_, &drawing);
        uint64_t word = drawing.loadWord;
        FreeDrawing(&drawing);
        bool ok = true;
        if (!Documented(result)) {
            ADD_FAILURE() << what << ": vector load gave " << result;
            ok = false;
        }
        if (word != kLoadWord) {
            ADD_FAILURE() << what << ": the word at 992 was not put back";
            ok = false;
        }
        if (KernelLiveBlockCount() != 0) {
            ADD_FAILURE() << what << ": blocks held after a vector load\n" << testsupport::LiveBlockList();
            ok = false;
        }
        if (cases_ % 8 == 0) {
            testsupport::RasterRun raster = testsupport::LoadRaster(scratch_, 8, 6);
            if (!Documented(raster.result) || raster.rows != (raster.result == 1 ? 6 : 0)) {
                ADD_FAILURE() << what << ": raster load gave " << raster.result << " with " << raster.rows << " rows";
                ok = false;
            }
            if (KernelLiveBlockCount() != 0) {
                ADD_FAILURE() << what << ": blocks held after a raster load\n" << testsupport::LiveBlockList();
                ok = false;
            }
        }
        ++results_[result == 1 ? 0 : result == 0 ? 1 : result == -1 ? 2 : result == -9 ? 3 : 4];
        return ok;
    }

    void Report(const char* what, size_t files) {
        std::cout << "[ damage ] " << what << ": " << cases_ << " cases over " << files
                  << " files; results 1: " << results_[0] << ", 0: " << results_[1] << ", -1: " << results_[2]
                  << ", -9: " << results_[3] << ", other: " << results_[4] << "\n";
        RecordProperty(what, static_cast<int>(cases_));
    }

    std::string scratch_;
    int64_t cases_ = 0;
    int64_t results_[5] = {0, 0, 0, 0, 0};
};

std::vector<std::string> DamageFiles() {
    std::vector<std::string> files = testsupport::FixtureFiles();
    for (const std::string& file : testsupport::CorpusFiles()) files.push_back(file);
    return files;
}

// The cut lengths of a file of `size` bytes, ascending, without repeats.
std::vector<size_t> CutLengths(size_t size) {
    std::set<size_t> lengths;
    if (size < kSmallFile) {
        for (size_t n = 0; n <= size; ++n) lengths.insert(n);
    } else {
        const int logarithmic = 200, even = 30;
        for (int i = 0; i < logarithmic; ++i)
            lengths.insert(static_cast<size_t>(pow(static_cast<double>(size), static_cast<double>(i) / logarithmic)));
        for (int i = 1; i <= even; ++i) lengths.insert(size * static_cast<size_t>(i) / (even + 1));
        lengths.insert(0);
        lengths.insert(size - 1);
    }
    return std::vector<size_t>(lengths.begin(), lengths.end());
}

TEST_F(Damage, EveryFileCutAtManyLengths) {
    std::vector<std::string> files = DamageFiles();
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        std::string contents = testsupport::ReadFileBytes(file);
        ASSERT_FALSE(contents.empty());
        for (size_t length : CutLengths(contents.size())) {
            if (!Check(contents.data(), length, Base(file) + " cut at " + std::to_string(length))) break;
        }
    }
    Report("cut files", files.size());
    if (testsupport::CorpusDir().empty()) std::cout << "[ damage ] the corpus is absent: fixtures only\n";
}

TEST_F(Damage, EveryFileWithSingleBytesChanged) {
    std::vector<std::string> files = DamageFiles();
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        std::string contents = testsupport::ReadFileBytes(file);
        ASSERT_FALSE(contents.empty());
        // The seed is the file's name, so that every run changes the same bytes.
        std::string name = Base(file);
        std::mt19937 random(static_cast<uint32_t>(testsupport::Fnv1a(name.data(), name.size())));
        const bool large = contents.size() > kFlipWindow;
        for (int i = 0; i < 300; ++i) {
            bool windowed = large && i < 276;
            size_t range = windowed ? kFlipWindow : contents.size();
            size_t at = std::uniform_int_distribution<size_t>(0, range - 1)(random);
            uint32_t how = random();
            char original = contents[at];
            char changed = (how & 1) ? static_cast<char>(original ^ (1 << ((how >> 1) & 7)))
                                     : static_cast<char>((how >> 8) & 0xff);
            if (changed == original) changed = static_cast<char>(original ^ 0x20);
            contents[at] = changed;
            size_t count = windowed ? std::min(contents.size(), at + kFlipTail) : contents.size();
            char label[96];
            snprintf(label, sizeof label, " byte %zu 0x%02x -> 0x%02x", at, static_cast<unsigned char>(original),
                     static_cast<unsigned char>(changed));
            bool ok = Check(contents.data(), count, name + label);
            contents[at] = original;
            if (!ok) break;
        }
    }
    Report("changed bytes", files.size());
}

} // namespace
