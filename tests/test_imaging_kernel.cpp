// The stand-in imaging kernel: memory blocks with their accounting and
// fault injection, files, and the layout of 24-bit bitmaps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/ImagingKernel.h"
#include "kernels/common/DeviceContext.h"
#include "kernels/costs.h"
#include "kernels/testing.h"
#include "support/corpus.h"

namespace {

#define TEST_TAG L"tests/imaging"

// Leaves the thread's test support as a fresh thread has it.
struct KernelReset {
    KernelReset() { Clear(); }
    ~KernelReset() { Clear(); }
    static void Clear() {
        for (int32_t kind = IK_FAULT_ALLOC; kind <= IK_FAULT_OPEN; ++kind) KernelFailAt(kind, 0);
        KernelTrackBlocks(0);
        KernelSetAllocationLimit(2ull << 30);
        KernelChargeBlockCosts(0);
        KernelResetCounters();
    }
};

std::string TempPath(const char* name) {
    return std::string("/tmp/gerbfilt_ik_") + std::to_string(getpid()) + "_" + name;
}

// ---- Memory -----------------------------------------------------------------

TEST(ImagingMemory, BlocksAreZeroedAndReallocKeepsContents) {
    KernelReset reset;
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(3, 7, __LINE__, TEST_TAG));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(block[i], 0) << i;
    for (int i = 0; i < 21; ++i) block[i] = static_cast<uint8_t>(i + 1);
    uint8_t* grown = static_cast<uint8_t*>(ReallocBlock(block, 100000, __LINE__, TEST_TAG));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(grown[i], i + 1) << i;
    uint8_t* shrunk = static_cast<uint8_t*>(ReallocBlock(grown, 5, __LINE__, TEST_TAG));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shrunk[i], i + 1) << i;
    FreeBlock(shrunk, __LINE__, TEST_TAG);
    FreeBlock(nullptr, __LINE__, TEST_TAG); // harmless

    void* fresh = ReallocBlock(nullptr, 16, __LINE__, TEST_TAG); // allocates
    ASSERT_NE(fresh, nullptr);
    FreeBlock(fresh, __LINE__, TEST_TAG);
}

TEST(ImagingMemory, OverflowAndLimitGiveNullAndLeaveTheOldBlock) {
    KernelReset reset;
    EXPECT_EQ(AllocBlock(SIZE_MAX / 2 + 2, 2, __LINE__, TEST_TAG), nullptr); // product overflows
    EXPECT_EQ(AllocBlock(SIZE_MAX, SIZE_MAX, __LINE__, TEST_TAG), nullptr);
    EXPECT_EQ(AllocBlock(1, (2ull << 30) + 1, __LINE__, TEST_TAG), nullptr); // over the default limit

    KernelSetAllocationLimit(1000);
    EXPECT_EQ(KernelGetAllocationLimit(), 1000u);
    EXPECT_EQ(AllocBlock(1, 1001, __LINE__, TEST_TAG), nullptr);
    char* block = static_cast<char*>(AllocBlock(10, 100, __LINE__, TEST_TAG)); // exactly the limit
    ASSERT_NE(block, nullptr);
    strcpy(block, "kept");
    EXPECT_EQ(ReallocBlock(block, 1001, __LINE__, TEST_TAG), nullptr);
    EXPECT_STREQ(block, "kept"); // still the caller's
    FreeBlock(block, __LINE__, TEST_TAG);
}

