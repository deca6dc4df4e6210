/*
 * Object conversion of the RS-274X writer: one object of the drawing in
 * one pass, from its kernel record to apertures, polarity and geometry.
 */
#ifndef COMMON_CONVERT_H
#define COMMON_CONVERT_H

#include <stdint.h>

#include "gerberwriter.h"

/* Converts the object in the writer's current pass.  ResultSuccess when it
 * was written or passed over; otherwise the kernel's result,
 * ResultWriteFailed, or ResultNothing when the kernel gives no outline for
 * a figure or symbol. */
int32_t ConvertObject(GerberWriter* writer, void* object);

/* Whether a save at the output scale passes the object over because a
 * coordinate, size, radius or angle of it would not be a finite number in
 * the file: *passedOver 1 when it does, 0 when the object is written (or
 * passed over for its type).  ResultSuccess, or the kernel's result when
 * the object's record cannot be had. */
int32_t IsPassedOver(void* drawing, void* object, double scale, int32_t* passedOver);

#endif
