/*
 * Macro binding.
 *
 * A macro aperture is bound when a G54 (or a D code of 10 or more inside a
 * coordinate block) selects it while it has no primitive list: every
 * modifier of the macro's body is evaluated with the aperture's parameters
 * as the variables $1, $2, ... and stored, statement by statement, each
 * statement closed by the EndOfPrimitive mark.
 *
 * Modifier arithmetic accepted: numbers (digits and decimal points),
 * variables $1 to $99999 (at most the aperture's parameter count), and the
 * operators '+', '-', 'x' (lower case) and '/', with 'x' and '/' binding
 * more tightly than '+' and '-'.  An operand without an operator starts a
 * new term, so "2$1" is 2 + $1.  An 'x' or '/' before the first operand of
 * a modifier acts on a term of 0 ("x2" and "/2" are 0).  Empty modifiers
 * give no value.  Parentheses, an upper-case 'X', '=' (variable
 * definitions) and letters (comments) are not read: each stops the binding
 * where it stands, keeping the values before it.  Division follows
 * floating-point arithmetic unchecked (x/0 is infinite, 0/0 not a number).
 */
#include <stdint.h>

#include "matching.h"
#include "../host/ImagingKernel.h"
#include "AD.h"
#include "AM.h"
#include "file.h"
#include "parser.h"
#include "results.h"

#define MODULE_TAG L"Common/matching"

enum { MaxVariableDigits = 5 };

static int32_t IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/*
 * G54: from the reader on the G code's last digit, skips to the D, reads a
 * code of at most four digits and selects its aperture, binding a macro
 * aperture that has no list yet.  1 (also when there is no code or no such
 * aperture); 0 when no D follows or the aperture has neither shape nor
 * macro name; -1 when memory runs out (the aperture is selected all the
 * same).
 */
int32_t SelectWithG54(ParseContext* context) {
    if (SkipToD(context) != ResultSuccess) {
        return ResultNothing;
    }
    char letter = CurrentChar(&context->reader);
    if (letter != 'D' && letter != 'd') {
        return ResultNothing;
    }
    int32_t code = ReadInteger(context, 4);
    if (code == ResultNoMemory) {
        return ResultNoMemory;
    }
    if (code <= 0) {
        return ResultSuccess;
    }
    return BindAndSelect(context, code);
}

/*
 * Finds the aperture of the code and selects it; an unbound macro aperture
 * is bound first when its macro exists (a macro defined later is looked for
 * again at the next selection).  1; 0 when the aperture has neither shape
 * nor macro name (nothing selected); -1 when the binding ran out of memory
 * (the aperture is selected, unbound).  A binding stopped by a bad modifier
 * still selects the aperture with the part of the list it built.
 */
int32_t BindAndSelect(ParseContext* context, int32_t dCode) {
    Aperture* aperture = FindAperture(&context->apertures, dCode);
    if (aperture == nullptr) {
        return ResultSuccess;
    }
    if (aperture->shape != 0 || aperture->primitives != nullptr) {
        SelectAperture(aperture, context);
        return ResultSuccess;
    }
    if (aperture->macroName == nullptr) {
        return ResultNothing;
    }
    int32_t result = ResultSuccess;
    ApertureMacro* macro = FindMacro(&context->macros, aperture->macroName);
    if (macro != nullptr) {
        macro->boundAperture = aperture;
        if (BindApertureToMacro(aperture, macro) == ResultNoMemory) {
            result = ResultNoMemory;
        }
    }
    SelectAperture(aperture, context);
    return result;
}

/*
 * Builds the aperture's primitive list (owned by the aperture) from the
 * macro's body.  1 when the whole body was evaluated; 0 at a bad modifier,
 * the values before it staying in the list; -1 when the list cannot be had
 * or grown, the list being released then.
 */
