// The source reader and its lexical routines: block boundaries, the end of
// the file, the step back over a refill, the integer reader and the skips,
// and a reader whose buffer could not be grown.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Common/file.h"
#include "Common/numbers.h"
#include "Common/parser.h"
#include "Common/results.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"

namespace {

// A reader on a temporary file, opened the way ParseGerber opens it.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        KernelTrackBlocks(1);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        KernelResetCounters();
    }
    void TearDown() override {
        Close();
        KernelFailAt(IK_FAULT_ALLOC, 0);
        EXPECT_EQ(KernelLiveBlockCount(), 0) << "a reader block is still held";
        KernelTrackBlocks(0);
    }

    // Opens the reader on the bytes; false when the file cannot be made.
    bool Open(const std::string& bytes) {
        path_ = testsupport::WriteTempFile(bytes);
        if (path_.empty()) return false;
        handle_ = FileOpen(path_.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
        if (handle_ == -1) return false;
        context_ = ParseContext{};
        if (OpenReader(reader(), handle_) != 1) return false;
        ResetBlock(reader());
        FillBlock(reader());
        return true;
    }
    void Close() {
        CloseReader(reader());
        if (handle_ != -1) FileClose(handle_);
        handle_ = -1;
        if (!path_.empty()) remove(path_.c_str());
        path_.clear();
    }
    // Advances n times; the last character.
    char AdvanceBy(int n) {
        char c = 0;
        for (int i = 0; i < n; ++i) c = Advance(reader());
        return c;
    }
    SourceReader* reader() { return &context_.reader; }

    ParseContext context_{};
    std::string path_;
    int64_t handle_ = -1;
};

// A text of n characters without a NUL and without runs that repeat at the
// block size, so a misplaced block shows.
std::string Pattern(size_t n) {
    std::string text(n, ' ');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 13) % 26);
    return text;
}

TEST_F(ReaderTest, EveryCharacterOnceAcrossBlocksThenZeroPastTheEnd) {
    for (size_t size : {1u, 10u, 1023u, 1024u, 1025u, 2048u, 3001u}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        std::string text = Pattern(size);
        ASSERT_TRUE(Open(text));
        EXPECT_EQ(reader()->remaining, static_cast<int64_t>(size));
        EXPECT_EQ(PreviousChar(reader()), 0) << "nothing before the first character";
        for (size_t i = 0; i < size; ++i) {
            char c = Advance(reader());
            ASSERT_EQ(c, text[i]) << "at byte " << i;
            ASSERT_EQ(CurrentChar(reader()), text[i]);
            ASSERT_EQ(reader()->remaining, static_cast<int64_t>(size - 1 - i)) << "at byte " << i;
            if (i > 0) {
                ASSERT_EQ(PreviousChar(reader()), text[i - 1]) << "at byte " << i;
            }
        }
        // One past the end: a 0, and remaining negative (for a file of a
        // whole number of blocks this is a refill that reads nothing).
        EXPECT_EQ(Advance(reader()), 0);
        EXPECT_LT(reader()->remaining, 0);
        EXPECT_EQ(CurrentChar(reader()), 0);
        EXPECT_EQ(Advance(reader()), 0) << "further reads stay at the end";
        EXPECT_LT(reader()->remaining, 0);
        Close();
    }
}

TEST_F(ReaderTest, StepBackOverARefillInsertsThePreviousBlocksLastByte) {
    std::string text = Pattern(1500);
    ASSERT_TRUE(Open(text));
    EXPECT_EQ(AdvanceBy(1025), text[1024]); // the first character of the second block
    EXPECT_EQ(reader()->position, 0);
    EXPECT_EQ(StepBack(reader()), 1);
    EXPECT_EQ(CurrentChar(reader()), text[1023]);
    EXPECT_EQ(reader()->remaining, 1500 - 1024);
    EXPECT_EQ(reader()->inserted, 1);
    // Reading on gives the rest of the file unchanged.
    for (size_t i = 1024; i < text.size(); ++i) ASSERT_EQ(Advance(reader()), text[i]) << "at byte " << i;
    EXPECT_EQ(reader()->remaining, 0);
    EXPECT_EQ(Advance(reader()), 0);
    EXPECT_LT(reader()->remaining, 0);
}

