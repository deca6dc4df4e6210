/*
 * The vector kernel's painting in bands (PaintDrawingInBands), the painting
 * of the objects themselves being paint.cpp's.
 *
 * Bands.  PaintDrawing cuts a picture of 128 rows and more into bands of
 * rows, one per hardware thread up to 8, each painted by a thread of its
 * own through an image surface over its rows of the context's pixels, with
 * the same transform moved by whole rows.  The threads first weigh the
 * picture, each over a share of the objects: every object of the picture
 * goes into a list with what its batch needs to know (kind, colour, pen,
 * rows), and its rows into a weight per row, so that the bands are cut
 * where the work is equal.  A band then goes through the whole list: an
 * object that reaches none of its rows builds no path there but joins the
 * batch it would join, so that every batch ends at the same object as in
 * one piece, and cairo fills each batch the same way (see MarkCurved); the
 * picture is byte for byte the one painted in one piece.  Vector surfaces
 * (PaintDrawingToCairo) are painted in one piece.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "../../host/VectorKernel.h"
#include "../common/DeviceContext.h"
#include "paint.h"
#include "painter.h"

namespace vectorpaint {
namespace {

/* The work of painting an object, as weighed for cutting a picture into
 * bands of equal work: so much for the object, so much more per row it
 * spans. */
const double kObjectWeight = 1.0;
const double kRowWeight = 0.125;

} // namespace

/* Adds an object of the picture reaching from device row top to bottom
 * to the weights of the rows, the object's own weight on its first. */
void WeighRows(Painter& painter, double top, double bottom) {
    double first = fmax(floor(top) - painter.weightFirst, 0.0);
    double last = fmin(floor(bottom) - painter.weightFirst, painter.weightRows - 1.0);
    if (last < first) return;
    int32_t from = static_cast<int32_t>(first), to = static_cast<int32_t>(last);
    painter.weights[from] += kObjectWeight;
    for (int32_t row = from; row <= to; ++row) painter.weights[row] += kRowWeight;
}

/* Puts a small curve at (x, y) into the fill batch's path unless it
 * holds a curve already: for an object of the batch that lies outside the
 * rows of this cairo context and would have brought the batch's first
 * curve.  Cairo fills a path of only upright and level edges as boxes and
 * any other path as a polygon, and the two differ in the last bit of a
 * pixel; with the curve (outside these rows, so it paints nothing) the
 * batch is filled the way the whole picture's batch is. */
void MarkCurved(Painter& painter, double x, double y) {
    if (painter.batchCurved) return;
    cairo_t* cr = painter.cr;
    cairo_move_to(cr, x, y);
    cairo_curve_to(cr, x + 1, y, x + 1, y + 1, x, y + 1);
    cairo_close_path(cr);
    painter.batchCurved = 1;
}

