// The magnification rule of AD with the size index gives exactly the
// magnification of the five plain walks of the table: random sequences of
// definitions and redefinitions, over values chosen to sit on the rule's
// edges (0.1 apart, 0.1 point apart at 1, 10 and 100, huge values whose
// neighbours round together, infinities and NaNs written as overlong
// numbers, missing parameters), are parsed one definition at a time, and
// after each one the magnification is compared, bit for bit, with what
// AdjustMagnificationByWalk makes of the magnification before it.
#include <gtest/gtest.h>
#include <string.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Common/AD.h"
#include "aperture_parse.h"

namespace {

using aperturetest::TextParse;

std::string Digits(int zeros) {
    return "1" + std::string(static_cast<size_t>(zeros), '0');
}

std::vector<std::string> ValuePool() {
    std::vector<std::string> pool = {
        "0",
        "0.05",
        "0.1",
        "0.1000000000000001",
        "0.2",
        "0.5",
        "0.6",
        "0.6000000000000001",
        "0.7",
        "1",
        "1.1",
        "1.1000000000000001",
        "7.2",
        "7.3",
        "7.8",
        "0.72",
        "0.82",
        "0.0072",
        "8.2",
        "-0.5",
        "-0.4",
        "-1",
        "100000",
        "0.000" + std::string(310, '0') + "1",
        "1000000000000000",
        "1000000000000000.125",
        "1000000000000000.25",
        "4503599627370496",
        "4503599627370496.5",
        Digits(300),
        Digits(300) + "-" + Digits(284),
        Digits(307),
        Digits(400),
        "-" + Digits(400),
        Digits(400) + "-" + Digits(400),
    };
    return pool;
}

std::string RandomValue(std::mt19937_64& rng, const std::vector<std::string>& pool) {
    if (rng() % 4 == 0) {
        // a short random decimal: many sizes close to each other
        return std::to_string(rng() % 3) + "." + std::to_string(rng() % 1000);
    }
    return pool[rng() % pool.size()];
}

std::string RandomDefinition(std::mt19937_64& rng, const std::vector<std::string>& pool, int32_t code) {
    std::string text = "%ADD" + std::to_string(code);
    switch (rng() % 6) {
        case 0: return text + "C*%";
        case 1: return text + "C," + RandomValue(rng, pool) + "*%";
        case 2:
            return text + "R," + RandomValue(rng, pool) + "X" + RandomValue(rng, pool) + "X" + RandomValue(rng, pool) +
                   "*%";
        default: return text + "R," + RandomValue(rng, pool) + "X" + RandomValue(rng, pool) + "*%";
    }
}

const double kInfinity = std::numeric_limits<double>::infinity();
// Magnifications a file reaches, and beyond: tiny, huge, infinite.
const double kStarts[] = {1.0, 10.0, 100.0, 1000.0, 0.5, 7.2, 1e-300, 1e15, 1e300, 1.7e308, kInfinity, 0.0};

uint64_t Bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(Magnification, IndexedPassesEqualThePlainWalksOnRandomDefinitions) {
    const std::vector<std::string> pool = ValuePool();
    std::mt19937_64 rng(20261225);
    int64_t compared = 0, raised = 0, raisedAgain = 0, infinite = 0;
    for (int sequence = 0; sequence < 400; ++sequence) {
        const int32_t codes = 2 + static_cast<int32_t>(rng() % 40);
        const int32_t length = 5 + static_cast<int32_t>(rng() % 40);
        std::string text = "%FSLAX26Y26*%%MOIN*%";
        double before = 1.0;
        for (int32_t i = 0; i < length; ++i) {
            int32_t code = 10 + static_cast<int32_t>(rng() % static_cast<uint64_t>(codes));
            text += RandomDefinition(rng, pool, code);
            SCOPED_TRACE(text);
            TextParse indexed(text);
            ASSERT_TRUE(indexed.opened);
            double fast = indexed.context.state.magnification;
            // the plain walks from the magnification before this definition
            indexed.context.state.magnification = before;
            AdjustMagnificationByWalk(&indexed.context, indexed.Find(code));
            double walked = indexed.context.state.magnification;
            ASSERT_EQ(Bits(fast), Bits(walked)) << "definition " << i << ": " << fast << " against " << walked;
            ++compared;
            if (fast != before) ++raised;
            before = fast;

            // The rule again for a record anywhere in the table (as a
            // redefinition has it) at a magnification of any size.
            std::vector<Aperture*> records = indexed.Apertures();
            Aperture* record = records[rng() % records.size()];
            const double start = kStarts[rng() % (sizeof kStarts / sizeof kStarts[0])];
            indexed.context.state.magnification = start;
            AdjustMagnification(&indexed.context, record);
            double again = indexed.context.state.magnification;
            indexed.context.state.magnification = start;
            AdjustMagnificationByWalk(&indexed.context, record);
            ASSERT_EQ(Bits(again), Bits(indexed.context.state.magnification))
                << "record D" << record->dCode << " from " << start;
            if (again != start) ++raisedAgain;
            if (start == kInfinity || again == kInfinity) ++infinite;
        }
    }
    // the sequences reach raises and the infinite magnification, not only
    // tables that never raise
    EXPECT_GT(raised, compared / 20);
    EXPECT_GT(raisedAgain, compared / 20);
    EXPECT_GT(infinite, 0);
}

// A table of thousands of records, defined and redefined, still raises
// where the walks raise: the index follows the values of redefined records.
TEST(Magnification, RedefinedRecordsRaiseByTheirNewValues) {
    std::string text = "%FSLAX26Y26*%%MOIN*%";
    for (int code = 10; code < 3010; ++code) text += "%ADD" + std::to_string(code) + "C,0.5*%";
    TextParse flat(text);
    EXPECT_EQ(flat.context.state.magnification, 1.0);
    // D20 becomes larger by 0.5: a later definition of 0.5 is raised by it
    // (one raise per pass, three passes: 0.5 x 100 / 72 >= 0.1)
    text += "%ADD20C,1*%";
    TextParse bigger(text);
    EXPECT_EQ(bigger.context.state.magnification, 1.0) << "nothing before D20 is larger";
    text += "%ADD3010C,0.5*%";
    TextParse raised(text);
    EXPECT_EQ(raised.context.state.magnification, 100.0);
    // D20 back to 0.5: nothing raises any more, even at magnification 1
    std::string back = "%FSLAX26Y26*%%MOIN*%";
    for (int code = 10; code < 3010; ++code) back += "%ADD" + std::to_string(code) + "C,0.5*%";
    back += "%ADD20C,1*%%ADD20C,0.5*%%ADD3010C,0.5*%";
    TextParse same(back);
    EXPECT_EQ(same.context.state.magnification, 1.0);
}
