/*
 * Source reader and lexical routines.
 *
 * The input is read in blocks of 1024 bytes through the ImagingKernel's
 * file operations; only one block is in memory at a time.  The reader
 * knows the current character and the one before it, moves forward one
 * character at a time, and can step back one character, also over the
 * start of a block (the previous block's last character is then inserted
 * in front of the current block).  Past the end of the file every
 * character reads as 0 and `remaining` is negative.
 *
 * On top of it: the whitespace test (space, tab, CR, LF; every other byte
 * is significant), whitespace skipping, the skips to the end of a comment
 * and to the D of a G54 or AD command.  The numbers of the input are read
 * by Common/numbers, on the reader's span.
 *
 * When a step back cannot grow the buffer, the buffer is released and the
 * reader is left at the end of its input for good: remaining negative,
 * characters 0, no routine touches the missing buffer.  ParseGerber
 * notices the missing buffer and ends with -1.
 */
#include "file.h"

#include <stdint.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "parser.h"
#include "results.h"

#define MODULE_TAG L"Common/file"

/* Puts the reader at the end of its input for good after its buffer was
 * lost: nothing is left, every character reads as 0. */
static void MarkBufferLost(SourceReader* reader) {
    reader->buffer = nullptr;
    reader->blockSize = 0;
    reader->inserted = 0;
    reader->position = -1;
    reader->previousChar = 0;
    if (reader->remaining >= 0) reader->remaining = -1;
}

/*
 * Binds the open handle, allocates the 1024-byte buffer and takes the file
 * size as the characters remaining.  1, or -1 when the buffer cannot be
 * had (the reader then holds nothing).  The buffer belongs to the reader
 * and is released by CloseReader.
 */
int32_t OpenReader(SourceReader* reader, int64_t handle) {
    reader->handle = handle;
    reader->blockSize = ReaderBlockSize;
    reader->position = -1;
    reader->inserted = 0;
    reader->remaining = -1;
    reader->previousChar = 0;
    reader->buffer = static_cast<char*>(AllocBlock(1, ReaderBlockSize, TAG_LINE));
    if (reader->buffer == nullptr) {
        MarkBufferLost(reader);
        return ResultNoMemory;
    }
    reader->remaining = FileSeek(handle, 0, IK_SEEK_END);
    FileSeek(handle, 0, IK_SEEK_START);
    return ResultSuccess;
}

/* Clears the block for the next fill: its first 1024 bytes become 0, and
 * nothing is inserted in front of it any more. */
void ResetBlock(SourceReader* reader) {
    if (reader->buffer == nullptr) return;
    memset(reader->buffer, 0, static_cast<size_t>(ReaderBlockSize));
    reader->blockSize = ReaderBlockSize;
    reader->position = -1;
    reader->inserted = 0;
}

/* Reads the next block.  1, or -7 when nothing more could be read (the end
 * of the file, a failed read, or no buffer).  A short block leaves the rest
 * of the buffer 0. */
int32_t FillBlock(SourceReader* reader) {
    if (reader->buffer == nullptr) return ResultEndOfInput;
    int64_t got = FileRead(reader->handle, reader->buffer, static_cast<size_t>(reader->blockSize));
    return got > 0 ? ResultSuccess : ResultEndOfInput;
}

/* The character before the current one.  Inside a block it is taken from
 * the buffer and remembered; on a block's first character the remembered
 * one (the previous block's last, 0 at the start of the file). */
char PreviousChar(SourceReader* reader) {
    if (reader->buffer != nullptr && reader->position > 0 && reader->position <= reader->blockSize + reader->inserted) {
        reader->previousChar = reader->buffer[reader->position - 1];
    }
    return reader->previousChar;
}

/* Advance's out-of-line part: the first character of a freshly reset
 * block, and the refill when the block is used up.  A refill that reads
 * nothing leaves remaining at -1 on the 0 after the last character, as a
 * short block does, so that a step back lands on the last character with
 * remaining 0. */
