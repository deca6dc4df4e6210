/*
 * Source reader: the input file seen one character at a time, in blocks of
 * 1024 bytes read through the ImagingKernel, with the character before the
 * current one and a one-character step back; and the small lexical routines
 * that every command handler uses.
 */
#ifndef COMMON_FILE_H
#define COMMON_FILE_H

#include <stdint.h>

struct ParseContext;

enum { ReaderBlockSize = 1024 };

struct SourceReader {
    int64_t handle;      /* the open input file; opened and closed by the caller */
    int32_t blockSize;   /* bytes read per fill; always 1024 */
    int32_t position;    /* index of the current character in buffer; -1 before a block's first */
    int32_t inserted;    /* characters StepBack inserted in front of the current block */
    int64_t remaining;   /* characters after the current one; negative past the end */
    char previousChar;   /* the character before the current one; 0 at the start */
    char* buffer;        /* owned: blockSize + inserted bytes; null after a failed StepBack, and
                            then blockSize and inserted are 0 */
};

/* Reader operations. */
int32_t OpenReader(SourceReader* reader, int64_t handle);   /* 1 or -1 */
void ResetBlock(SourceReader* reader);
int32_t FillBlock(SourceReader* reader);                    /* 1 or -7 */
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

/* StepBack over the start of a block (growing the buffer), or with nothing
 * to step back to, or without a buffer. */
int32_t StepBackSlow(SourceReader* reader);

/* Steps back one character: 1, 2 when there is nothing to step back to, -1
 * when the buffer could not be grown (it is then gone).  Inside a block
 * this is handled here. */
inline int32_t StepBack(SourceReader* reader) {
    if (reader->position > 0) {
        reader->position -= 1;
        reader->remaining += 1;
        return 1;
    }
    return StepBackSlow(reader);
}

void CloseReader(SourceReader* reader);                     /* releases the buffer */

/* Lexical routines, on the context's reader. */
int32_t IsSignificant(ParseContext* context);
int32_t SkipWhitespace(ParseContext* context);   /* 1 on a significant character, 0 at the end */
int32_t SkipComment(ParseContext* context);      /* 1 on a terminator, 0 past the end */
int32_t SkipToD(ParseContext* context);          /* 1, 0 or -1 */
/* Up to maxDigits digits (whitespace passed over): the value, saturated at
 * INT32_MAX; -9 when there is no number; -1 when memory runs out. */
int32_t ReadInteger(ParseContext* context, int32_t maxDigits);
/* ReadInteger for the D word of a coordinate block, with the step that the
 * block takes after an operation code: when the value is 0 to 9 the reader
 * may already have moved on to the next character; it then stores that
 * character in *next and sets *stepped to 1, else *stepped stays 0. */
int32_t ReadOperationCode(ParseContext* context, int32_t maxDigits, char* next, int32_t* stepped);

#endif
