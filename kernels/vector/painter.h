/*
 * What the vector kernel's painter (paint.cpp) and its painting in bands
 * (bands.cpp) share: the record of a painting run, the list of weighed
 * objects the bands paint from, and the few operations each file calls in
 * the other.  Internal to the vector kernel.
 */
#ifndef KERNELS_VECTOR_PAINTER_H
#define KERNELS_VECTOR_PAINTER_H

#include <cairo.h>
#include <stdint.h>

#include <vector>

struct DeviceContext;

namespace vectorpaint __attribute__((visibility("hidden"))) {

    struct Box {
        double minX, minY, maxX, maxY;
    };

    struct Placement;

    /* How the objects gathered in cairo's path are painted when the batch ends:
 * filled with their colour, or stroked with it at the batch's width. */
    enum BatchKind { kBatchNone = 0, kBatchFill = 1, kBatchStroke = 2 };

    /* Everything one painting (or measuring) run needs. */
    struct Painter {
        cairo_t* cr;    /* target; null while measuring */
        void* drawing;  /* the drawing painted */
        double scale;   /* pixels per drawing unit */
        double originX; /* device x of drawing x 0 */
        double originY; /* device y of drawing y 0 */
        double width;   /* target rectangle, pixels */
        double height;
        int32_t measuring;     /* 1: only widen `bounds` */
        int32_t haveBounds;    /* 1 once `bounds` holds an object */
        Box bounds;            /* measured extent, drawing units */
        int32_t batchKind;     /* a BatchKind: how the objects in cairo's path so far are painted */
        uint32_t batchColour;  /* their colour */
        double batchWidth;     /* their line width (stroked), pixels */
        int32_t batchCount;    /* how many */
        int64_t batchPoints;   /* the points of their paths, as PlacePoints counts them */
        int64_t batchSegments; /* the segments of their flattened paths, as PlaceSegments counts them */
        int64_t batchLimit;    /* the most points of a batch (the Fit's) */
        int64_t chunkPoints;   /* painting in pieces: the points of a piece (PaintView's), or 0 */
        int64_t chunkSoFar;    /* the points painted in the piece so far */
        cairo_t* (*nextChunk)(void* user, cairo_t* done);
        void* chunkUser;
        int32_t stopped; /* 1 once nextChunk gave no target (cr null) or afterBatch said to stop */
        int32_t (*afterBatch)(void* user);
        void* afterBatchUser;
        int32_t antialias;   /* as the painting was asked, for each new piece */
        int32_t batchCurved; /* 1 once the batch's cairo path holds a curve */
        int32_t culling;     /* 1: objects wholly outside rows cullTop..cullBottom build no path */
        double cullTop;      /* the rows that this cairo context shows, device pixels */
        double cullBottom;
        double* weights;             /* weighing: the painting work per row, or null */
        int32_t weightFirst;         /* the device row of weights[0] */
        int32_t weightRows;          /* rows weighed */
        Placement* plan;             /* weighing: a slot for every object, in enumeration order, or null */
        int64_t planIndex;           /* the slot of the object visited */
        cairo_pattern_t* sources[4]; /* solid colours made for this run, or null */
        uint32_t sourceColours[4];   /* their colours */
        int32_t sourceNext;          /* the one made next is put here */
        int32_t noMemory;            /* 1 once an object could not be fetched for lack of memory */
        int32_t layerMode;           /* as the Fit's */
        uint32_t layerColour;
        uint32_t clearColour;
        uint32_t clearPaint;
    };

    /* How an object of the picture is painted: what the batches need to know
 * of it, and the rows it reaches, without its geometry. */
    struct Placement {
        void* object;     /* the drawing's object */
        double lineWidth; /* stroked: the pen, pixels */
        float top;        /* device box, pixels (fills: their geometry; the rest with the pen) */
        float bottom;
        float left;
        uint32_t colour;   /* the fill's or pen's colour */
        uint8_t kind;      /* a PlaceKind */
        uint8_t type;      /* the object's type */
        uint8_t alone;     /* 1: a polygon painted in a batch of its own */
        uint32_t points;   /* the points of its path (PlacePoints), for the batch's size */
        uint32_t segments; /* the segments of its flattened path (PlaceSegments), for the batch's size */
    };

    enum PlaceKind { kPlaceDot = 1, kPlacePixel, kPlaceFill, kPlaceStroke };

    /* Where the drawing goes in a target of width x height pixels. */
    struct Fit {
        double scale;         /* pixels per drawing unit */
        double originX;       /* device x of drawing x 0 */
        double originY;       /* device y of drawing y 0 */
        int32_t layerMode;    /* PaintDrawingView's layer painting: 1 clear objects erase, 2 they paint in clearPaint;
                             the rest paint in layerColour */
        uint32_t layerColour; /* layerMode: the colour of every object not in clearColour */
        uint32_t clearColour; /* layerMode: the drawing's background colour */
        uint32_t clearPaint;  /* layerMode 2: the colour clear objects are painted in */
        int64_t batchPoints;  /* the most points of a batch, from the memory budget of the painting's caller */
        int64_t chunkPoints;  /* PaintView's painting in pieces, or 0 */
        cairo_t* (*nextChunk)(void* user, cairo_t* done);
        void* chunkUser;
        int32_t (*afterBatch)(void* user);
        void* afterBatchUser;
    };

    /* Defined in paint.cpp and described there; UsableDrawing tells whether
 * a handle holds a drawing. */
    bool UsableDrawing(void* drawing);
    bool FitDrawing(void* drawing, int32_t width, int32_t height, Fit* fit);
    int32_t PaintFittedDrawing(cairo_t * cr, void* drawing, const Fit& fit, int32_t width, int32_t height,
                               int32_t antialias, int32_t culling, double cullTop, double cullBottom,
                               const std::vector<Placement>* plan);
    int32_t PaintVisitedObject(void* unused, void* object, void* user);
    int32_t PaintInOnePiece(DeviceContext * context, void* drawing, int32_t width, int32_t height, int32_t antialias);

    /* Defined in bands.cpp: the weighing of an object's rows, and the curve
 * that a batch's object outside a band's rows stands in for. */
    void WeighRows(Painter & painter, double top, double bottom);
    void MarkCurved(Painter & painter, double x, double y);

} // namespace )

#endif