char AdvanceSlow(SourceReader* reader) {
    if (reader->buffer == nullptr) {
        if (reader->remaining >= 0) reader->remaining = -1;
        return 0;
    }
    reader->position += 1;
    if (reader->position >= reader->blockSize + reader->inserted) {
        PreviousChar(reader);
        ResetBlock(reader);
        if (FillBlock(reader) == ResultEndOfInput && reader->remaining > 0) reader->remaining = 0;
        reader->position += 1;
    } else if (reader->position < 0) {
        reader->position = 0;
    }
    reader->remaining -= 1;
    PreviousChar(reader);
    return reader->buffer[reader->position];
}

/*
 * Steps back one character.  Inside a block the position moves back; on a
 * block's first character the previous block's last character is inserted
 * in front of the block (the buffer grows by one byte) and becomes the
 * current one.  1; 2 when there is nothing to step back to (the start of
 * the file, or before a block's first character), with nothing changed;
 * -1 when the buffer could not be grown: the buffer is then released and
 * the reader stays at the end of its input (see MarkBufferLost).  The step
 * inside a block is StepBack's inline part in file.h.
 */
int32_t StepBackSlow(SourceReader* reader) {
    if (reader->buffer == nullptr) return ResultNoMemory;
    if (reader->position > 0) {
        reader->position -= 1;
    } else if (reader->position == 0) {
        char before = PreviousChar(reader);
        if (before == 0) return ResultGoOn;
        int32_t used = reader->blockSize + reader->inserted;
        char* grown = static_cast<char*>(ReallocBlock(reader->buffer, static_cast<size_t>(used) + 1, TAG_LINE));
        if (grown == nullptr) {
            FreeBlock(reader->buffer, TAG_LINE);
            MarkBufferLost(reader);
            return ResultNoMemory;
        }
        memmove(grown + 1, grown, static_cast<size_t>(used));
        grown[0] = before;
        reader->buffer = grown;
        reader->inserted += 1;
    } else {
        return ResultGoOn;
    }
    reader->remaining += 1;
    return ResultSuccess;
}

/* Releases the buffer; the handle stays the caller's.  Safe to repeat. */
void CloseReader(SourceReader* reader) {
    FreeBlock(reader->buffer, TAG_LINE);
    MarkBufferLost(reader);
}

/* 0 when the current character is a space, tab, CR or LF, otherwise 1. */
int32_t IsSignificant(ParseContext* context) {
    return IsWhitespace(CurrentChar(&context->reader)) ? 0 : 1;
}

/* Moves to the next significant character: 1 with the reader on it (it may
 * be the current one), 0 when the input ended first. */
int32_t SkipWhitespace(ParseContext* context) {
    SourceReader* reader = &context->reader;
    while (IsWhitespace(CurrentChar(reader))) {
        if (reader->remaining <= 0) return ResultNothing;
        Advance(reader);
    }
    return ResultSuccess;
}

/* Reads to the end of a comment: 1 with the reader on the '*', '%', CR or
 * LF that ends it, 0 when the input ended first. */
int32_t SkipComment(ParseContext* context) {
    SourceReader* reader = &context->reader;
    for (;;) {
        char c = Advance(reader);
        if (c == '*' || c == '%' || c == '\n' || c == '\r') return ResultSuccess;
        if (reader->remaining < 0) return ResultNothing;
    }
}

/*
 * Reads up to the D of a command, over whitespace and '*' only.
 * ResultSuccess with the reader on the D (or on the file's last character);
 * ResultNothing when something else stands before the D; ResultEndOfInput
 * when the input ended.
 */
int32_t SkipToD(SourceReader* reader) {
    for (;;) {
        char c = Advance(reader);
        if (c == 'D' || c == 'd' || reader->remaining <= 0) break;
        if (!IsWhitespace(c) && c != '*') return ResultNothing;
    }
    return reader->remaining < 0 ? ResultEndOfInput : ResultSuccess;
}
