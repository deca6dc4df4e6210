/*
 * Parameter commands.
 *
 * Accepted, letters in either case and whitespace between the letters:
 * AS (axis select: AX/AY, BX/BY), FS (L, T or D zero mode, A or I
 * notation, X and Y digit counts of one digit each, the N, G, D and M
 * digit counts read past), IO, OF and SF (A and
 * B values), IP (POS, NEG), LP (C, D: ends an open region and starts a
 * new layer), MI (A and B, 0 or 1), MO (IN, MM), and in the true view SR
 * (X and Y counts, I and J steps).  IR is read past without effect (no
 * image rotation), and IJ, IN, KO, LN, PF (and SR in the host's view) are
 * skipped up to their terminator (no justification, names, knock-out, film
 * or step and repeat), as are the attributes TF, TA, TO, TD and the load
 * transforms LM, LR, LS (not applied).
 *
 * Each handler starts on the second letter of its command and applies its
 * effects letter by letter.  A character it does not know ends it with 2,
 * the reader stepped back so that the dispatcher reads that character
 * itself; what the command set before the stop stays set.  The input ending
 * inside a command gives 0, memory running out -1; both end the parse.
 */
#include "params.h"

#include "../host/ImagingKernel.h"
#include "file.h"
#include "numbers.h"
#include "parser.h"
#include "placement.h"
#include "results.h"
#include "shape.h"

#define MODULE_TAG L"Common/params"

/* Longest number text of a parameter value. */
enum { ValueChars = 20 };

/* Resolutions for the decimal digit counts 0 to 9 of an FS command. */
static const double Resolutions[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};

static inline char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

/* What NextLetter gives when it reached a character to act on. */
enum { LetterRead = 3 };

/*
 * Step 1 and 2 of every handler: Advance, then pass over whitespace.
 * Returns LetterRead with *letter set to the character to act on, in upper
 * case; 1 when the command is complete ('*' or '%'); 0 when the input
 * ended.  The handlers loop while it reads a letter and return anything
 * else unchanged.
 */
static int32_t NextLetter(ParseContext* context, char* letter) {
    char c = Advance(&context->reader);
    if (c == '*' || c == '%') return ResultSuccess;
    if (!SkipWhitespace(context)) return ResultNothing;
    *letter = Upper(CurrentChar(&context->reader));
    return LetterRead;
}

/* An unexpected character: the reader steps back onto the character
 * before it, so that the dispatcher reads it next.  2, or -1 when the step
 * back ran out of memory (the reader has then lost its buffer). */
static int32_t StopAtCharacter(ParseContext* context) {
    int32_t result = StepBack(&context->reader);
    return result < 0 ? result : ResultGoOn;
}

/* Advance and whitespace within a command: 1 with *letter set to the
 * significant character reached, in upper case; 0 at the end of the
 * input. */
static int32_t NextSignificant(ParseContext* context, char* letter) {
    Advance(&context->reader);
    if (!SkipWhitespace(context)) return ResultNothing;
    *letter = Upper(CurrentChar(&context->reader));
    return ResultSuccess;
}

/* A number from the character after the current one into *value:
 * ResultSuccess; ResultGoOn when no number follows; ResultNoMemory when
 * memory ran out. */
static int32_t ReadValue(ParseContext* context, double* value) {
    double v = 0;
    NumberFormat format = AxisNumberFormat(&context->state, AxisOther);
    int32_t read = ReadNumber(&context->reader, &format, ValueChars, &v);
    if (read == ResultNoMemory) return ResultNoMemory;
    if (read != ResultSuccess) return ResultGoOn;
    *value = v;
    return ResultSuccess;
}

/* The true view's shape and image transforms follow the commands that
 * make them (the host's view has none). */
static int32_t Transformed(ParseContext* context, int32_t result) {
    const ReadingRules* rules = &context->state.rules;
    if (rules->shapeTransforms || rules->loadTransforms || rules->imageRotation) UpdateShapeTransforms(&context->state);
    return result;
}

/*
 * AS: AX or BY keep the axes, AY or BX swap them; the last pair read wins.
 */
int32_t ReadAxisSelect(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        switch (c) {
            case 'A':
            case 'B': {
                char axis = 0;
                if (!NextSignificant(context, &axis)) return ResultNothing;
                if (axis == 'X')
                    state->axisSwap = c == 'A' ? 0 : 1;
                else if (axis == 'Y')
                    state->axisSwap = c == 'A' ? 1 : 0;
                else
                    return StopAtCharacter(context);
                Transformed(context, ResultSuccess);
                break;
            }
            default: return StopAtCharacter(context);
        }
    }
    return step;
}

/*
 * One axis of an FS command: the integer and the decimal digit count, one
 * digit each.  1, 2 when a digit is missing, -1 when memory ran out.
 */
