/*
 * Numbers: the readers of integers and signed decimal numbers on the
 * source reader, and decimal conversions without the locale.
 *
 * The readers take a number's characters exactly as Advance would hand
 * them over, one at a time; the common number is taken at once by the
 * quick paths of numbers.h.  Where the block holds more characters than
 * the count and the end of the input can take, the character scans below
 * run over the reader's span and consume what they took at once; inside
 * such a span, digits are taken eight at a time where eight bytes of the
 * block can be read.  A number's value is formed as its characters are
 * taken, so no text of it is kept.
 *
 * A number of up to 15 significant digits and 22 decimals is one exact
 * division of two doubles, which rounds as strtod does.  Every longer
 * number is a NumberRun: its significant digits (the first 64 of them, a
 * later non-zero digit kept as a sticky 1) and a decimal exponent, handed
 * to strtod as "digits e exponent", so that no decimal point, and with it
 * no locale, takes part in the conversion.
 */
#include "numbers.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "../host/ImagingKernel.h"
#include "results.h"

void StartNumberRun(NumberRun* run) {
    FillBytes(run, 0, sizeof(NumberRun));
}

/*
 * Takes one digit or decimal point of a run.  Leading zeros are not kept;
 * digits past the kept ones only scale the value (integer part) or mark it
 * as not exact (the sticky flag).  A second point or any other character
 * ends the number.
 */
void AddToNumberRun(NumberRun* run, char c) {
    if (run->stopped) {
        return;
    }
    if (c == '.') {
        if (run->seenPoint) {
            run->stopped = 1;
        } else {
            run->seenPoint = 1;
        }
        return;
    }
    if (!IsDigit(c)) {
        run->stopped = 1;
        return;
    }
    if (run->digitCount == 0 && c == '0') {
        if (run->seenPoint && run->exponent > INT64_MIN / 2) {
            run->exponent -= 1;
        }
        return;
    }
    if (run->digitCount < NumberRunDigits) {
        run->digits[run->digitCount] = c;
        run->digitCount += 1;
        if (run->seenPoint && run->exponent > INT64_MIN / 2) {
            run->exponent -= 1;
        }
        return;
    }
    if (!run->seenPoint && run->exponent < INT64_MAX / 2) {
        run->exponent += 1;
    }
    if (c != '0') {
        run->sticky = 1;
    }
}

double NumberRunValue(const NumberRun* run) {
    if (run->digitCount == 0) {
        return 0.0;
    }
    /* digits, an optional sticky digit, 'e', sign, exponent, terminator */
    char text[NumberRunDigits + 16];
    int32_t n = 0;
    for (int32_t i = 0; i < run->digitCount; i++) {
        text[n++] = run->digits[i];
    }
    int64_t exponent = run->exponent;
    if (run->sticky) {
        text[n++] = '1';
        exponent -= 1;
    }
    if (exponent > 99999) {
        exponent = 99999;
    } else if (exponent < -99999) {
        exponent = -99999;
    }
    snprintf(text + n, sizeof(text) - static_cast<size_t>(n), "e%d", static_cast<int>(exponent));
    return strtod(text, nullptr);
}

/*
 * ScanInteger: the character scan of an integer that ReadShortInteger
 * does not take.  The value is formed as the digits are taken (it only
 * grows, so stopping its growth past INT32_MAX saturates it).
 */