// The limit is a budget for everything a thread holds, not a block size:
// blocks add up to it, a resize counts only its growth, and what is
// released makes room again.
TEST(ImagingMemory, BlocksAddUpToTheBudget) {
    KernelReset reset;
    const uint64_t before = KernelHeldBytes();
    KernelSetAllocationLimit(before + 100000);
    void* first = AllocBlock(1, 60000, __LINE__, TEST_TAG);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AllocBlock(1, 40001, __LINE__, TEST_TAG), nullptr);
    void* small = AllocBlock(1, 33, __LINE__, TEST_TAG);
    EXPECT_NE(small, nullptr) << "small blocks fit while there is room";
    FreeBlock(AllocBlock(1, 16, __LINE__, TEST_TAG), __LINE__, TEST_TAG);
    char* second = static_cast<char*>(AllocBlock(1, 20000, __LINE__, TEST_TAG));
    ASSERT_NE(second, nullptr);
    strcpy(second, "kept");
    EXPECT_EQ(ReallocBlock(second, 40000, __LINE__, TEST_TAG), nullptr); // 60000 + 33 + 40000 > 100000
    EXPECT_STREQ(second, "kept");
    second = static_cast<char*>(ReallocBlock(second, 39900, __LINE__, TEST_TAG)); // only the growth counts
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "kept");
    EXPECT_EQ(AllocBlock(1, 100, __LINE__, TEST_TAG), nullptr);
    FreeBlock(first, __LINE__, TEST_TAG);
    void* again = AllocBlock(1, 60000, __LINE__, TEST_TAG);
    EXPECT_NE(again, nullptr);
    FreeBlock(again, __LINE__, TEST_TAG);
    FreeBlock(second, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelHeldBytes(), before + 33);
    FreeBlock(small, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelHeldBytes(), before);
}

// A host that loads on one thread and frees on another keeps its budget:
// blocks released elsewhere are handed back to the thread that made them,
// whether it still runs or has ended (its account then goes with its last
// block).
TEST(ImagingMemory, BlocksReleasedOnAnotherThreadGiveTheirMakerItsBudgetBack) {
    KernelReset reset;
    std::vector<void*> made;
    bool again = false;
    uint64_t heldAfter = 1;
    std::mutex lock;
    std::condition_variable turn;
    int step = 0;
    std::thread worker([&] {
        KernelSetAllocationLimit(KernelHeldBytes() + 100000);
        for (int i = 0; i < 3; ++i) made.push_back(AllocBlock(1, 30000, __LINE__, TEST_TAG));
        {
            std::unique_lock<std::mutex> hold(lock);
            step = 1;
            turn.notify_all();
            turn.wait(hold, [&] { return step == 2; });
        }
        // the main thread released them: the room is there again
        void* block = AllocBlock(1, 90000, __LINE__, TEST_TAG);
        again = block != nullptr;
        FreeBlock(block, __LINE__, TEST_TAG);
        made.clear();
        for (int i = 0; i < 2; ++i) made.push_back(AllocBlock(1, 1000, __LINE__, TEST_TAG));
        heldAfter = KernelHeldBytes();
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        turn.wait(hold, [&] { return step == 1; });
        for (void* block : made) {
            EXPECT_NE(block, nullptr);
            FreeBlock(block, __LINE__, TEST_TAG);
        }
        step = 2;
        turn.notify_all();
    }
    worker.join();
    EXPECT_TRUE(again);
    EXPECT_GE(heldAfter, 2000u);
    // blocks of a thread that has ended are released here; its account
    // goes with the last one (the sanitizer build sees any use after)
    for (void* block : made) FreeBlock(block, __LINE__, TEST_TAG);
}

TEST(ImagingMemory, LimitAndCountersArePerThread) {
    KernelReset reset;
    KernelSetAllocationLimit(10);
    KernelFailAt(IK_FAULT_ALLOC, 1);
    void* other = nullptr;
    int64_t otherCalls = -1;
    std::thread worker([&] {
        other = AllocBlock(1, 4096, __LINE__, TEST_TAG); // neither the limit nor the fault apply
        otherCalls = KernelCallCount(IK_FAULT_ALLOC);
    });
    worker.join();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(KernelCallCount(IK_FAULT_ALLOC), 0);
    // A block freed on another thread than its owner: accounting stays sane.
    KernelResetCounters();
    FreeBlock(other, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelPeakBytes(), 0u);
    EXPECT_EQ(AllocBlock(1, 1, __LINE__, TEST_TAG), nullptr); // the armed fault fires here
}

TEST(ImagingMemory, FaultInjectionFailsExactlyTheNthCallOfItsKind) {
    KernelReset reset;
    KernelFailAt(IK_FAULT_ALLOC, 3);
    void* a = AllocBlock(1, 8, __LINE__, TEST_TAG);
    void* b = ReallocBlock(a, 16, __LINE__, TEST_TAG); // reallocs count as allocs
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ReallocBlock(b, 32, __LINE__, TEST_TAG), nullptr); // the third
    void* c = AllocBlock(1, 8, __LINE__, TEST_TAG);              // one-shot: the fourth works
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(KernelCallCount(IK_FAULT_ALLOC), 4);
    FreeBlock(b, __LINE__, TEST_TAG);
    FreeBlock(c, __LINE__, TEST_TAG);

    KernelFailAt(IK_FAULT_ALLOC, 1);
    KernelFailAt(IK_FAULT_ALLOC, 0); // disarmed
    void* d = AllocBlock(1, 8, __LINE__, TEST_TAG);
    EXPECT_NE(d, nullptr);
    FreeBlock(d, __LINE__, TEST_TAG);

    KernelResetCounters();
    EXPECT_EQ(KernelCallCount(IK_FAULT_ALLOC), 0);
}

