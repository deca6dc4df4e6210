#include "stack.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "filekind.h"
#include "filter_calls.h"
#include "host/VectorKernel.h"
#include "kernels/painting.h"
#include "layers.h"
#include "names.h"
#include "output.h"
#include "png.h"
#include "progress.h"
#include "scale.h"

namespace gerbfilt {

namespace {

// Without a size the picture fits in this square.
const int32_t kDefaultFit = 1000;

// The background of a stack unless told otherwise: a board's green.
Rgb DefaultStackBackground() {
    return Rgb{11, 61, 30};
}

// "#RRGGBB", "#RRGGBBAA" or a colour name (opaque); false when it is none.
bool ParseColourWithAlpha(const std::string& text, Rgba* colour) {
    std::string t = Lower(text);
    if (t.size() == 9 && t[0] == '#') {
        Rgb rgb;
        unsigned alpha = 0;
        if (!ParseHex(t.substr(7), &alpha)) return false;
        if (!ParseColour(t.substr(0, 7), &rgb)) return false;
        *colour = Rgba{rgb.r, rgb.g, rgb.b, static_cast<uint8_t>(alpha)};
        return true;
    }
    Rgb rgb;
    if (!ParseColour(t, &rgb)) return false;
    *colour = Rgba{rgb.r, rgb.g, rgb.b, 255};
    return true;
}

} // namespace

// ---- Frames ------------------------------------------------------------------

Frame MakeFrame(const double extent[4], const RenderOptions& options) {
    Frame frame;
    for (int i = 0; i < 4; ++i) frame.extent[i] = extent[i];
    double w = std::max(0.0, extent[2] - extent[0]), h = std::max(0.0, extent[3] - extent[1]);
    double share = options.margin / 100.0 / 2.0;
    frame.view[0] = extent[0] - share * w;
    frame.view[1] = extent[1] - share * h;
    frame.view[2] = extent[2] + share * w;
    frame.view[3] = extent[3] + share * h;
    double vw = frame.view[2] - frame.view[0], vh = frame.view[3] - frame.view[1];
    auto side = [](double pixels) -> int32_t {
        if (!(pixels >= 1)) return 1;
        if (pixels > kMaxSide) return kMaxSide + 1;
        return static_cast<int32_t>(std::lround(pixels));
    };
    if (options.dpi > 0) {
        frame.width = side(vw * options.dpi);
        frame.height = side(vh * options.dpi);
    } else if (options.width > 0 && options.height > 0) {
        frame.width = options.width;
        frame.height = options.height;
    } else if (options.width > 0) {
        frame.width = options.width;
        frame.height = vw > 0 ? side(options.width * vh / vw) : options.width;
    } else if (options.height > 0) {
        frame.height = options.height;
        frame.width = vh > 0 ? side(options.height * vw / vh) : options.height;
    } else if (vw >= vh) {
        frame.width = kDefaultFit;
        frame.height = vw > 0 ? side(kDefaultFit * vh / vw) : kDefaultFit;
    } else {
        frame.height = kDefaultFit;
        frame.width = side(kDefaultFit * vw / vh);
    }
    double byWidth = vw > 0 ? frame.width / vw : INFINITY, byHeight = vh > 0 ? frame.height / vh : INFINITY;
    frame.pixelsPerInch = std::min(byWidth, byHeight);
    if (!std::isfinite(frame.pixelsPerInch)) frame.pixelsPerInch = options.dpi > 0 ? options.dpi : 1.0;
    return frame;
}

void ExtentPixels(const Frame& frame, int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
    double w = (frame.extent[2] - frame.extent[0]) * frame.pixelsPerInch;
    double h = (frame.extent[3] - frame.extent[1]) * frame.pixelsPerInch;
    *width = static_cast<int32_t>(std::max(1L, std::min<long>(frame.width, std::lround(w))));
    *height = static_cast<int32_t>(std::max(1L, std::min<long>(frame.height, std::lround(h))));
    *left = (frame.width - *width) / 2;
    *top = (frame.height - *height) / 2;
}

namespace {

// ---- Layers of a picture -----------------------------------------------------

struct Layer {
    InputFile input;
    LayerName name;
    Rgba colour;
    DrawingScale scale;
    std::unique_ptr<OwnedDrawing> drawing;
    double extent[4] = {0, 0, 0, 0}; // inches
    bool hasExtent = false;
    bool hasClear = false; // an object in the drawing's background colour (a clear shape)
};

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

bool HasClearObjects(void* drawing) {
    ClearSearch search{drawing, GetBackgroundColor(drawing), false};
    EnumerateObjects(drawing, FindClearObject, &search, 0);
    return search.found;
}

// Where a layer of a side stands in that side's stack, from the board up
// as seen from that side; -1 when it is not one of the side's layers.
int SideRank(const LayerName& name, LayerSide side) {
    if (name.side != side && name.side != LayerSide::Both) return -1;
    switch (name.kind) {
        case LayerKind::Copper: return 0;
        case LayerKind::Mask: return 1;
        case LayerKind::Paste: return 2;
        case LayerKind::Silkscreen: return 3;
        case LayerKind::Outline: return 4;
        default: return -1;
    }
}

// Where a layer of a folder stands in a picture of every layer: the
// bottom's from the outside in, the inner ones, the top's, the outline,
// and what is not recognised last.
int BoardRank(const LayerName& name) {
    if (name.kind == LayerKind::Other) return 20;
    if (name.kind == LayerKind::Outline) return 10;
    if (name.side == LayerSide::Inner) return 5;
    int rank = SideRank(name, name.side == LayerSide::Bottom ? LayerSide::Bottom : LayerSide::Top);
    if (name.side == LayerSide::Bottom) return 4 - rank;
    return 6 + rank;
}

// The files of a folder, sorted by name, without its subfolders and
// hidden files.
bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::string* message) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        *message = "gerbfilt: " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::string prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = prefix + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files->push_back(path);
    }
    closedir(dir);
    std::sort(files->begin(), files->end());
    return true;
}

