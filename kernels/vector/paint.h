/*
 * The vector kernel's painter inside the stand-in kernel: its extra entry
 * points (kernels/painting.h) and the painting in bands with a chosen
 * number of threads, which the tests compare with PaintDrawing.  Not
 * installed; hosts use PaintDrawing.
 */
#ifndef KERNELS_VECTOR_PAINT_H
#define KERNELS_VECTOR_PAINT_H

#include <stdint.h>

#include "../painting.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PaintDrawing with the picture cut into bands of rows painted by
 * `threads` threads into the device context's pixels (0: as many as the
 * machine and the picture's height suit, as PaintDrawing does; 1: in one
 * piece on the calling thread; at most 64, and no more than the rows).
 * The picture is the same whatever the threads.  Results as
 * PaintDrawing's; 0 also for a negative count. */
int32_t PaintDrawingInBands(void* deviceContext, void* drawing, int32_t threads);

#ifdef __cplusplus
}
#endif

#endif
