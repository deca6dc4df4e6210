/*
 * The RS-274X writer's driver and output stream.
 *
 * What a saved file holds, from its first byte to its last:
 *   - the header: a G04 comment, FSLAX43Y43 (omitted leading zeros,
 *     absolute, four integer and three decimal digits), MOIN, ASAXBY,
 *     SFA1B1 and IPPOS;
 *   - one %ADD circle declaration per distinct pen width or circle size, in
 *     the order first met (first pass over the objects);
 *   - per object, LPC/LPD when the polarity changes, G54 when the aperture
 *     changes, then its geometry: D01/D02/D03 blocks with modal
 *     coordinates in thousandths of an inch, G75 arcs with G02/G03,
 *     G36/G37 regions (second pass);
 *   - the trailer "%M02*%", only when both passes succeeded.
 * Every command begins with CR LF.  Nothing else is written: no G01, G74,
 * step-and-repeat, macros or layer names.
 *
 * Every byte goes through WriteFragment (gerberwriter.h), one FileWrite
 * per fragment.  WriteText formats a fragment by the writer's own
 * conversions (the same bytes as the C library's in the "C" locale); the
 * fragments written per point (coordinate words, D codes, flashes, arcs,
 * G54 selections) are built by code of their own below, with the same
 * bytes as WriteText gives for their formats, and constant fragments are
 * written as they are.
 */
#include "writer.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "convert.h"
#include "gerberwriter.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "results.h"

#define MODULE_TAG L"Common/writer"

/* Host open flags of the output file: read-write, create, truncate, text. */
#define OUTPUT_OPEN_FLAGS (IK_OPEN_TEXT | IK_OPEN_TRUNCATE | IK_OPEN_CREATE | IK_OPEN_READWRITE)

/* The text being formatted: bytes beyond the buffer are counted, not
 * stored. */
typedef struct FormatOutput {
    char* cursor;     /* where the next byte goes */
    char* limit;      /* the terminator's place: the last byte of the buffer */
    size_t overflow;  /* bytes of the text that did not fit */
} FormatOutput;

/* Appends count bytes; the part that does not fit is only counted.  Pieces
 * are short (a few bytes), so they are copied byte by byte. */
static inline void PutBytes(FormatOutput* out, const char* bytes, size_t count) {
    size_t room = static_cast<size_t>(out->limit - out->cursor);
    if (count > room) {
        out->overflow += count - room;
        count = room;
    }
    char* cursor = out->cursor;
    for (size_t i = 0; i < count; ++i) cursor[i] = bytes[i];
    out->cursor = cursor + count;
}

/* Bytes of a number's text before its end in a NumberText (sign and 20
 * digits fit), and the bytes after it, so that a copy of this many bytes
 * from the text's start stays inside the array. */
#define NUMBER_ROOM 24

/* Appends the count (at most NUMBER_ROOM) bytes at bytes, which has
 * NUMBER_ROOM readable bytes: with room for them all, one fixed-size copy. */
static inline void PutNumber(FormatOutput* out, const char* bytes, size_t count) {
    if (static_cast<size_t>(out->limit - out->cursor) >= NUMBER_ROOM) {
        memcpy(out->cursor, bytes, NUMBER_ROOM);
        out->cursor += count;
    } else {
        PutBytes(out, bytes, count);
    }
}

/* "00" to "99": two digits per division. */
static const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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

/* Appends an int as "%d" writes it. */
static void PutInteger(FormatOutput* out, int value) {
    char digits[2 * NUMBER_ROOM];
    char* end = digits + NUMBER_ROOM;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    char* begin = PutDigits(end, magnitude);
    if (value < 0) *--begin = '-';
    PutNumber(out, begin, static_cast<size_t>(end - begin));
}

/*
 * Appends a double as "%.0f" writes it in the "C" locale: the integer
 * nearest to it in the current rounding mode (ties to even in the default
 * one), a '-' whenever the value's sign is negative (so -0.4 and -0.0 give
 * "-0"), "inf", "-inf", "nan" and "-nan".  Below 2^53 the nearest integer is
 * nearbyint's; from 2^53 to 2^64 every double is an integer and converts
 * exactly; larger magnitudes go to snprintf.
 */