static int32_t ReadAxisFormat(ParseContext* context, int32_t* integerDigits, int32_t* decimalDigits,
                              double* resolution) {
    GraphicsState* state = &context->state;
    int32_t integer = ReadInteger(&context->reader, 1);
    if (integer < 0) return integer == ResultNoMemory ? ResultNoMemory : ResultGoOn;
    *integerDigits = integer;
    int32_t decimal = ReadInteger(&context->reader, 1);
    if (decimal < 0) return decimal == ResultNoMemory ? ResultNoMemory : ResultGoOn;
    *decimalDigits = decimal;
    *resolution = Resolutions[decimal <= 9 ? decimal : 9];
    state->trailingZeros = state->zeroOmission == 'L' ? 0 : 1;
    return ResultSuccess;
}

/*
 * FS: zero omission (L, T, and D for none omitted, read as L: a whole
 * number reads the same either way), notation (A, I) and the X and Y
 * formats.  The digit counts of sequence numbers, G, D and M codes (N, G,
 * D, M with one digit each, as older tools write them) are read past:
 * codes are read by their own digits.  Any other letter stops the
 * command.
 */
int32_t ReadFormatStatement(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        int32_t result = ResultSuccess;
        switch (c) {
            case 'L': state->zeroOmission = 'L'; break;
            case 'T': state->zeroOmission = 'T'; break;
            case 'A': state->notation = 'A'; break;
            case 'I': state->notation = 'I'; break;
            case 'X':
                result = ReadAxisFormat(context, &state->integerDigitsX, &state->decimalDigitsX, &state->resolutionX);
                break;
            case 'Y':
                result = ReadAxisFormat(context, &state->integerDigitsY, &state->decimalDigitsY, &state->resolutionY);
                break;
            case 'N':
            case 'G':
            case 'M': {
                int32_t digits = ReadInteger(&context->reader, 1);
                if (digits < 0) return digits == ResultNoMemory ? ResultNoMemory : ResultGoOn;
                break;
            }
            case 'D': {
                /* a digit count of D codes, or without a digit the zero
                 * mode "no zeros omitted" (%FSDAX24Y24*%): numbers are
                 * written whole and read as with leading zeros omitted */
                int32_t digits = ReadInteger(&context->reader, 1);
                if (digits == ResultNoMemory) return ResultNoMemory;
                if (digits < 0) state->zeroOmission = 'L';
                break;
            }
            default: return StopAtCharacter(context);
        }
        if (result != ResultSuccess) return result;
    }
    return step;
}

/*
 * The A and B values of OF, SF and IO, stored as they read (no resolution
 * applied).  1 at the end of the command; 2 when a value is missing or an
 * unknown character stops it; 0 or -1 as every handler.
 */
static int32_t ReadAxisValues(ParseContext* context, double* a, double* b) {
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        switch (c) {
            case 'A':
            case 'B': {
                int32_t result = ReadValue(context, c == 'A' ? a : b);
                if (result != ResultSuccess) return result;
                break;
            }
            default: return StopAtCharacter(context);
        }
    }
    return step;
}

/* IO: further axis offsets in file units.  The true view moves the image
 * by them after its rotation, as an image offset. */
int32_t ReadInputOffset(ParseContext* context) {
    GraphicsState* state = &context->state;
    if (state->rules.imageRotation)
        return Transformed(context, ReadAxisValues(context, &state->shapes.imageOffsetA, &state->shapes.imageOffsetB));
    return ReadAxisValues(context, &state->inputOffsetA, &state->inputOffsetB);
}

/* OF: axis offsets in file units. */
int32_t ReadOffset(ParseContext* context) {
    return ReadAxisValues(context, &context->state.offsetA, &context->state.offsetB);
}

/* SF: axis scale factors. */
int32_t ReadScaleFactor(ParseContext* context) {
    return Transformed(context, ReadAxisValues(context, &context->state.scaleA, &context->state.scaleB));
}

/*
 * The letters after the first of POS or NEG, each reached by Advance and
 * whitespace: 1 when they follow, otherwise the handler's result.
 */
static int32_t ExpectLetters(ParseContext* context, char second, char third) {
    const char expected[2] = {second, third};
    for (int32_t i = 0; i < 2; i++) {
        char c = 0;
        if (!NextSignificant(context, &c)) return ResultNothing;
        if (c != expected[i]) return StopAtCharacter(context);
    }
    return ResultSuccess;
}

/*
 * The image polarity, negative (1) or positive (0).  The host's view keeps
 * it in imageNegative, which clear polarity does not cancel.  The true view
 * draws the image dark and its objects clear: a negative image inverts
 * the layer polarity (layerClear is the layer's polarity as read, XOR the
 * image's), and asks for the dark background under everything.
 */
