// The writer's output stream: its own formatter gives the C library's
// bytes (in the "C" locale) for every conversion it knows, and a save
// whose held bytes cannot be written out at the end (or anywhere) is a
// failed save, never a success.
#include <gtest/gtest.h>
#include <fenv.h>
#include <float.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "Common/gerberwriter.h"
#include "Common/results.h"
#include "Common/writer.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"
#include "host/VectorKernel.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

namespace {

using testsupport::LoadGerberText;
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

// ---- The formatter ------------------------------------------------------

// FormatText's text and result for a buffer of size bytes (a 32-bit size, so
// that the buffer of size + 1 bytes can be neither empty nor too large).
struct Formatted {
    int32_t length;
    std::string text;
};

Formatted Ours(uint32_t size, const char* format, ...) {
    std::vector<char> buffer(size_t{size} + 1, '#');
    va_list values;
    va_start(values, format);
    int32_t length = FormatText(buffer.data(), size, format, values);
    va_end(values);
    // What it wrote up to a terminator, never past the buffer's end (it
    // writes none into a buffer of size 0).
    return {length, std::string(buffer.data(), strnlen(buffer.data(), buffer.size()))};
}

// vsnprintf's, in the "C" locale whatever the thread's.
Formatted Theirs(uint32_t size, const char* format, ...) {
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = uselocale(c);
    std::vector<char> buffer(size_t{size} + 1, '#');
    va_list values;
    va_start(values, format);
    int length = vsnprintf(buffer.data(), size, format, values);
    va_end(values);
    uselocale(previous);
    freelocale(c);
    return {length, std::string(buffer.data())};
}

std::string Bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    char text[64];
    snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(bits), value);
    return text;
}

// Doubles whose "%.0f" and "%f" are easy to get wrong: halves (ties to even
// and not), values next to halves, negative zero and values that round to
// it, the ends of the exact integer range, huge values, infinities, NaNs.
std::vector<double> HardDoubles() {
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 3.5, 4.5, -0.5, -1.5, -2.5, -3.5, 0.4, -0.4, 0.6, -0.6,
                                  0.49999999999999994, -0.49999999999999994, 0.5000000000000001, 1.4999999999999998,
                                  999.5, 1000.5, 1000.4999999999999, 123456.5, -123456.5, 1e15 + 0.5, 1e15 + 1.5,
                                  -1e15 - 0.5, 1e15 + 0.25, 4503599627370495.5, 4503599627370496.0, 4503599627370497.0,
                                  9007199254740991.0, 9007199254740992.0, 9007199254740994.0, -9007199254740992.0,
                                  9223372036854775808.0, 18446744073709549568.0, 18446744073709551616.0, 1.8e19,
                                  1e20, 1e22, 1e23, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN,
                                  -DBL_TRUE_MIN, 1e-7, 5e-7, 4.9999999999999998e-7, 0.0000005, 0.1, 0.3, 2.675,
                                  1.0000005, 1.0000015, 1e6 - 0.0000005, INFINITY, -INFINITY, NAN, -NAN,
                                  static_cast<double>(INT_MAX) + 0.5, 1000.0 * 2.5405, 25.4 * 0.1234567};
    for (int e = -60; e <= 80; ++e) {
        double power = ldexp(1.0, e);
        values.push_back(power);
        values.push_back(-power);
        values.push_back(nextafter(power, 0.0));
        values.push_back(power + 0.5);
    }
    for (double p = 1; p < 1e23; p *= 10) {
        values.push_back(p);
        values.push_back(p - 0.5);
        values.push_back(p + 0.5);
        values.push_back(nextafter(p + 0.5, INFINITY));
        values.push_back(nextafter(p + 0.5, 0.0));
    }
    return values;
}

// Random doubles (fixed seed): coordinates of every size, any bit pattern
// (NaNs with payloads and negative signs included), exact ties.
std::vector<double> RandomDoubles() {
    std::mt19937_64 random(20240607);
    std::vector<double> values;
    std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-30, 70);
    for (int i = 0; i < 40000; ++i) values.push_back(coordinate(random));
    for (int i = 0; i < 40000; ++i) values.push_back(ldexp(coordinate(random) / 1e6, exponent(random)));
    for (int i = 0; i < 40000; ++i) {
        uint64_t bits = random();
        double value;
        memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (int i = 0; i < 20000; ++i) {
        double whole = static_cast<double>(random() >> (12 + i % 40));  // below 2^52
        values.push_back(whole + 0.5);
        values.push_back(-whole - 0.5);
    }
    return values;
}

TEST(WriterFormat, WholeNumbersAsTheCLibraryWritesThem) {
    std::vector<double> values = HardDoubles();
    std::vector<double> random = RandomDoubles();
    values.insert(values.end(), random.begin(), random.end());
    for (double value : values) {
        Formatted ours = Ours(800, "%.0f", value), theirs = Theirs(800, "%.0f", value);
        ASSERT_EQ(ours.text, theirs.text) << Bits(value);
        ASSERT_EQ(ours.length, theirs.length) << Bits(value);
    }
}

