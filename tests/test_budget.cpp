// The memory budget of a call: small files that ask for far more memory
// than the budget end every read path with -1 at it, hold no block
// afterwards, and leave a caller's drawing as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

// Long lists grow by half their size, not by a fixed step: a macro body of
// 1 MB, an aperture of 100,000 values, a macro bound to 100,000 values and
// a region of 100,000 vertices each take a few dozen allocations and
// growths (their copies add up to a few times the final size) instead of
// one growth every 20 entries (50,000 for the body, each a copy of all of
// it wherever the allocator cannot grow a block in place: 43 s under the
// address sanitizer for a 1.2 MB body).
TEST(Growth, LongListsGrowByHalfTheirSize) {
    const std::string header = "%FSLAX26Y26*%\n%MOIN*%\n";
    std::string values, circles, contour, moves;
    for (int i = 0; i < 100000; ++i) values += (i ? "X" : "") + std::to_string(i % 10);
    for (int i = 0; i < 50000; ++i) circles += "1,1,0.1," + std::to_string(i % 100) + ",0*\n";
    for (int i = 0; i < 100000; ++i) {
        std::string point = "X" + std::to_string(i) + "Y" + std::to_string(i % 7);
        contour += point + "D01*\n";
        moves += point + "D02*\n";
    }
    // The allocations of a load less those of a file that reads the same
    // numbers without the long list (each number read takes a block of its
    // own): what the list's growths took.
    struct Case {
        const char* name;
        std::string text, without;
    } cases[] = {
        {"macro body of 1 MB, bound", header + "%AMBIG*\n" + circles + "%\n%ADD10BIG*%\nG54D10*\n",
         header + "%AMBIG*\n1,1,0.1,0,0*\n%\n%ADD10BIG*%\nG54D10*\n"},
        {"aperture of 100,000 values", header + "%AMM*1,1,$1,0,0*%\n%ADD10M," + values + "*%\nG54D10*\nX0Y0D03*\n",
         header + "%AMM*1,1,$1,0,0*%\n%ADD10M,1*%\nG54D10*\nX0Y0D03*\n"},
        {"region of 100,000 vertices", header + "%ADD10C,0.1*%\nD10*\nG36*\nX0Y0D02*\n" + contour + "G37*\nX0Y0D03*\n",
         header + "%ADD10C,0.1*%\nD10*\nX0Y0D02*\n" + moves + "X0Y0D03*\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t calls[2];
        for (int k = 0; k < 2; ++k) {
            std::string path = testsupport::WriteTempFile((k ? c.without : c.text) + "M02*\n");
            DrawingHandle drawing = {};
            ASSERT_EQ(InitDrawing(&drawing), 1);
            KernelResetCounters();
            testsupport::LoadVector(path, &drawing);
            calls[k] = KernelCallCount(IK_FAULT_ALLOC);
            FreeDrawing(&drawing);
            unlink(path.c_str());
        }
        EXPECT_LT(calls[0] - calls[1], 200) << calls[0] << " against " << calls[1];
    }
}

// The describe-only reading (fltInfo) does the least work that decides its
// answer: no vertex of a polygon is computed and no region contour kept,
// since no object is built.  10,000 flashes of a macro of 100 polygons of
// 1000 vertices took 18 s to describe (the load stops at the budget in 2);
// a region of 200,000 vertices kept them all.
TEST(DescribeOnly, ComputesNoVertexAndKeepsNoContour) {
    const std::string header = "%FSLAX26Y26*%\n%MOIN*%\n";
    std::string polygons, flashes, outline = "4,1,999,0,0", contour;
    for (int i = 0; i < 100; ++i) polygons += "5,1,1000," + std::to_string(i) + ",0,1,0*\n";
    for (int i = 0; i < 2000; ++i) flashes += "X" + std::to_string(i % 1000) + "Y0D03*\n";
    for (int i = 1; i <= 1000; ++i) outline += "," + std::to_string(i % 2) + "," + std::to_string(i);
    for (int i = 0; i < 200000; ++i) contour += "X" + std::to_string(i) + "Y" + std::to_string(i % 9) + "D01*\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"2000 flashes of a macro of 100 polygons of 1000 vertices",
         header + "%AMPOLYS*\n" + polygons + "%\n%ADD10POLYS*%\nG54D10*\n" + flashes},
        {"2000 flashes of a polygon aperture of 1000 vertices", header + "%ADD10P,1X1000*%\nD10*\n" + flashes},
        {"2000 flashes of an outline of 1000 vertices",
         header + "%AMOUT*\n" + outline + ",0*\n%\n%ADD10OUT*%\nG54D10*\n" + flashes},
        {"a region of 200,000 vertices", header + "%ADD10C,0.1*%\nD10*\nG36*\nX0Y0D02*\n" + contour + "G37*\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = testsupport::WriteTempFile(c.text + "M02*\n");
        KernelResetCounters();
        auto start = std::chrono::steady_clock::now();
        testsupport::InfoRun run = testsupport::DescribeFile(path, 0, 0, 1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.result, 1);
        // before: 1.5 to 3.6 s in release, ten times that under the sanitizers
        EXPECT_LT(seconds, 1.0);
        EXPECT_LT(KernelPeakBytes(), 1u << 20); // the contour's 200,000 points took 8 MB
        unlink(path.c_str());
    }
}
