#include "pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>

#include "memory.h"

namespace gerbfilt {

namespace {

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

// The picture as PDF at the artwork's real size, a page as many points as
// the artwork is inches times 72.  The layers are painted with the frame's
// pixels (so that hairlines are as thin as on the PNG of the same options)
// scaled to the page.  Cairo 1.16 shows a layer that erases (clear shapes
// over other layers) as an image.
bool WritePdf(OutputFile* file, const Frame& frame, std::vector<PictureLayer>& layers, const RenderOptions& options,
              const Rgb& background, bool mirror, std::string* reason) {
    double pageScale = 72.0 / frame.pixelsPerInch; // points per pixel
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(WriteToFile, file, frame.width * pageScale, frame.height * pageScale);
    // what only an image can show at twice the PNG's resolution
    double fallback = std::min(600.0, 2 * frame.pixelsPerInch);
    cairo_surface_set_fallback_resolution(surface, fallback, fallback);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pageScale, pageScale);
    // Curves are flattened (for the surface's own analysis of what it
    // draws) to within the tolerance in points: a page of a huge board is
    // many points a pixel, and 0.1 point of it would flatten one of its
    // circles into hundreds of times the segments of the PNG's 0.1 pixel.
    cairo_set_tolerance(cr, 0.1 * std::max(1.0, pageScale));
    std::vector<cairo_pattern_t*> groups;
    bool overBudget = false;
    bool painted = PaintLayers(cr, frame, layers, options, background, mirror, &groups, &overBudget);
    cairo_show_page(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    for (cairo_pattern_t* group : groups) cairo_pattern_destroy(group);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!painted || status != CAIRO_STATUS_SUCCESS) {
        *reason = !file->reason().empty()          ? file->reason()
                  : overBudget                     ? std::string(kOverBudget)
                  : status != CAIRO_STATUS_SUCCESS ? std::string(cairo_status_to_string(status))
                                                   : std::string("the drawing did not paint");
        return false;
    }
    return true;
}

} // namespace gerbfilt
