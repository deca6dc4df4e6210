// The memory budget of a call: small files that ask for far more memory
// than the budget end every read path with -1 at it, hold no block
// afterwards, and leave a caller's drawing as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/host_calls.h"

namespace {

const uint64_t kDefaultBudget = 2ull << 30;

std::string Repeat(const std::string& text, int count) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

struct Hostile {
    const char* name;
    std::string text;
};

// Each asks for hundreds of megabytes in a few hundred kilobytes.
std::vector<Hostile> HostileFiles() {
    const std::string header = "%FSLAX26Y26*%\n%MOIN*%\n";
    std::string polygons;
    for (int i = 0; i < 100; ++i) polygons += "5,1,1000," + std::to_string(i) + ",0,1,0*\n";
    return {
        {"polygon aperture flashed 20000 times",
         header + "%ADD10P,1X1000*%\nD10*\n" + Repeat("X0Y0D03*\n", 20000) + "M02*\n"},
        {"macro of 100 polygons flashed 2000 times",
         header + "%AMPOLYS*\n" + polygons + "%\n%ADD10POLYS*%\nG54D10*\n" + Repeat("X0Y0D03*\n", 2000) + "M02*\n"},
        {"long outline primitives flashed 5000 times", header + "%AMOUT*4,1,400" + Repeat(",0.1,0.2", 401) +
                                                           ",0*%\n%ADD10OUT*%\nG54D10*\n" + Repeat("X0Y0D03*\n", 5000) +
                                                           "M02*\n"},
    };
}

// Runs with the budget at what the thread holds plus `room`, restoring the
// default afterwards.
struct BudgetScope {
    explicit BudgetScope(uint64_t room) { KernelSetAllocationLimit(KernelHeldBytes() + room); }
    ~BudgetScope() { KernelSetAllocationLimit(kDefaultBudget); }
};

} // namespace

TEST(Budget, HostileFilesEndEveryReadPathWithMinusOneAtTheBudget) {
    for (const Hostile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        std::string path = testsupport::WriteTempFile(hostile.text);

        // The caller's drawing holds a board before the load.
        DrawingHandle drawing = {};
        ASSERT_EQ(InitDrawing(&drawing), 1);
        ASSERT_EQ(testsupport::LoadVector(testsupport::SourcePath("examples/board.gbr"), &drawing), 1);
        const std::string before = testsupport::ObjectRecords(&drawing);
        const int64_t objectsBefore = GetObjectCount(&drawing);
        {
            BudgetScope budget(8u << 20);
            KernelTrackBlocks(1);
            EXPECT_EQ(testsupport::LoadVector(path, &drawing), -1);
            EXPECT_EQ(testsupport::LiveBlocksOutsideDrawings(), 0) << testsupport::LiveBlockList();
            EXPECT_LE(KernelPeakBytes(), KernelGetAllocationLimit());

            testsupport::RasterRun raster = testsupport::LoadRaster(path, 64, 48);
            EXPECT_EQ(raster.result, -1);
            EXPECT_EQ(raster.rows, 0);
            testsupport::InfoRun info = testsupport::DescribeFile(path, 0, 0, 0);
            EXPECT_EQ(info.result, -1);
            EXPECT_EQ(testsupport::LiveBlocksOutsideDrawings(), 0) << testsupport::LiveBlockList();
            KernelTrackBlocks(0);
        }
        EXPECT_EQ(GetObjectCount(&drawing), objectsBefore);
        EXPECT_TRUE(testsupport::ObjectRecords(&drawing) == before) << "the caller's drawing changed";

        // With the default budget the same drawing takes a file that fits.
        EXPECT_EQ(testsupport::LoadVector(testsupport::SourcePath("tests/fixtures/every-module.gbr"), &drawing), 1);
        EXPECT_GT(GetObjectCount(&drawing), objectsBefore);
        FreeDrawing(&drawing);
        unlink(path.c_str());
    }
}

// A failure inside the vector kernel while the caller's drawing is filled
// puts the drawing back, whichever allocation it is.
TEST(Budget, FailedLoadIntoAFilledDrawingPutsItBack) {
    const std::string path = testsupport::SourcePath("tests/fixtures/macro-every-primitive.gbr");
    DrawingHandle drawing = {};
    ASSERT_EQ(InitDrawing(&drawing), 1);
    ASSERT_EQ(testsupport::LoadVector(testsupport::SourcePath("examples/board.gbr"), &drawing), 1);
    const std::string before = testsupport::ObjectRecords(&drawing);
    KernelResetCounters();
    DrawingHandle probe = {};
    ASSERT_EQ(InitDrawing(&probe), 1);
    ASSERT_EQ(CopyDrawing(&probe, &drawing, 0), 1);
    KernelResetCounters();
    ASSERT_EQ(testsupport::LoadVector(path, &probe), 1);
    const int64_t calls = KernelCallCount(IK_FAULT_ALLOC);
    FreeDrawing(&probe);
    ASSERT_GT(calls, 10);
    int64_t failed = 0;
    for (int64_t n = 1; n <= calls; ++n) {
        KernelFailAt(IK_FAULT_ALLOC, n);
        int32_t result = testsupport::LoadVector(path, &drawing);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        ASSERT_NE(result, 1) << "allocation " << n << " of " << calls << " failed unseen";
        if (result == 0) continue; // a macro name that could not be stored ends the load with 0
        ++failed;
        EXPECT_EQ(result, -1) << "allocation " << n;
        ASSERT_TRUE(testsupport::ObjectRecords(&drawing) == before) << "allocation " << n;
    }
    EXPECT_GT(failed, calls / 2);
    FreeDrawing(&drawing);
}