// A layer colour asked for with --colour KEY=COLOUR: KEY an input's name
// as given, its file name, or a layer kind.  false with *message for a
// malformed one.
bool ApplyColours(const RenderOptions& options, std::vector<Layer>* layers, std::string* message) {
    for (const std::string& pair : options.layerColours) {
        size_t equals = pair.rfind('=');
        Rgba colour;
        if (equals == std::string::npos || equals == 0 || !ParseColourWithAlpha(pair.substr(equals + 1), &colour)) {
            *message = "gerbfilt: --colour " + pair +
                       ": expected KEY=COLOUR, KEY a file or one of copper, mask, "
                       "paste, silkscreen, outline, other, COLOUR #RRGGBB, #RRGGBBAA or a name";
            return false;
        }
        std::string key = pair.substr(0, equals);
        bool used = false;
        for (Layer& layer : *layers) {
            if (key == layer.input.name || key == BaseName(layer.input.name) ||
                Lower(key) == LayerKindName(layer.name.kind)) {
                layer.colour = colour;
                used = true;
            }
        }
        bool kind = false;
        for (LayerKind k : {LayerKind::Copper, LayerKind::Mask, LayerKind::Paste, LayerKind::Silkscreen,
                            LayerKind::Outline, LayerKind::Other})
            kind = kind || Lower(key) == LayerKindName(k);
        // a kind that this side or folder lacks is no fault; a file is
        if (!used && !kind) {
            *message = "gerbfilt: --colour " + pair + ": no layer of this picture is " + key;
            return false;
        }
    }
    return true;
}

// ---- Painting ----------------------------------------------------------------

