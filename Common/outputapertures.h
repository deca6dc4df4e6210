/*
 * The writer's output apertures and drawing state: fill and polarity of
 * each object, the table of aperture keys with their D codes, the %ADD
 * declarations of the first pass and the LP and G54 commands of the second.
 * The state lives in the GerberWriter (gerberwriter.h).
 */
#ifndef COMMON_OUTPUTAPERTURES_H
#define COMMON_OUTPUTAPERTURES_H

#include <stdint.h>

#include "gerberwriter.h"
#include "host/VectorKernel.h"

/* Sets filled, fillIsBackground, penVisible and clear (and polarityChanged
 * when clear changes) from the pen and brush (either may be null); force 1
 * makes the object an outline whatever its brush.  Returns 1. */
int32_t DecideFillAndPolarity(GerberWriter* writer, const PenDescriptor* pen, const BrushDescriptor* brush,
                              int32_t force);
/* DecideFillAndPolarity for a pen already described by GetPenInfo (penInfo
 * null for no pen): the same decision without describing the pen again. */
int32_t DecideFillAndPolarityOfPen(GerberWriter* writer, const PenInfo* penInfo, const BrushDescriptor* brush,
                                   int32_t force);
/* The D code of the key size / 72 (negated for a solid disc), adding the key
 * when it is new; a full table gives the D code of the nearest key. */
int32_t LookUpAperture(GerberWriter* writer, double size);
/* First pass: declares a new aperture.  Second pass: LP when due, G54 when
 * the selection changed.  ResultSuccess or ResultWriteFailed. */
int32_t PrepareAperture(GerberWriter* writer, int32_t dCode, int32_t penWidth, double diameter);
/* Writes the %ADD declaration of a circle: the pen width, a solid disc or a
 * ring.  ResultSuccess or ResultWriteFailed. */
int32_t DeclareAperture(GerberWriter* writer, int32_t dCode, double penWidth, double diameter);
/* Writes LPC or LPD when polarityChanged is set; ResultSuccess or
 * ResultWriteFailed. */
int32_t WritePolarity(GerberWriter* writer);
/* Writes "G54D<n>*"; ResultSuccess or ResultWriteFailed. */
int32_t WriteApertureSelect(int32_t dCode, GerberWriter* writer);

#endif