namespace {

/* The most threads that paint one picture, and the fewest rows a thread
 * is given.  There are as many bands as threads: an object that reaches
 * into two bands is built and painted in both, and each band fills every
 * batch that reaches it, so smaller bands for a finer balance cost more
 * than they bring (10 MB layer at 2000 x 2000: 0.75 s with 8 bands, 0.83
 * s with 16 and 32). */
const int32_t kMostThreads = 8;
const int32_t kFewestThreadRows = 64;

/* The most threads a caller of PaintDrawingInBands gets. */
const int32_t kMostAskedThreads = 64;

/* A banded painting: the pixels, the bands' first rows, and the next band
 * to be taken. */
struct Banding {
    uint8_t* data;        /* the surface's pixels */
    int32_t stride;       /* bytes per surface row */
    int32_t surfaceWidth; /* pixels */
    void* drawing;
    Fit fit;
    int32_t viewLeft; /* surface place of the picture's top left pixel */
    int32_t viewTop;
    int32_t width; /* the picture, pixels */
    int32_t height;
    int32_t antialias;
    const std::vector<Placement>* plan; /* the weighed objects, or null: each band reads them all */
    std::vector<int32_t> cuts;          /* band i: surface rows cuts[i] .. cuts[i + 1] - 1 */
    std::atomic<int32_t> next;          /* the next band to paint */
    std::atomic<int32_t> failed;        /* 1 once a band met a cairo error */
    std::atomic<int32_t> noMemory;      /* 1 once a band lacked the memory for an object's record */
};

/* Paints one band: its own surface and context over its rows, with the
 * whole picture's transform moved up by the band's first row, culling the
 * objects that reach no row of it.  Reads the drawing only. */
void PaintBand(Banding* banding, int32_t index) {
    int32_t first = banding->cuts[static_cast<size_t>(index)];
    int32_t rows = banding->cuts[static_cast<size_t>(index) + 1] - first;
    if (rows <= 0) return;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(banding->data + static_cast<size_t>(first) * banding->stride,
                                            CAIRO_FORMAT_RGB24, banding->surfaceWidth, rows, banding->stride);
    cairo_t* cr = cairo_create(surface);
    bool painted = false;
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        cairo_translate(cr, banding->viewLeft, static_cast<double>(banding->viewTop) - first);
        double top = static_cast<double>(first) - banding->viewTop;
        int32_t result = PaintFittedDrawing(cr, banding->drawing, banding->fit, banding->width, banding->height,
                                            banding->antialias, 1, top, top + rows, banding->plan);
        if (result < 0) banding->noMemory.store(1);
        painted = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!painted) banding->failed.store(1);
}

/* A painting thread: takes bands until none is left. */
void PaintBands(Banding* banding) {
    int32_t count = static_cast<int32_t>(banding->cuts.size()) - 1;
    for (int32_t index = banding->next.fetch_add(1); index < count; index = banding->next.fetch_add(1)) {
        PaintBand(banding, index);
    }
}

/* How many threads paint a picture of `rows` surface rows when the caller
 * leaves it to the painter: one per hardware thread, up to kMostThreads,
 * none given under kFewestThreadRows rows. */
int32_t AutomaticThreads(int32_t rows) {
    int32_t threads = static_cast<int32_t>(std::thread::hardware_concurrency());
    if (threads > kMostThreads) threads = kMostThreads;
    if (threads > rows / kFewestThreadRows) threads = rows / kFewestThreadRows;
    return threads < 1 ? 1 : threads;
}

/* Cuts `rows` rows from device row `first` of the picture into `bands`
 * bands of about equal painting work (every band at least one row), as
 * weighed over the weights; evenly without weights or work. */
void CutRows(const std::vector<double>& weights, int32_t first, int32_t rows, int32_t bands,
             std::vector<int32_t>* cuts) {
    cuts->assign(static_cast<size_t>(bands) + 1, first);
    for (int32_t i = 0; i <= bands; ++i) {
        (*cuts)[static_cast<size_t>(i)] = first + static_cast<int32_t>(static_cast<int64_t>(rows) * i / bands);
    }
    double total = 0.0;
    for (double weight : weights) total += weight;
    if (weights.size() != static_cast<size_t>(rows) || !(total > 0.0)) return;
    double sum = 0.0;
    int32_t row = 0;
    for (int32_t i = 1; i < bands; ++i) {
        double goal = total * i / bands;
        while (row < rows && sum + weights[static_cast<size_t>(row)] <= goal)
            sum += weights[static_cast<size_t>(row++)];
        /* at least one row for this band and for every band after it */
        int32_t low = (*cuts)[static_cast<size_t>(i) - 1] - first + 1, high = rows - (bands - i);
        int32_t cut = row < low ? low : (row > high ? high : row);
        (*cuts)[static_cast<size_t>(i)] = first + cut;
    }
}

/* One thread's share of weighing a picture: the objects from..to - 1 in
 * enumeration order (the last share runs to the end). */