TEST(ImagingMemory, LiveBlocksAreRecordedByModuleAndLine) {
    KernelReset reset;
    void* before = AllocBlock(1, 10, __LINE__, TEST_TAG); // not recorded
    KernelTrackBlocks(1);
    void* a = AllocBlock(2, 50, 11, L"Common/AD");
    void* b = AllocBlock(1, 7, 22, L"Common/AM");
    b = ReallocBlock(b, 70, 33, L"Common/AM");
    EXPECT_EQ(KernelLiveBlockCount(), 2);
    KernelBlockInfo info[4];
    ASSERT_EQ(KernelLiveBlocks(info, 4), 2);
    EXPECT_STREQ(info[0].module, L"Common/AD");
    EXPECT_EQ(info[0].line, 11);
    EXPECT_EQ(info[0].size, 100u);
    EXPECT_STREQ(info[1].module, L"Common/AM");
    EXPECT_EQ(info[1].line, 33); // the resize is the last word on the block
    EXPECT_EQ(info[1].size, 70u);
    EXPECT_EQ(KernelLiveBlocks(info, 1), 2); // the count even when fewer fit

    FreeBlock(before, __LINE__, TEST_TAG);
    FreeBlock(a, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelLiveBlockCount(), 1);
    KernelTrackBlocks(0); // stopping keeps the records, releases still count
    FreeBlock(b, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
}

TEST(ImagingMemory, PeakBytesFollowTheLargestHolding) {
    KernelReset reset;
    void* a = AllocBlock(1, 1000, __LINE__, TEST_TAG);
    void* b = AllocBlock(1, 3000, __LINE__, TEST_TAG);
    FreeBlock(b, __LINE__, TEST_TAG);
    void* c = AllocBlock(1, 500, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelPeakBytes(), 4000u);
    a = ReallocBlock(a, 5000, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelPeakBytes(), 5500u);
    FreeBlock(a, __LINE__, TEST_TAG);
    FreeBlock(c, __LINE__, TEST_TAG);
    KernelResetCounters();
    EXPECT_EQ(KernelPeakBytes(), 0u);
}

// Small blocks of up to 32 bytes come from the thread's cache once released
// blocks wait there; that quick path must keep the limit, the armed fault,
// the record of live blocks and the accounting exactly as the general one.
TEST(ImagingMemory, CachedSmallBlocksKeepLimitsFaultsRecordsAndAccounting) {
    KernelReset reset;
    auto warm = [] { // leaves released blocks of both small classes in the cache
        void* blocks[8];
        for (int i = 0; i < 8; ++i) blocks[i] = AllocBlock(1, i % 2 ? 21 : 9, __LINE__, TEST_TAG);
        for (void* block : blocks) FreeBlock(block, __LINE__, TEST_TAG);
    };
    warm();
    struct Case {
        uint64_t limit;
        size_t size;
        bool given;
    } cases[] = {
        {10, 10, true},  {10, 11, false}, {10, 32, false}, {0, 1, false},          {20, 20, true},
        {20, 21, false}, {32, 32, true},  {31, 32, false}, {2ull << 30, 32, true}, {2ull << 30, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", size " << c.size);
        KernelSetAllocationLimit(c.limit);
        unsigned char* block = static_cast<unsigned char*>(AllocBlock(1, c.size, __LINE__, TEST_TAG));
        EXPECT_EQ(block != nullptr, c.given);
        if (block) {
            for (size_t i = 0; i < c.size; ++i) EXPECT_EQ(block[i], 0) << i; // zeroed again
            memset(block, 0xAB, c.size);
        }
        FreeBlock(block, __LINE__, TEST_TAG);
    }
    KernelSetAllocationLimit(2ull << 30);

    warm();
    KernelResetCounters();
    KernelFailAt(IK_FAULT_ALLOC, 2);
    void* first = AllocBlock(1, 21, __LINE__, TEST_TAG);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AllocBlock(1, 21, __LINE__, TEST_TAG), nullptr); // the second call fails
    void* third = AllocBlock(1, 21, __LINE__, TEST_TAG);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(KernelCallCount(IK_FAULT_ALLOC), 3);
    EXPECT_EQ(KernelPeakBytes(), 42u);
    FreeBlock(first, __LINE__, TEST_TAG);
    FreeBlock(third, __LINE__, TEST_TAG);

    warm();
    KernelTrackBlocks(1);
    void* tracked = AllocBlock(1, 21, 44, L"Common/state");
    EXPECT_EQ(KernelLiveBlockCount(), 1);
    KernelBlockInfo info[1];
    ASSERT_EQ(KernelLiveBlocks(info, 1), 1);
    EXPECT_EQ(info[0].line, 44);
    EXPECT_EQ(info[0].size, 21u);
    KernelTrackBlocks(0);
    FreeBlock(tracked, __LINE__, TEST_TAG); // the record goes with the block
    EXPECT_EQ(KernelLiveBlockCount(), 0);

    warm();
    KernelResetCounters();
    void* held = AllocBlock(1, 9, __LINE__, TEST_TAG);
    void* more = AllocBlock(1, 30, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelPeakBytes(), 39u);
    FreeBlock(held, __LINE__, TEST_TAG);
    FreeBlock(more, __LINE__, TEST_TAG);
    void* again = AllocBlock(1, 5, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelPeakBytes(), 39u); // the releases were taken off
    FreeBlock(again, __LINE__, TEST_TAG);
}

