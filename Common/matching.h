/*
 * Macro binding: a D code's selection binds a macro aperture's parameters
 * into its primitive list, evaluating the macro arithmetic.
 */
#ifndef COMMON_MATCHING_H
#define COMMON_MATCHING_H

#include <stdint.h>

struct ParseContext;
struct Aperture;
struct ApertureMacro;

/* G54: skip to the D, read the code, find, bind, select.  ResultSuccess,
 * ResultNothing when no D follows or the aperture cannot be selected, or
 * ResultNoMemory. */
int32_t SelectWithG54(ParseContext* context);
/* Find the aperture of the code, bind it when it is an unbound macro
 * aperture, select it.  ResultSuccess, ResultNothing or ResultNoMemory. */
int32_t BindAndSelect(ParseContext* context, int32_t dCode);
/* ResultSuccess, ResultNothing or ResultNoMemory. */
int32_t BindApertureToMacro(Aperture* aperture, ApertureMacro* macro);

/* The variables that "$n=" statements define during one binding. */
struct MacroVariables {
    double* pairs;    /* owned; n and value of each definition, in the order first defined */
    int32_t count;    /* values in pairs, two per definition */
    int32_t capacity; /* values pairs has room for */
    int32_t noMemory; /* 1 when a definition could not be kept */
};
/* The next value of the body; variables may be none. */
double EvaluateModifier(Aperture* aperture, ApertureMacro* macro, MacroVariables* variables);

#endif
