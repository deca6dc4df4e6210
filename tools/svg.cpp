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

// The points of the objects painted into one piece of a layer's mask (see
// PaintView): a piece's SVG text, and what cairo keeps of it until it is
// finished, are a few hundred kilobytes whatever the drawing holds.
const int64_t kPiecePoints = 16384;

// text with every id of cairo's document, and every reference to one,
// given the prefix, in one pass.
std::string PrefixIds(const std::string& text, const std::string& prefix) {
    static const char* const kMarks[] = {"id=\"", "url(#", "xlink:href=\"#"};
    const size_t kCount = sizeof kMarks / sizeof kMarks[0];
    size_t next[kCount]; // where each mark is found next
    for (size_t m = 0; m < kCount; ++m) next[m] = text.find(kMarks[m]);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t at = 0;
    for (;;) {
        size_t m = 0;
        for (size_t k = 1; k < kCount; ++k)
            if (next[k] < next[m]) m = k;
        if (next[m] == std::string::npos) break;
        size_t end = next[m] + std::strlen(kMarks[m]);
        out.append(text, at, end - at);
        out += prefix;
        at = end;
        next[m] = text.find(kMarks[m], end);
    }
    out.append(text, at, std::string::npos);
    return out;
}

// A layer's mask written piece by piece: each piece an SVG document of
// cairo's own, nested in the mask, its ids given a prefix of the layer
// and piece, written out as soon as it is finished.
struct MaskPieces {
    OutputFile* file;
    const Frame* frame;
    bool mirror;
    std::string prefix; // the layer's
    int piece = 0;
    std::string text; // the piece at hand
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::string reason; // why it failed, when it did
};

// A new piece; its context is cr's for painting (oriented as the frame
// is), or null when cairo cannot make one.  The first is painted in the
// ground colour first.
cairo_t* StartPiece(MaskPieces* pieces, double ground) {
    pieces->text.clear();
    pieces->surface =
        cairo_svg_surface_create_for_stream(AppendToString, &pieces->text, pieces->frame->width, pieces->frame->height);
    cairo_svg_surface_set_document_unit(pieces->surface, CAIRO_SVG_UNIT_USER);
    pieces->cr = cairo_create(pieces->surface);
    if (ground >= 0) {
        cairo_set_source_rgb(pieces->cr, ground, ground, ground);
        cairo_paint(pieces->cr);
    }
    OrientPainting(pieces->cr, *pieces->frame, pieces->mirror);
    if (cairo_status(pieces->cr) != CAIRO_STATUS_SUCCESS) {
        pieces->reason = cairo_status_to_string(cairo_status(pieces->cr));
        return nullptr;
    }
    return pieces->cr;
}

// Finishes the piece at hand and writes it; false with the reason kept.
bool EndPiece(MaskPieces* pieces) {
    cairo_show_page(pieces->cr);
    cairo_status_t status = cairo_status(pieces->cr);
    cairo_destroy(pieces->cr);
    pieces->cr = nullptr;
    cairo_surface_finish(pieces->surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pieces->surface);
    cairo_surface_destroy(pieces->surface);
    pieces->surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
        pieces->reason = cairo_status_to_string(status);
        return false;
    }
    size_t root = pieces->text.find("<svg");
    if (root == std::string::npos) {
        pieces->reason = "cairo wrote no SVG";
        return false;
    }
    pieces->text.erase(0, root); // the XML declaration: the document is nested
    std::string piece = PrefixIds(pieces->text, pieces->prefix + "p" + std::to_string(++pieces->piece) + "-");
    pieces->text.clear();
    if (!pieces->file->Write(piece.data(), piece.size())) {
        pieces->reason = pieces->file->reason();
        return false;
    }
    return true;
}

// PaintView's hand-over: the piece painted goes out, the next begins.
cairo_t* NextPiece(void* user, cairo_t* done) {
    MaskPieces* pieces = static_cast<MaskPieces*>(user);
    (void)done; // pieces->cr
    if (!EndPiece(pieces)) return nullptr;
    return StartPiece(pieces, -1);
}

// One layer's mask into the file, whose luminance is the layer's coverage:
// its dark objects white and its clear ones black, on black (inverse:
// black on white, what is left of a picture cut by holes).  Its ids are
// given the prefix, so that the masks of several layers can stand in one
// document.  false with *reason when cairo or the file fails.
bool WriteLayerMask(OutputFile* file, const Frame& frame, PictureLayer& layer, const RenderOptions& options,
                    bool mirror, bool inverse, const std::string& prefix, std::string* reason) {
    MaskPieces pieces;
    pieces.file = file;
    pieces.frame = &frame;
    pieces.mirror = mirror;
    pieces.prefix = prefix;
    // the coverage, or for holes cut out of everything the rest (black holes on white)
    cairo_t* cr = StartPiece(&pieces, inverse ? 1 : 0);
    PaintView view;
    std::memset(&view, 0, sizeof view);
    for (int i = 0; i < 4; ++i) view.box[i] = frame.view[i] * layer.scale.unitsPerInch;
    view.antialias = options.hardEdges ? 0 : 1;
    view.layerMode = 2;
    view.colour = inverse ? 0 : 0xFFFFFFu;
    view.clearColour = inverse ? 0xFFFFFFu : 0;
    view.chunkPoints = kPiecePoints;
    view.nextChunk = NextPiece;
    view.chunkUser = &pieces;
    int32_t painted = cr ? PaintDrawingView(cr, layer.drawing->get(), frame.paintWidth, frame.paintHeight, &view) : 0;
    bool ended = pieces.cr != nullptr && EndPiece(&pieces);
    if (pieces.cr) cairo_destroy(pieces.cr);
    if (pieces.surface) cairo_surface_destroy(pieces.surface);
    if (painted != 1 || !ended) {
        *reason = !pieces.reason.empty() ? pieces.reason : std::string("the drawing did not paint");
        return false;
    }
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
    // the layers in their order, then the holes through them all
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < layers.size(); ++i) {
            PictureLayer& layer = layers[i];
            if (!layer.hasExtent || layer.holes != (pass == 1)) continue;
            if (layer.holes && options.transparent) continue;
            std::string prefix = "layer" + std::to_string(i + 1) + "-";
            text = "<mask id=\"" + prefix + "coverage\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
                   "\" height=\"" + h + "\">\n";
            if (!file->Write(text.data(), text.size())) {
                *reason = file->reason();
                return false;
            }
            if (!WriteLayerMask(file, frame, layer, options, mirror, false, prefix, reason)) return false;
            bool ok = true;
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
        text = "<mask id=\"" + prefix + "left\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
               "\" height=\"" + h + "\">\n";
        if (!file->Write(text.data(), text.size())) {
            *reason = file->reason();
            return false;
        }
        if (!WriteLayerMask(file, frame, layers[i], options, mirror, true, prefix, reason)) return false;
        if (!file->Write("</mask>\n", 8)) {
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