// ---- Files ------------------------------------------------------------------

// Counted at their cost, blocks add their header, their size class and
// malloc's word and rounding (whole pages when malloc maps them itself):
// what the process holds for them.  A block is taken off as it was
// counted, whichever way the thread counts when it is released.
TEST(ImagingMemory, BlocksCountedAtTheirCost) {
    KernelReset reset;
    struct Case {
        uint64_t size, cost;
    } cases[] = {
        {0, 0},       {1, 64},      {32, 64},     {33, 80},         {256, 288},
        {257, 544},   {2048, 2080}, {2049, 2080}, {100000, 100032}, {131048, 135168},
        {200000, 200704},
    };
#if !defined(__SANITIZE_ADDRESS__)
    // (sanitizer builds keep no size classes: their small blocks cost less)
    for (const Case& c : cases) EXPECT_EQ(KernelBlockCost(c.size), c.cost) << c.size;
#endif

    KernelChargeBlockCosts(1);
    uint64_t before = KernelHeldBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        void* block = AllocBlock(1, c.size, __LINE__, TEST_TAG);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(KernelHeldBytes(), before + KernelBlockCost(c.size));
        FreeBlock(block, __LINE__, TEST_TAG);
        EXPECT_EQ(KernelHeldBytes(), before);
    }
    // the budget holds the costs: two blocks of 20 bytes cost more
    KernelSetAllocationLimit(before + 2 * KernelBlockCost(20) - 1);
    void* first = AllocBlock(1, 20, __LINE__, TEST_TAG);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AllocBlock(1, 20, __LINE__, TEST_TAG), nullptr);
    // grown, it counts at its new cost in place of the old
    KernelSetAllocationLimit(2ull << 30);
    first = ReallocBlock(first, 300, __LINE__, TEST_TAG);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KernelHeldBytes(), before + KernelBlockCost(300));
    // made at its cost, taken off at its cost
    KernelChargeBlockCosts(0);
    void* plain = AllocBlock(1, 20, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelHeldBytes(), before + KernelBlockCost(300) + 20);
    FreeBlock(first, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelHeldBytes(), before + 20);
    FreeBlock(plain, __LINE__, TEST_TAG);
    EXPECT_EQ(KernelHeldBytes(), before);
}

