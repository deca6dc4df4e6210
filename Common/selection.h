/*
 * Aperture selection: a D code of 10 or more makes its aperture the current
 * one, after G54, at the start of a block or inside one.
 */
#ifndef COMMON_SELECTION_H
#define COMMON_SELECTION_H

#include <stdint.h>

struct ParseContext;

/* Makes the aperture of the code the current one, binding an unbound macro
 * aperture first.  ResultSuccess, ResultNothing or ResultNoMemory. */
int32_t SelectAperture(ParseContext* context, int32_t dCode);
/* G54: skip to the D, read the code, select its aperture.  ResultSuccess,
 * ResultNothing when no D follows or the aperture cannot be selected, or
 * ResultNoMemory. */
int32_t SelectWithG54(ParseContext* context);
/* A D word at the start of a block, the reader on the D: ResultSuccess when
 * the rest of the block is a coordinate block to be read (the caller reads
 * it), ResultNothing when the word was the whole command, or ResultNoMemory. */
int32_t SelectAtBlockStart(ParseContext* context);

#endif
