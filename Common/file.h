/*
 * Source reader: the input file seen one character at a time, in blocks of
 * 1024 bytes read through the ImagingKernel, with the character before the
 * current one and a one-character step back; and the small lexical routines
 * that every command handler uses.
 */
#ifndef COMMON_FILE_H
#define COMMON_FILE_H

#include <stdint.h>
#include <string.h>

#include "numbers.h"

struct ParseContext;

enum { ReaderBlockSize = 1024 };

struct SourceReader {
    int64_t handle;    /* the open input file; opened and closed by the caller */
    int32_t blockSize; /* bytes read per fill; always 1024 */
    int32_t position;  /* index of the current character in buffer; -1 before a block's first */
    int32_t inserted;  /* characters StepBack inserted in front of the current block */
    int64_t remaining; /* characters after the current one; negative past the end */
    char previousChar; /* the character before the current one; 0 at the start */
    char* buffer;      /* owned: blockSize + inserted bytes; null after a failed StepBack, and
                            then blockSize and inserted are 0 */
};

/* Reader operations. */
int32_t OpenReader(SourceReader* reader, int64_t handle); /* ResultSuccess or ResultNoMemory */
void ResetBlock(SourceReader* reader);
int32_t FillBlock(SourceReader* reader); /* ResultSuccess or ResultEndOfInput */
char PreviousChar(SourceReader* reader);
/* The first character of a block, a refill, or a reader whose buffer is
 * gone (characters read as 0, remaining stays negative). */
char AdvanceSlow(SourceReader* reader);

/* The byte at position; 0 before a block's first character or when the
 * buffer is gone. */
inline char CurrentChar(const SourceReader* reader) {
    if (reader->position < 0 || reader->position >= reader->blockSize + reader->inserted) return 0;
    return reader->buffer[reader->position];
}

/* Moves to the next character and returns it.  The common case, a next
 * character inside the current block, is handled here; everything else
 * (the block's first character, a refill, a vanished buffer, whose
 * blockSize is 0) goes to AdvanceSlow. */
inline char Advance(SourceReader* reader) {
    int32_t next = reader->position + 1;
    if (next > 0 && next < reader->blockSize + reader->inserted) {
        reader->position = next;
        reader->remaining -= 1;
        reader->previousChar = reader->buffer[next - 1];
        return reader->buffer[next];
    }
    return AdvanceSlow(reader);
}

/*
 * The scanners' view of the input: the bytes after the current character
 * that can be looked at, and taken, without the checks of Advance.  The
 * reader keeps its own invariants: a scanner looks at a span, then
 * consumes some of its characters with Consume or ConsumeBefore, and
 * leaves the reader's fields alone.
 */
struct ReaderSpan {
    const char* bytes; /* the character after the current one */
    int32_t readable;  /* bytes from bytes on inside the block, which a scanner may look at (some may
                          lie beyond the input's end); 0 before a block's first character */
    int64_t left;      /* characters of the input from bytes on that may be taken with at least one
                          more after them; 0 or less when none */
};

/* The span after the current character. */
inline ReaderSpan LookAhead(const SourceReader* reader) {
    int32_t next = reader->position + 1;
    if (next <= 0) return ReaderSpan{reader->buffer, 0, 0};
    return ReaderSpan{reader->buffer + next, reader->blockSize + reader->inserted - next, reader->remaining - 1};
}

/* How many characters of the span may be consumed: those inside the block
 * that leave at least one character of the input after them. */
inline int32_t SpanLength(ReaderSpan span) {
    if (span.left < span.readable) return span.left > 0 ? static_cast<int32_t>(span.left) : 0;
    return span.readable > 0 ? span.readable : 0;
}

/* Takes count characters of the span (1 to SpanLength) as count calls of
 * Advance would: the reader stands on the last of them. */
inline void Consume(SourceReader* reader, int32_t count) {
    int32_t at = reader->position + count;
    reader->previousChar = reader->buffer[at - 1];
    reader->position = at;
    reader->remaining -= count;
}

/* Takes count characters of the span (at most SpanLength less 1) as a scan
 * does that advanced over the character after them, which ended it, and
 * stepped back: the reader stands on the last one taken, which is also
 * remembered as the character before (StepBack leaves it). */
