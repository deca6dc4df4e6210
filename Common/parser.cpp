/*
 * Parse context and command dispatcher.
 *
 * A file is accepted as Gerber text when its first bytes (all but the last
 * 6 of a file shorter than 1024 bytes, the first 524 of a longer one) are
 * backspace, tab, LF, CR, 30 or printable ASCII (32 to 127); a file of 6
 * bytes or less is not accepted.
 *
 * The dispatcher does not cut the file into commands: it looks at one
 * character at a time and hands each command letter, in either case, to
 * its handler, which reads what belongs to it and stops on its last
 * character.  Recognised: the parameter commands AD, AM, AS, FS, IO, IP,
 * IR, LP, MI, MO, OF, SF, SR (skipped in the host's view); the skipped
 * ones IJ, IN, KO, LN, PF; the
 * attributes TF, TA, TO, TD (file, aperture and object attributes) and the
 * load transforms LM, LR, LS (mirroring, rotation and scaling of what
 * follows), skipped whole as well: the transforms are not applied, and no
 * letter of an attribute's text (a net or pin name, a tool's name) reaches
 * the dispatcher; RO (ignored); G codes; coordinate blocks starting with X
 * or Y; D codes.
 * Every other character ('%', '*', digits, whitespace, other letters, and
 * so M00/M01/M02) is counted and passed over; the file is read to its
 * physical end.  A NUL met before any other unrecognised character means
 * the file is not text.
 */
#include "parser.h"

#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "../host/VectorKernel.h"
#include "G.h"
#include "holes.h"
#include "lookup.h"
#include "numbers.h"
#include "params.h"
#include "results.h"
#include "selection.h"

#define MODULE_TAG L"Common/parser"

enum {
    DrawingHandleSize = 1036,
    LoadWordReading = 8194, /* the drawing's word at 992 while a file is read */
    TextCheckTail = 6,      /* bytes at the end of a short file that are not checked */
    TextCheckLong = 1024 - 500,
};

/*
 * Prepares the context for a parse.  The caller has filled ownsDrawing,
 * buildObjects, the state's rules and, when ownsDrawing is 0, drawing;
 * everything else is cleared here, so that TearDownParse is safe whatever happens next.  When
 * the parse owns its drawing a 1036-byte handle is allocated and
 * initialised.  The result of PrepareDrawing (or of a failed InitDrawing);
 * -1 when the handle cannot be had.
 */
static int32_t SetUpParse(ParseContext* context) {
    int32_t ownsDrawing = context->ownsDrawing;
    int32_t buildObjects = context->buildObjects;
    void* drawing = ownsDrawing == 1 ? nullptr : context->drawing;
    ReadingRules rules = context->state.rules;
    *context = ParseContext{};
    context->state.rules = rules;
    context->ownsDrawing = ownsDrawing;
    context->buildObjects = buildObjects;
    context->drawing = drawing;
    context->reader.position = -1;
    context->reader.remaining = -1;

    if (ownsDrawing == 1) {
        context->drawing = AllocBlock(1, DrawingHandleSize, TAG_LINE);
        if (context->drawing == nullptr) return ResultNoMemory;
    }
    if (context->drawing == nullptr) return ResultNoDrawing;
    DrawingHandle* handle = static_cast<DrawingHandle*>(context->drawing);
    handle->loadWord = LoadWordReading;

    int32_t result = ResultSuccess;
    if (ownsDrawing == 1) result = InitDrawing(context->drawing);
    if (ownsDrawing != 1 || result == ResultSuccess) result = PrepareDrawing(context->drawing);
    return result;
}

/* 1 when the byte may stand in the checked part of a text file. */
static int32_t IsTextByte(unsigned char c) {
    switch (c) {
        case 8:
        case 9:
        case 10:
        case 13:
        case 30: return 1;
        default: return c >= 32 && c <= 127;
    }
}

/* The text check on the first block: 1, or -9 for a file that is too short
 * or holds a disallowed byte in its checked part. */
static int32_t CheckText(const SourceReader* reader, int64_t size) {
    int64_t checked;
    if (size < ReaderBlockSize) {
        if (size <= TextCheckTail) return ResultNotGerber;
        checked = size - TextCheckTail;
    } else {
        checked = TextCheckLong;
    }
    for (int64_t i = 0; i < checked; ++i) {
        if (!IsTextByte(static_cast<unsigned char>(reader->buffer[i]))) return ResultNotGerber;
    }
    return ResultSuccess;
}

/* The parse's result once it stops: -1 when the reader lost its buffer on
 * the way (a failed step back), whatever the handlers made of the end of
 * input it then saw; otherwise the result as it is. */
