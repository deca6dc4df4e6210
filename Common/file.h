/*
 * Source reader: the input file seen one character at a time, in blocks of
 * 1024 bytes read through the ImagingKernel, with the character before the
 * current one and a one-character step back; and the small lexical routines
 * that every command handler uses.  The numbers of the input are read by
 * Common/numbers on top of it.
 */
#ifndef COMMON_FILE_H
#define COMMON_FILE_H

#include <stdint.h>
#include <string.h>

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
/* Reads up to the D of a command, over whitespace and '*' only:
 * ResultSuccess on the D, ResultNothing when something else comes first,
 * ResultEndOfInput when the input ends. */
int32_t SkipToD(SourceReader* reader);

/* 1 when the reader has gone past the end of the input or a read failed. */
inline int32_t InputEnded(const SourceReader* reader) {
    return reader->remaining < 0;
}

/* The whitespace that the lexical routines pass over: space, tab, CR, LF. */
inline int32_t IsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

#endif
