#include "svg.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>

#include "kernels/painting.h"

namespace gerbfilt {

namespace {

std::string Length(double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g%s", value, unit);
    return text;
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Replaces every `from` in text by `to`.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// One layer as an SVG document of cairo's own, in pixels, whose luminance
// is the layer's coverage: its dark objects white and its clear ones
// black, on black (inverse: black on white, what is left of a picture cut
// by holes).  Its ids are given the prefix, so that the documents of
// several layers can stand in one.  false with *reason when cairo fails.
bool LayerMaskDocument(const Frame& frame, PictureLayer& layer, const RenderOptions& options, bool mirror, bool inverse,
                       const std::string& prefix, std::string* svg, std::string* reason) {
    svg->clear();
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(AppendToString, svg, frame.width, frame.height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_USER);
    cairo_t* cr = cairo_create(surface);
    // the coverage, or for holes cut out of everything the rest (black holes on white)
    cairo_set_source_rgb(cr, inverse ? 1 : 0, inverse ? 1 : 0, inverse ? 1 : 0);
    cairo_paint(cr);
    OrientPainting(cr, frame, mirror);
    PaintView view;
    std::memset(&view, 0, sizeof view);
    for (int i = 0; i < 4; ++i) view.box[i] = frame.view[i] * layer.scale.unitsPerInch;
    view.antialias = options.hardEdges ? 0 : 1;
    view.layerMode = 2;
    view.colour = inverse ? 0 : 0xFFFFFFu;
    view.clearColour = inverse ? 0xFFFFFFu : 0;
    int32_t painted = PaintDrawingView(cr, layer.drawing->get(), frame.paintWidth, frame.paintHeight, &view);
    cairo_show_page(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (painted != 1 || status != CAIRO_STATUS_SUCCESS) {
        *reason = status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "the drawing did not paint";
        return false;
    }
    size_t root = svg->find("<svg");
    if (root == std::string::npos) {
        *reason = "cairo wrote no SVG";
        return false;
    }
    svg->erase(0, root); // the XML declaration: the document is nested
    ReplaceAll(svg, "id=\"", "id=\"" + prefix);
    ReplaceAll(svg, "url(#", "url(#" + prefix);
    ReplaceAll(svg, "xlink:href=\"#", "xlink:href=\"#" + prefix);
    return true;
}

// A percentage as cairo writes its colours: six decimals, trailing zeros
// dropped (78.431373, 20).
std::string Percent(uint8_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value * 100.0 / 255);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out + "%";
}

std::string SvgColour(uint8_t r, uint8_t g, uint8_t b) {
    return "rgb(" + Percent(r) + "," + Percent(g) + "," + Percent(b) + ")";
}

} // namespace

// The picture as SVG at the artwork's real size, every layer a rectangle
// of its colour seen through a luminance mask of its coverage: clear
// shapes erase only their own layer, and alpha counts once, all as vector
// shapes (cairo 1.16 would turn an erasing layer into an image).  The
// width and height are physical, the viewBox in the first layer's drawing
// units, the layers drawn in pixels scaled to them.
bool WriteSvgPicture(OutputFile* file, const Frame& frame, std::vector<PictureLayer>& layers,
                     const RenderOptions& options, const Rgb& background, bool mirror, std::string* reason) {
    const PictureLayer& first = layers.front();
    double inchesPerPixel = 1.0 / frame.pixelsPerInch;
    bool mm = first.scale.millimetres;
    double perInch = mm ? 25.4 : 1.0;
    double unitsPerPixel = inchesPerPixel * first.scale.unitsPerInch;
    std::string w = std::to_string(frame.width), h = std::to_string(frame.height);
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
        Length(frame.width * inchesPerPixel * perInch, mm ? "mm" : "in") + "\" height=\"" +
        Length(frame.height * inchesPerPixel * perInch, mm ? "mm" : "in") + "\" viewBox=\"0 0 " +
        Length(frame.width * unitsPerPixel, "") + " " + Length(frame.height * unitsPerPixel, "") +
        "\" version=\"1.1\"" + (options.hardEdges ? " shape-rendering=\"crispEdges\"" : "") +
        ">\n<g transform=\"scale(" + Length(unitsPerPixel, "") + ")\">\n";
    if (!options.transparent)
        text += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
                "\" style=\"fill:" + SvgColour(background.r, background.g, background.b) +
                ";fill-opacity:1;stroke:none;\"/>\n";
    if (!file->Write(text.data(), text.size())) {
        *reason = file->reason();
        return false;
    }
    // Holes cut out of a transparent picture: everything before them seen
    // through a mask of what each layer of holes leaves, one inside another.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].hasExtent && layers[i].holes && options.transparent) cuts.push_back(i);
    for (size_t i : cuts) {
        text = "<g mask=\"url(#holes" + std::to_string(i + 1) + "-left)\">\n";
        if (!file->Write(text.data(), text.size())) {
            *reason = file->reason();
            return false;
        }
    }
    std::string layerText;
    // the layers in their order, then the holes through them all
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < layers.size(); ++i) {
            PictureLayer& layer = layers[i];
            if (!layer.hasExtent || layer.holes != (pass == 1)) continue;
            if (layer.holes && options.transparent) continue;
            std::string prefix = "layer" + std::to_string(i + 1) + "-";
            if (!LayerMaskDocument(frame, layer, options, mirror, false, prefix, &layerText, reason)) return false;
            text = "<mask id=\"" + prefix + "coverage\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
                   "\" height=\"" + h + "\">\n";
            bool ok = file->Write(text.data(), text.size()) && file->Write(layerText.data(), layerText.size());
            char opacity[32];
            std::snprintf(opacity, sizeof opacity, "%.6g", layer.holes ? 1.0 : layer.colour.a / 255.0);
            text = "</mask>\n<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
                   "\" style=\"fill:" + SvgColour(layer.colour.r, layer.colour.g, layer.colour.b) +
                   ";fill-opacity:" + opacity + ";stroke:none;\" mask=\"url(#" + prefix + "coverage)\"/>\n";
            if (!ok || !file->Write(text.data(), text.size())) {
                *reason = file->reason();
                return false;
            }
        }
    }
    for (size_t k = 0; k < cuts.size(); ++k)
        if (!file->Write("</g>\n", 5)) {
            *reason = file->reason();
            return false;
        }
    for (size_t i : cuts) {
        // what the holes leave: the holes black on white
        std::string prefix = "holes" + std::to_string(i + 1) + "-";
        if (!LayerMaskDocument(frame, layers[i], options, mirror, true, prefix, &layerText, reason)) return false;
        text = "<mask id=\"" + prefix + "left\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
               "\" height=\"" + h + "\">\n";
        if (!file->Write(text.data(), text.size()) || !file->Write(layerText.data(), layerText.size()) ||
            !file->Write("</mask>\n", 8)) {
            *reason = file->reason();
            return false;
        }
    }
    text = "</g>\n</svg>\n";
    if (!file->Write(text.data(), text.size())) {
        *reason = file->reason();
        return false;
    }
    return true;
}

} // namespace gerbfilt
