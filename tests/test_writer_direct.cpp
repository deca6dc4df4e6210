// The writer's word writer (coordinate words, D codes, flashes, arcs,
// aperture selections) against WriteText, the C library's formatting, with
// the format each fragment stands for: the same bytes in every rounding
// mode, one FileWrite per fragment, the same results when the write or the
// memory for a long fragment fails.
#include <fenv.h>
#include <float.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Common/gerberwriter.h"
#include "Common/results.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"
#include "support/doubles.h"
#include "support/host_calls.h"

namespace {

using testsupport::HardDoubles;
using testsupport::RandomDoubles;
using testsupport::ReadFileBytes;

// A GerberWriter on a fresh output file of its own.
struct OutputWriter {
    std::string path;
    GerberWriter writer;
    explicit OutputWriter(const char* name)
        : path(std::string("/tmp/gerbfilt_wd_") + std::to_string(getpid()) + "_" + name) {
        memset(&writer, 0, sizeof writer);
        writer.fileHandle = FileOpen(path.c_str(), IK_OPEN_TEXT | 0x302, IK_MODE_WRITE);
    }
    ~OutputWriter() {
        if (writer.fileHandle >= 0) FileClose(writer.fileHandle);
        unlink(path.c_str());
    }
    std::string Bytes() {
        FileFlush(writer.fileHandle);
        return ReadFileBytes(path);
    }
};

// Values whose "%.0f" the direct path could get wrong: every digit count
// and its edges (powers of ten and of two, their neighbours and the halves
// beside them, including the 10^8 and 2^32 steps of the digit writer and
// the 2^53 end of the direct path), ties, negative zero and values that
// round to it, and the values that go to WriteText (huge, infinite, NaN).
std::vector<double> EdgeValues() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  2.5,
                                  -2.5,
                                  0.4,
                                  -0.4,
                                  0.6,
                                  -0.6,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  1e-300,
                                  -1e-300,
                                  DBL_TRUE_MIN,
                                  4503599627370495.5,
                                  4503599627370496.5,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  -9007199254740992.0,
                                  9007199254740994.0,
                                  1e20,
                                  -1e300,
                                  DBL_MAX,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  -NAN};
    for (double p = 1; p <= 1e17; p *= 10) {
        for (double edge : {p, p - 1, p + 1, p - 0.5, p + 0.5}) {
            values.push_back(edge);
            values.push_back(-edge);
            values.push_back(nextafter(edge, 0.0));
            values.push_back(nextafter(edge, INFINITY));
        }
    }
    for (int e = 0; e <= 54; ++e) {
        double p = ldexp(1.0, e);
        for (double edge : {p, p - 1, p + 1, p - 0.5, p + 0.5}) {
            values.push_back(edge);
            values.push_back(-edge);
        }
    }
    std::mt19937_64 random(5150);
    std::uniform_int_distribution<int> digits(0, 17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        double value = unit(random) * pow(10.0, digits(random));
        values.push_back(i % 2 ? -value : value);
        values.push_back(floor(value) + 0.5);
    }
    return values;
}

// Runs direct(writer, n) and the WriteText call it stands for on two
// writers for n = 0 .. count - 1: the files must be the same, each direct
// call one FileWrite, and the results equal.
void ExpectSameAsWriteText(const char* name, size_t count, const std::function<int32_t(GerberWriter*, size_t)>& direct,
                           const std::function<int32_t(GerberWriter*, size_t)>& formatted) {
    OutputWriter ours("ours"), theirs("theirs");
    ASSERT_GE(ours.writer.fileHandle, 0);
    ASSERT_GE(theirs.writer.fileHandle, 0);
    for (size_t n = 0; n < count; ++n) {
        KernelResetCounters();
        int32_t result = direct(&ours.writer, n);
        ASSERT_EQ(KernelCallCount(IK_FAULT_WRITE), 1) << name << " value " << n;
        ASSERT_EQ(result, formatted(&theirs.writer, n)) << name << " value " << n;
    }
    std::string a = ours.Bytes(), b = theirs.Bytes();
    if (a != b) {
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        size_t from = at > 40 ? at - 40 : 0;
        FAIL() << name << ": the texts part at byte " << at << ": [" << a.substr(from, 80) << "] against ["
               << b.substr(from, 80) << "]";
    }
}

// Each fragment of the word writer with the WriteText format it stands for.
struct Fragment {
    const char* name;
    WordFragment fragment;
    const char* format;
    int32_t words;
};
const Fragment kFragments[] = {
    {"X word", WordX, "X%.0f", 1},
    {"Y word", WordY, "Y%.0f", 1},
    {"flash", WordFlash, "\r\nX%.0fY%.0fD03*", 2},
    {"arc words", WordArc, "X%.0fY%.0fI%.0fJ%.0fD01*", 4},
    {"clockwise arc", WordArcClockwise, "\r\nG75*\r\nG02X%.0fY%.0fI%.0fJ%.0fD01*", 4},
    {"counter-clockwise arc", WordArcCounterclockwise, "\r\nG75*\r\nG03X%.0fY%.0fI%.0fJ%.0fD01*", 4},
};