int32_t BindApertureToMacro(Aperture* aperture, ApertureMacro* macro) {
    macro->position = 0;
    FreeBlock(aperture->primitives, TAG_LINE);
    aperture->itemCount = 0;
    aperture->primitiveCount = 0;
    aperture->primitives = StartValues(TAG_LINE);
    if (aperture->primitives == nullptr) {
        return ResultNoMemory;
    }
    int32_t capacity = ListStep;

    for (;;) {
        double value = EvaluateModifier(aperture, macro);
        if (value == BadValue) {
            return ResultNothing;
        }
        if (value == EndOfValues) {
            return ResultSuccess;
        }
        if (AppendValue(&aperture->primitives, &aperture->itemCount, &capacity, value, TAG_LINE) != ResultSuccess) {
            aperture->primitiveCount = 0;
            return ResultNoMemory;
        }
    }
}

/*
 * Evaluates the next modifier of the body from the macro's position.  The
 * value (raised by 0.0001 when it equals a reserved value), with position on
 * the ',' or '*' after it; EndOfPrimitive at a '*' (stepped over and counted
 * in the aperture's primitiveCount); EndOfValues at the end of the body;
 * BadValue for anything that fits no operand, the end of the body inside a
 * statement included.
 */
double EvaluateModifier(Aperture* aperture, ApertureMacro* macro) {
    const char* body = macro->body;
    if (body == nullptr || macro->position < 0) {
        return EndOfValues;
    }
    while (macro->position < macro->bodyLength) {
        char c = body[macro->position];
        if (c == '*') {
            macro->position += 1;
            aperture->primitiveCount += 1;
            return EndOfPrimitive;
        }

        double sum = 0.0;    /* the finished terms */
        double term = 0.0;   /* the term being formed */
        int32_t operands = 0;
        /* Every step below moves only over non-zero characters, so the
         * terminator at bodyLength is never passed. */
        while (c != ',' && c != '*') {
            char op = 0;
            if (c == '+' || c == '-' || c == 'x' || c == '/') {
                op = c;
                macro->position += 1;
                c = body[macro->position];
            }
            int32_t haveVariable = 0;
            double variable = 0.0;
            if (c == '$' && body[macro->position + 1] >= '1' && body[macro->position + 1] <= '9') {
                int32_t index = 0;
                int32_t digits = 0;
                macro->position += 1;
                c = body[macro->position];
                while (IsDigit(c)) {
                    if (digits == MaxVariableDigits) {
                        return BadValue;
                    }
                    index = index * 10 + (c - '0');
                    digits += 1;
                    macro->position += 1;
                    c = body[macro->position];
                }
                if (index > aperture->paramCount || aperture->params == nullptr) {
                    return BadValue;
                }
                variable = aperture->params[index - 1];
                haveVariable = 1;
            }
            int32_t haveNumber = 0;
            NumberRun run;
            StartNumberRun(&run);
            while (IsDigit(c) || c == '.') {
                AddToNumberRun(&run, c);
                haveNumber = 1;
                macro->position += 1;
                c = body[macro->position];
            }
            if (!haveVariable && !haveNumber) {
                return BadValue;
            }
            /* The operator applies to the first operand of the pass; a
             * number after a variable has none and starts a new term. */
            double first = haveVariable ? variable : NumberRunValue(&run);
            switch (op) {
            case 'x':
                term *= first;
                break;
            case '/':
                term /= first;
                break;
            case '-':
                sum += term;
                term = -first;
                break;
            default:   /* '+' or no operator */
                sum += term;
                term = first;
                break;
            }
            if (haveVariable && haveNumber) {
                sum += term;
                term = NumberRunValue(&run);
            }
            operands += 1;
        }
        if (operands > 0) {
            double value = sum + term;
            if (value == EndOfValues || value == BadValue || value == EndOfPrimitive) {
                value += 0.0001;
            }
            return value;
        }
        macro->position += 1;   /* the ',' of an empty modifier */
    }
    return EndOfValues;
}
