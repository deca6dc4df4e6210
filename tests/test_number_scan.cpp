// The number readers wherever a number stands: ReadNumber and ReadInteger
// take a number at once when it lies well inside the block, a word at a
// time or one character at a time near the block's end, across a refill,
// and near the end of the file.  Whichever way a number is read, its value
// (to the bit), the character the reader is left on and the character the
// next Advance gives must be the same; a few values are checked outright.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/file.h"
#include "Common/numbers.h"
#include "Common/parser.h"
#include "Common/state.h"
#include "host/ImagingKernel.h"
#include "support/corpus.h"

namespace {

// What a read left behind.
struct Outcome {
    double value = 0; // ReadNumber's result, or ReadInteger's
    int64_t at = -1;  // index in the text of the character the reader is on
    char current = 0;
    char next = 0; // what the next Advance gives
    bool operator==(const Outcome& other) const {
        return std::memcmp(&value, &other.value, sizeof value) == 0 && at == other.at && current == other.current &&
               next == other.next;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "value " << o.value << " at " << o.at << " on '" << o.current << "' then '" << o.next << "'";
}

// Where the number stands in the file: `lead` line feeds before it, and
// `tail` bytes of the text after it (line feeds) so that the end of the
// file is near or far.
struct Placement {
    size_t lead;
    size_t tail;
};

enum class Reader { Number, Integer };

struct ReadSetup {
    Reader reader;
    int32_t limit;    // maxChars or maxDigits
    int32_t axis;     // ReadNumber's axis
    int32_t trailing; // 1: the format pads numbers on the right
};

// Reads the text's number with the reader standing on the text's first
// character (the command letter).  The value is ReadInteger's result as a
// double for the integer reader.
Outcome ReadAt(const std::string& text, const Placement& place, const ReadSetup& setup) {
    Outcome outcome;
    std::string bytes = std::string(place.lead, '\n') + text + std::string(place.tail, '\n');
    std::string path = testsupport::WriteTempFile(bytes);
    EXPECT_FALSE(path.empty());
    int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    EXPECT_NE(handle, -1);
    ParseContext context{};
    ResetGraphicsState(&context.state, 0);
    if (setup.trailing) {
        context.state.trailingZeros = 1;
        context.state.zeroOmission = 'T';
        context.state.integerDigitsX = 2;
        context.state.decimalDigitsX = 4;
    }
    SourceReader* reader = &context.reader;
    if (OpenReader(reader, handle) == 1) {
        ResetBlock(reader);
        FillBlock(reader);
        int64_t size = reader->remaining;
        for (size_t i = 0; i <= place.lead; ++i) Advance(reader);
        if (setup.reader == Reader::Number) {
            // the failures as the values the host's readers gave them
            double value = 0;
            NumberFormat format = AxisNumberFormat(&context.state, setup.axis);
            int32_t read = ReadNumber(reader, &format, setup.limit, &value);
            outcome.value = read == 1 ? value : read == -1 ? NumberNoMemory : NumberMissing;
        } else {
            outcome.value = ReadInteger(reader, setup.limit);
        }
        outcome.at = size - 1 - reader->remaining - static_cast<int64_t>(place.lead);
        outcome.current = CurrentChar(reader);
        outcome.next = Advance(reader);
    }
    CloseReader(reader);
    FileClose(handle);
    remove(path.c_str());
    return outcome;
}

// The places a number is tried at: far inside the first block, across
// the end of the first block at every offset, and with the end of the
// file right behind it or far away.
std::vector<Placement> Placements() {
    std::vector<Placement> places;
    for (size_t tail : {size_t{0}, size_t{1}, size_t{40}}) {
        places.push_back({0, tail});
        places.push_back({300, tail});
        for (size_t lead = 990; lead <= 1030; ++lead) places.push_back({lead, tail});
    }
    return places;
}

// Every placement of the text gives the same outcome as the first one
// (far inside the block, the end of the file far away), and that one is
// the expected value when one is given.
void ExpectSameEverywhere(const std::string& text, const ReadSetup& setup, const double* expected) {
    SCOPED_TRACE(text);
    Outcome reference = ReadAt(text, {300, 40}, setup);
    if (expected) {
        EXPECT_EQ(reference.value, *expected);
    }
    for (const Placement& place : Placements()) {
        // Right at the end of the file the last digit is not taken, so
        // only placements that leave the text's end character in place
        // compare with the reference.
        if (place.tail == 0 && text.back() >= '0' && text.back() <= '9') continue;
        SCOPED_TRACE(testing::Message() << "lead " << place.lead << ", tail " << place.tail);
        EXPECT_EQ(ReadAt(text, place, setup), reference);
    }
}

TEST(NumberScan, ReadNumberGivesTheSameWhereverTheNumberStands) {
    const ReadSetup setup = {Reader::Number, 20, AxisX, 0};
    struct Case {
        const char* text;
        bool checked; // the value below is expected
        double value;
    } cases[] = {
        {"X1500Y", true, 1500},
        {"X-250*", true, -250},
        {"X+7D", true, 7},
        {"X-1*", true, -1.00001},
        {"X-9*", true, -9.00001},
        {"X9*", true, 9},
        {"X0*", true, 0},
        {"X-0*", true, -0.0},
        {"X12345678*", true, 12345678},
        {"X123456789D", true, 123456789},
        {"X-1234567812345678Y", true, -1234567812345678.0},
        {"X123456789012345*", true, 123456789012345.0},
        {"X-123456789012345*", true, -123456789012345.0}, // the longest number taken at once
        {"X1234567890123456*", true, 1234567890123456.0},
        {"X12345678901234567*", true, 12345678901234567.0},
        {"X00000000000000000001*", true, 1},  // 20 characters, all taken
        {"X000000000000000000015*", true, 1}, // the 21st is left
        {"X99999999999999999999*", true, 99999999999999999999.0},
        {"X1.5*", true, 1.5},
        {"X-.25Y", true, -0.25},
        {"X12-3Y", true, 12},
        {"X1 5 00Y", true, 1500},
        {"X12\n34*", true, 1234},
        {"X1234567 8*", true, 12345678},
        {"X*", true, -9},
        {"X-*", true, 0},
        {"X--1*", true, 0},
        {"X+-1*", true, 0},
        {"X.*", true, 0},
        {"X1e5*", true, 1},
    };
    for (const Case& c : cases) ExpectSameEverywhere(c.text, setup, c.checked ? &c.value : nullptr);
}

TEST(NumberScan, PaddedNumbersGiveTheSameWhereverTheyStand) {
    // Format 2.4, trailing zeros omitted: X and Y words are padded to six
    // digits, the other axis is not.
    const ReadSetup padded = {Reader::Number, 20, AxisX, 1};
    const ReadSetup other = {Reader::Number, 20, AxisOther, 1};
    const double fifteen = 150000, minus = -150000, none = 0, one = 1, fifteenOther = 15;
    ExpectSameEverywhere("X15D", padded, &fifteen);
    ExpectSameEverywhere("X-15D", padded, &minus);
    ExpectSameEverywhere("XD", padded, &none);
    ExpectSameEverywhere("X0000001*", padded, &one);
    ExpectSameEverywhere("X15D", other, &fifteenOther);
}

TEST(NumberScan, ShortLimitsGiveTheSameWhereverTheNumberStands) {
    const ReadSetup setup = {Reader::Number, 6, AxisOther, 0};
    const double six = 123456, sign = -12345;
    ExpectSameEverywhere("X12345678*", setup, &six);
    ExpectSameEverywhere("X-1234567*", setup, &sign);
}

TEST(NumberScan, LongDecimalsConvertCorrectlyRoundedWhereverTheyStand) {
    // More than 15 significant digits or 22 decimals: the digits so far go
    // on as a run of any length; the value is the nearest double to the
    // decimal written, as the compiler rounds the same literal.
    const ReadSetup setup = {Reader::Number, 40, AxisOther, 0};
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"X.00000000000000000000000123*", .00000000000000000000000123},
        {"X-12345678901234567.891*", -12345678901234567.891},
        {"X1.2345678901234567890123*", 1.2345678901234567890123},
        {"X0000000012345678.90123456*", 12345678.90123456},
        {"X000000001234567890123456*", 1234567890123456.0},
        {"X9007199254740993*", 9007199254740993.0}, // halfway: rounds to even
        {"X1234567890123456.5.5*", 1234567890123456.5},
        {"X12345678901234567-1*", 12345678901234567.0},
    };
    for (const Case& c : cases) ExpectSameEverywhere(c.text, setup, &c.value);
}

