/*
 * The RS-274X writer's output stream: the one funnel of every byte a save
 * writes, and the formatting of its fragments.  The writer's other modules
 * (the driver, the output apertures, the object conversion and the
 * emitters) write only through what this module declares in
 * gerberwriter.h, and this module calls none of them.
 *
 * Every byte goes through WriteFragment (gerberwriter.h), one FileWrite
 * per fragment.  The fragments written per point (coordinate words, D
 * codes, flashes, arcs, G54 selections) are built by one word writer from
 * a table of their shapes, with the same bytes as WriteText gives for
 * their formats; the rare ones (declarations, header, trailer, and words
 * of values too large for the word writer) are formatted by WriteText with
 * the C library; constant fragments are written as they are.
 */
#include "gerberwriter.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "results.h"

#define MODULE_TAG L"Common/gerberwriter"

/*
 * Formats the values into an 800-byte buffer (the C library's formatting;
 * the writer's formats use "%%", "%d", "%s" and "%.0f", whose bytes do not
 * depend on the locale) and writes the text (without its terminator) with
 * one FileWrite.  A text that does not fit the buffer is formatted into a
 * block of its own size, written whole and released.  Returns 1; -5 when
 * FileWrite is negative (a short count is not a failure); -1 when the
 * larger block cannot be had.
 */
int32_t WriteText(GerberWriter* writer, const char* format, ...) {
    char buffer[WRITE_BUFFER_SIZE];
    char* text = buffer;
    size_t length = 0;
    buffer[0] = 0;
    if (format != nullptr) {
        va_list values;
        va_start(values, format);
        int needed = vsnprintf(buffer, sizeof buffer, format, values);
        va_end(values);
        if (needed < 0) {
            buffer[0] = 0;
            needed = 0;
        }
        length = static_cast<size_t>(needed);
        if (length >= sizeof buffer) {
            text = static_cast<char*>(AllocBlock(1, length + 1, TAG_LINE));
            if (text == nullptr) return ResultNoMemory;
            va_start(values, format);
            int second = vsnprintf(text, length + 1, format, values);
            va_end(values);
            if (second < 0 || static_cast<size_t>(second) > length) second = 0;
            length = static_cast<size_t>(second);
        }
    }
    int32_t result = WriteFragment(writer, text, length);
    if (text != buffer) FreeBlock(text, TAG_LINE);
    return result;
}

/* "00" to "99": two digits per division. */
static const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/* Bytes of a number's text before its end in a digit array (sign and 20
 * digits fit), and the bytes after it, so that a copy of this many bytes
 * from the text's start stays inside the array. */
#define NUMBER_ROOM 24

/* Writes the decimal digits of value so that they end at end; returns
 * where they begin (at most 20 digits).  Once the value fits 32 bits the
 * divisions are 32-bit ones, the cheaper kind. */
static inline char* PutDigits(char* end, uint64_t value) {
    while (value > UINT32_MAX) {
        uint64_t pair = value % 100;
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs[2 * pair];
        end[1] = kDigitPairs[2 * pair + 1];
    }
    uint32_t small = static_cast<uint32_t>(value);
    while (small >= 100) {
        uint32_t pair = small % 100;
        small /= 100;
        end -= 2;
        end[0] = kDigitPairs[2 * pair];
        end[1] = kDigitPairs[2 * pair + 1];
    }
    if (small >= 10) {
        end -= 2;
        end[0] = kDigitPairs[2 * small];
        end[1] = kDigitPairs[2 * small + 1];
    } else {
        *--end = static_cast<char>('0' + small);
    }
    return end;
}

/* Below this magnitude a double's "%.0f" is a sign and at most 16 digits,
 * and nearbyint gives the integer it stands for; the word writer hands
 * every other value (huge, infinite, NaN) to WriteText. */
#define DIRECT_WHOLE_LIMIT 9007199254740992.0

/* Whether "%.0f" of the value is built directly. */
static inline bool IsDirectWhole(double value) {
    return fabs(value) < DIRECT_WHOLE_LIMIT;
}

/* 2^56 / 10^6, rounded up: value / 10^6 in 32.32 fixed point is the
 * product with this, shifted right by 24. */
#define MILLIONTH_FIXED UINT64_C(72057594038)