TEST(ImagingFiles, WriteSeekReadRoundTrip) {
    KernelReset reset;
    std::string path = TempPath("round.txt");
    const char text[] = "G04 line one*\r\nM02*\n";
    int64_t out = FileOpen(path.c_str(), 0x4302, IK_MODE_WRITE); // the writer's open
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileWrite(out, text, sizeof(text) - 1), static_cast<int64_t>(sizeof(text) - 1));
    FileClose(out);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0600, 0600u);

    int64_t in = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ); // the reader's open
    ASSERT_GE(in, 0);
    EXPECT_EQ(FileSeek(in, 0, 2), static_cast<int64_t>(sizeof(text) - 1)); // the size
    EXPECT_EQ(FileSeek(in, 4, 0), 4);
    EXPECT_EQ(FileSeek(in, 2, 1), 6);
    EXPECT_EQ(FileSeek(in, 0, 9), -1);
    EXPECT_EQ(FileSeek(in, 0, 0), 0);
    char buffer[64] = {0};
    EXPECT_EQ(FileRead(in, buffer, sizeof(buffer)), static_cast<int64_t>(sizeof(text) - 1));
    EXPECT_STREQ(buffer, text);                         // text mode leaves the bytes alone
    EXPECT_EQ(FileRead(in, buffer, sizeof(buffer)), 0); // end of file
    EXPECT_LT(FileWrite(in, "x", 1), 0);                // opened for reading only
    FileClose(in);

    // Truncation on a second write open.
    out = FileOpen(path.c_str(), 0x4302, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileWrite(out, "ab", 2), 2);
    EXPECT_EQ(FileSeek(out, 0, 2), 2);
    FileClose(out);
    unlink(path.c_str());
}

TEST(ImagingFiles, FailuresGiveTheirResults) {
    KernelReset reset;
    EXPECT_EQ(FileOpen("/nonexistent/dir/file.gbr", IK_OPEN_TEXT, IK_MODE_READ), -1);
    EXPECT_EQ(FileOpen("/tmp", IK_OPEN_TEXT, IK_MODE_READ), -1); // a directory
    EXPECT_EQ(FileOpen("", IK_OPEN_TEXT, IK_MODE_READ), -1);
    EXPECT_EQ(FileOpen(nullptr, IK_OPEN_TEXT, IK_MODE_READ), -1);
    EXPECT_EQ(FileOpen("/nonexistent/dir/out.gbr", 0x4302, IK_MODE_WRITE), -1);
    char buffer[4];
    EXPECT_EQ(FileRead(-1, buffer, sizeof(buffer)), 0);
    EXPECT_LT(FileWrite(-1, "x", 1), 0);
    EXPECT_EQ(FileSeek(-1, 0, 0), -1);
    FileClose(-1); // harmless
}

