/*
 * Flashes, strokes and the macro walk: the operation of every coordinate
 * block, standard apertures (circle, rectangle, obround, polygon) and the
 * primitives of macro apertures.
 */
#ifndef COMMON_PRIMITIVES_H
#define COMMON_PRIMITIVES_H

#include <stdint.h>

#include "../host/VectorKernel.h"

struct Aperture;
struct GraphicsState;
struct RegionContour;

enum ApertureMode { ModeFlash = 0, ModeStroke = 1 };

int32_t ExecuteOperation(void* drawing, Aperture* aperture, GraphicsState* state, RegionContour* region);
/* The four corners of a rectangle aperture of x size w swept from the
 * previous to the current point. */
void SweepRectangle(const GraphicsState* state, double w, VectorPoint corners[4]);

/* Macro apertures: mode 1 drawn (D01), 0 flashed (D03). */
int32_t DrawMacro(void* drawing, Aperture* aperture, GraphicsState* state, int32_t mode);

#endif
