/*
 * Aperture definitions.
 *
 * Accepted: "%ADD<code><template>[,<values>]*%", with
 *   - the code letter D or d after AD (whitespace and '*' may stand between),
 *   - a D code of at most four digits, 1 to 9999 (a fifth digit is left to
 *     the template),
 *   - a template of one letter C, R, O or P (either case, kept as written)
 *     for a standard aperture, or any other text, whitespace removed, that
 *     names an aperture macro,
 *   - values separated by 'X', 'x', ',' or whitespace in any mix; each value
 *     is one or more signed decimal terms summed ("1+0.5" is 1.5).
 * Values are stored in file units exactly as read.  A second AD for a D code
 * refills the first record in place.  After every definition the drawing's
 * magnification is raised tenfold (up to five times) while a larger earlier
 * aperture would come out less than 0.1 points apart from the new one.
 *
 * Nothing else of the aperture attribute commands is read here; a letter
 * where a value is expected makes the command fail with 0.
 */
#include "AD.h"

#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "file.h"
#include "lists.h"
#include "lookup.h"
#include "numbers.h"
#include "parser.h"
#include "results.h"
#include "sizes.h"

#define MODULE_TAG L"Common/AD"

static int32_t ReadApertureTemplate(ParseContext* context, Aperture* aperture);
static void ConvertApertureUnit(const GraphicsState* state, Aperture* aperture);
static int32_t ReadApertureParameters(ParseContext* context, Aperture* aperture);
static double ReadParameterValue(ParseContext* context);

/* Raises a value that equals a reserved value by 0.0001. */
static double RaiseReserved(double value) {
    if (value == EndOfValues || value == BadValue) {
        return value + 0.0001;
    }
    return value;
}

/*
 * Adds an empty record at the end of the table (the first call creates the
 * table).  1, or -1 when the record cannot be had; the table owns the record.
 */
int32_t AppendAperture(ParseContext* context) {
    return AppendRecord<Aperture>(&context->apertures, TAG_LINE) != nullptr ? ResultSuccess : ResultNoMemory;
}

/* Empties a record in place for a redefinition: its blocks are released and
 * its counts cleared; its place in the table and its D code stay. */
static void EmptyAperture(Aperture* aperture) {
    FreeBlock(aperture->macroName, TAG_LINE);
    aperture->macroName = nullptr;
    aperture->nameLength = 0;
    aperture->shape = 0;
    FreeBlock(aperture->params, TAG_LINE);
    aperture->params = nullptr;
    aperture->paramCount = 0;
    UnbindAperture(aperture);
}

/*
 * Reads one AD command, from the letter D of AD, into the last record of the
 * table (or, for a D code already defined, into that earlier record, the
 * fresh last record being dropped).  1; 0 for a syntax error or a read
 * failure; -1 when memory runs out.  A failed definition leaves what it read
 * in its record; the teardown releases it.
 */
int32_t DefineAperture(ParseContext* context) {
    ApertureTable* table = &context->apertures;
    Aperture* record = table->last;
    if (record == nullptr) {
        return ResultNothing;
    }

    /* The code letter: only whitespace and '*' may stand before it. */
    int32_t code;
    int32_t opened = ReadDCode(&context->reader, &code);
    if (opened != ResultSuccess) {
        return opened;
    }
    if (code <= 0) {
        return ResultNothing;
    }
    record->dCode = code;

    /* Redefinition: the earlier record is emptied and refilled in place. */
    Aperture* target = record;
    Aperture* earlier = FindAperture(table, code);
    if (earlier != nullptr && earlier != record) {
        Aperture* before = record->previous;
        before->next = nullptr;
        table->last = before;
        ReleaseAperture(record);
        EmptyAperture(earlier);
        target = earlier;
    } else if (IndexAperture(table, record) != ResultSuccess) {
        return ResultNoMemory;
    }

    int32_t result = ReadApertureTemplate(context, target);
    if (result <= 0) {
        return result;
    }
    result = ReadApertureParameters(context, target);
    if (result <= 0) {
        return result;
    }
    ConvertApertureUnit(&context->state, target);
    return AdjustMagnification(context, target);
}

/*
 * One unit: an aperture defined under another unit than the drawing's has
 * its sizes converted into the drawing's (a polygon's vertex count and
 * rotation stay); a macro aperture keeps the factor for its primitives'
 * lengths, which the macro walk converts.
 */