struct Weighing {
    Painter painter;             /* weighs into `weights` and the shared plan */
    std::vector<double> weights; /* the share's work per row */
    int64_t from;
    int64_t to;
    int64_t index; /* the object visited next */
    int64_t slots; /* the plan's slots */
    bool overflow; /* more objects than slots */
};

/* Enumeration visitor of a share: passes over the objects before it, weighs
 * its own, and stops the walk after them (or at more objects than the plan
 * holds). */
int32_t WeighObject(void* unused, void* object, void* user) {
    Weighing& share = *static_cast<Weighing*>(user);
    int64_t index = share.index++;
    if (index < share.from) return 1;
    if (index >= share.to) return 0;
    if (index >= share.slots) {
        share.overflow = true;
        return 0;
    }
    share.painter.planIndex = index;
    return PaintVisitedObject(unused, object, &share.painter);
}

void WeighShare(Weighing* share) {
    EnumerateObjects(share->painter.drawing, WeighObject, share, 0);
}

/* Weighs the painting work of the picture's rows `first` to `first + rows
 * - 1` (device rows) and lists every object with what painting it needs
 * (kind 0 for one that the picture does not show), `threads` threads each
 * taking a share of the objects.  false when there was no memory for the
 * weights or the list, or the drawing held more objects than it counts. */
bool WeighPicture(void* drawing, const Fit& fit, int32_t width, int32_t height, int32_t first, int32_t rows,
                  int32_t threads, std::vector<double>* weights, std::vector<Placement>* plan) {
    int64_t count = GetObjectCount(drawing);
    if (count < 0) count = 0;
    std::vector<Weighing> shares;
    try {
        plan->resize(static_cast<size_t>(count));
        shares.resize(static_cast<size_t>(threads));
        for (Weighing& share : shares) share.weights.assign(static_cast<size_t>(rows), 0.0);
    } catch (const std::bad_alloc&) {
        plan->clear();
        return false;
    }
    for (int32_t i = 0; i < threads; ++i) {
        Weighing& share = shares[static_cast<size_t>(i)];
        memset(&share.painter, 0, sizeof(share.painter));
        share.painter.drawing = drawing;
        share.painter.scale = fit.scale;
        share.painter.originX = fit.originX;
        share.painter.originY = fit.originY;
        share.painter.width = width;
        share.painter.height = height;
        share.painter.weights = share.weights.data();
        share.painter.weightFirst = first;
        share.painter.weightRows = rows;
        share.painter.plan = plan->data();
        share.from = count * i / threads;
        share.to = i + 1 < threads ? count * (i + 1) / threads : INT64_MAX;
        share.index = 0;
        share.slots = count;
        share.overflow = false;
    }
    std::vector<std::thread> helpers;
    size_t started = 1;
    try {
        helpers.reserve(shares.size());
        for (; started < shares.size(); ++started) helpers.emplace_back(WeighShare, &shares[started]);
    } catch (const std::exception&) {
        /* the shares left over are weighed here */
    }
    WeighShare(&shares[0]);
    for (size_t i = started; i < shares.size(); ++i) WeighShare(&shares[i]);
    for (std::thread& helper : helpers) helper.join();
    bool overflow = false;
    for (const Weighing& share : shares) overflow = overflow || share.overflow;
    if (overflow) {
        plan->clear();
        plan->shrink_to_fit();
        return false;
    }
    weights->swap(shares[0].weights);
    for (size_t i = 1; i < shares.size(); ++i) {
        for (size_t row = 0; row < weights->size(); ++row) (*weights)[row] += shares[i].weights[row];
    }
    return true;
}

} // namespace
} // namespace vectorpaint

using namespace vectorpaint;

/* The rows of the device context's surface that the view covers are cut
 * into bands of about equal work, painted by `threads` threads (the
 * calling thread one of them) into the same pixels; the picture is the one
 * painted in one piece.  In one piece when the context's transform is not
 * the plain one it was made with. */
