/*
 * Numbers: the digit tests and the decimal conversions that the readers of
 * coordinates, aperture values and macro modifiers share.  None of them
 * depends on the locale.
 */
#ifndef COMMON_NUMBERS_H
#define COMMON_NUMBERS_H

#include <stdint.h>

inline int32_t IsDigit(char c) {
    return c >= '0' && c <= '9';
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
enum { WordScan = 1 };
#else
enum { WordScan = 0 };
#endif

/* The number of decimal digits at the front of eight bytes read as a
 * little-endian word: 0 to 8.  The two halves of each byte are tested
 * apart, so that no carry crosses into the next byte. */
inline int32_t LeadingDigits(uint64_t word) {
    uint64_t high = (word & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull;
    uint64_t low = ((word & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0x1010101010101010ull;
    uint64_t other = high | low; /* non-zero in every byte that is not a digit */
    return other == 0 ? 8 : static_cast<int32_t>(__builtin_ctzll(other) >> 3);
}

/* A run of digits and decimal points, fed one character at a time and
 * converted as the longest prefix that forms a decimal number ("1.2.3" is
 * 1.2, "." is 0).  A run of any length is taken whole without a buffer of
 * its size: leading zeros only move the exponent, the first NumberRunDigits
 * significant digits are kept and any later non-zero digit only rounds. */
enum { NumberRunDigits = 64 };
struct NumberRun {
    char digits[NumberRunDigits]; /* significant digits kept, no leading zeros */
    int32_t digitCount;           /* digits in use */
    int32_t seenPoint;            /* 1 after the first decimal point */
    int32_t stopped;              /* 1 after a second point or another character: the rest is ignored */
    int32_t sticky;               /* 1 when a dropped digit was not zero */
    int64_t exponent;             /* value = digits x 10^exponent */
};
void StartNumberRun(NumberRun* run);
void AddToNumberRun(NumberRun* run, char c);
/* The value of the run, correctly rounded: 0 for a run without digits
 * ("."), infinity for an integer part beyond the range of a double. */
double NumberRunValue(const NumberRun* run);

/* The longest prefix of text that forms a decimal number ([sign] digits
 * [. digits]), as strtod reads it in the "C" locale; 0 when there is none. */
double ConvertDecimal(const char* text);

#endif