// The C library rounds in the current rounding mode; so does the formatter.
TEST(WriterFormat, WholeNumbersInEveryRoundingMode) {
    std::vector<double> values = HardDoubles();
    std::vector<double> random = RandomDoubles();
    values.insert(values.end(), random.begin(), random.begin() + 20000);
    values.insert(values.end(), random.end() - 20000, random.end());
    const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const char* names[] = {"to nearest", "upward", "downward", "toward zero"};
    const int saved = fegetround();
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(names[m]);
        ASSERT_EQ(fesetround(modes[m]), 0);
        for (double value : values) {
            Formatted ours = Ours(800, "%.0f", value), theirs = Theirs(800, "%.0f", value);
            if (ours.text != theirs.text) {
                fesetround(saved);
                FAIL() << Bits(value) << ": " << ours.text << " against " << theirs.text;
            }
        }
    }
    fesetround(saved);
}

TEST(WriterFormat, IntegersDecimalsAndStrings) {
    std::mt19937 random(77);
    std::vector<int> integers = {0, 1, -1, 9, 10, 11, 99, 100, 101, 999, 1000, 10, 999, 12345, -12345, INT_MAX, INT_MIN,
                                 INT_MAX - 1, INT_MIN + 1};
    for (int i = 0; i < 20000; ++i) integers.push_back(static_cast<int>(random()));
    for (int value : integers) {
        Formatted ours = Ours(800, "%d", value), theirs = Theirs(800, "%d", value);
        ASSERT_EQ(ours.text, theirs.text) << value;
        ASSERT_EQ(ours.length, theirs.length);
    }
    std::vector<double> values = HardDoubles();
    std::vector<double> more = RandomDoubles();
    values.insert(values.end(), more.begin(), more.begin() + 5000);
    values.insert(values.end(), more.end() - 5000, more.end());
    for (double value : values) {
        Formatted ours = Ours(800, "%f", value), theirs = Theirs(800, "%f", value);
        ASSERT_EQ(ours.text, theirs.text) << Bits(value);
        ASSERT_EQ(ours.length, theirs.length);
    }
    for (const char* text : {"", "1.000000", "a longer string of text, with 100% of it copied"}) {
        EXPECT_EQ(Ours(800, "<%s>", text).text, Theirs(800, "<%s>", text).text);
    }
    const char* none = nullptr;
    EXPECT_EQ(Ours(800, "%s", none).text, "(null)");
}

// The formats the writer uses, whole and cut to every buffer size.
TEST(WriterFormat, WriterFormatsWholeAndCut) {
    const double x = 1234.5, y = -0.4, i = 2.5, j = 1e15 + 0.5;
    const struct {
        Formatted ours, theirs;
    } cases[] = {
        {Ours(800, "\r\nG75*\r\nG02X%.0fY%.0fI%.0fJ%.0fD01*", x, y, i, j),
         Theirs(800, "\r\nG75*\r\nG02X%.0fY%.0fI%.0fJ%.0fD01*", x, y, i, j)},
        {Ours(800, "\r\n%%ADD%dC,%sX%s*%%", 10, "0.010000", "0.005000"),
         Theirs(800, "\r\n%%ADD%dC,%sX%s*%%", 10, "0.010000", "0.005000")},
        {Ours(800, "D0%d*", 2), Theirs(800, "D0%d*", 2)},
        {Ours(800, "%%LPD*%%"), Theirs(800, "%%LPD*%%")},
        {Ours(800, "\r\nX%.0fY%.0fD03*", 1e300, -INFINITY), Theirs(800, "\r\nX%.0fY%.0fD03*", 1e300, -INFINITY)},
        {Ours(800, ""), Theirs(800, "")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ours.text, c.theirs.text);
        EXPECT_EQ(c.ours.length, c.theirs.length);
    }
    const char* format = "\r\n%%ADD%dC,%sX%s*%%X%.0fY%.0f%fD0%d*";
    for (uint32_t size = 1; size <= 80; ++size) {
        SCOPED_TRACE(size);
        Formatted ours = Ours(size, format, -42, "0.1", "0.2", -123456.5, 98765.5, 0.125, 3);
        Formatted theirs = Theirs(size, format, -42, "0.1", "0.2", -123456.5, 98765.5, 0.125, 3);
        EXPECT_EQ(ours.text, theirs.text);
        EXPECT_EQ(ours.length, theirs.length);
    }
    EXPECT_EQ(Ours(0, "X%.0f", 1.0).length, -1);
}

// Conversions the writer does not use are not the formatter's: -1, and
// WriteText gives them to the C library.
TEST(WriterFormat, OtherConversionsGoToTheCLibrary) {
    for (const char* format : {"%x", "%5d", "%.1f", "%.0g", "%ld", "%u", "%c", "%"}) {
        EXPECT_EQ(Ours(800, format, 17).length, -1) << format;
    }
    OutputPath out("other.gbr");
    GerberWriter writer;
    memset(&writer, 0, sizeof writer);
    writer.fileHandle = FileOpen(out.path.c_str(), IK_OPEN_TEXT | 0x302, IK_MODE_WRITE);
    ASSERT_GE(writer.fileHandle, 0);
    EXPECT_EQ(WriteText(&writer, "%x|%5d|%.2f|", 255, 42, 2.5), ResultSuccess);
    EXPECT_EQ(WriteText(&writer, "X%.0fY%.0fI%.0f*", 1e300, -1e300, 0.5), ResultSuccess);  // longer than the buffer
    EXPECT_EQ(WriteText(&writer, nullptr), ResultSuccess);
    EXPECT_GE(FileFlush(writer.fileHandle), 0);
    FileClose(writer.fileHandle);
    char expected[2048];
    snprintf(expected, sizeof expected, "ff|   42|2.50|X%.0fY%.0fI0*", 1e300, -1e300);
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

}  // namespace
