/*
 * What the stand-in vector kernel's painter offers beyond a host's
 * kernel: painting a drawing onto any cairo context (an image, an SVG or a
 * PDF surface), not only onto a bitmap's device context, and with a view
 * of the caller's choosing.  Not installed.  The command-line tool's SVG
 * and PDF pictures and its stacks of layers need it; everything else of
 * gerbfilt runs on any host's kernels.
 */
#ifndef KERNELS_PAINTING_H
#define KERNELS_PAINTING_H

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

/* A view of the caller's choosing, so that several drawings (layers of
 * one board, in different units) line up in one picture, each in a colour
 * of its own. */
typedef struct PaintView {
    double box
        [4]; /* the drawing-unit rectangle (min x, min y, max x, max y) fitted into the target, aspect kept, centred */
    int32_t antialias;    /* 0: hard edges */
    int32_t layerMode;    /* 0: each object in its own colour; 1: objects in the drawing's background colour erase
                           what lies below them (cairo's CLEAR operator, which vector surfaces can only show as an
                           image), and every other object is painted in `colour`; 2: as 1, but the clear objects
                           are painted in `clearColour` (the same picture on a ground of that colour) */
    uint32_t colour;      /* layerMode 1 and 2: 0x00BBGGRR */
    uint32_t clearColour; /* layerMode 2: 0x00BBGGRR */
    /* Painting in pieces, for a surface that keeps everything painted on it
     * until it is finished (cairo's SVG surface keeps its page in memory):
     * when chunkPoints is above 0 and nextChunk is given, the painter hands
     * the target over each time the objects painted since the last hand-over
     * hold chunkPoints points (as batches count them): nextChunk(chunkUser,
     * cr) takes the target painted so far, and gives the one to go on with,
     * set up as the first was (its user space the same), or null to stop
     * the painting (PaintDrawingView then gives 0).  The last piece stays
     * with the caller. */
    int64_t chunkPoints;
    cairo_t* (*nextChunk)(void* chunkUser, cairo_t* done);
    void* chunkUser;
    /* When given, called after each batch of objects is painted (a fill or
     * a stroke): 0 stops the painting (PaintDrawingView then gives 0), so
     * that a caller can end one whose surface has come to hold too much. */
    int32_t (*afterBatch)(void* afterBatchUser);
    void* afterBatchUser;
} PaintView;

/* Paints every object of the drawing into (0, 0, width, height) of cr's
 * user space, view->box fitted in, y upwards.  In layer mode the caller
 * paints into a group of its own (cairo_push_group) to keep the erasing to
 * this drawing's own pixels.  1 when painted; 0 for a bad argument (a box
 * that is not finite or is turned inside out), or a cairo context in
 * error.  cr's state is left as it was found. */
int32_t PaintDrawingView(cairo_t* cr, void* drawing, int32_t width, int32_t height, const PaintView* view);

#ifdef __cplusplus
}
#endif

#endif