static void SetImagePolarity(GraphicsState* state, int32_t negative) {
    if (!state->rules.negativeImage) {
        state->imageNegative = negative;
        return;
    }
    if (negative != state->background.negative) state->layerClear = state->layerClear ? 0 : 1;
    state->background.negative = negative;
    state->background.wanted = negative && state->background.object == nullptr ? 1 : 0;
}

/*
 * IP: POS or NEG.  The polarity is set by the first letter, before the
 * others are checked.
 */
int32_t ReadImagePolarity(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        int32_t result;
        switch (c) {
            case 'P':
                SetImagePolarity(state, 0);
                result = ExpectLetters(context, 'O', 'S');
                break;
            case 'N':
                SetImagePolarity(state, 1);
                result = ExpectLetters(context, 'E', 'G');
                break;
            default: return StopAtCharacter(context);
        }
        if (result != ResultSuccess) return result;
    }
    return step;
}

/*
 * IR: read past without effect in the host's view.  At each step a number
 * is read (from the character after the current one); the command ends
 * with 2 at its end or when no number follows.  The true view turns the
 * image about its origin by the first number, in degrees counter-clockwise
 * (0, 90, 180 or 270 as the format writes them; any angle is taken).
 */
int32_t ReadImageRotation(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    int32_t first = 1;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        double value = 0.0;
        /* the true view's angle starts at the current character */
        if (first && state->rules.imageRotation && StepBack(&context->reader) < 0) return ResultNoMemory;
        int32_t result = ReadValue(context, &value);
        if (result == ResultSuccess && first && state->rules.imageRotation) {
            state->shapes.imageRotation = value;
            Transformed(context, result);
        }
        first = 0;
        if (result != ResultSuccess) return result;
    }
    return step == ResultSuccess ? ResultGoOn : step;
}

/*
 * LM, LR, LS (the reader on the second letter): the load transforms of the
 * apertures flashed after them, about the flash point: mirrored (LM: N
 * none, X the x coordinates turned over, Y the y, XY both), then turned
 * (LR: degrees counter-clockwise), then scaled (LS), in the true view;
 * passed over in the host's view.
 */
int32_t ReadLoadTransform(ParseContext* context) {
    GraphicsState* state = &context->state;
    if (!state->rules.loadTransforms) return SkipParameter(context);
    char which = Upper(CurrentChar(&context->reader));
    ShapeTransforms* t = &state->shapes;
    if (which == 'M') {
        t->loadMirrorX = 0;
        t->loadMirrorY = 0;
    }
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        int32_t result = ResultSuccess;
        if (which == 'M') {
            if (c == 'X')
                t->loadMirrorX = 1;
            else if (c == 'Y')
                t->loadMirrorY = 1;
            else if (c != 'N')
                result = StopAtCharacter(context);
        } else {
            /* the value starts at the current character */
            if (StepBack(&context->reader) < 0) return ResultNoMemory;
            double value = 0;
            result = ReadValue(context, &value);
            if (result == ResultSuccess) *(which == 'R' ? &t->loadRotation : &t->loadScale) = value;
        }
        if (result != ResultSuccess) return Transformed(context, result);
    }
    return Transformed(context, step);
}

/*
 * LP: C (clear) or D (dark).  An open region is emitted first, as G37
 * does; then the polarity changes and a new layer is started, so that
 * what follows lands on a layer of its own.
 */
int32_t ReadLayerPolarity(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        switch (c) {
            case 'C':
            case 'D': {
                int32_t ended = EndRegion(context->drawing, &context->region, state);
                if (ended < 0) return ended;
                state->layerClear = c == 'C' ? 1 : 0;
                /* the true view's negative image inverts the layer */
                if (state->rules.negativeImage && state->background.negative)
                    state->layerClear = state->layerClear ? 0 : 1;
                /* a layer the kernel cannot add for lack of memory ends the
             * parse; what follows would land on the layer before */
                int32_t added = CreateDefaultLayer(context->drawing);
                if (added < 0) return added;
                break;
            }
            default: return StopAtCharacter(context);
        }
    }
    return step;
}

/*
 * MI: A or B followed by 0 (not mirrored) or 1 (mirrored).
 */
int32_t ReadMirrorImage(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        switch (c) {
            case 'A':
            case 'B': {
                char digit = 0;
                if (!NextSignificant(context, &digit)) return ResultNothing;
                int32_t mirror;
                if (digit == '0')
                    mirror = 1;
                else if (digit == '1')
                    mirror = -1;
                else
                    return StopAtCharacter(context);
                if (c == 'A')
                    state->mirrorA = mirror;
                else
                    state->mirrorB = mirror;
                Transformed(context, ResultSuccess);
                break;
            }
            default: return StopAtCharacter(context);
        }
    }
    return step;
}

