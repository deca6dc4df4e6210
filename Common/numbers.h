/*
 * Numbers: every number of the input and its value.  The readers of
 * integers (G and D codes, format digits) and of signed decimal numbers
 * (coordinates and parameter values) take their characters from the
 * source reader where they stand in its block, with the digit tests and
 * the decimal conversions that they and the readers of aperture values
 * and macro modifiers share.  None of it depends on the locale, and no
 * number needs a memory block of its own: the only memory a read can want
 * is the source reader's step back over the start of a block.
 */
#ifndef COMMON_NUMBERS_H
#define COMMON_NUMBERS_H

#include <stdint.h>
#include <string.h>

#include "file.h"
#include "results.h"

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

/*
 * The value of the first count (1 to 8) digits of a word as LeadingDigits
 * reads it.  The digits are moved to the top of the word, so that the
 * bytes below them read as leading zeros, and then combined in pairs,
 * fours and eights: every step is exact integer arithmetic.
 */
inline uint64_t DigitsValue(uint64_t word, int32_t count) {
    uint64_t v = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    v = v * 10 + (v >> 8); /* bytes 0, 2, 4, 6: two-digit groups */
    v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
         ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
        32;
    return v;
}

/* Powers of ten as integers, for the value of a run of digits. */
inline constexpr uint64_t IntegerPowersOfTen[] = {1ull,      10ull,      100ull,      1000ull,     10000ull,
                                                  100000ull, 1000000ull, 10000000ull, 100000000ull};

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

/*
 * Integers: up to maxDigits digits from the character after the current
 * one, whitespace between them passed over; the reader ends on the
 * character before the one that ended the number (normally its last
 * digit).  The value, saturated at INT32_MAX; ResultNoNumber when there is
 * no number (or the input ended); ResultNoMemory when the step back could
 * not grow the reader's block.
 */
int32_t ReadInteger(SourceReader* reader, int32_t maxDigits);
/* The opening of G54 and AD: SkipToD, then the code of at most four digits
 * after the D.  ResultSuccess with ReadInteger's code in *code
 * (ResultNoNumber when no digits follow); ResultNothing when no D comes
 * first or the input ends; ResultNoMemory. */
int32_t ReadDCode(SourceReader* reader, int32_t* code);

/* The values that the host's readers took for a lack of memory and for a
 * missing number, and by how much a number of the file that reads exactly
 * one of them is lowered in the host's view (the true view reads numbers
 * exactly as written: ReadNumber's result tells the failures). */
constexpr double NumberNoMemory = -1.0;
constexpr double NumberMissing = -9.0;
constexpr double NumberNudge = 0.00001;

/* How a signed number is read: the format it is written in. */
struct NumberFormat {
    int32_t padTo; /* characters (a leading sign not counted) that a number is padded to with zeros on the
                      right, trailing zeros being omitted; 0 for none */
    int32_t exact; /* 1: a number that reads -1 or -9 stays as written; 0: it is lowered by NumberNudge */
};

/*
 * A signed decimal number of at most maxChars characters (digits, signs
 * and points; whitespace inside it is passed over), starting with the
 * character after the current one, padded as the format says.  The reader
 * ends on the last character of the number.  ResultSuccess with the value
 * of the longest prefix that forms a decimal number in *value (no
 * resolution applied); ResultNoNumber when there is no number;
 * ResultNoMemory when the step back could not grow the reader's block
 * (*value untouched then).
 */
int32_t ReadNumber(SourceReader* reader, const NumberFormat* format, int32_t maxChars, double* value);

/* The character scans behind the quick paths below: what ReadInteger and
 * ReadNumber do with a number the quick paths do not take. */
int32_t ScanInteger(SourceReader* reader, int32_t maxDigits);
int32_t ScanNumber(SourceReader* reader, const NumberFormat* format, int32_t maxChars, double* value);

/* A number of the file that reads exactly as a failure value is lowered
 * in the host's view (see NumberFormat). */
inline double LowerReserved(const NumberFormat* format, double value) {
    if (!format->exact && (value == NumberMissing || value == NumberNoMemory)) return value - NumberNudge;
    return value;
}

/*
 * The common integer, read at once: one to seven digits, all inside the
 * block and well before the end of the input, ended by a character that
 * is not whitespace, or more digits than maxDigits (the one past the count
 * ends it).  Does what ScanInteger does with it: leaves the reader on the
 * last digit taken (the step back stays inside the block) and forms the
 * value.  With step set and a value below 10 (an operation code) it also
 * does the Advance that a coordinate block takes next and stores that
 * character in *after.  1 and the value; 0 for any other case, with
 * nothing changed.  Inline, so that the loops of the dispatcher and the
 * coordinate block take it in their own frames.
 */
inline __attribute__((always_inline)) int32_t ReadShortInteger(SourceReader* reader, int32_t maxDigits, int32_t* value,
                                                               int32_t step, char* after) {
    if (!WordScan) return 0;
    ReaderSpan span = LookAhead(reader);
    if (span.readable < 16 || span.left < 16) return 0;
    const char* start = span.bytes;
    int32_t taken;
    int32_t digits;
    uint32_t first = static_cast<uint32_t>(static_cast<unsigned char>(start[0])) - '0';
    uint32_t second = static_cast<uint32_t>(static_cast<unsigned char>(start[1])) - '0';
    uint32_t third = static_cast<uint32_t>(static_cast<unsigned char>(start[2])) - '0';
    if (first < 10 && second < 10 && third >= 10 && maxDigits >= 2 && (maxDigits == 2 || !IsWhitespace(start[2]))) {
        /* the two-digit codes of G and D words, as the word scan below
         * takes them */
        taken = 2;
        digits = static_cast<int32_t>(first * 10 + second);
    } else {
        uint64_t word;
        memcpy(&word, start, sizeof word);
        int32_t count = LeadingDigits(word);
        taken = count;
        if (count > maxDigits) {
            taken = maxDigits; /* ended by the digit past the count */
        } else if (count == 8 || (count < maxDigits && IsWhitespace(start[count]))) {
            return 0;
        }
        if (taken <= 0) return 0;
        digits = static_cast<int32_t>(DigitsValue(word, taken));
    }
    /* with the step, the reader moves on to the character after the last
     * digit taken (taken is at most 7, far inside the span) */
    if (step && digits < 10) {
        Consume(reader, taken + 1);
        *after = start[taken];
    } else {
        ConsumeBefore(reader, taken);
    }
    *value = digits;
    return 1;
}