TEST(ImagingFiles, FaultInjectionPerKind) {
    KernelReset reset;
    std::string path = TempPath("faults.txt");
    int64_t out = FileOpen(path.c_str(), 0x4302, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    KernelFailAt(IK_FAULT_WRITE, 2);
    EXPECT_EQ(FileWrite(out, "abc", 3), 3);
    EXPECT_LT(FileWrite(out, "def", 3), 0);
    EXPECT_EQ(FileWrite(out, "ghi", 3), 3);
    FileClose(out);

    KernelFailAt(IK_FAULT_OPEN, 1);
    EXPECT_EQ(FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ), -1);
    int64_t in = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    ASSERT_GE(in, 0);
    KernelFailAt(IK_FAULT_READ, 1);
    char buffer[16] = {0};
    EXPECT_EQ(FileRead(in, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(FileRead(in, buffer, sizeof(buffer)), 6); // the failed read consumed nothing
    EXPECT_STREQ(buffer, "abcghi");
    FileClose(in);
    EXPECT_EQ(KernelCallCount(IK_FAULT_OPEN), 3);
    EXPECT_EQ(KernelCallCount(IK_FAULT_READ), 2);
    EXPECT_EQ(KernelCallCount(IK_FAULT_WRITE), 3);
    unlink(path.c_str());
}

// ---- Bitmaps ----------------------------------------------------------------

TEST(ImagingBitmap, InitDescribesOrRefuses) {
    KernelReset reset;
    struct Case {
        int32_t recordSize, width, height, depth;
        int32_t result, bytesPerLine;
    } cases[] = {
        {272, 10, 4, 24, 1, 32}, // 30 bytes padded to 32
        {272, 1, 1, 24, 1, 4},
        {272, 4, 3, 24, 1, 12}, // no padding needed
        {272, 0, 5, 24, 1, 0},
        {272, 7, 0, 24, 1, 24},
        {271, 10, 4, 24, 0, 0},
        {272, 10, 4, 32, 0, 0},
        {272, -1, 4, 24, 0, 0},
        {272, 4, -1, 24, 0, 0},
        {272, 0x7fffffff, 1, 24, 0, 0},              // a line alone beyond 32 bits
        {272, 0x7fffffff / 3, 0x7fffffff, 24, 0, 0}, // beyond the allocation limit
    };
    for (const Case& c : cases) {
        BitmapDescription bitmap;
        memset(&bitmap, 0xab, sizeof(bitmap));
        int32_t result = BitmapInit(&bitmap, c.recordSize, c.width, c.height, c.depth);
        EXPECT_EQ(result, c.result) << c.width << "x" << c.height << " size " << c.recordSize;
        if (result != 1) continue;
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(bitmap.imageSize, static_cast<uint64_t>(c.bytesPerLine) * c.height);
        EXPECT_EQ(bitmap.pixels, nullptr);
        EXPECT_EQ(bitmap.deviceContext, nullptr);
    }
}

TEST(ImagingBitmap, PaintedColourLandsBlueGreenRedWithRowsBottomUp) {
    KernelReset reset;
    KernelTrackBlocks(1);
    BitmapDescription bitmap;
    ASSERT_EQ(BitmapInit(&bitmap, 272, 10, 4, 24), 1);
    ASSERT_EQ(BitmapAllocate(&bitmap, 1), 1);
    ASSERT_EQ(BitmapFill(&bitmap, 0x00030201), 1);
    DeviceContext* context = AsDeviceContext(BitmapCreateDC(&bitmap));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(bitmap.deviceContext, context);
    // The top row of the surface, left half, in red 0x11, green 0x22, blue 0x33.
    cairo_set_source_rgb(context->cairo, 0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0);
    cairo_rectangle(context->cairo, 0, 0, 5, 1);
    cairo_fill(context->cairo);
    BitmapDeleteDC(context);
    EXPECT_EQ(bitmap.deviceContext, nullptr);

    uint8_t row[32];
    ASSERT_EQ(BitmapAccess(&bitmap), 1);
    ASSERT_EQ(BitmapGetRow(&bitmap, row, 3, 32), 1); // the top of the picture is the last row
    const uint8_t painted[3] = {0x33, 0x22, 0x11};
    const uint8_t filled[3] = {0x03, 0x02, 0x01};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(memcmp(row + 3 * x, x < 5 ? painted : filled, 3), 0) << x;
    EXPECT_EQ(row[30], 0); // padding
    EXPECT_EQ(row[31], 0);
    ASSERT_EQ(BitmapGetRow(&bitmap, row, 0, 32), 1);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(memcmp(row + 3 * x, filled, 3), 0) << x;
    memset(row, 0x5a, sizeof(row));
    ASSERT_EQ(BitmapGetRow(&bitmap, row, 1, 4), 1); // only the bytes asked for
    EXPECT_EQ(row[3], 0x03);
    EXPECT_EQ(row[4], 0x5a);
    EXPECT_EQ(BitmapGetRow(&bitmap, row, 4, 32), 0);
    EXPECT_EQ(BitmapGetRow(&bitmap, row, -1, 32), 0);
    EXPECT_EQ(BitmapRelease(&bitmap), 1);

    // A fill reaches a live context too, and a second context is refused.
    context = AsDeviceContext(BitmapCreateDC(&bitmap));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(BitmapCreateDC(&bitmap), nullptr);
    ASSERT_EQ(BitmapFill(&bitmap, 0x00ccbbaa), 1);
    BitmapDeleteDC(context);
    ASSERT_EQ(BitmapGetRow(&bitmap, row, 3, 32), 1);
    EXPECT_EQ(row[0], 0xcc);
    EXPECT_EQ(row[2], 0xaa);

    BitmapCreateDC(&bitmap); // released with the pixels
    BitmapFree(&bitmap);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
}

TEST(ImagingBitmap, AllocationFailuresAndEmptyBitmaps) {
    KernelReset reset;
    KernelTrackBlocks(1);
    BitmapDescription bitmap;
    ASSERT_EQ(BitmapInit(&bitmap, 272, 8, 8, 24), 1);
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(BitmapAllocate(&bitmap, 1), -1);
    ASSERT_EQ(BitmapAllocate(&bitmap, 1), 1);
    for (int64_t n = 1; n <= 2; ++n) { // the context's record, then its surface
        KernelFailAt(IK_FAULT_ALLOC, n);
        EXPECT_EQ(BitmapCreateDC(&bitmap), nullptr) << n;
        EXPECT_EQ(bitmap.deviceContext, nullptr);
        EXPECT_EQ(KernelLiveBlockCount(), 1) << n; // only the pixels
    }
    BitmapFree(&bitmap);
    EXPECT_EQ(KernelLiveBlockCount(), 0);

    // The limit is applied again when the pixels are allocated.
    ASSERT_EQ(BitmapInit(&bitmap, 272, 100, 100, 24), 1);
    KernelSetAllocationLimit(1000);
    EXPECT_EQ(BitmapAllocate(&bitmap, 1), -1);
    KernelSetAllocationLimit(2ull << 30);

    // No rows: a context all the same, and nothing to read.
    for (int32_t size : {0, 1}) {
        ASSERT_EQ(BitmapInit(&bitmap, 272, size ? 5 : 0, size ? 0 : 5, 24), 1);
        ASSERT_EQ(BitmapAllocate(&bitmap, 1), 1);
        void* context = BitmapCreateDC(&bitmap);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(BitmapFill(&bitmap, 0xffffff), 1);
        BitmapDeleteDC(context);
        uint8_t row[4];
        EXPECT_EQ(BitmapGetRow(&bitmap, row, 0, 4), size ? 0 : 1);
        BitmapFree(&bitmap);
    }
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    BitmapFree(nullptr);
    BitmapDeleteDC(nullptr);
    EXPECT_EQ(BitmapCreateDC(nullptr), nullptr);
}

} // namespace