static int32_t FinishParse(ParseContext* context, int32_t result) {
    if (context->reader.buffer == nullptr) return ResultNoMemory;
    if (result >= 0) FinishImage(context->drawing, &context->state);
    return result;
}

/* Moves past the first letter of a two-letter command and over whitespace:
 * the second letter, or 0 with *result 0 when the input ended first. */
static char SecondLetter(ParseContext* context, int32_t* result) {
    Advance(&context->reader);
    *result = SkipWhitespace(context);
    return *result > 0 ? CurrentChar(&context->reader) : 0;
}

/* Runs a definition: the append, then, when it succeeded, the definition
 * that fills the appended record. */
static int32_t RunAperture(ParseContext* context) {
    int32_t result = AppendAperture(context);
    return result > 0 ? DefineAperture(context) : result;
}

static int32_t RunMacro(ParseContext* context) {
    int32_t result = AppendMacro(context);
    return result > 0 ? DefineMacro(context) : result;
}

/*
 * Handles a letter that begins a two-letter command (the reader on it):
 * the handler's result, 1 when the second letter names no command, or the
 * SkipWhitespace result 0 when the input ended between the letters.
 */
static int32_t DispatchTwoLetter(ParseContext* context, char first) {
    int32_t result = ResultSuccess;
    char second = SecondLetter(context, &result);
    if (result <= 0) return result;
    switch (first) {
        case 'A':
        case 'a':
            switch (second) {
                case 'D':
                case 'd': return RunAperture(context);
                case 'M':
                case 'm': return RunMacro(context);
                case 'S':
                case 's': return ReadAxisSelect(context);
                default: return ResultSuccess;
            }
        case 'F':
        case 'f':
            switch (second) {
                case 'S':
                case 's': return ReadFormatStatement(context);
                default: return ResultSuccess;
            }
        case 'I':
        case 'i':
            switch (second) {
                case 'J':
                case 'j':
                case 'N':
                case 'n': return SkipParameter(context);
                case 'O':
                case 'o': return ReadInputOffset(context);
                case 'P':
                case 'p': return ReadImagePolarity(context);
                case 'R':
                case 'r': return ReadImageRotation(context);
                default: return ResultSuccess;
            }
        case 'K':
        case 'k':
            switch (second) {
                case 'O':
                case 'o': return ReadKnockout(context);
                default: return ResultSuccess;
            }
        case 'L':
        case 'l':
            switch (second) {
                case 'N':
                case 'n': return SkipParameter(context);
                case 'M':
                case 'm':
                case 'R':
                case 'r':
                case 'S':
                case 's': return ReadLoadTransform(context);
                case 'P':
                case 'p': return ReadLayerPolarity(context);
                default: return ResultSuccess;
            }
        case 'M':
        case 'm':
            switch (second) {
                case 'I':
                case 'i': return ReadMirrorImage(context);
                case 'O':
                case 'o': return ReadUnitMode(context);
                default: return ResultSuccess;
            }
        case 'O':
        case 'o':
            switch (second) {
                case 'F':
                case 'f': return ReadOffset(context);
                default: return ResultSuccess;
            }
        case 'P':
        case 'p':
            switch (second) {
                case 'F':
                case 'f': return SkipParameter(context);
                default: return ResultSuccess;
            }
        case 'S':
        case 's':
            switch (second) {
                case 'F':
                case 'f': return ReadScaleFactor(context);
                case 'R':
                case 'r': return ReadStepAndRepeat(context);
                default: return ResultSuccess;
            }
        case 'T':
        case 't':
            switch (second) {
                case 'F':
                case 'f':
                case 'A':
                case 'a':
                case 'O':
                case 'o':
                case 'D':
                case 'd': return SkipParameter(context);
                default: return ResultSuccess;
            }
        default:
            /* 'R': RO and every other letter after R are ignored. */
            return ResultSuccess;
    }
}

/* What a character is to the dispatch loop. */
enum DispatchKind : uint8_t {
    KindOther = 0, /* counted and passed over */
    KindTwoLetter, /* the first letter of a two-letter command */
    KindGCode,
    KindCoordinates,
    KindDCode,
};

