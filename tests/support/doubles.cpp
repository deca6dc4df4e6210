/*
 * Builds lists of doubles that strain number formatting and rounding, and a text form for
 * reporting one of them. HardDoubles joins hand-picked edge values with two computed sweeps, over
 * powers of two and powers of ten. RandomDoubles draws from a single seeded generator in four
 * loops, so the order and number of draws decide which values the later loops get.
 */
#include "support/doubles.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>

namespace testsupport {

std::vector<double> HardDoubles() {
    // Several entries sit one step from a rounding boundary. 0.49999999999999994 is the largest
    // double below 0.5, yet adding 0.5 to it rounds to 1.0, so rounding by floor(x + 0.5) would
    // give 1 instead of 0. Others mark limits of the format: from 4503599627370496 (2^52) doubles
    // hold no fraction, and above 9007199254740992 (2^53) odd integers are no longer held.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  3.5,
                                  4.5,
                                  -0.5,
                                  -1.5,
                                  -2.5,
                                  -3.5,
                                  0.4,
                                  -0.4,
                                  0.6,
                                  -0.6,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  0.5000000000000001,
                                  1.4999999999999998,
                                  999.5,
                                  1000.5,
                                  1000.4999999999999,
                                  123456.5,
                                  -123456.5,
                                  1e15 + 0.5,
                                  1e15 + 1.5,
                                  -1e15 - 0.5,
                                  1e15 + 0.25,
                                  4503599627370495.5,
                                  4503599627370496.0,
                                  4503599627370497.0,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  9007199254740994.0,
                                  -9007199254740992.0,
                                  9223372036854775808.0,
                                  18446744073709549568.0,
                                  18446744073709551616.0,
                                  1.8e19,
                                  1e20,
                                  1e22,
                                  1e23,
                                  1e300,
                                  -1e300,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  -DBL_MIN,
                                  DBL_TRUE_MIN,
                                  -DBL_TRUE_MIN,
                                  1e-7,
                                  5e-7,
                                  4.9999999999999998e-7,
                                  0.0000005,
                                  0.1,
                                  0.3,
                                  2.675,
                                  1.0000005,
                                  1.0000015,
                                  1e6 - 0.0000005,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  -NAN,
                                  static_cast<double>(INT_MAX) + 0.5,
                                  1000.0 * 2.5405,
                                  25.4 * 0.1234567};
    for (int e = -60; e <= 80; ++e) {
        double power = ldexp(1.0, e);
        values.push_back(power);
        values.push_back(-power);
        values.push_back(nextafter(power, 0.0));
        // The half survives only in the middle of the sweep. From 2^52 up the sum rounds back to
        // the power itself, and up to 2^-54 it rounds to exactly 0.5, so the list holds
        // duplicates.
        values.push_back(power + 0.5);
    }
    // Powers of ten are exact in a double up to 1e22, the last one this loop reaches, so p gathers
    // no error from the repeated multiplication. From 1e16 on, adding or subtracting 0.5 rounds
    // back to p.
    for (double p = 1; p < 1e23; p *= 10) {
        values.push_back(p);
        values.push_back(p - 0.5);
        values.push_back(p + 0.5);
        // These two are the neighbours just above and just below the tie, where a formatter must
        // not treat the value as a half.
        values.push_back(nextafter(p + 0.5, INFINITY));
        values.push_back(nextafter(p + 0.5, 0.0));
    }
    return values;
}

std::vector<double> RandomDoubles() {
    std::mt19937_64 random(20240607);
    std::vector<double> values;
    std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-30, 70);
    for (int i = 0; i < 40000; ++i) values.push_back(coordinate(random));
    // Dividing by 1e6 brings the draw to between -1 and 1; the random power of two then spreads
    // the magnitudes widely instead of bunching them near the top of the range.
    for (int i = 0; i < 40000; ++i) values.push_back(ldexp(coordinate(random) / 1e6, exponent(random)));
    for (int i = 0; i < 40000; ++i) {
        uint64_t bits = random();
        double value;
        // Copying raw bits reaches patterns that arithmetic seldom yields, such as NaNs with
        // payloads and subnormals.
        memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (int i = 0; i < 20000; ++i) {
        // The shift runs from 12 to 51, leaving between 52 and 13 random bits. With whole below
        // 2^52, adding 0.5 is exact, so the two values pushed are true ties.
        double whole = static_cast<double>(random() >> (12 + i % 40)); // below 2^52
        values.push_back(whole + 0.5);
        values.push_back(-whole - 0.5);
    }
    return values;
}

// The hexadecimal bits tell apart values that print alike, such as NaNs with different payloads,
// and 17 significant digits are enough to identify a finite double. For 0.1 the text is
// 3fb999999999999a (0.10000000000000001).
std::string Bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    char text[64];
    snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(bits), value);
    return text;
}

} // namespace testsupport