int32_t ScanInteger(SourceReader* reader, int32_t maxDigits) {
    int32_t count = 0;
    int64_t value = 0;
    for (;;) {
        /* A span that neither the count nor the end of the input can stop:
         * its characters are taken straight from the buffer. */
        ReaderSpan span = LookAhead(reader);
        int32_t run = SpanLength(span);
        if (run > maxDigits - count) run = maxDigits - count;
        if (run > 0) {
            int32_t taken = 0;
            int32_t ended = 0;
            for (; taken < run; taken++) {
                char c = span.bytes[taken];
                if (IsDigit(c)) {
                    count++;
                    if (value <= INT32_MAX) value = value * 10 + (c - '0');
                } else if (!IsWhitespace(c)) {
                    ended = 1;
                    break;
                }
            }
            /* the character that ended the integer is taken too: the step
             * back below returns to the last one of the integer */
            Consume(reader, ended ? taken + 1 : taken);
            if (ended) break;
        }
        char c = Advance(reader);
        int32_t digit = IsDigit(c);
        if (!digit && !IsWhitespace(c)) break;
        if (count >= maxDigits || reader->remaining <= 0) break;
        if (digit) {
            count++;
            if (value <= INT32_MAX) value = value * 10 + (c - '0');
        }
    }
    if (StepBack(reader) == ResultNoMemory) return ResultNoMemory;
    if (count == 0 || reader->remaining < 0) return ResultNoNumber;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t ReadInteger(SourceReader* reader, int32_t maxDigits) {
    if (maxDigits < 0) maxDigits = 0;
    int32_t quick;
    if (ReadShortInteger(reader, maxDigits, &quick, 0, nullptr)) return quick;
    return ScanInteger(reader, maxDigits);
}

int32_t ReadDCode(SourceReader* reader, int32_t* code) {
    if (SkipToD(reader) != ResultSuccess) return ResultNothing;
    char letter = CurrentChar(reader);
    if (letter != 'D' && letter != 'd') return ResultNothing;
    *code = ReadInteger(reader, 4);
    return *code == ResultNoMemory ? ResultNoMemory : ResultSuccess;
}

/*
 * A signed number's value as its characters are taken (digits, signs and
 * points; the scan leaves whitespace out): what ConvertDecimal gives for
 * the text of those characters.  While the number has at most 15
 * significant digits and 22 decimals its digits are kept as an integer;
 * past that they go on as a NumberRun, started from the digits so far.
 */
struct DecimalScan {
    int32_t length;      /* characters taken */
    int32_t leadingSign; /* 1 when the first character was a sign */
    int32_t negative;    /* 1 when that sign was '-' */
    int32_t stopped;     /* 1 once a character that ends the number's value was taken */
    int32_t any;         /* 1 once a digit was taken */
    int32_t point;       /* 1 after the decimal point */
    int32_t significant; /* digits from the first non-zero one */
    int32_t fraction;    /* digits after the point */
    int32_t running;     /* 1: the digits go on in run */
    uint64_t mantissa;   /* the significant digits' value while not running */
    NumberRun run;       /* set up when running starts */
};

static void StartDecimalScan(DecimalScan* scan) {
    scan->length = 0;
    scan->leadingSign = 0;
    scan->negative = 0;
    scan->stopped = 0;
    scan->any = 0;
    scan->point = 0;
    scan->significant = 0;
    scan->fraction = 0;
    scan->running = 0;
    scan->mantissa = 0;
}

/* The digits so far as a NumberRun: the mantissa's significant digits, the
 * exponent of the decimals taken. */
static void StartRunning(DecimalScan* scan) {
    NumberRun* run = &scan->run;
    StartNumberRun(run);
    uint64_t m = scan->mantissa;
    for (int32_t i = scan->significant - 1; i >= 0; --i) {
        run->digits[i] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    run->digitCount = scan->significant;
    run->seenPoint = scan->point;
    run->exponent = -static_cast<int64_t>(scan->fraction);
    scan->running = 1;
}

/* Takes one character of a number (a digit, sign or point). */
static void TakeNumberChar(DecimalScan* scan, uint8_t kind, char c) {
    int32_t n = scan->length++;
    if (scan->stopped) return;
    if (kind == CharSign) {
        if (n == 0) {
            scan->leadingSign = 1;
            scan->negative = c == '-';
        } else {
            scan->stopped = 1; /* a sign that is not the first character */
        }
        return;
    }
    if (scan->running) {
        AddToNumberRun(&scan->run, c);
        scan->stopped = scan->run.stopped;
        return;
    }
    if (kind == CharPoint) {
        if (scan->point) {
            scan->stopped = 1;
        } else {
            scan->point = 1;
        }
        return;
    }
    scan->any = 1;
    if (scan->mantissa != 0 || c != '0') {
        scan->mantissa = scan->mantissa * 10 + static_cast<uint64_t>(c - '0');
        scan->significant++;
    }
    if (scan->point) scan->fraction++;
    if (scan->significant > 15 || scan->fraction > 22) StartRunning(scan);
}

/* Exact powers of ten: 10^k for k = 0 .. 22 are representable doubles. */
static const double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/* The value of the characters taken: the longest prefix that forms a
 * decimal number, correctly rounded; 0 when it has no digit. */
static double DecimalScanValue(const DecimalScan* scan) {
    double value;
    if (scan->running) {
        value = NumberRunValue(&scan->run);
    } else if (!scan->any) {
        return 0.0;
    } else {
        value = static_cast<double>(scan->mantissa) / PowersOfTen[scan->fraction];
    }
    return scan->negative ? -value : value;
}

/* Takes the digits at the front of the eight bytes at p, at most limit of
 * them, at once where they keep the integer part within 15 significant
 * digits.  The number of digits taken. */
static inline int32_t TakeDigitWord(DecimalScan* scan, const char* p, int32_t limit) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    int32_t count = LeadingDigits(word);
    if (count > limit) count = limit;
    if (count == 0) return 0;
    if (scan->stopped || scan->running || scan->point || scan->significant + count > 15) {
        for (int32_t i = 0; i < count; ++i) TakeNumberChar(scan, CharDigit, p[i]);
        return count;
    }
    if (scan->mantissa == 0) {
        /* leading zeros are not significant */
        uint64_t zeros = word ^ 0x3030303030303030ull;
        int32_t lead = zeros == 0 ? 8 : static_cast<int32_t>(__builtin_ctzll(zeros) >> 3);
        scan->significant = lead < count ? count - lead : 0;
    } else {
        scan->significant += count;
    }
    scan->mantissa = scan->mantissa * IntegerPowersOfTen[count] + DigitsValue(word, count);
    scan->any = 1;
    scan->length += count;
    return count;
}

/*
 * Takes the first limit characters of a span (1 to SpanLength) into the
 * scan, digits eight at a time where eight bytes of the block can be
 * read, until a character that is not part of a number ends the number.
 * The characters to consume: all limit of them, or those before the one
 * that ended it and that one, *ended then set.
 */
static int32_t ScanNumberSpan(DecimalScan* scan, ReaderSpan span, int32_t limit, int32_t* ended) {
    *ended = 0;
    int32_t i = 0;
    while (i < limit) {
        if (WordScan && i + 8 <= span.readable) {
            int32_t count = TakeDigitWord(scan, span.bytes + i, limit - i);
            i += count;
            if (count == 8 || i >= limit) continue;
        }
        char c = span.bytes[i++];
        uint8_t kind = NumberChars.of[static_cast<unsigned char>(c)];
        if (kind == CharOther) {
            *ended = 1;
            break;
        }
        if (kind != CharBlank) TakeNumberChar(scan, kind, c);
    }
    return i;
}

/* Under trailing-zero omission a number is padded with zeros on the right
 * to the format's digit count (within maxChars). */
static void PadTrailingZeros(const NumberFormat* format, int32_t maxChars, DecimalScan* scan) {
    int32_t digits = scan->length - scan->leadingSign;
    for (; digits < format->padTo && scan->length < maxChars; digits++) TakeNumberChar(scan, CharDigit, '0');
}

/*
 * ScanNumber: the character scan of a number that ReadShortNumber does not
 * take: the characters as Advance hands them over (a span at a time where
 * neither the count nor the end of the input can stop them, then one
 * character with every check), the padding of trailing-zero omission, the
 * step back and the value.
 */
int32_t ScanNumber(SourceReader* reader, const NumberFormat* format, int32_t maxChars, double* value) {
    DecimalScan scan;
    StartDecimalScan(&scan);
    for (;;) {
        ReaderSpan span = LookAhead(reader);
        int32_t limit = SpanLength(span);
        if (limit > maxChars - scan.length) limit = maxChars - scan.length;
        if (limit > 0) {
            int32_t ended;
            Consume(reader, ScanNumberSpan(&scan, span, limit, &ended));
            if (ended) break;
        }
        char c = Advance(reader);
        uint8_t kind = NumberChars.of[static_cast<unsigned char>(c)];
        if (kind == CharOther || scan.length >= maxChars || reader->remaining <= 0) break;
        if (kind != CharBlank) TakeNumberChar(&scan, kind, c);
    }
    PadTrailingZeros(format, maxChars, &scan);
    if (StepBack(reader) < 0) return ResultNoMemory;
    if (scan.length == 0 || reader->remaining < 0) return ResultNoNumber;
    *value = LowerReserved(format, DecimalScanValue(&scan));
    return ResultSuccess;
}

int32_t ReadNumber(SourceReader* reader, const NumberFormat* format, int32_t maxChars, double* value) {
    if (maxChars < 0) maxChars = 0;
    if (ReadShortNumber(reader, format, maxChars, value, 0, nullptr)) return ResultSuccess;
    return ScanNumber(reader, format, maxChars, value);
}