extern "C" int32_t PaintDrawingInBands(void* deviceContext, void* drawing, int32_t threads) {
    DeviceContext* context = AsDeviceContext(deviceContext);
    if (!context || !context->cairo || !UsableDrawing(drawing) || threads < 0) return 0;
    const DrawingHandle* handle = static_cast<const DrawingHandle*>(drawing);
    int64_t width = static_cast<int64_t>(handle->viewRight) - handle->viewLeft;
    int64_t height = static_cast<int64_t>(handle->viewBottom) - handle->viewTop;
    if (width <= 0 || height <= 0) return 1;
    if (width > 0x7fffffff) width = 0x7fffffff;
    if (height > 0x7fffffff) height = 0x7fffffff;
    int32_t antialias = handle->renderFlag == 1 ? 0 : 1;
    cairo_t* cr = context->cairo;

    /* the surface rows that the view reaches */
    int32_t surfaceHeight = cairo_image_surface_get_height(context->surface);
    int64_t firstRow = handle->viewTop > 0 ? handle->viewTop : 0;
    int64_t endRow = static_cast<int64_t>(handle->viewTop) + height;
    if (endRow > surfaceHeight) endRow = surfaceHeight;
    int32_t rows = endRow > firstRow ? static_cast<int32_t>(endRow - firstRow) : 0;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    bool plain = matrix.xx == 1 && matrix.yx == 0 && matrix.xy == 0 && matrix.yy == 1 && matrix.x0 == 0 &&
                 matrix.y0 == 0 && cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                 cairo_surface_get_type(context->surface) == CAIRO_SURFACE_TYPE_IMAGE;
    if (threads == 0) threads = AutomaticThreads(rows);
    if (threads > kMostAskedThreads) threads = kMostAskedThreads;
    if (threads > rows) threads = rows;
    if (!plain || threads <= 1) {
        return PaintInOnePiece(context, drawing, static_cast<int32_t>(width), static_cast<int32_t>(height), antialias);
    }

    Banding banding;
    if (!FitDrawing(drawing, static_cast<int32_t>(width), static_cast<int32_t>(height), &banding.fit)) return 1;
    banding.data = context->data;
    banding.stride = cairo_image_surface_get_stride(context->surface);
    banding.surfaceWidth = cairo_image_surface_get_width(context->surface);
    banding.drawing = drawing;
    banding.viewLeft = handle->viewLeft;
    banding.viewTop = handle->viewTop;
    banding.width = static_cast<int32_t>(width);
    banding.height = static_cast<int32_t>(height);
    banding.antialias = antialias;
    banding.next.store(0);
    banding.failed.store(0);
    banding.noMemory.store(0);
    std::vector<double> weights;
    std::vector<Placement> plan;
    bool weighed = WeighPicture(drawing, banding.fit, banding.width, banding.height,
                                static_cast<int32_t>(firstRow - handle->viewTop), rows, threads, &weights, &plan);
    banding.plan = weighed ? &plan : nullptr;
    try {
        CutRows(weights, static_cast<int32_t>(firstRow), rows, threads, &banding.cuts);
    } catch (const std::bad_alloc&) {
        banding.cuts.clear();
    }
    if (banding.cuts.size() != static_cast<size_t>(threads) + 1) {
        return PaintInOnePiece(context, drawing, banding.width, banding.height, antialias);
    }

    cairo_surface_flush(context->surface);
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(static_cast<size_t>(threads) - 1);
        for (int32_t i = 1; i < threads; ++i) helpers.emplace_back(PaintBands, &banding);
    } catch (const std::exception&) {
        /* fewer threads: the bands are taken by those that started */
    }
    PaintBands(&banding);
    for (std::thread& helper : helpers) helper.join();
    cairo_surface_mark_dirty(context->surface);
    if (banding.noMemory.load()) return VK_RESULT_NO_MEMORY;
    return banding.failed.load() ? 0 : 1;
}