static void PutWhole(FormatOutput* out, double value) {
    char digits[2 * NUMBER_ROOM];
    char* end = digits + NUMBER_ROOM;
    char* begin;
    double magnitude = fabs(value);
    if (magnitude < 9007199254740992.0) {
        begin = PutDigits(end, static_cast<uint64_t>(static_cast<int64_t>(fabs(nearbyint(value)))));
    } else if (magnitude < 18446744073709551616.0) {
        begin = PutDigits(end, static_cast<uint64_t>(magnitude));
    } else if (isinf(value)) {
        begin = end - 3;
        memcpy(begin, "inf", 3);
    } else if (isnan(value)) {
        begin = end - 3;
        memcpy(begin, "nan", 3);
    } else {
        char text[FIXED_TEXT_SIZE];
        int length = snprintf(text, sizeof text, "%.0f", value);
        if (length > 0 && length < static_cast<int>(sizeof text)) PutBytes(out, text, static_cast<size_t>(length));
        return;
    }
    if (signbit(value)) *--begin = '-';
    PutNumber(out, begin, static_cast<size_t>(end - begin));
}

/*
 * Formats the values by the conversions the writer uses, "%%", "%d",
 * "%.0f", "%f" and "%s" (a null string as "(null)"), into text (size bytes,
 * terminator included; a longer text is cut to fit, as vsnprintf does): the
 * same bytes as vsnprintf in the "C" locale, whatever the thread's locale,
 * without the C library's number formatting.  Returns the length of the
 * whole text; -1 when the format holds another conversion (the values are
 * then partly consumed and text undefined) or size is 0.
 */
int32_t FormatText(char* text, size_t size, const char* format, va_list values) {
    if (size == 0) return -1;
    FormatOutput out = {text, text + size - 1, 0};
    const char* p = format;
    for (;;) {
        char c = *p++;
        if (c == 0) break;
        if (c != '%') {
            if (out.cursor < out.limit) {
                *out.cursor++ = c;
            } else {
                out.overflow++;
            }
            continue;
        }
        switch (*p) {
            case '%':
                PutBytes(&out, "%", 1);
                p++;
                break;
            case 'd':
                PutInteger(&out, va_arg(values, int));
                p++;
                break;
            case 'f': {
                char fixed[FIXED_TEXT_SIZE];
                FormatFixed(va_arg(values, double), fixed);
                PutBytes(&out, fixed, strlen(fixed));
                p++;
                break;
            }
            case 's': {
                const char* string = va_arg(values, const char*);
                if (string == nullptr) string = "(null)";
                PutBytes(&out, string, strlen(string));
                p++;
                break;
            }
            case '.':
                if (p[1] != '0' || p[2] != 'f') return -1;
                PutWhole(&out, va_arg(values, double));
                p += 3;
                break;
            default:
                return -1;
        }
    }
    *out.cursor = 0;
    size_t length = static_cast<size_t>(out.cursor - text) + out.overflow;
    return length > INT32_MAX ? -1 : static_cast<int32_t>(length);
}

/*
 * Formats the values into an 800-byte buffer and writes the text (without
 * its terminator) with one FileWrite.  A text that does not fit the buffer
 * is formatted into a block of its own size, written whole and released.
 * Returns 1; -5 when FileWrite is negative (a short count is not a failure);
 * -1 when the larger block cannot be had.
 */
int32_t WriteText(GerberWriter* writer, const char* format, ...) {
    char buffer[WRITE_BUFFER_SIZE];
    char* text = buffer;
    size_t length = 0;
    buffer[0] = 0;
    if (format != nullptr) {
        va_list values;
        va_start(values, format);
        int32_t needed = FormatText(buffer, sizeof buffer, format, values);
        va_end(values);
        bool known = needed >= 0;
        if (!known) {
            va_start(values, format);
            needed = vsnprintf(buffer, sizeof buffer, format, values);
            va_end(values);
        }
        if (needed < 0) {
            buffer[0] = 0;
            needed = 0;
        }
        length = static_cast<size_t>(needed);
        if (length >= sizeof buffer) {
            text = static_cast<char*>(AllocBlock(1, length + 1, TAG_LINE));
            if (text == nullptr) return ResultNoMemory;
            va_start(values, format);
            int32_t second = known ? FormatText(text, length + 1, format, values)
                                   : vsnprintf(text, length + 1, format, values);
            va_end(values);
            if (second < 0 || static_cast<size_t>(second) > length) second = 0;
            length = static_cast<size_t>(second);
        }
    }
    int32_t result = WriteFragment(writer, text, length);
    if (text != buffer) FreeBlock(text, TAG_LINE);
    return result;
}