/* A code of at most maxDigits digits, as ReadInteger reads it; the common
 * one at once, in the caller's frame.  With step set, a code below 10
 * taken at once also steps to the next character, which goes to *after,
 * and *stepped is set (it is 0 otherwise). */
inline __attribute__((always_inline)) int32_t ReadCode(SourceReader* reader, int32_t maxDigits, int32_t step,
                                                       char* after, int32_t* stepped) {
    int32_t code;
    if (ReadShortInteger(reader, maxDigits, &code, step, after)) {
        if (step) *stepped = code < 10 ? 1 : 0;
        return code;
    }
    if (step) *stepped = 0;
    return ScanInteger(reader, maxDigits);
}

/* What a character is to the number scan. */
enum NumberCharClass : uint8_t {
    CharOther = 0, /* ends the number */
    CharBlank,     /* space, tab, CR, LF: passed over */
    CharDigit,
    CharSign, /* '+' or '-' */
    CharPoint,
};

/* The class of every byte for the number scan. */
struct NumberCharTable {
    uint8_t of[256];
    constexpr NumberCharTable() : of() {
        for (int c = '0'; c <= '9'; ++c) of[c] = CharDigit;
        of[static_cast<unsigned char>('+')] = CharSign;
        of[static_cast<unsigned char>('-')] = CharSign;
        of[static_cast<unsigned char>('.')] = CharPoint;
        of[static_cast<unsigned char>(' ')] = CharBlank;
        of[static_cast<unsigned char>('\t')] = CharBlank;
        of[static_cast<unsigned char>('\r')] = CharBlank;
        of[static_cast<unsigned char>('\n')] = CharBlank;
    }
};

inline constexpr NumberCharTable NumberChars;

/*
 * The common number, read at once: an optional sign and 1 to 15 digits,
 * ended by a character that is not part of a number, all inside the block
 * and well before the end of the input and the count, in a format that
 * pads nothing.  Does what ScanNumber does with it: leaves the reader on
 * the number's last character (the step back over the character that
 * ended it stays inside the block) and forms the value.  With step set it
 * also does the Advance that follows a coordinate word (the character
 * after the number lies inside the block) and stores that character in
 * *after.  1 and the value; 0 for any other number, with nothing changed.
 */
inline __attribute__((always_inline)) int32_t ReadShortNumber(SourceReader* reader, const NumberFormat* format,
                                                              int32_t maxChars, double* value, int32_t step,
                                                              char* after) {
    if (!WordScan || format->padTo > 0) return 0;
    ReaderSpan span = LookAhead(reader);
    /* a sign, two words and the character after them (at most 17 bytes)
     * must lie inside the block */
    if (span.readable < 17) return 0;
    const char* start = span.bytes;
    char first = *start;
    const char* p = start + ((first == '-' || first == '+') ? 1 : 0);
    uint64_t word;
    memcpy(&word, p, sizeof word);
    int32_t count = LeadingDigits(word);
    uint64_t mantissa;
    if (count == 8) {
        uint64_t second;
        memcpy(&second, p + 8, sizeof second);
        int32_t more = LeadingDigits(second);
        if (more == 8) return 0;
        mantissa = DigitsValue(word, 8);
        if (more > 0) mantissa = mantissa * IntegerPowersOfTen[more] + DigitsValue(second, more);
        count += more;
    } else if (count > 0) {
        mantissa = DigitsValue(word, count);
    } else {
        return 0;
    }
    const char* end = p + count;
    char ender = *end;
    if (count > 15 || NumberChars.of[static_cast<unsigned char>(ender)] != CharOther) return 0;
    int32_t length = static_cast<int32_t>(end - start);
    /* the character that ends the number is consumed too, or stepped back
     * over, so that it must lie in the span */
    if (length >= maxChars || length >= span.left) return 0;
    if (step) {
        Consume(reader, length + 1);
        *after = ender;
    } else {
        ConsumeBefore(reader, length);
    }
    double v = static_cast<double>(mantissa);
    if (first == '-') v = LowerReserved(format, -v);
    *value = v;
    return 1;
}

/*
 * A coordinate word's number, then the step to the character after it:
 * ReadNumber and, when it read a number, Advance, the common number in the
 * caller's frame while its characters are still at hand.  Returns
 * ReadNumber's result; on ResultSuccess the reader stands on the next
 * character, which is stored in *next.
 */
inline __attribute__((always_inline)) int32_t ReadWordNumber(SourceReader* reader, const NumberFormat* format,
                                                             int32_t maxChars, char* next, double* value) {
    if (ReadShortNumber(reader, format, maxChars, value, 1, next)) return ResultSuccess;
    int32_t result = ScanNumber(reader, format, maxChars, value);
    if (result == ResultSuccess) *next = Advance(reader);
    return result;
}

#endif
