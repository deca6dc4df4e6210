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
 * Every byte goes through WriteText, one FileWrite per fragment; the
 * fragments are formatted by the writer's own conversions (the same bytes
 * as the C library's in the "C" locale).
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
 * where they begin (at most 20 digits). */
static inline char* PutDigits(char* end, uint64_t value) {
    while (value >= 100) {
        uint64_t pair = value % 100;
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs[2 * pair];
        end[1] = kDigitPairs[2 * pair + 1];
    }
    if (value >= 10) {
        end -= 2;
        end[0] = kDigitPairs[2 * value];
        end[1] = kDigitPairs[2 * value + 1];
    } else {
        *--end = static_cast<char>('0' + value);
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
    int64_t written = FileWrite(writer->fileHandle, text, length);
    if (text != buffer) FreeBlock(text, TAG_LINE);
    return written < 0 ? ResultWriteFailed : ResultSuccess;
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