inline void ConsumeBefore(SourceReader* reader, int32_t count) {
    int32_t at = reader->position + count;
    reader->previousChar = reader->buffer[at];
    reader->position = at;
    reader->remaining -= count;
}

/* StepBack over the start of a block (growing the buffer), or with nothing
 * to step back to, or without a buffer. */
int32_t StepBackSlow(SourceReader* reader);

/* Steps back one character: ResultSuccess; ResultGoOn when there is nothing
 * to step back to; ResultNoMemory when the buffer could not be grown (it is
 * then gone).  Inside a block
 * this is handled here. */
inline int32_t StepBack(SourceReader* reader) {
    if (reader->position > 0) {
        reader->position -= 1;
        reader->remaining += 1;
        return 1;
    }
    return StepBackSlow(reader);
}

void CloseReader(SourceReader* reader); /* releases the buffer */

/* Lexical routines, on the context's reader. */
int32_t IsSignificant(ParseContext* context);
/* ResultSuccess on a significant character, ResultNothing at the end. */
int32_t SkipWhitespace(ParseContext* context);
/* ResultSuccess on a terminator, ResultNothing past the end. */
int32_t SkipComment(ParseContext* context);
/* ResultSuccess on the D, ResultNothing when something else comes first,
 * ResultEndOfInput when the input ends. */
int32_t SkipToD(ParseContext* context);
/* The opening of G54 and AD: SkipToD, then the code of at most four digits
 * after the D.  ResultSuccess with ReadInteger's code in *code (ResultNoNumber
 * when no digits follow); ResultNothing when no D comes first or the input
 * ends; ResultNoMemory. */
int32_t ReadDCode(ParseContext* context, int32_t* code);
/* Up to maxDigits digits (whitespace passed over): the value, saturated at
 * INT32_MAX; ResultNoNumber when there is no number; ResultNoMemory when
 * memory runs out. */
int32_t ReadInteger(ParseContext* context, int32_t maxDigits);
/* ReadInteger's character scan for an integer that ReadShortInteger does
 * not take: takes over the text block of maxDigits + 1 bytes (releasing
 * it) and returns what ReadInteger returns. */
int32_t ReadIntegerRest(SourceReader* reader, char* text, int32_t maxDigits);

/* 1 when the reader has gone past the end of the input or a read failed. */
inline int32_t InputEnded(const SourceReader* reader) {
    return reader->remaining < 0;
}

/* The whitespace that the lexical routines pass over: space, tab, CR, LF. */
inline int32_t IsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/*
 * The common integer, read at once: one to seven digits, all inside the
 * block and well before the end of the input, ended by a character that
 * is not whitespace, or more digits than maxDigits (the one past the count
 * ends it).  Does what ReadInteger's character scan does with it: takes the
 * digits into the text and ends it, leaves the reader on the last digit
 * taken (the step back stays inside the block) and forms the value.  With
 * step set and a value below 10 (an operation code) it also does the
 * Advance that a coordinate block takes next and stores that character in
 * *after.  1 and the value; 0 for any other case, with nothing changed.
 * Inline here, as the coordinate block reader takes it in its own loop.
 * It looks at the reader's span and consumes what it took.
 */
inline __attribute__((always_inline)) int32_t ReadShortInteger(SourceReader* reader, char* text, int32_t maxDigits,
                                                               int32_t* value, int32_t step, char* after) {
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
        digits = 0;
        for (int32_t i = 0; i < taken; ++i) digits = digits * 10 + (start[i] - '0');
    }
    /* with the step, the reader moves on to the character after the last
     * digit taken (taken is at most 7, far inside the span) */
    int32_t moved = step && digits < 10 ? 1 : 0;
    if (moved) {
        Consume(reader, taken + 1);
    } else {
        ConsumeBefore(reader, taken);
    }
    *value = digits;
    /* the text has room for maxDigits digits and its end: a whole word
     * fits when maxDigits is 7 or more (taken is at most 7 then) */
    if (maxDigits >= 7) {
        memcpy(text, start, 8);
    } else {
        for (int32_t i = 0; i < taken; ++i) text[i] = start[i];
    }
    text[taken] = 0;
    if (moved) *after = start[taken];
    return 1;
}

#endif