/*
 * MO: I sets inch units, M millimetre; N is passed over, so that "IN" and
 * "MM" both read as meant.
 */
int32_t ReadUnitMode(ParseContext* context) {
    GraphicsState* state = &context->state;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        switch (c) {
            case 'I': SetUnit(state, FLT_UNIT_INCH); break;
            case 'M': SetUnit(state, FLT_UNIT_MILLIMETRE); break;
            case 'N': break;
            default: return StopAtCharacter(context);
        }
    }
    return step;
}

/*
 * SR: the step and repeat of the elements that follow, up to the next SR:
 * X and Y copies (1 when not given), I and J apart (file units).  "%SR*%"
 * ends the repeat.  The host's view passes over it (SkipParameter).  A
 * count below 1 draws once; CopyCount bounds the copies.
 */
int32_t ReadStepAndRepeat(ParseContext* context) {
    if (!context->state.rules.stepAndRepeat) return SkipParameter(context);
    RepeatBlock* repeat = &context->state.repeat;
    repeat->countX = 1;
    repeat->countY = 1;
    repeat->stepA = 0;
    repeat->stepB = 0;
    char c = 0;
    int32_t step;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        double value = 0;
        int32_t result;
        switch (c) {
            case 'X':
            case 'Y':
                result = ReadValue(context, &value);
                if (result == ResultSuccess) {
                    int32_t count = TruncateToInt32(value);
                    *(c == 'X' ? &repeat->countX : &repeat->countY) = count > 1 ? count : 1;
                }
                break;
            case 'I':
            case 'J':
                result = ReadValue(context, &value);
                if (result == ResultSuccess)
                    *(c == 'I' ? &repeat->stepA : &repeat->stepB) = value * context->state.unitScale;
                break;
            default: return StopAtCharacter(context);
        }
        if (result != ResultSuccess) return result;
    }
    return step;
}

/*
 * KO in the true view (the host's view passes over it): a knockout, clear
 * (C) or dark (D, each inverted on a negative image), of the rectangle X,
 * Y (lower left) and I, J (size) in file units, or of a border K about the
 * objects that follow up to the next KO; "%KO*%" starts none.  The
 * rectangle is drawn where the command stands, over what lies before it
 * and under what follows, as gerbv draws it; its coordinates are the
 * image's (no offset, mirroring or scale of the layer), turned and moved
 * with the image.
 */
int32_t ReadKnockout(ParseContext* context) {
    GraphicsState* state = &context->state;
    if (!state->rules.knockout) return SkipParameter(context);
    if (state->knockout.measuring) FinishKnockout(context->drawing, state);
    char c = 0;
    int32_t step = NextLetter(context, &c);
    if (step != LetterRead) return step;
    if (c != 'C' && c != 'D') return StopAtCharacter(context);
    int32_t dark = (c == 'D') != (state->background.negative != 0) ? 1 : 0;
    double x = 0, y = 0, width = 0, height = 0, border = 0;
    int32_t bordered = 0, boxed = 0;
    while ((step = NextLetter(context, &c)) == LetterRead) {
        double* value = nullptr;
        switch (c) {
            case 'X': value = &x; break;
            case 'Y': value = &y; break;
            case 'I': value = &width; break;
            case 'J': value = &height; break;
            case 'K': value = &border; break;
            default: break;
        }
        if (value == nullptr) {
            step = StopAtCharacter(context);
            break;
        }
        int32_t result = ReadValue(context, value);
        if (result != ResultSuccess) {
            step = result;
            break;
        }
        if (c == 'K')
            bordered = 1;
        else
            boxed = 1;
    }
    if (step <= 0) return step;
    double m = state->magnification * state->unitScale;
    if (bordered) {
        Knockout* k = &state->knockout;
        k->wanted = state->buildObjects == 1 ? 1 : 0;
        k->measuring = k->wanted;
        k->dark = dark;
        k->border = border * m;
        k->haveBox = 0;
        k->object = nullptr;
    } else if (boxed) {
        state->drawn = 1;
        if (state->buildObjects == 1) {
            int32_t added =
                AddRectangleObject(context->drawing, state, x * m, y * m, (x + width) * m, (y + height) * m, 0.0, dark);
            if (added < 0) return added;
        }
    }
    return step;
}

/*
 * IJ, IN, KO, LN, PF, SR, the attributes TF, TA, TO, TD and the load
 * transforms LM, LR, LS: passed over up to the next '*' or '%' (1); 0 when
 * the input ends first.
 */
int32_t SkipParameter(ParseContext* context) {
    SourceReader* reader = &context->reader;
    for (;;) {
        char c = Advance(reader);
        if (c == '*' || c == '%') return ResultSuccess;
        if (reader->remaining <= 0) return ResultNothing;
    }
}