/* Below this magnitude a double's "%.0f" is a sign and at most 16 digits,
 * and nearbyint gives the integer it stands for; the direct writers below
 * hand every other value (huge, infinite, NaN) to WriteText. */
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

/* Appends "%.0f" of a value for which IsDirectWhole holds, as PutWhole does,
 * at cursor, which has room for NUMBER_ROOM + 1 bytes; returns the end. */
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

/* Appends "%d" of value at cursor, which has room for NUMBER_ROOM bytes;
 * returns the end. */
static inline char* AppendInteger(char* cursor, int32_t value) {
    char digits[2 * NUMBER_ROOM];
    char* end = digits + NUMBER_ROOM;
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    char* begin = PutDigits(end, magnitude);
    if (value < 0) *--begin = '-';
    memcpy(cursor, begin, NUMBER_ROOM);
    return cursor + (end - begin);
}

/* Bytes of a directly built fragment: the longest lead, four words of a
 * letter and a number, the D code and the room AppendWhole needs. */
#define DIRECT_TEXT_SIZE 128

/* Writes what WriteText(writer, "X%.0f", value) (letter 'X') or
 * WriteText(writer, "Y%.0f", value) (any other letter) writes.  1 or -5
 * (or WriteText's -1). */
int32_t WriteCoordinateWord(GerberWriter* writer, char letter, double value) {
    bool x = letter == 'X';
    if (!IsDirectWhole(value)) return WriteText(writer, x ? "X%.0f" : "Y%.0f", value);
    char text[DIRECT_TEXT_SIZE];
    text[0] = x ? 'X' : 'Y';
    char* end = AppendWhole(text + 1, value);
    return WriteFragment(writer, text, static_cast<size_t>(end - text));
}

/* Writes what WriteText(writer, "D0%d*", dCode) writes.  1 or -5. */
int32_t WriteDCodeWord(GerberWriter* writer, int32_t dCode) {
    switch (dCode) {
        case 1: return WriteFragment(writer, "D01*", 4);
        case 2: return WriteFragment(writer, "D02*", 4);
        case 3: return WriteFragment(writer, "D03*", 4);
        default: {
            char text[DIRECT_TEXT_SIZE];
            text[0] = 'D';
            text[1] = '0';
            char* end = AppendInteger(text + 2, dCode);
            *end++ = '*';
            return WriteFragment(writer, text, static_cast<size_t>(end - text));
        }
    }
}

/* Writes what WriteText(writer, "\r\nX%.0fY%.0fD03*", x, y) writes.  1 or
 * -5 (or WriteText's -1). */
int32_t WriteFlashWords(GerberWriter* writer, double x, double y) {
    if (!IsDirectWhole(x) || !IsDirectWhole(y)) return WriteText(writer, "\r\nX%.0fY%.0fD03*", x, y);
    char text[DIRECT_TEXT_SIZE];
    memcpy(text, "\r\nX", 3);
    char* end = AppendWhole(text + 3, x);
    *end++ = 'Y';
    end = AppendWhole(end, y);
    memcpy(end, "D03*", 4);
    return WriteFragment(writer, text, static_cast<size_t>(end + 4 - text));
}

/* Bytes of an arc's lead, "\r\nG75*\r\nG02" or the same with G03. */
#define ARC_LEAD_LENGTH (sizeof "\r\nG75*\r\nG02" - 1)

/* Writes the arc words "X%.0fY%.0fI%.0fJ%.0fD01*" after the lead (one of
 * the ARC_LEAD values), exactly as WriteText writes that format.  1 or -5
 * (or WriteText's -1). */