/* Eight bytes of text in one integer, the first byte of the text where
 * memcpy puts it, and how to drop the first n bytes of it. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define TEXT_PAIR_SHIFT(i) (16 * (3 - (i)))
#define TEXT_DROP_FIRST(text, n) ((text) << (8 * (n)))
#define TEXT_LAST_BYTE_BIT 1
#define TEXT_LEADING_ZERO_BITS(bits) __builtin_clzll(bits)
#else
#define TEXT_PAIR_SHIFT(i) (16 * (i))
#define TEXT_DROP_FIRST(text, n) ((text) >> (8 * (n)))
#define TEXT_LAST_BYTE_BIT (UINT64_C(1) << 56)
#define TEXT_LEADING_ZERO_BITS(bits) __builtin_ctzll(bits)
#endif
/* Eight '0' bytes. */
#define TEXT_ZEROS UINT64_C(0x3030303030303030)

/* The two digits of pair (below 100) as an integer of two text bytes. */
static inline uint64_t DigitPair(uint64_t pair) {
    uint16_t bytes;
    memcpy(&bytes, kDigitPairs + 2 * pair, 2);
    return bytes;
}

/*
 * Appends the decimal digits of value, below 10^8, at cursor, which has
 * room for 8 bytes; returns the end.  The value is taken as value / 10^6
 * in 32.32 fixed point: its whole part is the first pair of digits, and
 * each multiplication of the fraction by 100 brings the next pair into the
 * whole part, so eight digits come out without a division.  The product
 * errs upwards by less than 0.5 of the last fixed-point place and one place
 * is added, which keeps the fraction above its true value and within
 * 2^32 / 10^6 of it: every digit is right for every value below 10^8
 * (checked for all of them).  The eight digits are put together in one
 * integer, its leading '0' bytes dropped, and stored at once.
 */
static inline char* AppendShortDigits(char* cursor, uint32_t value) {
    uint64_t fixed = ((static_cast<uint64_t>(value) * MILLIONTH_FIXED) >> 24) + 1;
    uint64_t text = DigitPair(fixed >> 32) << TEXT_PAIR_SHIFT(0);
    fixed = (fixed & UINT32_MAX) * 100;
    text |= DigitPair(fixed >> 32) << TEXT_PAIR_SHIFT(1);
    fixed = (fixed & UINT32_MAX) * 100;
    text |= DigitPair(fixed >> 32) << TEXT_PAIR_SHIFT(2);
    fixed = (fixed & UINT32_MAX) * 100;
    text |= DigitPair(fixed >> 32) << TEXT_PAIR_SHIFT(3);
    // The leading '0' bytes, at most seven (0 keeps its last digit): the
    // bytes of the text that differ from '0', the last one marked.
    int32_t zeros = TEXT_LEADING_ZERO_BITS((text ^ TEXT_ZEROS) | TEXT_LAST_BYTE_BIT) / 8;
    text = TEXT_DROP_FIRST(text, zeros);
    memcpy(cursor, &text, 8);
    return cursor + (8 - zeros);
}

/* Appends "%.0f" of a value for which IsDirectWhole holds, as the C library
 * writes it in the current rounding mode (a '-' whenever the sign is
 * negative, so -0.4 and -0.0 give "-0"), at cursor, which has room for
 * NUMBER_ROOM + 1 bytes; returns the end. */
static inline __attribute__((always_inline)) char* AppendWhole(char* cursor, double value) {
    uint64_t magnitude = static_cast<uint64_t>(static_cast<int64_t>(fabs(nearbyint(value))));
    if (signbit(value)) *cursor++ = '-';
    if (magnitude < 100000000) return AppendShortDigits(cursor, static_cast<uint32_t>(magnitude));
    char digits[2 * NUMBER_ROOM];
    char* end = digits + NUMBER_ROOM;
    char* begin = PutDigits(end, magnitude);
    memcpy(cursor, begin, NUMBER_ROOM);
    return cursor + (end - begin);
}

/* The shape of a word fragment: its lead, the letter of each word and its
 * tail.  The lead and tail arrays are zero-padded, so that they are copied
 * whole and the text moved on by their lengths. */
typedef struct WordShape {
    char lead[16];
    uint8_t leadLength;
    char letters[5]; /* one word per letter */
    uint8_t words;
    char tail[8];
    uint8_t tailLength;
} WordShape;

#define WORD_TEXT(literal) literal, sizeof(literal) - 1

/* The fragments of the word writer, in the order of WordFragment. */
static constexpr WordShape kWordShapes[] = {
    {WORD_TEXT(""), WORD_TEXT("X"), WORD_TEXT("")},                       /* X<x> */
    {WORD_TEXT(""), WORD_TEXT("Y"), WORD_TEXT("")},                       /* Y<y> */
    {WORD_TEXT("D"), WORD_TEXT("0"), WORD_TEXT("*")},                     /* D0<code>* */
    {WORD_TEXT("\r\n"), WORD_TEXT("XY"), WORD_TEXT("D03*")},              /* flash */
    {WORD_TEXT(""), WORD_TEXT("XYIJ"), WORD_TEXT("D01*")},                /* arc words */
    {WORD_TEXT("\r\nG75*\r\nG02"), WORD_TEXT("XYIJ"), WORD_TEXT("D01*")}, /* clockwise arc */
    {WORD_TEXT("\r\nG75*\r\nG03"), WORD_TEXT("XYIJ"), WORD_TEXT("D01*")}, /* counter-clockwise arc */
    {WORD_TEXT("\r\nG54"), WORD_TEXT("D"), WORD_TEXT("*")},               /* aperture selection */
};
static_assert(sizeof kWordShapes / sizeof kWordShapes[0] == WordFragmentCount, "one shape per fragment");

