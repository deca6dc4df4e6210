/*
 * Macro binding.
 *
 * A macro aperture is bound when a D code selects it (Common/selection)
 * while it has no primitive list: every
 * modifier of the macro's body is evaluated with the aperture's parameters
 * as the variables $1, $2, ... and stored, statement by statement, each
 * statement closed by the EndOfPrimitive mark.
 *
 * Modifier arithmetic accepted: numbers (digits and decimal points),
 * variables $1 to $99999, and the operators '+', '-', 'x' or 'X' and '/',
 * with the multiplication and '/' binding more tightly than '+' and '-'.
 * An operand without an operator starts a new term, so "2$1" is 2 + $1;
 * the operand of a product or quotient may carry a sign ("$2x-0.5").
 * An 'x' or '/' before the first operand of a modifier acts on a term of 0
 * ("x2" and "/2" are 0).  Empty modifiers give no value.  A variable is
 * the value that a definition before it gave, or else the aperture's
 * parameter of that number (one beyond the parameters is a bad modifier).
 *
 * Statements that give no values: a comment, code 0 followed by text
 * ("0 Rounded rectangle*", stored without its spaces as "0Roundedrectangle*"),
 * is passed over up to its '*'; a definition "$n=expression*" evaluates
 * the expression with the variables as they stand and sets $n for the
 * statements after it (n may lie beyond the parameters; the aperture's own
 * parameters never change).  Parentheses, '=' elsewhere and letters are
 * not read: each stops the binding where it stands, keeping the values
 * before it.  Division follows floating-point arithmetic unchecked (x/0 is
 * infinite, 0/0 not a number).
 */
#include "binding.h"

#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "AD.h"
#include "AM.h"
#include "lists.h"
#include "numbers.h"
#include "results.h"

#define MODULE_TAG L"Common/binding"

enum { MaxVariableDigits = 5 };

/* 1 when the variables hold a definition of $n, its value in *value. */
static int32_t FindDefinition(const MacroVariables* variables, int32_t n, double* value) {
    if (variables == nullptr) {
        return 0;
    }
    for (int32_t i = 0; i + 1 < variables->count; i += 2) {
        if (variables->pairs[i] == n) {
            *value = variables->pairs[i + 1];
            return 1;
        }
    }
    return 0;
}

/*
 * Sets $n for the statements that follow: a definition already held is
 * replaced, a new one appended.  1; -1 when the pairs cannot grow (they are
 * released then, and noMemory is set).
 */
static int32_t Define(MacroVariables* variables, int32_t n, double value) {
    for (int32_t i = 0; i + 1 < variables->count; i += 2) {
        if (variables->pairs[i] == n) {
            variables->pairs[i + 1] = value;
            return ResultSuccess;
        }
    }
    if (variables->pairs == nullptr) {
        variables->pairs = StartValues(TAG_LINE);
        variables->count = 0;
        variables->capacity = ListStep;
    }
    if (variables->pairs == nullptr ||
        AppendValue(&variables->pairs, &variables->count, &variables->capacity, n, TAG_LINE) != ResultSuccess ||
        AppendValue(&variables->pairs, &variables->count, &variables->capacity, value, TAG_LINE) != ResultSuccess) {
        variables->noMemory = 1;
        return ResultNoMemory;
    }
    return ResultSuccess;
}

/* Releases the definitions of a binding; harmless when there are none. */
static void ReleaseMacroVariables(MacroVariables* variables) {
    FreeBlock(variables->pairs, TAG_LINE);
    variables->pairs = nullptr;
    variables->count = 0;
    variables->capacity = 0;
}

/*
 * Builds the aperture's primitive list (owned by the aperture) from the
 * macro's body.  1 when the whole body was evaluated; 0 at a bad modifier,
 * the values before it staying in the list; -1 when the list (or a
 * variable's definition) cannot be had or grown, the list being released
 * then.
 */
int32_t BindApertureToMacro(Aperture* aperture, ApertureMacro* macro) {
    macro->position = 0;
    UnbindAperture(aperture);
    aperture->primitives = StartValues(TAG_LINE);
    if (aperture->primitives == nullptr) {
        return ResultNoMemory;
    }
    int32_t capacity = ListStep;
    MacroVariables variables = {nullptr, 0, 0, 0};

    int32_t result;
    for (;;) {
        double value = EvaluateModifier(aperture, macro, &variables);
        if (value == BadValue) {
            result = ResultNothing;
            break;
        }
        if (value == EndOfValues) {
            result = ResultSuccess;
            break;
        }
        if (AppendValue(&aperture->primitives, &aperture->itemCount, &capacity, value, TAG_LINE) != ResultSuccess) {
            result = ResultNoMemory;
            break;
        }
    }
    ReleaseMacroVariables(&variables);
    if (variables.noMemory) {
        result = ResultNoMemory;
    }
    if (result == ResultNoMemory) {
        UnbindAperture(aperture);
    }
    return result;
}

