// The imaging kernel's write handles: bytes held in the handle's buffer and
// written out when it fills, before a seek or read, on FileFlush and on
// FileClose; injected write faults that still leave exactly the earlier
// calls' bytes in the file; write-outs that fail, injected or on a full
// device, seen by FileFlush.
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/ImagingKernel.h"
#include "kernels/testing.h"

namespace {

#define WRITER_FLAGS (IK_OPEN_TEXT | IK_OPEN_READWRITE | IK_OPEN_CREATE | IK_OPEN_TRUNCATE)

// Leaves the thread's fault injection and counters as a fresh thread has them.
struct FaultReset {
    FaultReset() { Clear(); }
    ~FaultReset() { Clear(); }
    static void Clear() {
        for (int32_t kind = IK_FAULT_ALLOC; kind <= IK_FAULT_FLUSH; ++kind) KernelFailAt(kind, 0);
        KernelResetCounters();
    }
};

std::string TempPath(const char* name) {
    return std::string("/tmp/gerbfilt_kf_") + std::to_string(getpid()) + "_" + name;
}

// What the file holds now, read by a path of its own (not the handle).
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Fragments of varied lengths (1 to 700 bytes, and two larger than the
// 64 KiB buffer), each of its own letter, so that a lost or doubled piece
// shows; about 900 KB in all.
std::vector<std::string> Fragments() {
    std::vector<std::string> pieces;
    uint32_t seed = 12345;
    for (int i = 0; i < 2600; ++i) {
        seed = seed * 1103515245u + 12345u;
        size_t length = 1 + (seed >> 16) % 700;
        if (i == 700 || i == 1900) length = 100000 + i;
        pieces.push_back(std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i));
    }
    return pieces;
}

TEST(KernelWriteHandle, ManyWritesArriveWholeAndInOrder) {
    FaultReset reset;
    std::string path = TempPath("many.txt");
    int64_t out = FileOpen(path.c_str(), WRITER_FLAGS, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    std::string expected;
    for (const std::string& piece : Fragments()) {
        ASSERT_EQ(FileWrite(out, piece.data(), piece.size()), static_cast<int64_t>(piece.size()));
        expected += piece;
    }
    EXPECT_EQ(FileWrite(out, nullptr, 0), 0);
    EXPECT_LT(FileWrite(out, nullptr, 1), 0);
    FileClose(out);
    EXPECT_TRUE(Contents(path) == expected)
        << "closed file of " << Contents(path).size() << " bytes, " << expected.size() << " written";
    unlink(path.c_str());
}

TEST(KernelWriteHandle, FlushSeekAndReadWriteOutWhatIsHeld) {
    FaultReset reset;
    std::string path = TempPath("flush.txt");
    int64_t out = FileOpen(path.c_str(), WRITER_FLAGS, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileFlush(out), 0); // nothing held
    ASSERT_EQ(FileWrite(out, "G04 one*", 8), 8);
    ASSERT_EQ(FileWrite(out, "\r\n", 2), 2);
    EXPECT_EQ(FileFlush(out), 10);
    EXPECT_EQ(Contents(path), "G04 one*\r\n");
    EXPECT_EQ(FileFlush(out), 0);

    ASSERT_EQ(FileWrite(out, "M02*", 4), 4);
    EXPECT_EQ(FileSeek(out, 0, 2), 14); // the size includes the held bytes
    EXPECT_EQ(FileSeek(out, 0, 0), 0);
    ASSERT_EQ(FileWrite(out, "X", 1), 1); // written at the new position
    char buffer[8] = {0};
    EXPECT_EQ(FileRead(out, buffer, 3), 3); // after the 'X', written out first
    EXPECT_STREQ(buffer, "04 ");
    FileClose(out);
    EXPECT_EQ(Contents(path), "X04 one*\r\nM02*");

    // A read-only handle holds nothing to flush; a handle that is none fails.
    int64_t in = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    ASSERT_GE(in, 0);
    EXPECT_EQ(FileFlush(in), 0);
    FileClose(in);
    EXPECT_LT(FileFlush(-1), 0);
    unlink(path.c_str());
}

// The n-th FileWrite fails; afterwards the file holds exactly the earlier
// calls' bytes, whether they were held or not, and later writes go on.
TEST(KernelWriteHandle, InjectedWriteFaultLeavesExactlyTheEarlierCalls) {
    FaultReset reset;
    std::string path = TempPath("fault.txt");
    std::vector<std::string> pieces = Fragments();
    for (int64_t n : {1, 2, 3, 150, 699, 700, 701, 1333, 2599, 2600}) {
        SCOPED_TRACE(n);
        int64_t out = FileOpen(path.c_str(), WRITER_FLAGS, IK_MODE_WRITE);
        ASSERT_GE(out, 0);
        KernelFailAt(IK_FAULT_WRITE, n);
        std::string before, all;
        for (size_t i = 0; i < pieces.size(); ++i) {
            int64_t written = FileWrite(out, pieces[i].data(), pieces[i].size());
            if (static_cast<int64_t>(i) + 1 == n) {
                ASSERT_LT(written, 0);
                EXPECT_TRUE(Contents(path) == before)
                    << "on disk when the call failed: " << Contents(path).size() << " of " << before.size();
                continue;
            }
            ASSERT_EQ(written, static_cast<int64_t>(pieces[i].size())) << "fragment " << i;
            before += pieces[i];
        }
        EXPECT_GE(FileFlush(out), 0);
        FileClose(out);
        EXPECT_TRUE(Contents(path) == before) << "an injected fault loses nothing but its own fragment";
    }
    unlink(path.c_str());
}

// A failed write-out loses the held bytes; from then on the handle's
// FileWrite and FileFlush report it, so that no later success hides it.
TEST(KernelWriteHandle, FailedWriteOutIsReportedAndSticks) {
    FaultReset reset;
    std::string path = TempPath("lost.txt");

    // At FileFlush.
    int64_t out = FileOpen(path.c_str(), WRITER_FLAGS, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    ASSERT_EQ(FileWrite(out, "abc", 3), 3);
    KernelFailAt(IK_FAULT_FLUSH, 1);
    EXPECT_LT(FileFlush(out), 0);
    EXPECT_EQ(KernelCallCount(IK_FAULT_FLUSH), 1);
    EXPECT_LT(FileWrite(out, "def", 3), 0);
    EXPECT_LT(FileFlush(out), 0);
    FileClose(out);
    EXPECT_EQ(Contents(path), "");

    // Inside a FileWrite whose bytes no longer fit: the earlier write-outs
    // stay in the file.
    KernelResetCounters();
    out = FileOpen(path.c_str(), WRITER_FLAGS, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    KernelFailAt(IK_FAULT_FLUSH, 2);
    std::string piece(1000, 'x');
    int64_t failedAt = -1;
    for (int i = 0; i < 200 && failedAt < 0; ++i) {
        if (FileWrite(out, piece.data(), piece.size()) < 0) failedAt = i;
    }
    EXPECT_EQ(failedAt, 130) << "the second write-out, when the 131st kilobyte does not fit";
    EXPECT_LT(FileFlush(out), 0);
    FileClose(out);
    EXPECT_EQ(Contents(path).size(), 65000u) << "the first write-out's bytes";

    // A write-out with nothing held writes nothing and is not counted.
    KernelResetCounters();
    out = FileOpen(path.c_str(), WRITER_FLAGS, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileFlush(out), 0);
    FileClose(out);
    EXPECT_EQ(KernelCallCount(IK_FAULT_FLUSH), 0);
    unlink(path.c_str());
}

// A device that takes no bytes: the held bytes fail at their write-out,
// which FileFlush reports.
TEST(KernelWriteHandle, FullDeviceFailsAtTheFlush) {
    FaultReset reset;
    struct stat info;
    if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full on this system";
    int64_t out = FileOpen("/dev/full", IK_OPEN_READWRITE, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileWrite(out, "abc", 3), 3); // held
    EXPECT_LT(FileFlush(out), 0);
    EXPECT_LT(FileWrite(out, "d", 1), 0);
    FileClose(out);

    out = FileOpen("/dev/full", IK_OPEN_READWRITE, IK_MODE_WRITE);
    ASSERT_GE(out, 0);
    std::string large(70000, 'y'); // larger than the buffer: written straight through
    EXPECT_LT(FileWrite(out, large.data(), large.size()), 0);
    FileClose(out);
}

} // namespace