/* Bytes of a directly built fragment: the longest lead, four words of a
 * letter and a number, the tail and the room AppendWhole needs. */
#define DIRECT_TEXT_SIZE 128

/* The fragment through WriteText, for values that are not built directly:
 * its format is put together from the shape, "%.0f" for each word. */
static int32_t WriteWordsAsText(GerberWriter* writer, const WordShape* shape, const double* values) {
    char format[sizeof shape->lead + 4 * 5 + sizeof shape->tail + 1];
    char* end = format;
    memcpy(end, shape->lead, shape->leadLength);
    end += shape->leadLength;
    for (int32_t k = 0; k < shape->words; ++k) {
        *end++ = shape->letters[k];
        memcpy(end, "%.0f", 4);
        end += 4;
    }
    memcpy(end, shape->tail, shape->tailLength);
    end[shape->tailLength] = 0;
    switch (shape->words) {
        case 1: return WriteText(writer, format, values[0]);
        case 2: return WriteText(writer, format, values[0], values[1]);
        default: return WriteText(writer, format, values[0], values[1], values[2], values[3]);
    }
}

/*
 * The word writer of one fragment, made once for each of the table's
 * shapes (so that its lead, words and tail are constants of the code):
 * the shape's lead, each word's letter and its value as "%.0f" writes it,
 * and the shape's tail, with one FileWrite; the same bytes as WriteText
 * with that format.  Values that the digit writer does not take (huge,
 * infinite, NaN) send the whole fragment to WriteText.  1, -5, or
 * WriteText's -1 for a fragment longer than its buffer.
 */
template <WordFragment F>
int32_t WriteFragmentWords(GerberWriter* writer, const double* values) {
    constexpr const WordShape& shape = kWordShapes[F];
    if (F == WordOperation) {
        // The codes of every move, draw and flash, as they stand.
        static const char kOperations[3][5] = {"D01*", "D02*", "D03*"};
        double code = values[0];
        if (code == 1.0 || code == 2.0 || code == 3.0) {
            return WriteFragment(writer, kOperations[static_cast<int32_t>(code) - 1], 4);
        }
    }
#pragma GCC unroll 4
    for (int32_t k = 0; k < shape.words; ++k) {
        if (!IsDirectWhole(values[k])) return WriteWordsAsText(writer, &shape, values);
    }
    char text[DIRECT_TEXT_SIZE];
    memcpy(text, shape.lead, shape.leadLength);
    char* end = text + shape.leadLength;
#pragma GCC unroll 4
    for (int32_t k = 0; k < shape.words; ++k) {
        *end++ = shape.letters[k];
        end = AppendWhole(end, values[k]);
    }
    memcpy(end, shape.tail, shape.tailLength);
    end += shape.tailLength;
    return WriteFragment(writer, text, static_cast<size_t>(end - text));
}

template int32_t WriteFragmentWords<WordX>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordY>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordOperation>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordFlash>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordArc>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordArcClockwise>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordArcCounterclockwise>(GerberWriter*, const double*);
template int32_t WriteFragmentWords<WordSelect>(GerberWriter*, const double*);

/*
 * "%f" formats with the decimal separator of the thread's locale; the text
 * is taken apart (sign and integer digits, separator, six decimals) and put
 * together again around a '.'.  Infinities and NaNs have no separator and
 * stay as they are.
 */
const char* FormatFixed(double value, char* text) {
    int length = snprintf(text, FIXED_TEXT_SIZE, "%f", value);
    if (length < 0 || length >= FIXED_TEXT_SIZE) {
        text[0] = 0;
        return text;
    }
    if (!isfinite(value) || length < 8) return text;
    size_t integerEnd = text[0] == '-' ? 1 : 0;
    while (text[integerEnd] >= '0' && text[integerEnd] <= '9') integerEnd++;
    size_t decimals = static_cast<size_t>(length) - 6;
    if (integerEnd < decimals) {
        text[integerEnd] = '.';
        memmove(text + integerEnd + 1, text + decimals, 7);
    }
    return text;
}
