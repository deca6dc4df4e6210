/*
 * Numbers: decimal conversions without the locale.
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

/* Exact powers of ten: 10^k for k = 0 .. 22 are representable doubles. */
static const double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/* ConvertDecimal's number when it has too many digits for one exact
 * division: the digits after the sign as a NumberRun. */
static double ConvertLongDecimal(const char* text) {
    const char* p = text;
    int32_t negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    NumberRun run;
    StartNumberRun(&run);
    for (; *p != 0 && !run.stopped; p++) {
        AddToNumberRun(&run, *p);
    }
    double value = NumberRunValue(&run);
    return negative ? -value : value;
}

double ConvertDecimal(const char* text) {
    const char* p = text;
    int32_t negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    uint64_t mantissa = 0;
    int32_t significant = 0; /* digits from the first non-zero one */
    int32_t fraction = 0;    /* digits after the point */
    int32_t any = 0;
    for (; IsDigit(*p); p++) {
        any = 1;
        if (mantissa != 0 || *p != '0') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            significant++;
        }
        if (significant > 15) {
            return ConvertLongDecimal(text);
        }
    }
    if (*p == '.') {
        for (p++; IsDigit(*p); p++) {
            any = 1;
            if (mantissa != 0 || *p != '0') {
                mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
                significant++;
            }
            fraction++;
            if (significant > 15 || fraction > 22) {
                return ConvertLongDecimal(text);
            }
        }
    }
    if (!any) {
        return 0.0;
    }
    double value = static_cast<double>(mantissa) / PowersOfTen[fraction];
    return negative ? -value : value;
}
