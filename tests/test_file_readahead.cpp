// The imaging kernel's read handles read a regular file ahead in 64 KiB
// pieces: every FileRead and FileSeek must still give what the file and a
// plain descriptor would (whole blocks up to the end, positions, seeks
// within and beyond the bytes read ahead, past the end, failures), and an
// injected read fault must fail exactly its own call and consume nothing.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/ImagingKernel.h"
#include "kernels/testing.h"

namespace {

struct FaultReset {
    FaultReset() { Clear(); }
    ~FaultReset() { Clear(); }
    static void Clear() {
        for (int32_t kind = IK_FAULT_ALLOC; kind <= IK_FAULT_FLUSH; ++kind) KernelFailAt(kind, 0);
        KernelResetCounters();
    }
};

// A file of `size` bytes that differ from their neighbours and from the
// bytes 64 KiB away, so that a piece from the wrong place shows.
std::string MakeFile(const std::string& path, size_t size) {
    std::string bytes(size, '\0');
    uint32_t seed = 99;
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 23);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

std::string TempPath(const char* name) {
    return std::string("/tmp/gerbfilt_ra_") + std::to_string(getpid()) + "_" + name;
}

// What a plain descriptor of a regular file does, as the model.
struct Model {
    const std::string& bytes;
    int64_t position = 0;
    std::string Read(size_t count) {
        if (position >= static_cast<int64_t>(bytes.size())) return std::string();
        std::string got = bytes.substr(static_cast<size_t>(position), count);
        position += static_cast<int64_t>(got.size());
        return got;
    }
    int64_t Seek(int64_t offset, int32_t origin) {
        int64_t base = origin == 0 ? 0 : origin == 1 ? position : static_cast<int64_t>(bytes.size());
        if (origin < 0 || origin > 2 || base + offset < 0) return -1;
        return position = base + offset;
    }
};

struct Step {
    char what; // 'r' read count, 's' seek offset origin
    int64_t a;
    int32_t origin;
};

TEST(KernelReadHandle, ReadsAndSeeksGiveWhatThePlainFileGives) {
    FaultReset reset;
    const size_t size = 300000; // between four and five read-ahead pieces
    std::string path = TempPath("model.bin");
    std::string bytes = MakeFile(path, size);
    const Step steps[] = {
        {'s', 0, 1},         {'r', 1, 0},      {'r', 1023, 0},      {'s', 0, 1},     {'r', 1024, 0},
        {'s', 10, 0},        {'r', 7, 0},      {'s', -5, 1},        {'r', 70000, 0}, {'s', 0, 1},
        {'r', 65536, 0},     {'r', 65535, 0},  {'s', -1, 1},        {'r', 3, 0},     {'s', 65530, 0},
        {'r', 200000, 0},    {'r', 4096, 0},   {'s', 0, 2},         {'r', 10, 0},    {'s', -100, 2},
        {'r', 1000, 0},      {'r', 1000, 0},   {'s', size + 50, 0}, {'r', 10, 0},    {'s', 0, 1},
        {'s', -1, 0},        {'s', 0, 1},      {'s', -400000, 1},   {'s', 0, 9},     {'s', 123456, 0},
        {'r', 64 * 1024, 0}, {'s', -70000, 1}, {'r', 5, 0},         {'s', 0, 0},     {'r', size + 10, 0},
        {'r', 1, 0},         {'s', 299999, 0}, {'r', 2, 0},         {'s', 1, 0},     {'r', 0, 0},
    };
    // read-only (read ahead), and read-write (plain reads) as a check of the model
    for (int32_t flags : {IK_OPEN_TEXT, IK_OPEN_TEXT | IK_OPEN_READWRITE}) {
        SCOPED_TRACE(flags);
        int64_t in = FileOpen(path.c_str(), flags, IK_MODE_READ);
        ASSERT_GE(in, 0);
        Model model{bytes};
        std::vector<char> buffer(size + 64);
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(index++);
            if (step.what == 's') {
                int64_t expected = model.Seek(step.a, step.origin);
                EXPECT_EQ(FileSeek(in, step.a, step.origin), expected) << "seek " << step.a << " from " << step.origin;
                continue;
            }
            std::string expected = model.Read(static_cast<size_t>(step.a));
            int64_t got = FileRead(in, buffer.data(), static_cast<size_t>(step.a));
            ASSERT_EQ(got, static_cast<int64_t>(expected.size())) << "read " << step.a;
            EXPECT_TRUE(std::string(buffer.data(), static_cast<size_t>(got)) == expected);
        }
        EXPECT_EQ(FileFlush(in), 0); // holds nothing to write out
        if (!(flags & IK_OPEN_READWRITE)) {
            EXPECT_LT(FileWrite(in, "x", 1), 0); // not open for writing
        }
        EXPECT_EQ(FileSeek(in, 0, 1), model.position);
        FileClose(in);
    }
    unlink(path.c_str());
}

// The n-th FileRead fails and consumes nothing, whether its bytes were read
// ahead or not; the calls around it read on where the file stands.
TEST(KernelReadHandle, InjectedReadFaultFailsItsOwnCallOnly) {
    FaultReset reset;
    const size_t size = 150000;
    std::string path = TempPath("fault.bin");
    std::string bytes = MakeFile(path, size);
    for (int64_t n : {1, 2, 64, 65, 66, 147}) {
        SCOPED_TRACE(n);
        FaultReset::Clear();
        int64_t in = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
        ASSERT_GE(in, 0);
        KernelFailAt(IK_FAULT_READ, n);
        std::string all;
        char block[1024];
        for (int64_t call = 1;; ++call) {
            int64_t got = FileRead(in, block, sizeof block);
            if (call == n) {
                EXPECT_EQ(got, 0);
                EXPECT_EQ(FileSeek(in, 0, 1), static_cast<int64_t>(all.size()));
                continue;
            }
            if (got == 0) break;
            all.append(block, static_cast<size_t>(got));
        }
        EXPECT_TRUE(all == bytes);
        FileClose(in);
    }
    unlink(path.c_str());
}

// Files that are not regular keep a plain descriptor: a device reads as
// its own, and position queries fail where the system's fail.
TEST(KernelReadHandle, OtherFilesReadAsTheSystemReadsThem) {
    int64_t in = FileOpen("/dev/null", IK_OPEN_TEXT, IK_MODE_READ);
    ASSERT_GE(in, 0);
    char block[16];
    EXPECT_EQ(FileRead(in, block, sizeof block), 0);
    FileClose(in);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    close(fds[1]);
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    int64_t piped = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    close(fds[0]);
    if (piped < 0) GTEST_SKIP() << "this system opens no pipe by its /proc path";
    EXPECT_EQ(FileSeek(piped, 0, 1), -1);
    EXPECT_EQ(FileRead(piped, block, 2), 2);
    EXPECT_EQ(FileRead(piped, block, sizeof block), 1);
    EXPECT_EQ(FileRead(piped, block, sizeof block), 0);
    FileClose(piped);
}

} // namespace
