// The writer's output stream: the rare fragments are the C library's text
// (an aperture's decimals in the "C" locale), and a save whose held bytes
// cannot be written out at the end (or anywhere) is a failed save, never a
// success.
#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Common/gerberwriter.h"
#include "Common/results.h"
#include "Common/writer.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/doubles.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

namespace {

using testsupport::Bits;
using testsupport::HardDoubles;
using testsupport::LoadGerberText;
using testsupport::RandomDoubles;
using testsupport::ReadFileBytes;
using testsupport::TestDrawing;

const std::string kTrailer = "\r\n%M02*%\r\n";

struct FaultReset {
    FaultReset() { Clear(); }
    ~FaultReset() { Clear(); }
    static void Clear() {
        for (int32_t kind = IK_FAULT_ALLOC; kind <= IK_FAULT_FLUSH; ++kind) KernelFailAt(kind, 0);
        KernelTrackBlocks(0);
        KernelResetCounters();
    }
};

struct OutputPath {
    std::string path;
    explicit OutputPath(const char* name)
        : path(std::string("/tmp/gerbfilt_wo_") + std::to_string(getpid()) + "_" + name) {}
    ~OutputPath() { unlink(path.c_str()); }
};

// A layer of count traces, flashes and a region every tenth: a few dozen
// bytes of output each, so that a large count crosses many write-outs.
std::string Board(int count) {
    std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\n%ADD11R,0.050X0.030*%\n";
    for (int i = 0; i < count; ++i) {
        int x = (i * 37) % 20000, y = (i * 91) % 15000;
        text += "D10*\nX" + std::to_string(x) + "Y" + std::to_string(y) + "D02*\nX" + std::to_string(x + 500) + "Y" +
                std::to_string(y + 300) + "D01*\nD11*\nX" + std::to_string(y) + "Y" + std::to_string(x) + "D03*\n";
        if (i % 10 == 0) {
            text += "G36*\nX" + std::to_string(x) + "Y" + std::to_string(y) + "D02*\nX" + std::to_string(x + 200) +
                    "D01*\nY" + std::to_string(y + 200) + "D01*\nX" + std::to_string(x) + "D01*\nY" +
                    std::to_string(y) + "D01*\nG37*\n";
        }
    }
    return text + "M02*\n";
}

// ---- The rare fragments -------------------------------------------------

// vsnprintf's text of the value, in the "C" locale whatever the thread's.
std::string InTheCLocale(const char* format, double value) {
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = uselocale(c);
    char text[FIXED_TEXT_SIZE];
    snprintf(text, sizeof text, format, value);
    uselocale(previous);
    freelocale(c);
    return text;
}

// The decimals of an aperture's size: "%f" as the C library writes it in
// the "C" locale.
TEST(WriterFormat, FixedDecimalsAsTheCLibraryWritesThem) {
    std::vector<double> values = HardDoubles();
    std::vector<double> more = RandomDoubles();
    values.insert(values.end(), more.begin(), more.begin() + 5000);
    values.insert(values.end(), more.end() - 5000, more.end());
    for (double value : values) {
        char fixed[FIXED_TEXT_SIZE];
        ASSERT_EQ(std::string(FormatFixed(value, fixed)), InTheCLocale("%f", value)) << Bits(value);
    }
}

// WriteText formats with the C library, whatever the conversions; a text
// longer than the buffer is written whole, and a null format writes
// nothing.
TEST(WriterFormat, WriteTextWritesTheCLibrarysText) {
    OutputPath out("other.gbr");
    GerberWriter writer;
    memset(&writer, 0, sizeof writer);
    writer.fileHandle = FileOpen(out.path.c_str(), IK_OPEN_TEXT | 0x302, IK_MODE_WRITE);
    ASSERT_GE(writer.fileHandle, 0);
    EXPECT_EQ(WriteText(&writer, "%x|%5d|%.2f|%s|%%|", 255, 42, 2.5, "text"), ResultSuccess);
    EXPECT_EQ(WriteText(&writer, "X%.0fY%.0fI%.0f*", 1e300, -1e300, 0.5), ResultSuccess); // longer than the buffer
    EXPECT_EQ(WriteText(&writer, nullptr), ResultSuccess);
    EXPECT_GE(FileFlush(writer.fileHandle), 0);
    FileClose(writer.fileHandle);
    char expected[2048];
    snprintf(expected, sizeof expected, "ff|   42|2.50|text|%%|X%.0fY%.0fI0*", 1e300, -1e300);
    EXPECT_EQ(ReadFileBytes(out.path), expected);
}

// ---- The last write-out -------------------------------------------------

TEST(WriterFlush, FailedLastWriteOutMakesTheSaveFail) {
    FaultReset reset;
    TestDrawing drawing;
    ASSERT_EQ(LoadGerberText(Board(3), drawing.get()), 1);
    OutputPath out("last.gbr");
    ASSERT_EQ(SaveDrawing(drawing.get(), out.path.c_str()), ResultSuccess);
    ASSERT_EQ(KernelCallCount(IK_FAULT_FLUSH), 1) << "a small file reaches the disk in the final flush alone";
    std::string full = ReadFileBytes(out.path);
    ASSERT_EQ(full.substr(full.size() - kTrailer.size()), kTrailer);

    KernelTrackBlocks(1);
    KernelFailAt(IK_FAULT_FLUSH, 1);
    EXPECT_EQ(SaveDrawing(drawing.get(), out.path.c_str()), ResultWriteFailed);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    KernelTrackBlocks(0);
    EXPECT_EQ(ReadFileBytes(out.path), "") << "the held bytes were lost";

    // The same through fltSave.
    KernelFailAt(IK_FAULT_FLUSH, 1);
    EXPECT_EQ(testsupport::SaveVector(drawing.get(), out.path), ResultWriteFailed);
}

// Every write-out of a save that crosses many buffers, failed in turn: -5,
// what reached the file is the start of the full text, never its trailer.
TEST(WriterFlush, FailureAtEveryWriteOutIsAFailedSave) {
    FaultReset reset;
    TestDrawing drawing;
    ASSERT_EQ(LoadGerberText(Board(6000), drawing.get()), 1);
    OutputPath out("every.gbr");
    ASSERT_EQ(SaveDrawing(drawing.get(), out.path.c_str()), ResultSuccess);
    const int64_t flushes = KernelCallCount(IK_FAULT_FLUSH);
    const std::string full = ReadFileBytes(out.path);
    ASSERT_GE(flushes, 4);
    size_t previous = 0;
    for (int64_t n = 1; n <= flushes + 1; ++n) {
        SCOPED_TRACE("failing write-out " + std::to_string(n) + " of " + std::to_string(flushes));
        KernelFailAt(IK_FAULT_FLUSH, n);
        int32_t result = SaveDrawing(drawing.get(), out.path.c_str());
        KernelFailAt(IK_FAULT_FLUSH, 0);
        std::string text = ReadFileBytes(out.path);
        if (n > flushes) {
            EXPECT_EQ(result, ResultSuccess);
            EXPECT_TRUE(text == full);
            continue;
        }
        EXPECT_EQ(result, ResultWriteFailed);
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << "the start of the full text";
        EXPECT_LT(text.size(), full.size());
        if (n > 1) {
            EXPECT_GT(text.size(), previous) << "each write-out adds to the file";
        }
        previous = text.size();
    }
}

// A device that is full: the save fails, whether the bytes fail at a
// write-out inside the passes or at the last one.
TEST(WriterFlush, FullDeviceIsAFailedSave) {
    FaultReset reset;
    struct stat info;
    if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full on this system";
    for (int count : {1, 3, 6000}) {
        SCOPED_TRACE(count);
        TestDrawing drawing;
        ASSERT_EQ(LoadGerberText(Board(count), drawing.get()), 1);
        EXPECT_EQ(SaveDrawing(drawing.get(), "/dev/full"), ResultWriteFailed);
    }
}

} // namespace