static void ConvertApertureUnit(const GraphicsState* state, Aperture* aperture) {
    double scale = state->unitScale;
    aperture->unitScale = scale;
    if (scale == 1.0 || aperture->shape == 0 || aperture->params == nullptr) return;
    int32_t polygon = aperture->shape == 'P' || aperture->shape == 'p';
    for (int32_t i = 0; i < aperture->paramCount; ++i)
        if (!(polygon && (i == 1 || i == 2))) aperture->params[i] *= scale;
}

/*
 * Reads the template, from the character after the D code up to ',', '*' or
 * '%', then steps past that delimiter.  One letter C, R, O or P makes a
 * standard aperture (shape as written, no name kept); anything else stays
 * in macroName, owned by the record.  1; 0 on a read failure; -1 when the
 * text cannot be had or grown (the text is released then).
 */
static int32_t ReadApertureTemplate(ParseContext* context, Aperture* aperture) {
    FreeBlock(aperture->macroName, TAG_LINE);
    aperture->nameLength = 0;
    aperture->macroName = StartText(TAG_LINE);
    if (aperture->macroName == nullptr) {
        return ResultNoMemory;
    }
    int32_t capacity = ListStep;

    for (;;) {
        char c = Advance(&context->reader);
        if (InputEnded(&context->reader) || c == ',' || c == '*' || c == '%') {
            break;
        }
        if (IsSignificant(context) == 0) {
            continue;
        }
        if (AppendCharacter(&aperture->macroName, &aperture->nameLength, &capacity, c, TAG_LINE) != ResultSuccess) {
            return ResultNoMemory;
        }
    }
    if (InputEnded(&context->reader)) {
        return ResultNothing;
    }
    Advance(&context->reader);

    if (aperture->nameLength == 1) {
        char c = aperture->macroName[0];
        switch (c) {
            case 'C':
            case 'c':
            case 'R':
            case 'r':
            case 'O':
            case 'o':
            case 'P':
            case 'p':
                aperture->shape = c;
                FreeBlock(aperture->macroName, TAG_LINE);
                aperture->macroName = nullptr;
                aperture->nameLength = 0;
                break;
            default: break;
        }
    }
    return ResultSuccess;
}

/*
 * Reads the value list into params (owned by the record; none when no value
 * was read).  1; 0 on a bad value (the values before it stay); -1 when the
 * array cannot be had or grown (the array is released then).
 */
static int32_t ReadApertureParameters(ParseContext* context, Aperture* aperture) {
    FreeBlock(aperture->params, TAG_LINE);
    aperture->paramCount = 0;
    aperture->params = StartValues(TAG_LINE);
    if (aperture->params == nullptr) {
        return ResultNoMemory;
    }
    int32_t capacity = ListStep;

    for (;;) {
        double value = ReadParameterValue(context);
        if (value == BadValue) {
            return ResultNothing;
        }
        if (value == EndOfValues) {
            break;
        }
        if (AppendValue(&aperture->params, &aperture->paramCount, &capacity, value, TAG_LINE) != ResultSuccess) {
            return ResultNoMemory;
        }
    }
    if (aperture->paramCount == 0) {
        FreeBlock(aperture->params, TAG_LINE);
        aperture->params = nullptr;
    }
    return ResultSuccess;
}

/*
 * Reads one value of the list: signed decimal terms written one after the
 * other and summed.  The value (raised by 0.0001 when it equals a reserved
 * value), with the reader on the character that ended it; EndOfValues at
 * the '*' or '%' that ends the list; BadValue for a character that fits no
 * term, or at the end of the input.
 */