/*
 * Reads the operands of one expression from the macro's position up to the
 * ',' or '*' that ends it, with $n the definition the variables hold or
 * else the aperture's parameter n.  The value (raised by 0.0001 when it
 * equals a reserved value), position on the character that ended it, and
 * the count of operands read in *operands; BadValue for anything that fits
 * no operand.
 */
static double ReadExpression(Aperture* aperture, ApertureMacro* macro, const MacroVariables* variables,
                             int32_t* operands) {
    const char* body = macro->body;
    char c = body[macro->position];
    double sum = 0.0;  /* the finished terms */
    double term = 0.0; /* the term being formed */
    *operands = 0;
    /* Every step below moves only over non-zero characters, so the
     * terminator at bodyLength is never passed. */
    while (c != ',' && c != '*') {
        char op = 0;
        double sign = 1.0;
        if (c == '+' || c == '-' || c == 'x' || c == 'X' || c == '/') {
            op = c == 'X' ? 'x' : c;
            macro->position += 1;
            c = body[macro->position];
            /* The operand of a product or quotient may carry its own sign
             * ("$2X-0.0591"). */
            if ((op == 'x' || op == '/') && (c == '-' || c == '+')) {
                sign = c == '-' ? -1.0 : 1.0;
                macro->position += 1;
                c = body[macro->position];
            }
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
            if (!FindDefinition(variables, index, &variable)) {
                if (index > aperture->paramCount || aperture->params == nullptr) {
                    return BadValue;
                }
                variable = aperture->params[index - 1];
            }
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
        double first = sign * (haveVariable ? variable : NumberRunValue(&run));
        switch (op) {
            case 'x': term *= first; break;
            case '/': term /= first; break;
            case '-':
                sum += term;
                term = -first;
                break;
            default: /* '+' or no operator */
                sum += term;
                term = first;
                break;
        }
        if (haveVariable && haveNumber) {
            sum += term;
            term = NumberRunValue(&run);
        }
        *operands += 1;
    }
    double value = sum + term;
    if (value == EndOfValues || value == BadValue || value == EndOfPrimitive) {
        value += 0.0001;
    }
    return value;
}

/* At a statement's first character: 1 when it is a comment, code 0 followed
 * by anything but a further digit or point of the code ("0text*",
 * "0,1,2*", "0*"). */
static int32_t IsCommentStatement(const char* body, int32_t position) {
    char next = body[position + 1];
    return body[position] == '0' && !IsDigit(next) && next != '.';
}

/* At a statement's first character: the n of a "$n=" definition (1 to
 * 99999) with *after on the character after the '='; 0 when the statement
 * is none. */
static int32_t DefinitionIndex(const char* body, int32_t position, int32_t* after) {
    if (body[position] != '$' || body[position + 1] < '1' || body[position + 1] > '9') {
        return 0;
    }
    int32_t index = 0;
    int32_t p = position + 1;
    for (int32_t digits = 0; IsDigit(body[p]); ++digits, ++p) {
        if (digits == MaxVariableDigits) {
            return 0;
        }
        index = index * 10 + (body[p] - '0');
    }
    if (body[p] != '=') {
        return 0;
    }
    *after = p + 1;
    return index;
}

/*
 * Evaluates the next modifier of the body from the macro's position.  The
 * value (raised by 0.0001 when it equals a reserved value), with position on
 * the ',' or '*' after it; EndOfPrimitive at a '*' (stepped over and counted
 * in the aperture's primitiveCount); EndOfValues at the end of the body;
 * BadValue for anything that fits no operand, the end of the body inside a
 * statement included.  Statements that give no values are passed over on
 * the way: a comment up to the '*' that ends it, and a definition "$n=...*",
 * whose value the variables keep for the statements after it (BadValue,
 * with noMemory set, when it cannot be kept).  Without variables the
 * definitions are evaluated and forgotten.
 */
double EvaluateModifier(Aperture* aperture, ApertureMacro* macro, MacroVariables* variables) {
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
        if (macro->position == 0 || body[macro->position - 1] == '*') {
            if (IsCommentStatement(body, macro->position)) {
                while (macro->position < macro->bodyLength && body[macro->position] != '*') {
                    macro->position += 1;
                }
                if (macro->position < macro->bodyLength) {
                    macro->position += 1;
                }
                continue;
            }
            int32_t after = 0;
            int32_t index = DefinitionIndex(body, macro->position, &after);
            if (index > 0) {
                macro->position = after;
                int32_t operands = 0;
                double value = ReadExpression(aperture, macro, variables, &operands);
                if (value == BadValue || operands == 0 || body[macro->position] != '*') {
                    return BadValue;
                }
                macro->position += 1;
                if (variables != nullptr && Define(variables, index, value) != ResultSuccess) {
                    return BadValue;
                }
                continue;
            }
        }
        int32_t operands = 0;
        double value = ReadExpression(aperture, macro, variables, &operands);
        if (value == BadValue || operands > 0) {
            return value;
        }
        macro->position += 1; /* the ',' of an empty modifier */
    }
    return EndOfValues;
}