// Every fragment over the values, in one rounding mode; the words of one
// fragment take different values.
void CompareAll(const std::vector<double>& v) {
    const size_t n = v.size();
    const size_t stride[4] = {1, 7, 5, 11}, offset[4] = {0, 3, 2, 7};
    auto words = [&](size_t i, double* out) {
        for (int k = 0; k < 4; ++k) out[k] = v[(i * stride[k] + offset[k]) % n];
    };
    for (const Fragment& f : kFragments) {
        ExpectSameAsWriteText(
            f.name, n,
            [&](GerberWriter* w, size_t i) {
                double values[4];
                words(i, values);
                return WriteWords(w, f.fragment, values);
            },
            [&](GerberWriter* w, size_t i) {
                double values[4];
                words(i, values);
                return WriteText(w, f.format, values[0], values[1], values[2], values[3]);
            });
    }
}

TEST(WriterDirect, WordsAsWriteTextWritesThemInEveryRoundingMode) {
    std::vector<double> values = EdgeValues();
    std::vector<double> hard = HardDoubles();
    std::vector<double> random = RandomDoubles();
    values.insert(values.end(), hard.begin(), hard.end());
    values.insert(values.end(), random.begin(), random.begin() + 20000);
    values.insert(values.end(), random.end() - 20000, random.end());
    const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const char* names[] = {"to nearest", "upward", "downward", "toward zero"};
    const int saved = fegetround();
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(names[m]);
        ASSERT_EQ(fesetround(modes[m]), 0);
        CompareAll(values);
        fesetround(saved);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

TEST(WriterDirect, WordsOfRandomDoublesAsWriteTextWritesThem) {
    CompareAll(RandomDoubles());
}

TEST(WriterDirect, IntegerWordsAsWriteTextWritesThem) {
    std::vector<int32_t> codes = {0,   1,         2,          3,       4,        9,           10,         11,
                                  99,  100,       999,        1000,    12345678, 99999999,    100000000,  -1,
                                  -10, -99999999, -100000000, INT_MAX, INT_MIN,  INT_MAX - 1, INT_MIN + 1};
    std::mt19937 random(99);
    for (int i = 0; i < 5000; ++i) codes.push_back(static_cast<int32_t>(random()));
    auto word = [&](WordFragment fragment) {
        return [&, fragment](GerberWriter* w, size_t i) {
            double code = codes[i];
            return WriteWords(w, fragment, &code);
        };
    };
    ExpectSameAsWriteText("D code", codes.size(), word(WordOperation),
                          [&](GerberWriter* w, size_t i) { return WriteText(w, "D0%d*", codes[i]); });
    ExpectSameAsWriteText("G54", codes.size(), word(WordSelect),
                          [&](GerberWriter* w, size_t i) { return WriteText(w, "\r\nG54D%d*", codes[i]); });
}

// A failed FileWrite is -5 from every fragment, on the direct path and on
// the one through WriteText; an arc of four huge values is longer than the
// formatting buffer and, without memory for a larger one, is -1 and writes
// nothing, as WriteText's own call is.
TEST(WriterDirect, FailuresAreWriteTextsFailures) {
    const double huge = -1e300;
    for (double value : {12.5, huge, 2.0}) {
        for (int32_t fragment = 0; fragment < WordFragmentCount; ++fragment) {
            OutputWriter out("fail");
            ASSERT_GE(out.writer.fileHandle, 0);
            const double values[4] = {value, 1.0, 2.0, 3.0};
            KernelResetCounters();
            KernelFailAt(IK_FAULT_WRITE, 1);
            int32_t result = WriteWords(&out.writer, static_cast<WordFragment>(fragment), values);
            KernelFailAt(IK_FAULT_WRITE, 0);
            EXPECT_EQ(result, ResultWriteFailed) << value << " fragment " << fragment;
            EXPECT_EQ(out.Bytes(), "");
        }
    }
    OutputWriter out("fail");
    KernelResetCounters();
    KernelFailAt(IK_FAULT_WRITE, 1);
    EXPECT_EQ(WRITE_LITERAL(&out.writer, "\r\nG36*"), ResultWriteFailed);
    KernelFailAt(IK_FAULT_WRITE, 0);

    const double arc[4] = {huge, huge, huge, huge};
    OutputWriter ours("ours"), theirs("theirs");
    KernelResetCounters();
    KernelFailAt(IK_FAULT_ALLOC, 1);
    int32_t direct = WriteWords(&ours.writer, WordArc, arc);
    KernelFailAt(IK_FAULT_ALLOC, 0);
    KernelResetCounters();
    KernelFailAt(IK_FAULT_ALLOC, 1);
    int32_t formatted = WriteText(&theirs.writer, "X%.0fY%.0fI%.0fJ%.0fD01*", huge, huge, huge, huge);
    KernelFailAt(IK_FAULT_ALLOC, 0);
    EXPECT_EQ(direct, ResultNoMemory);
    EXPECT_EQ(direct, formatted);
    EXPECT_EQ(ours.Bytes(), "");
    // With memory, the long fragment is written whole, in one FileWrite.
    KernelResetCounters();
    EXPECT_EQ(WriteWords(&ours.writer, WordArc, arc), ResultSuccess);
    EXPECT_EQ(KernelCallCount(IK_FAULT_WRITE), 1);
    EXPECT_EQ(WriteText(&theirs.writer, "X%.0fY%.0fI%.0fJ%.0fD01*", huge, huge, huge, huge), ResultSuccess);
    std::string text = ours.Bytes();
    EXPECT_GT(text.size(), static_cast<size_t>(WRITE_BUFFER_SIZE));
    EXPECT_EQ(text, theirs.Bytes());
}

} // namespace