TEST(NumberScan, ReadIntegerGivesTheSameWhereverTheNumberStands) {
    struct Case {
        const char* text;
        int32_t maxDigits;
        double value;
    } cases[] = {
        {"D02*", 10, 2},
        {"D01X", 10, 1}, // two digits, taken at once
        {"G54D10*", 2, 54},
        {"D12\t*", 10, 12}, // whitespace after two digits: the scan goes on over it
        {"D12*", 1, 1},     // two digits over a count of one
        {"D00*", 3, 0},
        {"G017*", 2, 1},
        {"G01X", 2, 1},
        {"G1*", 2, 1},
        {"D0010*", 10, 10},
        {"D12 *", 10, 12},
        {"D1 2*", 10, 12},
        {"D12\n*", 2, 12},
        {"D1234567*", 10, 1234567},
        {"D12345678*", 10, 12345678},
        {"D123456789*", 10, 123456789},
        {"D2147483647*", 10, 2147483647},
        {"D2147483648*", 10, 2147483647},
        {"D99999999999*", 10, 2147483647},
        {"D123*", 0, -9},
        {"G*", 10, -9},
        {"G-5*", 10, -9},
    };
    for (const Case& c : cases) {
        ExpectSameEverywhere(c.text, {Reader::Integer, c.maxDigits, AxisOther, 0}, &c.value);
    }
}