// Paints the layers into (0, 0, width, height) of cr, over the background
// unless transparent; mirrored left to right for a view from below.  A
// layer's clear shapes erase its own pixels (cairo's CLEAR operator, in a
// group of the layer's own), except on the first layer over an opaque
// background, where painting them in the background colour is the same
// picture and vector surfaces keep it as shapes rather than an image.
//
// The layers' groups go to *kept when it is given, for the caller to
// destroy after a vector surface is finished: a group that such a surface
// still refers to is otherwise copied when it goes (cairo 1.16's SVG
// surface then never freed the copy).
bool PaintLayers(cairo_t* cr, const Frame& frame, std::vector<Layer>& layers, const RenderOptions& options,
                 const Rgb& background, bool mirror, std::vector<cairo_pattern_t*>* kept) {
    bool overBackground = !options.transparent;
    if (!options.transparent) {
        cairo_set_source_rgb(cr, background.r / 255.0, background.g / 255.0, background.b / 255.0);
        cairo_rectangle(cr, 0, 0, frame.width, frame.height);
        cairo_fill(cr);
    }
    if (mirror) {
        cairo_translate(cr, frame.width, 0);
        cairo_scale(cr, -1, 1);
    }
    bool painted = true;
    for (Layer& layer : layers) {
        if (!layer.hasExtent) continue;
        PaintView view;
        std::memset(&view, 0, sizeof view);
        for (int i = 0; i < 4; ++i) view.box[i] = frame.view[i] * layer.scale.unitsPerInch;
        view.antialias = options.hardEdges ? 0 : 1;
        view.layerMode = layer.hasClear && overBackground ? 2 : 1;
        view.colour = static_cast<uint32_t>(layer.colour.r) | static_cast<uint32_t>(layer.colour.g) << 8 |
                      static_cast<uint32_t>(layer.colour.b) << 16;
        view.clearColour = static_cast<uint32_t>(background.r) | static_cast<uint32_t>(background.g) << 8 |
                           static_cast<uint32_t>(background.b) << 16;
        overBackground = false;
        // A group of the layer's own keeps its erasing to its own pixels and
        // its alpha from counting twice where its shapes overlap; an opaque
        // layer that erases nothing is painted straight.
        if (view.layerMode == 2 || !layer.hasClear) {
            if (layer.colour.a == 255) {
                if (PaintDrawingView(cr, layer.drawing->get(), frame.width, frame.height, &view) != 1) painted = false;
                continue;
            }
        }
        cairo_push_group(cr);
        if (PaintDrawingView(cr, layer.drawing->get(), frame.width, frame.height, &view) != 1) painted = false;
        cairo_pattern_t* group = cairo_pop_group(cr);
        cairo_set_source(cr, group);
        cairo_paint_with_alpha(cr, layer.colour.a / 255.0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        if (kept)
            kept->push_back(group);
        else
            cairo_pattern_destroy(group);
    }
    return painted && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string Length(double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g%s", value, unit);
    return text;
}

// The picture as PDF at the artwork's real size, a page as many points as
// the artwork is inches times 72.  The layers are painted with the frame's
// pixels (so that hairlines are as thin as on the PNG of the same options)
// scaled to the page.  Cairo 1.16 shows a layer that erases (clear shapes
// over other layers) as an image.
bool WritePdf(OutputFile* file, const Frame& frame, std::vector<Layer>& layers, const RenderOptions& options,
              const Rgb& background, bool mirror, std::string* reason) {
    double pageScale = 72.0 / frame.pixelsPerInch; // points per pixel
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(WriteToFile, file, frame.width * pageScale, frame.height * pageScale);
    // what only an image can show at twice the PNG's resolution
    double fallback = std::min(600.0, 2 * frame.pixelsPerInch);
    cairo_surface_set_fallback_resolution(surface, fallback, fallback);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pageScale, pageScale);
    std::vector<cairo_pattern_t*> groups;
    bool painted = PaintLayers(cr, frame, layers, options, background, mirror, &groups);
    cairo_show_page(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    for (cairo_pattern_t* group : groups) cairo_pattern_destroy(group);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!painted || status != CAIRO_STATUS_SUCCESS) {
        *reason = !file->reason().empty()          ? file->reason()
                  : status != CAIRO_STATUS_SUCCESS ? std::string(cairo_status_to_string(status))
                                                   : std::string("the drawing did not paint");
        return false;
    }
    return true;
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
// black, on black.  Its ids are given the prefix, so that the documents of
// several layers can stand in one.  false with *reason when cairo fails.
bool LayerMaskDocument(const Frame& frame, Layer& layer, const RenderOptions& options, bool mirror,
                       const std::string& prefix, std::string* svg, std::string* reason) {
    svg->clear();
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(AppendToString, svg, frame.width, frame.height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_USER);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (mirror) {
        cairo_translate(cr, frame.width, 0);
        cairo_scale(cr, -1, 1);
    }
    PaintView view;
    std::memset(&view, 0, sizeof view);
    for (int i = 0; i < 4; ++i) view.box[i] = frame.view[i] * layer.scale.unitsPerInch;
    view.antialias = options.hardEdges ? 0 : 1;
    view.layerMode = 2;
    view.colour = 0xFFFFFFu;
    view.clearColour = 0;
    int32_t painted = PaintDrawingView(cr, layer.drawing->get(), frame.width, frame.height, &view);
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

// The picture as SVG at the artwork's real size, every layer a rectangle
// of its colour seen through a luminance mask of its coverage: clear
// shapes erase only their own layer, and alpha counts once, all as vector
// shapes (cairo 1.16 would turn an erasing layer into an image).  The
// width and height are physical, the viewBox in the first layer's drawing
// units, the layers drawn in pixels scaled to them.
bool WriteSvgPicture(OutputFile* file, const Frame& frame, std::vector<Layer>& layers, const RenderOptions& options,
                     const Rgb& background, bool mirror, std::string* reason) {
    const Layer& first = layers.front();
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
        "\" version=\"1.1\">\n<g transform=\"scale(" + Length(unitsPerPixel, "") + ")\">\n";
    if (!options.transparent)
        text += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
                "\" style=\"fill:" + SvgColour(background.r, background.g, background.b) +
                ";fill-opacity:1;stroke:none;\"/>\n";
    if (!file->Write(text.data(), text.size())) {
        *reason = file->reason();
        return false;
    }
    std::string layerText;
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer& layer = layers[i];
        if (!layer.hasExtent) continue;
        std::string prefix = "layer" + std::to_string(i + 1) + "-";
        if (!LayerMaskDocument(frame, layer, options, mirror, prefix, &layerText, reason)) return false;
        text = "<mask id=\"" + prefix + "coverage\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
               "\" height=\"" + h + "\">\n";
        bool ok = file->Write(text.data(), text.size()) && file->Write(layerText.data(), layerText.size());
        char opacity[32];
        std::snprintf(opacity, sizeof opacity, "%.6g", layer.colour.a / 255.0);
        text = "</mask>\n<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
               "\" style=\"fill:" + SvgColour(layer.colour.r, layer.colour.g, layer.colour.b) +
               ";fill-opacity:" + opacity + ";stroke:none;\" mask=\"url(#" + prefix + "coverage)\"/>\n";
        if (!ok || !file->Write(text.data(), text.size())) {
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

// The picture as PNG: painted into a cairo image, then written row by row
// (with alpha when transparent).
bool WritePng(OutputFile* file, const Frame& frame, std::vector<Layer>& layers, const RenderOptions& options,
              const Rgb& background, bool mirror, Progress* progress, std::string* reason) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        *reason = "no memory for a picture of " + PictureText(frame.width, frame.height);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    bool painted = PaintLayers(cr, frame, layers, options, background, mirror, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!painted) {
        cairo_surface_destroy(surface);
        *reason = "the drawing did not paint";
        return false;
    }
    bool alpha = options.transparent;
    PngWriter png;
    bool ok = png.Open(file, frame.width, frame.height, reason, alpha);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> row(static_cast<size_t>(frame.width) * (alpha ? 4 : 3));
    for (int32_t y = 0; ok && y < frame.height; ++y) {
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* out = row.data();
        for (int32_t x = 0; x < frame.width; ++x) {
            uint32_t p = pixels[x];
            uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (alpha) {
                // cairo's pixels are premultiplied
                if (a && a < 255) {
                    r = (r * 255 + a / 2) / a;
                    g = (g * 255 + a / 2) / a;
                    b = (b * 255 + a / 2) / a;
                }
                *out++ = static_cast<uint8_t>(r);
                *out++ = static_cast<uint8_t>(g);
                *out++ = static_cast<uint8_t>(b);
                *out++ = static_cast<uint8_t>(a);
            } else {
                *out++ = static_cast<uint8_t>(r);
                *out++ = static_cast<uint8_t>(g);
                *out++ = static_cast<uint8_t>(b);
            }
        }
        if (!png.WriteRow(row.data())) {
            *reason = png.reason();
            ok = false;
        }
        progress->Rows(y + 1, frame.height);
    }
    cairo_surface_destroy(surface);
    if (ok && !png.Finish(reason)) ok = false;
    return ok;
}

bool DrawLayers(const Plugin& plugin, std::vector<Layer>& layers, const std::string& output, PictureFormat format,
                const RenderOptions& options, bool stacked, LayerSide side, Progress* progress, bool* allWell,
                std::string* message, bool* usage);

} // namespace

int RenderPicture(const Plugin& plugin, const std::vector<InputFile>& inputs, const std::string& output,
                  const RenderOptions& options) {
    // the picture's format, from the name or --format, which must agree
    PictureFormat asked = FormatOfOption(options.format);
    // standard output, or a device or pipe named as the output: no name to go by
    struct stat st;
    bool stream = output == "-" || (stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
    PictureFormat format = ChooseFormat(output, stream, asked);
    if (format == PictureFormat::Unknown) return kExitUsage;
    if (output != "-" && IsFolder(output)) {
        std::fprintf(stderr, "gerbfilt: %s: a stacked picture is one file, not a folder\n", output.c_str());
        return kExitUsage;
    }
    LayerSide side = options.side == "top"      ? LayerSide::Top
                     : options.side == "bottom" ? LayerSide::Bottom
                                                : LayerSide::Unknown;
    bool stacked = options.stack || !options.side.empty() || inputs.size() > 1;
    bool allWell = true;

    // The layers: the inputs, a folder standing for its files.
    std::vector<Layer> layers;
    bool fromFolder = false;
    for (const InputFile& input : inputs) {
        if (!IsFolder(input.path)) {
            Layer layer;
            layer.input = input;
            layers.push_back(std::move(layer));
            continue;
        }
        fromFolder = true;
        stacked = true;
        std::vector<std::string> files;
        std::string message;
        if (!ListFolder(input.path, &files, &message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return kExitFailure;
        }
        for (const std::string& path : files) {
            std::string line = NotGerberLine(path, path);
            if (!line.empty()) {
                std::fprintf(stderr, "%s\n", line.c_str());
                allWell = false;
                continue;
            }
            Layer layer;
            layer.input.name = path;
            layer.input.path = path;
            layers.push_back(std::move(layer));
        }
    }
    for (Layer& layer : layers) {
        layer.name = RecogniseLayer(layer.input.name);
        layer.colour = DefaultLayerColour(layer.name);
    }
    if (!stacked) {
        // one file as SVG or PDF: its artwork in the foreground colour
        const Rgb& fg = options.foreground;
        layers[0].colour = Rgba{fg.r, fg.g, fg.b, 255};
    }
    if (side != LayerSide::Unknown) {
        std::vector<Layer> picked;
        for (Layer& layer : layers)
            if (SideRank(layer.name, side) >= 0) picked.push_back(std::move(layer));
        std::stable_sort(picked.begin(), picked.end(), [side](const Layer& a, const Layer& b) {
            return SideRank(a.name, side) < SideRank(b.name, side);
        });
        layers = std::move(picked);
    } else if (fromFolder) {
        std::stable_sort(layers.begin(), layers.end(),
                         [](const Layer& a, const Layer& b) { return BoardRank(a.name) < BoardRank(b.name); });
    }
    if (layers.empty()) {
        if (side != LayerSide::Unknown)
            std::fprintf(stderr, "gerbfilt: no %s layer to draw (none is named as one: board.G%cL, -%c_Cu.gbr, ...)\n",
                         side == LayerSide::Top ? "top" : "bottom", side == LayerSide::Top ? 'T' : 'B',
                         side == LayerSide::Top ? 'F' : 'B');
        else
            std::fprintf(stderr, "gerbfilt: %s: no Gerber file in it\n",
                         inputs.size() == 1 ? inputs[0].name.c_str() : "the folders");
        return kExitFailure;
    }
    std::string message;
    if (!ApplyColours(options, &layers, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitUsage;
    }

    bool usage = false;
    bool drawn =
        DrawLayers(plugin, layers, output, format, options, stacked, side, nullptr, &allWell, &message, &usage);
    if (!drawn) {
        if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
        return usage ? kExitUsage : kExitFailure;
    }
    return allWell ? kExitSuccess : kExitFailure;
}

bool RenderVectorFile(const Plugin& plugin, const InputFile& input, const std::string& output, bool pdf,
                      const RenderOptions& options, Progress* progress, std::string* message, bool* usage) {
    std::vector<Layer> layers(1);
    layers[0].input = input;
    const Rgb& fg = options.foreground;
    layers[0].colour = Rgba{fg.r, fg.g, fg.b, 255};
    bool allWell = true;
    return DrawLayers(plugin, layers, output, pdf ? PictureFormat::Pdf : PictureFormat::Svg, options, false,
                      LayerSide::Unknown, progress, &allWell, message, usage);
}

namespace {

// Loads the layers, each with its real scale, frames their common extent
// and writes the picture.  A layer that fails to load is reported at once
// and left out (*allWell false), except in a picture of one file, whose
// failure is the picture's.  true when the picture was written; else false
// with the line to report in *message (empty when already reported) and
// *usage set when the size asked for is at fault.
bool DrawLayers(const Plugin& plugin, std::vector<Layer>& layers, const std::string& output, PictureFormat format,
                const RenderOptions& options, bool stacked, LayerSide side, Progress* shown, bool* allWell,
                std::string* message, bool* usage) {
    bool single = layers.size() == 1 && !stacked;
    // Load them, each with its real scale.
    std::vector<std::string> paths;
    for (const Layer& layer : layers) paths.push_back(layer.input.path);
    double extent[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    // A stack's own bar over its layers, the last one's part taking in the
    // painting and the writing of a PNG; or the bar of the caller's run.
    std::unique_ptr<Progress> own;
    Progress* progress = shown;
    if (!progress) {
        own.reset(new Progress(WantProgress(options.quiet, paths), paths));
        progress = own.get();
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer& layer = layers[i];
        if (own && i + 1 < layers.size())
            own->Begin(i, {{Work::Reading, 0.65}, {Work::Reading, 0.35}});
        else if (own && format == PictureFormat::Png)
            own->Begin(i,
                       {{Work::Reading, 0.3}, {Work::Reading, 0.15}, {Work::Drawing, 0.4}, {Work::WritingPng, 0.15}});
        else if (own)
            own->Begin(i, {{Work::Reading, 0.3}, {Work::Reading, 0.15}, {Work::Drawing, 0.55}});
        layer.drawing.reset(new OwnedDrawing());
        int32_t result = layer.drawing->initResult();
        if (result == FLT_SUCCESS)
            result = filtercalls::LoadVector(plugin.load, layer.input.path.c_str(), layer.drawing->get());
        if (result == FLT_SUCCESS) result = LearnScale(plugin, layer.input.path, &layer.scale);
        if (result != FLT_SUCCESS && single) {
            *message = LoadFailureText(layer.input.name, layer.input.path, result);
            return false;
        }
        if (result != FLT_SUCCESS) {
            progress->Print(LoadFailureText(layer.input.name, layer.input.path, result));
            *allWell = false;
        } else {
            double box[4];
            if (GetDrawingExtent(layer.drawing->get(), box) == 1) {
                layer.hasExtent = true;
                layer.hasClear = HasClearObjects(layer.drawing->get());
                for (int k = 0; k < 4; ++k) layer.extent[k] = InInches(box[k], layer.scale);
                extent[0] = std::min(extent[0], layer.extent[0]);
                extent[1] = std::min(extent[1], layer.extent[1]);
                extent[2] = std::max(extent[2], layer.extent[2]);
                extent[3] = std::max(extent[3], layer.extent[3]);
            }
        }
        if (own && i + 1 < layers.size()) own->End(i);
    }
    progress->Enter(Work::Drawing);
    std::string firstName = layers.empty() ? std::string() : layers[0].input.name;
    layers.erase(std::remove_if(layers.begin(), layers.end(), [](const Layer& l) { return !l.hasExtent; }),
                 layers.end());
    if (layers.empty()) {
        if (single)
            *message = "gerbfilt: " + firstName + ": the drawing has no extent";
        else if (*allWell)
            *message = "gerbfilt: nothing to draw";
        return false;
    }

    Frame frame = MakeFrame(extent, options);
    if (!CheckPictureSize(frame.width, frame.height, format == PictureFormat::Png, message)) {
        *message = "gerbfilt: " + (single ? layers[0].input.name + ": " : std::string()) + *message;
        *usage = true;
        return false;
    }
    Rgb background = stacked && !options.backgroundGiven ? DefaultStackBackground() : options.background;
    bool mirror = side == LayerSide::Bottom;

    OutputFile file;
    std::string reason;
    if (!file.Open(output, &reason)) {
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    bool written =
        format == PictureFormat::Png   ? WritePng(&file, frame, layers, options, background, mirror, progress, &reason)
        : format == PictureFormat::Svg ? WriteSvgPicture(&file, frame, layers, options, background, mirror, &reason)
                                       : WritePdf(&file, frame, layers, options, background, mirror, &reason);
    if (!written || !file.Commit(&reason)) {
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    if (own) own->End(paths.size() - 1);
    return true;
}

} // namespace

} // namespace gerbfilt