/* The kind of every byte, so that the loop decides with one look-up. */
struct DispatchTable {
    uint8_t of[256];
    constexpr DispatchTable() : of() {
        const char twoLetter[] = "AFIKLMOPRSTafiklmoprst";
        for (int i = 0; twoLetter[i] != 0; ++i) of[static_cast<unsigned char>(twoLetter[i])] = KindTwoLetter;
        of[static_cast<unsigned char>('G')] = KindGCode;
        of[static_cast<unsigned char>('g')] = KindGCode;
        of[static_cast<unsigned char>('X')] = KindCoordinates;
        of[static_cast<unsigned char>('x')] = KindCoordinates;
        of[static_cast<unsigned char>('Y')] = KindCoordinates;
        of[static_cast<unsigned char>('y')] = KindCoordinates;
        of[static_cast<unsigned char>('D')] = KindDCode;
        of[static_cast<unsigned char>('d')] = KindDCode;
    }
};

static constexpr DispatchTable DispatchKinds;

/*
 * Reads the file on the open handle into the context's drawing.  1 when the
 * file was read to its end and holds something drawable; 0 when it holds
 * nothing drawable or a command was malformed or truncated; -9 when it is
 * not Gerber text; -1 when memory runs out; or a kernel result passed up by
 * a handler.  What the context holds is released by TearDownParse.
 */
int32_t ParseGerber(ParseContext* context, int64_t handle) {
    if (SetUpParse(context) == ResultNoMemory) return ResultNoMemory;
    ResetGraphicsState(&context->state, context->buildObjects);

    SourceReader* reader = &context->reader;
    if (OpenReader(reader, handle) != ResultSuccess) return ResultNoMemory;
    ResetBlock(reader);
    FillBlock(reader);
    if (CheckText(reader, reader->remaining) != ResultSuccess) return ResultNotGerber;

    int64_t unmatchedCount = 0;
    while (reader->remaining >= 0) {
        char c = Advance(reader);
        int32_t result;
        uint8_t kind = DispatchKinds.of[static_cast<unsigned char>(c)];
        if (kind == KindOther) {
            /* the most common by far: the line ends between blocks */
            if (c == 0 && unmatchedCount == 0) return FinishParse(context, ResultNotGerber);
            ++unmatchedCount;
            continue;
        }
        switch (kind) {
            case KindTwoLetter:
                result = DispatchTwoLetter(context, c);
                if (result <= 0) return FinishParse(context, result);
                break;
            case KindGCode:
                /* G codes never end the parse, but a code lost for want of
                 * memory would silently change the drawing. */
                result = ReadCode(&context->reader, 2, 0, nullptr, nullptr); /* at most two digits */
                if (result == ResultNoMemory) return ResultNoMemory;
                if (result >= 0) {
                    /* G codes never end the parse, except when memory ran
                     * out inside one (a G54 binding, an arc block): that
                     * must not pass for a complete load. */
                    result = ApplyGCode(context, &context->region, result);
                    if (result < 0) return FinishParse(context, result);
                }
                break;
            case KindCoordinates:
                result = ParseCoordinateBlock(context, &context->region);
                if (result < 0) return FinishParse(context, result);
                break;
            case KindDCode:
                result = SelectAtBlockStart(context);
                if (result == ResultSuccess) result = ParseCoordinateBlock(context, &context->region);
                if (result < 0) return FinishParse(context, result);
                break;
            default:
                if (c == 0 && unmatchedCount == 0) return FinishParse(context, ResultNotGerber);
                ++unmatchedCount;
                break;
        }
    }
    return FinishParse(context, context->state.drawn);
}

/*
 * Releases everything the context holds: macros and apertures (each list
 * walked from its first record), the reader's buffer, the points of a
 * region contour still open, and the drawing's contents (and its handle
 * when the parse owns it).  A caller that lent its drawing sets drawing to
 * none first.  Safe after any result, and safe to repeat.
 */
void TearDownParse(ParseContext* context) {
    ApertureMacro* macro = context->macros.first;
    while (macro != nullptr) {
        ApertureMacro* next = macro->next;
        ReleaseMacro(macro);
        macro = next;
    }
    context->macros.first = nullptr;
    context->macros.last = nullptr;
    ReleaseMacroIndex(&context->macros);
    ReleaseApertureIndex(&context->apertures);

    Aperture* aperture = context->apertures.first;
    while (aperture != nullptr) {
        Aperture* next = aperture->next;
        ReleaseAperture(aperture);
        aperture = next;
    }
    context->apertures.first = nullptr;
    context->apertures.last = nullptr;
    context->currentAperture = nullptr;

    CloseReader(&context->reader);
    ReleaseRegion(&context->region);
    ReleaseKeptOutlines(&context->state);

    if (context->drawing != nullptr) {
        FreeDrawing(context->drawing);
        if (context->ownsDrawing == 1) FreeBlock(context->drawing, TAG_LINE);
        context->drawing = nullptr;
    }
}