// What a coordinate block left behind: the block's result, the point and
// operation it set, and where the reader stands after it.
struct BlockOutcome {
    int32_t result = 0;
    double x = 0, y = 0;
    int32_t operation = 0;
    int64_t at = -1;
    char current = 0;
    bool operator==(const BlockOutcome& other) const {
        return result == other.result && std::memcmp(&x, &other.x, sizeof x) == 0 &&
               std::memcmp(&y, &other.y, sizeof y) == 0 && operation == other.operation && at == other.at &&
               current == other.current;
    }
};

std::ostream& operator<<(std::ostream& out, const BlockOutcome& o) {
    return out << "result " << o.result << " point " << o.x << ", " << o.y << " operation " << o.operation << " at "
               << o.at << " on '" << o.current << "'";
}

// Runs the text's coordinate block with the reader on its first letter,
// without building objects.
BlockOutcome BlockAt(const std::string& text, const Placement& place) {
    BlockOutcome outcome;
    std::string bytes = std::string(place.lead, '\n') + text + std::string(place.tail, '\n');
    std::string path = testsupport::WriteTempFile(bytes);
    EXPECT_FALSE(path.empty());
    int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    EXPECT_NE(handle, -1);
    ParseContext context{};
    ResetGraphicsState(&context.state, 0);
    SourceReader* reader = &context.reader;
    if (OpenReader(reader, handle) == 1) {
        ResetBlock(reader);
        FillBlock(reader);
        int64_t size = reader->remaining;
        for (size_t i = 0; i <= place.lead; ++i) Advance(reader);
        outcome.result = ParseCoordinateBlock(&context, &context.region);
        outcome.x = context.state.currentX;
        outcome.y = context.state.currentY;
        outcome.operation = context.state.operation;
        outcome.at = size - 1 - reader->remaining - static_cast<int64_t>(place.lead);
        outcome.current = CurrentChar(reader);
    }
    CloseReader(reader);
    FileClose(handle);
    remove(path.c_str());
    return outcome;
}

// A coordinate block takes its numbers and its operation code at once
// where they lie well inside the block and steps on to the next word
// itself; near the block's end and the file's end it reads them one
// character at a time.  Both must leave the same point, operation and
// reader place.
TEST(NumberScan, CoordinateBlocksGiveTheSameWhereverTheyStand) {
    const char* blocks[] = {
        "X1500Y-250D01*",
        "X12345678Y123456789D02*",
        "X1Y2D03*",
        "Y7X-8D1*",
        "X1 5Y2D 01*",
        "X1Y2D1 *",
        "X-1Y-9D02*",
        "X1Y2D12*",
        "X1Y2D010*",
        "X1Y*",
        "X3D2X4*",
        "X1.5Y.25D01*",
        "X*",
        "XY1*",
        "X1Y2D*",
    };
    for (const char* text : blocks) {
        SCOPED_TRACE(text);
        BlockOutcome reference = BlockAt(text, {300, 40});
        for (const Placement& place : Placements()) {
            if (place.tail == 0) continue; /* the block's '*' would be the file's last character */
            SCOPED_TRACE(testing::Message() << "lead " << place.lead << ", tail " << place.tail);
            EXPECT_EQ(BlockAt(text, place), reference);
        }
    }
    BlockOutcome plain = BlockAt("X1500Y-250D01*", {300, 40});
    EXPECT_EQ(plain.x, 1.5);
    EXPECT_EQ(plain.y, -0.25);
    EXPECT_EQ(plain.operation, 1);
    EXPECT_EQ(plain.current, '*');
}

} // namespace