static double ReadParameterValue(ParseContext* context) {
    SourceReader* reader = &context->reader;
    if (PreviousChar(reader) == '*') {
        return EndOfValues;
    }
    for (;;) {
        char c = CurrentChar(reader);
        if (c == '*' || c == '%' || InputEnded(&context->reader)) {
            break;
        }
        double value = 0.0;
        int32_t terms = 0;
        while (!InputEnded(&context->reader) && IsSignificant(context) != 0 && c != 'X' && c != 'x' && c != ',' &&
               c != '*' && c != '%') {
            double sign = 1.0;
            if (c == '-' || c == '+') {
                sign = (c == '-') ? -1.0 : 1.0;
                Advance(reader);
                SkipWhitespace(context);
                c = CurrentChar(reader);
            }
            NumberRun run;
            StartNumberRun(&run);
            int32_t taken = 0;
            while (!InputEnded(&context->reader) && (IsDigit(c) || c == '.')) {
                AddToNumberRun(&run, c);
                taken = 1;
                c = Advance(reader);
            }
            if (taken == 0) {
                return BadValue;
            }
            value += sign * NumberRunValue(&run);
            terms += 1;
        }
        if (terms > 0) {
            return RaiseReserved(value);
        }
        Advance(reader); /* a separator */
    }
    return InputEnded(&context->reader) ? BadValue : EndOfValues;
}

/* The first or second parameter of a record, 0 when it has none. */
static double ParameterOrZero(const Aperture* aperture, int32_t index) {
    if (aperture->params == nullptr || index >= aperture->paramCount) {
        return 0.0;
    }
    return aperture->params[index];
}

/* Whether a parameter e of an earlier record raises the magnification m
 * for the parameter d of the new one: the rule's two tests together. */
static inline bool SizesTooClose(double e, double d, double m) {
    return SizesCloseAt(e, d, m) && SizesFarApart(e, d);
}

/*
 * One pass of the magnification rule: the records before the one defined,
 * from the one just before it back to the first, each raising the
 * magnification tenfold when its first or second parameter is the larger
 * by more than 0.1 file units but would reach the drawing less than 0.1
 * points apart from the new record's, at the magnification of that moment.
 * 1 when it raised the magnification.
 */
static int32_t MagnificationPass(ParseContext* context, const Aperture* defined) {
    double d0 = ParameterOrZero(defined, 0);
    double d1 = ParameterOrZero(defined, 1);
    int32_t raised = 0;
    for (Aperture* earlier = defined->previous; earlier != nullptr; earlier = earlier->previous) {
        double m = context->state.magnification;
        if (SizesTooClose(ParameterOrZero(earlier, 0), d0, m) || SizesTooClose(ParameterOrZero(earlier, 1), d1, m)) {
            context->state.magnification = m * 10.0;
            raised = 1;
        }
    }
    return raised;
}

/*
 * The magnification rule after a definition: at most five passes over the
 * earlier records, a pass running again only after a raise.  A pass that
 * the size index shows cannot raise is not walked (it would end the
 * passes), so that a table of many records costs a walk only in the few
 * passes that raise.  1, or -1 when the size index cannot take the record
 * (nothing is changed then).
 */
int32_t AdjustMagnification(ParseContext* context, Aperture* defined) {
    if (defined == nullptr) {
        return ResultSuccess;
    }
    ApertureTable* table = &context->apertures;
    if (IndexSizes(table, defined) != ResultSuccess) {
        return ResultNoMemory;
    }
    if (defined == table->first) {
        return ResultSuccess;
    }
    for (int32_t pass = 0; pass < 5; pass++) {
        if (!SizesMayRaise(table, defined, context->state.magnification)) {
            break;
        }
        if (!MagnificationPass(context, defined)) {
            break;
        }
    }
    return ResultSuccess;
}

void AdjustMagnificationByWalk(ParseContext* context, Aperture* defined) {
    if (defined == nullptr || defined == context->apertures.first) {
        return;
    }
    for (int32_t pass = 0; pass < 5; pass++) {
        if (!MagnificationPass(context, defined)) {
            break;
        }
    }
}

/* Releases a macro aperture's primitive list and clears its counts, so that
 * the next selection binds it again; a record without a list is left as it
 * is.  The one place where a primitive list is let go. */
void UnbindAperture(Aperture* aperture) {
    FreeBlock(aperture->primitives, TAG_LINE);
    aperture->primitives = nullptr;
    aperture->itemCount = 0;
    aperture->primitiveCount = 0;
}

/* Releases a record's name, values and primitive list, then the record. */
void ReleaseAperture(Aperture* aperture) {
    if (aperture == nullptr) {
        return;
    }
    FreeBlock(aperture->macroName, TAG_LINE);
    FreeBlock(aperture->params, TAG_LINE);
    UnbindAperture(aperture);
    FreeBlock(aperture, TAG_LINE);
}
