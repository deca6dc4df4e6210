// Every input that fuzzing ever found a fault with, kept in fuzz/regressions/
// and replayed through the same paths as the fuzz targets: a load-* file
// through fltInfo and fltLoad in vector and raster mode (fuzz/read_paths.h),
// a save-* file through the drawing builder of fuzz_save and fltSave
// (fuzz/drawing_builder.h), a build-* file through `gerbfilt build` as
// fuzz_build reads it.  Each must end with a result the filter
// documents and no kernel block held; a crash or sanitizer report ends the
// test itself.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Common/results.h"
#include "fuzz/budget.h"
#include "fuzz/drawing_builder.h"
#include "fuzz/read_paths.h"
#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/cli.h"
#include "support/host_calls.h"

namespace {

std::string RegressionDir() {
    return std::string(GERBFILT_SOURCE_DIR) + "/fuzz/regressions";
}

// The names in fuzz/regressions/ that begin with prefix, sorted.
std::vector<std::string> Inputs(const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = opendir(RegressionDir().c_str());
    if (!dir) return names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Results a read path may give on any input: success, nothing drawable or
// malformed, no memory (the block limit), not Gerber text.  The vector
// kernel's own failure results are 0 and -1 as well.
bool DocumentedLoadResult(int32_t r) {
    return r == ResultSuccess || r == ResultNothing || r == ResultNoMemory || r == ResultNotGerber;
}

// Results of a save into a writable place: success, an object the writer
// cannot convert or a failed kernel call, no memory, a failed write.
bool DocumentedSaveResult(int32_t r) {
    return r == ResultSuccess || r == ResultNothing || r == ResultNoMemory || r == ResultWriteFailed;
}

// Inputs whose result is known exactly: fltInfo, vector load, raster load.
struct Expected {
    const char* name;
    int32_t info, vector, raster;
};
const Expected kExpected[] = {
    // a vertex count from the file that would ask for millions of points
    // per flash is a malformed command, refused at once (0, not "out of
    // memory"), not built and rendered
    {"load-polygon-aperture-two-million-vertices.gbr", ResultNothing, ResultNothing, ResultNothing},
    {"load-macro-polygon-two-million-vertices.gbr", ResultNothing, ResultNothing, ResultNothing},
    {"load-outline-count-beyond-its-values.gbr", ResultNothing, ResultNothing, ResultNothing},
    // an outline statement without its count: the statement's end is not
    // read as a count of 100002 vertices
    {"load-outline-without-a-count.gbr", ResultNothing, ResultNothing, ResultNothing},
};

const Expected* FindExpected(const std::string& name) {
    for (const Expected& e : kExpected)
        if (name == e.name) return &e;
    return nullptr;
}

class Regressions : public ::testing::Test {
protected:
    void SetUp() override {
        saved_limit_ = KernelGetAllocationLimit();
        fuzzbudget::SetBudget(); // the budget the fuzz targets run with
        KernelTrackBlocks(1);
    }
    void TearDown() override {
        KernelTrackBlocks(0);
        KernelSetAllocationLimit(saved_limit_);
    }
    uint64_t saved_limit_ = 0;
};

TEST_F(Regressions, ReadInputs) {
    std::vector<std::string> names = Inputs("load-");
    if (names.empty()) GTEST_SKIP() << "no load-* inputs in " << RegressionDir();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string path = RegressionDir() + "/" + name;
        fuzzread::ReadResults r = fuzzread::RunReadPaths(path.c_str());
        EXPECT_TRUE(DocumentedLoadResult(r.info)) << "fltInfo returned " << r.info;
        EXPECT_TRUE(DocumentedLoadResult(r.vector)) << "vector load returned " << r.vector;
        EXPECT_TRUE(DocumentedLoadResult(r.raster)) << "raster load returned " << r.raster;
        EXPECT_TRUE(DocumentedLoadResult(r.trueView)) << "true view's load returned " << r.trueView;
        if (const Expected* e = FindExpected(name)) {
            EXPECT_EQ(r.info, e->info);
            EXPECT_EQ(r.vector, e->vector);
            EXPECT_EQ(r.raster, e->raster);
        }
        // The rows reach the host only from a load that succeeded, and then all 23.
        EXPECT_EQ(r.rows, r.raster == ResultSuccess ? 23 : 0);
        EXPECT_EQ(KernelLiveBlockCount(), 0) << "a block is still held";
    }
}

// Every input with a known result is kept.
TEST_F(Regressions, ExpectedInputsExist) {
    for (const Expected& e : kExpected) {
        std::ifstream in(RegressionDir() + "/" + e.name);
        EXPECT_TRUE(in.good()) << e.name << " is missing from " << RegressionDir();
    }
}

TEST_F(Regressions, SaveInputs) {
    std::vector<std::string> names = Inputs("save-");
    if (names.empty()) GTEST_SKIP() << "no save-* inputs in " << RegressionDir();
    std::string out = "/tmp/gerbfilt-regression-" + std::to_string(getpid()) + ".gbr";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string bytes = ReadAll(RegressionDir() + "/" + name);
        KernelTrackBlocks(0);
        DrawingHandle drawing;
        memset(&drawing, 0, sizeof drawing);
        ASSERT_EQ(fuzzbuild::BuildDrawing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &drawing), 1);
        KernelTrackBlocks(1);
        int32_t result = testsupport::SaveVector(&drawing, out);
        EXPECT_TRUE(DocumentedSaveResult(result)) << "fltSave returned " << result;
        EXPECT_EQ(KernelLiveBlockCount(), 0) << "a block is still held";
        FreeDrawing(&drawing);
        remove(out.c_str());
    }
}

// Lines of JSON that once ended `build` with an abort or a sanitizer
// report: each ends with success or one line of fault, exit 1.
TEST_F(Regressions, BuildInputs) {
    std::vector<std::string> names = Inputs("build-");
    if (names.empty()) GTEST_SKIP() << "no build-* inputs in " << RegressionDir();
    std::string out = "/tmp/gerbfilt-regression-build-" + std::to_string(getpid()) + ".gbr";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        testsupport::CliOutcome run =
            testsupport::RunGerbfilt("--max-memory " + std::to_string(fuzzbudget::BudgetBytes() >> 20) + "M build " +
                                     RegressionDir() + "/" + name + " -o " + out);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << ": " << run.err;
        if (run.status == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        remove(out.c_str());
    }
}

} // namespace
