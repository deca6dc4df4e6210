/*
 * Macro binding: a macro aperture's parameters bound into its primitive
 * list, the macro arithmetic evaluated (the selection of the aperture asks
 * for it: Common/selection).
 */
#ifndef COMMON_BINDING_H
#define COMMON_BINDING_H

#include <stdint.h>

struct Aperture;
struct ApertureMacro;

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
