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

#endif
