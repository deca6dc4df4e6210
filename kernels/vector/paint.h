/*
 * The vector kernel's painter as the kernel's own tools see it: painting a
 * drawing onto any cairo context (an image, an SVG or a PDF surface), not
 * only onto a bitmap's device context.  Internal to the stand-in kernel and
 * our command-line tool; hosts use PaintDrawing.
 */
#ifndef KERNELS_VECTOR_PAINT_H
#define KERNELS_VECTOR_PAINT_H

#include <cairo.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Paints every object of the drawing into the rectangle (0, 0, width,
 * height) of cr's user space, the drawing's extent fitted in with its
 * aspect kept, centred, y upwards.  antialias 0 paints with hard edges.
 * 1 when painted (an empty drawing or area paints nothing and gives 1),
 * 0 for a bad argument or a cairo context in error.  cr's state is left as
 * it was found. */
int32_t PaintDrawingToCairo(cairo_t* cr, void* drawing, int32_t width, int32_t height, int32_t antialias);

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
