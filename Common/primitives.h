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
int32_t ApplyStandardAperture(void* drawing, Aperture* aperture, GraphicsState* state, int32_t mode);
int32_t StrokeWithWidths(void* drawing, GraphicsState* state, double a, double b);
int32_t AddStrokeLine(void* drawing, GraphicsState* state, double a, double b);
int32_t FlashCircle(void* drawing, GraphicsState* state, double diameter, int32_t hole);
int32_t FlashRectangle(void* drawing, GraphicsState* state, double width, double height, int32_t hole);
int32_t FlashObround(void* drawing, GraphicsState* state, double width, double height);
int32_t FlashRegularPolygon(void* drawing, GraphicsState* state, double offsetX, double offsetY, double diameter,
                            int32_t vertices, double rotation);
/* The four corners of a rectangle aperture of x size w swept from the
 * previous to the current point. */
void SweepRectangle(const GraphicsState* state, double w, VectorPoint corners[4]);

/* Macro apertures: mode 1 drawn (D01), 0 flashed (D03). */
int32_t DrawMacro(void* drawing, Aperture* aperture, GraphicsState* state, int32_t mode);
int32_t DrawPrimitive(void* drawing, GraphicsState* state, int32_t code, const double* params, int32_t count,
                      int32_t mode, int32_t exposure);

#endif