TEST_F(ReaderTest, StepBackAfterTheEmptyRefillOfAWholeBlockLandsOnTheLastByte) {
    std::string text = Pattern(1024);
    ASSERT_TRUE(Open(text));
    EXPECT_EQ(AdvanceBy(1025), 0);
    EXPECT_LT(reader()->remaining, 0);
    EXPECT_EQ(StepBack(reader()), 1);
    EXPECT_EQ(CurrentChar(reader()), text[1023]);
    EXPECT_EQ(reader()->remaining, 0) << "back on the last character";
    EXPECT_EQ(Advance(reader()), 0);
    EXPECT_LT(reader()->remaining, 0);
}

TEST_F(ReaderTest, StepBackInsideABlockAndAtTheStartOfTheFile) {
    ASSERT_TRUE(Open("G01*X1*"));
    EXPECT_EQ(Advance(reader()), 'G');
    EXPECT_EQ(StepBack(reader()), 2) << "nothing before the first character";
    EXPECT_EQ(CurrentChar(reader()), 'G');
    EXPECT_EQ(reader()->remaining, 6);
    EXPECT_EQ(AdvanceBy(3), '*');
    EXPECT_EQ(StepBack(reader()), 1);
    EXPECT_EQ(CurrentChar(reader()), '1');
    EXPECT_EQ(reader()->remaining, 4);
    EXPECT_EQ(Advance(reader()), '*');
}

// The span that the scanners take characters from: at every place of a
// file of two blocks and a bit (before the first character, inside a block,
// at its end, after a step back over a refill, near the end of the input)
// its bytes are the characters Advance would give, it never reaches the
// last character of the input, and consuming n of them leaves the reader
// exactly where n calls of Advance leave it (or n + 1 calls and a step
// back, for ConsumeBefore).
TEST_F(ReaderTest, SpansGiveWhatAdvanceGivesAndConsumeKeepsTheReader) {
    const std::string text = Pattern(2100);
    struct Place {
        int advances; // Advance calls from the opened reader
        int stepBack; // then one StepBack
    };
    const Place places[] = {{0, 0},    {1, 0},    {2, 0},    {500, 0},  {1000, 0}, {1023, 0}, {1024, 0}, {1025, 0},
                            {1025, 1}, {1026, 1}, {2080, 0}, {2098, 0}, {2099, 0}, {2100, 0}, {2101, 0}};
    const int counts[] = {1, 2, 7, 8, 16, 17, 40};
    for (const Place& place : places) {
        for (int n : counts) {
            SCOPED_TRACE("after " + std::to_string(place.advances) + " advances" +
                         (place.stepBack ? " and a step back" : "") + ", " + std::to_string(n) + " characters");
            ASSERT_TRUE(Open(text));
            AdvanceBy(place.advances);
            if (place.stepBack) {
                ASSERT_EQ(StepBack(reader()), 1);
            }
            SourceReader before = *reader();
            ReaderSpan span = LookAhead(reader());
            int32_t length = SpanLength(span);
            EXPECT_LE(length, span.readable);
            EXPECT_TRUE(length == 0 || length < reader()->remaining) << "the input's last character stays outside";
            if (reader()->position < 0) {
                EXPECT_EQ(length, 0) << "before a block's first character";
            }
            std::string seen(span.bytes, span.bytes + length);
            for (bool stepped : {false, true}) {
                int take = stepped ? n + 1 : n;
                if (take > length) continue;
                *reader() = before;
                if (stepped) {
                    ConsumeBefore(reader(), n);
                } else {
                    Consume(reader(), n);
                }
                SourceReader consumed = *reader();
                *reader() = before;
                for (int i = 0; i < take; ++i) ASSERT_EQ(Advance(reader()), seen[i]) << "span byte " << i;
                if (stepped) {
                    ASSERT_EQ(StepBack(reader()), 1);
                }
                EXPECT_EQ(consumed.position, reader()->position);
                EXPECT_EQ(consumed.remaining, reader()->remaining);
                EXPECT_EQ(consumed.previousChar, reader()->previousChar);
                EXPECT_EQ(CurrentChar(&consumed), CurrentChar(reader()));
            }
            *reader() = before;
            Close();
        }
    }
}

