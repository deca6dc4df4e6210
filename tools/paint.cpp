#include "paint.h"

#include <cstring>

#include "host/VectorKernel.h"
#include "kernels/painting.h"
#include "memory.h"

namespace gerbfilt {

namespace {

struct ClearSearch {
    void* drawing;
    uint32_t clear; // the drawing's background colour
    bool found;
};

// Visitor: whether the object is painted in the clear colour; stops the
// walk (0) at the first that is.
int32_t FindClearObject(void* unused, void* object, void* user) {
    (void)unused;
    ClearSearch* search = static_cast<ClearSearch*>(user);
    uint32_t type = static_cast<const ObjectDescriptor*>(object)->type;
    int32_t fetch = type == VK_OBJECT_CHORD ? VK_OBJECT_PIE : static_cast<int32_t>(type);
    ObjectRecord record;
    std::memset(&record, 0, sizeof record);
    if (type < VK_OBJECT_FIRST || type > VK_OBJECT_LAST || GetObjectData(search->drawing, object, fetch, &record) != 1)
        return 1;
    uint32_t colour = 0xFFFFFFFFu;
    switch (type) {
        case VK_OBJECT_LINE: colour = record.line.pen.colour; break;
        case VK_OBJECT_ARC: colour = record.arc.pen.colour; break;
        case VK_OBJECT_RECTANGLE: colour = record.rectangle.brush.colour; break;
        case VK_OBJECT_POLYGON: colour = record.polygon.brush.colour; break;
        case VK_OBJECT_ELLIPSE: colour = record.ellipse.brush.colour; break;
        case VK_OBJECT_CIRCLE: colour = record.circle.brush.colour; break;
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: colour = record.pie.brush.colour; break;
        default: colour = search->clear; break; // other types: taken as possibly clear
    }
    FreeObjectData(fetch, &record);
    if (colour != search->clear) return 1;
    search->found = true;
    return 0;
}

} // namespace

bool HasClearObjects(void* drawing) {
    ClearSearch search{drawing, GetBackgroundColor(drawing), false};
    EnumerateObjects(drawing, FindClearObject, &search, 0);
    return search.found;
}

void OrientPainting(cairo_t* cr, const Frame& frame, bool mirror) {
    const double quarter = 1.5707963267948966;
    switch (frame.quarterTurns) {
        case 1: // (x, y) to (y, w - x)
            cairo_translate(cr, 0, frame.paintWidth);
            cairo_rotate(cr, -quarter);
            break;
        case 2:
            cairo_translate(cr, frame.paintWidth, frame.paintHeight);
            cairo_rotate(cr, 2 * quarter);
            break;
        case 3: // (x, y) to (h - y, x)
            cairo_translate(cr, frame.paintHeight, 0);
            cairo_rotate(cr, quarter);
            break;
        default: break;
    }
    if (mirror) {
        cairo_translate(cr, frame.paintWidth, 0);
        cairo_scale(cr, -1, 1);
    }
}

namespace {

// The budget of a painting: the process's resident size is looked at after
// every few batches (the kernels' blocks and what cairo holds for the
// surface together), and the painting stops once it is over the limit.
struct BudgetWatch {
    uint64_t budget = 0; // the resident size the painting may reach; 0: none
    int32_t batches = 0;
    bool over = false;
};

const int32_t kBatchesBetweenLooks = 16;

int32_t WithinBudget(void* user) {
    BudgetWatch* watch = static_cast<BudgetWatch*>(user);
    if (++watch->batches % kBatchesBetweenLooks != 0) return 1;
    if (ResidentBytes() <= watch->budget) return 1;
    watch->over = true;
    return 0;
}

PaintView ViewOf(const Frame& frame, const PictureLayer& layer, const RenderOptions& options, const Rgb& background,
                 BudgetWatch* watch) {
    PaintView view;
    std::memset(&view, 0, sizeof view);
    for (int i = 0; i < 4; ++i) view.box[i] = frame.view[i] * layer.scale.unitsPerInch;
    view.antialias = options.hardEdges ? 0 : 1;
    view.layerMode = 1;
    view.colour = static_cast<uint32_t>(layer.colour.r) | static_cast<uint32_t>(layer.colour.g) << 8 |
                  static_cast<uint32_t>(layer.colour.b) << 16;
    view.clearColour = static_cast<uint32_t>(background.r) | static_cast<uint32_t>(background.g) << 8 |
                       static_cast<uint32_t>(background.b) << 16;
    if (watch->budget > 0) {
        view.afterBatch = WithinBudget;
        view.afterBatchUser = watch;
    }
    return view;
}

} // namespace

bool PaintLayers(cairo_t* cr, const Frame& frame, std::vector<PictureLayer>& layers, const RenderOptions& options,
                 const Rgb& background, bool mirror, std::vector<cairo_pattern_t*>* kept, bool* overBudget) {
    BudgetWatch watch;
    watch.budget = options.memoryBudget;
    if (kept && watch.budget > 0) {
        // A vector surface keeps its page until it is finished and then
        // goes through it all once more to write it, taking about as much
        // again: what it keeps may take half of what the budget leaves.
        uint64_t now = ResidentBytes();
        if (now < watch.budget) watch.budget = now + (watch.budget - now) / 2;
    }
    bool overBackground = !options.transparent;
    if (!options.transparent) {
        cairo_set_source_rgb(cr, background.r / 255.0, background.g / 255.0, background.b / 255.0);
        cairo_rectangle(cr, 0, 0, frame.width, frame.height);
        cairo_fill(cr);
    }
    OrientPainting(cr, frame, mirror);
    const int32_t w = frame.paintWidth, h = frame.paintHeight;
    bool painted = true;
    for (PictureLayer& layer : layers) {
        if (!layer.hasExtent || layer.holes) continue;
        PaintView view = ViewOf(frame, layer, options, background, &watch);
        view.layerMode = layer.hasClear && overBackground ? 2 : 1;
        overBackground = false;
        // A group of the layer's own keeps its erasing to its own pixels and
        // its alpha from counting twice where its shapes overlap; an opaque
        // layer that erases nothing is painted straight.
        if (view.layerMode == 2 || !layer.hasClear) {
            if (layer.colour.a == 255) {
                if (PaintDrawingView(cr, layer.drawing->get(), w, h, &view) != 1) painted = false;
                continue;
            }
        }
        cairo_push_group(cr);
        if (PaintDrawingView(cr, layer.drawing->get(), w, h, &view) != 1) painted = false;
        cairo_pattern_t* group = cairo_pop_group(cr);
        cairo_set_source(cr, group);
        cairo_paint_with_alpha(cr, layer.colour.a / 255.0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        if (kept)
            kept->push_back(group);
        else
            cairo_pattern_destroy(group);
    }
    for (PictureLayer& layer : layers) {
        if (!layer.hasExtent || !layer.holes) continue;
        PaintView view = ViewOf(frame, layer, options, background, &watch);
        if (!options.transparent) {
            if (PaintDrawingView(cr, layer.drawing->get(), w, h, &view) != 1) painted = false;
            continue;
        }
        cairo_push_group(cr);
        if (PaintDrawingView(cr, layer.drawing->get(), w, h, &view) != 1) painted = false;
        cairo_pattern_t* group = cairo_pop_group(cr);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        cairo_set_source(cr, group);
        cairo_paint(cr);
        cairo_restore(cr);
        if (kept)
            kept->push_back(group);
        else
            cairo_pattern_destroy(group);
    }
    if (overBudget) *overBudget = watch.over;
    return painted && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

} // namespace gerbfilt