int32_t WriteArcWords(GerberWriter* writer, int32_t lead, double x, double y, double i, double j) {
    if (!IsDirectWhole(x) || !IsDirectWhole(y) || !IsDirectWhole(i) || !IsDirectWhole(j)) {
        switch (lead) {
            case ARC_LEAD_CLOCKWISE: return WriteText(writer, "\r\nG75*\r\nG02X%.0fY%.0fI%.0fJ%.0fD01*", x, y, i, j);
            case ARC_LEAD_COUNTERCLOCKWISE:
                return WriteText(writer, "\r\nG75*\r\nG03X%.0fY%.0fI%.0fJ%.0fD01*", x, y, i, j);
            default: return WriteText(writer, "X%.0fY%.0fI%.0fJ%.0fD01*", x, y, i, j);
        }
    }
    char text[DIRECT_TEXT_SIZE];
    char* end = text;
    switch (lead) {
        case ARC_LEAD_CLOCKWISE:
            memcpy(end, "\r\nG75*\r\nG02", ARC_LEAD_LENGTH);
            end += ARC_LEAD_LENGTH;
            break;
        case ARC_LEAD_COUNTERCLOCKWISE:
            memcpy(end, "\r\nG75*\r\nG03", ARC_LEAD_LENGTH);
            end += ARC_LEAD_LENGTH;
            break;
        default:
            break;
    }
    *end++ = 'X';
    end = AppendWhole(end, x);
    *end++ = 'Y';
    end = AppendWhole(end, y);
    *end++ = 'I';
    end = AppendWhole(end, i);
    *end++ = 'J';
    end = AppendWhole(end, j);
    memcpy(end, "D01*", 4);
    return WriteFragment(writer, text, static_cast<size_t>(end + 4 - text));
}

/* Writes what WriteText(writer, "\r\nG54D%d*", dCode) writes.  1 or -5. */
int32_t WriteSelectWords(GerberWriter* writer, int32_t dCode) {
    char text[DIRECT_TEXT_SIZE];
    memcpy(text, "\r\nG54D", 6);
    char* end = AppendInteger(text + 6, dCode);
    *end++ = '*';
    return WriteFragment(writer, text, static_cast<size_t>(end - text));
}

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

/* Writes the fixed header as one fragment; WriteText's result. */
static int32_t WriteHeader(GerberWriter* writer) {
    return WriteText(writer,
                     "G04 Vexmor Products RS-274X Output*\r\n\r\n%%FSLAX43Y43*%%\r\n%%MOIN*%%\r\n"
                     "%%ASAXBY*%%\r\n%%SFA1.000000B1.000000*%%\r\n%%IPPOS*%%\r\n");
}

/* The enumeration's callback: converts one object in the current pass. */
static int32_t VisitObject(void* unused, void* object, void* user) {
    (void)unused;
    return ConvertObject(static_cast<GerberWriter*>(user), object);
}

/* One pass over every object of the writer's copy; the enumeration's result
 * (1 when every visit gave 1). */
static int32_t RunPass(GerberWriter* writer) {
    return EnumerateObjects(&writer->drawing, VisitObject, writer, 0);
}

/*
 * Saves the drawing as an RS-274X file.  Works on a copy of the drawing,
 * released before returning; the caller's drawing is only read.  Returns 1,
 * the copy's result when it fails (no file is made), -14 when the file
 * cannot be opened, -5 when a write fails (the last write-out of the bytes
 * the kernel holds, before the file is closed, included), or the first
 * failing conversion's result.  A file once opened stays, holding what was
 * written before the failure; the trailer is written only after both passes
 * succeeded.
 */
int32_t SaveDrawing(void* drawing, const char* fileName) {
    GerberWriter writer;
    memset(&writer, 0, sizeof writer);

    int32_t result = InitDrawing(&writer.drawing);
    if (result != ResultSuccess) return result;
    result = CopyDrawing(&writer.drawing, drawing, 0);
    if (result != ResultSuccess) {
        // Whatever the failed copy holds (and the initialised state) goes.
        FreeDrawing(&writer.drawing);
        return result;
    }
    ViewDefaultA(&writer.drawing, nullptr, 0);
    ViewDefaultB(&writer.drawing, 0);

    writer.fileHandle = fileName != nullptr ? FileOpen(fileName, OUTPUT_OPEN_FLAGS, IK_MODE_WRITE) : -1;
    if (writer.fileHandle < 0) {
        FreeDrawing(&writer.drawing);
        return ResultOpenFailed;
    }

    result = WriteHeader(&writer);
    if (result == ResultSuccess) {
        writer.pass = 0;
        result = RunPass(&writer);
    }
    if (result == ResultSuccess) {
        writer.pass = 1;
        writer.selectedDCode = 0;
        result = RunPass(&writer);
        if (result == ResultSuccess) result = WriteText(&writer, "\r\n%%M02*%%\r\n");
    }

    // The kernel may still hold the last fragments; a save whose trailer
    // never reached the file is not a success.
    if (FileFlush(writer.fileHandle) < 0 && result == ResultSuccess) result = ResultWriteFailed;
    FileClose(writer.fileHandle);
    FreeDrawing(&writer.drawing);
    return result;
}
