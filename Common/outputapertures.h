/*
 * The writer's output apertures and drawing state: fill and polarity of
 * each object, the table of aperture keys with their D codes, the %ADD
 * declarations of the first pass and the LP and G54 commands of the second.
 * The state lives in the GerberWriter (gerberwriter.h).
 */
#ifndef COMMON_OUTPUTAPERTURES_H
#define COMMON_OUTPUTAPERTURES_H

#include <stdint.h>

#include "../host/VectorKernel.h"
#include "gerberwriter.h"

/* Sets filled, fillIsBackground, penVisible and clear (and polarityChanged
 * when clear changes) from the PenInfo of the object's pen (null for no
 * pen) and its brush (null for none); force 1 makes the object an outline
 * whatever its brush.  Returns ResultSuccess. */
int32_t DecideFillAndPolarity(GerberWriter* writer, const PenInfo* penInfo, const BrushDescriptor* brush,
                              int32_t force);
/* The D code of the key size / 72 (negated for a solid disc; in the
 * standard form a ring's key is the ring that a pen of penWidth strokes),
 * adding the key when it is new; a full table gives the D code of the
 * nearest key. */
int32_t LookUpAperture(GerberWriter* writer, double size, int32_t penWidth);
/* First pass: declares a new aperture.  Second pass: LP when due, G54 when
 * the selection changed.  ResultSuccess or ResultWriteFailed. */
int32_t PrepareAperture(GerberWriter* writer, int32_t dCode, int32_t penWidth, double diameter);

#endif
