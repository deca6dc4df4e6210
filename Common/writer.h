/*
 * The RS-274X writer's driver: SaveDrawing copies the drawing, writes the
 * header, two passes over the objects and the trailer.
 */
#ifndef COMMON_WRITER_H
#define COMMON_WRITER_H

#include <stdint.h>

/* ResultSuccess; ResultOpenFailed, ResultWriteFailed, a conversion's result
 * or the drawing copy's result otherwise. */
int32_t SaveDrawing(void* drawing, const char* fileName);

#endif