TEST_F(ReaderTest, WhitespaceTestAndSkips) {
    // Only the four whitespace characters are insignificant; control
    // characters and NUL are significant.
    ASSERT_TRUE(Open(std::string(" \t\r\n\x01\x1e*", 7) + std::string(1, '\0') + "X"));
    const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 1};
    for (int e : expected) {
        Advance(reader());
        EXPECT_EQ(IsSignificant(&context_), e) << "byte " << int(CurrentChar(reader()));
    }
    Close();

    ASSERT_TRUE(Open("G  \r\n\t X*"));
    Advance(reader());
    Advance(reader());
    EXPECT_EQ(SkipWhitespace(&context_), 1);
    EXPECT_EQ(CurrentChar(reader()), 'X');
    EXPECT_EQ(SkipWhitespace(&context_), 1) << "already on a significant character";
    EXPECT_EQ(CurrentChar(reader()), 'X');
    Close();

    ASSERT_TRUE(Open("G   "));
    Advance(reader());
    Advance(reader());
    EXPECT_EQ(SkipWhitespace(&context_), 0) << "only whitespace up to the end";
}

TEST_F(ReaderTest, SkipCommentStopsOnAnyTerminator) {
    struct Case {
        const char* text;
        int32_t result;
        char endsOn;
    } cases[] = {
        {"G04 a comment*X", 1, '*'}, {"G04 to the percent%X", 1, '%'}, {"G04 line end\nX", 1, '\n'},
        {"G04 return\rX", 1, '\r'},  {"G04 never ends", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        AdvanceBy(3); // on the '4'
        EXPECT_EQ(SkipComment(&context_), c.result);
        if (c.result == 1) {
            EXPECT_EQ(CurrentChar(reader()), c.endsOn);
        }
        Close();
    }
}

TEST_F(ReaderTest, SkipToDPassesOnlyWhitespaceAndStars) {
    struct Case {
        const char* text;
        int32_t result;
        char endsOn;
    } cases[] = {
        {"G54*D10*", 1, 'D'}, {"G54 *\n d10*", 1, 'd'},
        {"G54X10*", 0, 'X'},  {"G54", ResultEndOfInput, 0}, // the input ends right after the code
        {"G54   ", 1, ' '},                                 // stops on the file's last character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        AdvanceBy(3); // on the '4'
        EXPECT_EQ(SkipToD(reader()), c.result);
        EXPECT_EQ(CurrentChar(reader()), c.endsOn);
        Close();
    }
}

TEST_F(ReaderTest, ReadIntegerCases) {
    struct Case {
        const char* text; // the reader starts on its first character
        int32_t maxDigits;
        int32_t value;
        char endsOn; // the current character afterwards
        char next;   // what the next Advance gives
    } cases[] = {
        {"G017*", 2, 1, '1', '7'},
        {"G 1 2*", 10, 12, '2', '*'},
        {"G*", 10, ResultNoNumber, 'G', '*'},
        {"G-5*", 10, ResultNoNumber, 'G', '-'},
        {"D0010*", 10, 10, '0', '*'},
        {"D2147483647*", 10, 2147483647, '7', '*'},
        {"D2147483648*", 10, INT32_MAX, '8', '*'},
        {"D4294967306*", 10, INT32_MAX, '6', '*'},  // never wraps round to D10
        {"D99999999999*", 10, INT32_MAX, '9', '9'}, // the eleventh digit is left
        {"G01", 10, 0, '0', '1'},                   // the file's last digit is not taken
        {"G1", 10, ResultNoNumber, 'G', '1'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        Advance(reader());
        EXPECT_EQ(ReadInteger(reader(), c.maxDigits), c.value);
        EXPECT_EQ(CurrentChar(reader()), c.endsOn);
        EXPECT_EQ(Advance(reader()), c.next);
        Close();
    }
}

// A number is read where it stands: inside a block it takes no memory at
// all, so no failing allocation can touch it.  Its only want of memory is
// the step back over the start of a block (the number ends on the block's
// first byte): that failure gives -1, from either reader.
TEST_F(ReaderTest, NumbersWantMemoryOnlyForTheStepBackOverABlock) {
    ASSERT_TRUE(Open("G01*X-25*"));
    Advance(reader());
    KernelResetCounters();
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(ReadInteger(reader(), 2), 1);
    EXPECT_EQ(Advance(reader()), '*');
    Advance(reader());
    const NumberFormat plain = {0, 0};
    double value = 0;
    EXPECT_EQ(ReadNumber(reader(), &plain, 20, &value), ResultSuccess);
    EXPECT_EQ(value, -25);
    EXPECT_EQ(KernelCallCount(IK_FAULT_ALLOC), 0) << "no block for a number";
    KernelFailAt(IK_FAULT_ALLOC, 0);
    Close();

    struct Case {
        const char* text; // its '*' is the second block's first byte
        bool integer;
    } cases[] = {{"G12*X", true}, {"X-1.5*Y", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = std::string(1024 - (strlen(c.text) - 2), '\n') + c.text;
        ASSERT_TRUE(Open(text));
        EXPECT_EQ(AdvanceBy(1024 - static_cast<int>(strlen(c.text) - 2) + 1), c.text[0]);
        KernelFailAt(IK_FAULT_ALLOC, 1);
        if (c.integer) {
            EXPECT_EQ(ReadInteger(reader(), 10), ResultNoMemory);
        } else {
            EXPECT_EQ(ReadNumber(reader(), &plain, 20, &value), ResultNoMemory);
        }
        EXPECT_EQ(reader()->buffer, nullptr) << "the reader is at the end of its input";
        KernelFailAt(IK_FAULT_ALLOC, 0);
        Close();
    }
}

TEST_F(ReaderTest, ReadIntegerEndingOnTheFirstByteOfABlock) {
    // The '*' after the digits is the second block's first byte: the step
    // back re-inserts the last digit.
    std::string text = std::string(1021, '\n') + "G12*X";
    ASSERT_TRUE(Open(text));
    EXPECT_EQ(AdvanceBy(1022), 'G');
    EXPECT_EQ(ReadInteger(reader(), 10), 12);
    EXPECT_EQ(CurrentChar(reader()), '2');
    EXPECT_EQ(Advance(reader()), '*');
    EXPECT_EQ(Advance(reader()), 'X');
    EXPECT_EQ(reader()->remaining, 0);
}

TEST_F(ReaderTest, AFailedGrowthLeavesTheReaderAtTheEndWithoutItsBuffer) {
    std::string text = Pattern(1500);
    ASSERT_TRUE(Open(text));
    AdvanceBy(1025);
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(StepBack(reader()), -1);
    EXPECT_EQ(reader()->buffer, nullptr);
    EXPECT_EQ(KernelLiveBlockCount(), 0) << "the buffer is released";
    // Every routine now sees the end of the input and nothing else.
    EXPECT_LT(reader()->remaining, 0);
    EXPECT_EQ(CurrentChar(reader()), 0);
    EXPECT_EQ(Advance(reader()), 0);
    EXPECT_LT(reader()->remaining, 0);
    EXPECT_EQ(StepBack(reader()), -1);
    EXPECT_LT(reader()->remaining, 0);
    ResetBlock(reader());
    EXPECT_EQ(FillBlock(reader()), -7);
    EXPECT_EQ(Advance(reader()), 0);
    EXPECT_EQ(SkipComment(&context_), 0);
    EXPECT_EQ(SkipToD(reader()), ResultEndOfInput);
    EXPECT_EQ(ReadInteger(reader(), 10), ResultNoMemory);
    EXPECT_EQ(KernelLiveBlockCount(), 0);
    CloseReader(reader());
    CloseReader(reader());
}

TEST_F(ReaderTest, OpenReaderWithoutMemory) {
    path_ = testsupport::WriteTempFile("G01*\n");
    handle_ = FileOpen(path_.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    ASSERT_NE(handle_, -1);
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(OpenReader(reader(), handle_), -1);
    EXPECT_EQ(reader()->buffer, nullptr);
    EXPECT_LT(reader()->remaining, 0);
    EXPECT_EQ(Advance(reader()), 0);
}

} // namespace
