/*
 * G codes: interpolation and quadrant modes, regions, units, notation,
 * comments, G54 selection and circular-interpolation blocks.
 */
#ifndef COMMON_G_H
#define COMMON_G_H

#include <stdint.h>

struct ParseContext;
struct RegionContour;

/* 1, or 0 when a G54 selection fails. */
int32_t ApplyGCode(ParseContext* context, RegionContour* region, int32_t code);
/* A coordinate block's operation and arc in the circular mode:
 * ExecuteOperation's result. */
int32_t ExecuteCircularBlock(ParseContext* context, RegionContour* region);

#endif
