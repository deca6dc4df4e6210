/*
 * The RS-274X writer's driver: a save copies the drawing, writes the
 * header, two passes over the objects and the trailer, in the host's form
 * or the standard one (gerberwriter.h).
 */
#ifndef COMMON_WRITER_H
#define COMMON_WRITER_H

#include <stdint.h>

/* Saves in the host's form (fltSave).  ResultSuccess; ResultOpenFailed,
 * ResultWriteFailed, a conversion's result or the drawing copy's result
 * otherwise. */
int32_t SaveDrawing(void* drawing, const char* fileName);

/* Saves in the standard form (fltSaveView): the drawing's coordinates and
 * sizes divided by magnification (drawing units per file unit) and written
 * in unit (FLT_UNIT_INCH or FLT_UNIT_MILLIMETRE).  SaveDrawing's results;
 * ResultNotGerber for another unit, or a magnification that is not a
 * finite number above 0. */
int32_t SaveDrawingInUnit(void* drawing, const char* fileName, int32_t unit, double magnification);

/* The objects that a save passes over (convert.h, IsPassedOver), counted
 * into *count: unit 0 for SaveDrawing's form, else SaveDrawingInUnit's
 * unit and magnification.  ResultSuccess, SaveDrawingInUnit's
 * ResultNotGerber for a form it refuses, or a kernel result. */
int32_t CountPassedOver(void* drawing, int32_t unit, double magnification, int64_t* count);

#endif
