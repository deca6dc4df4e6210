#include "picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "drill.h"
#include "filekind.h"
#include "frames.h"
#include "host/VectorKernel.h"
#include "memory.h"
#include "output.h"
#include "paint.h"
#include "pdf.h"
#include "png.h"
#include "scale.h"
#include "svg.h"
#include "view.h"

namespace gerbfilt {

namespace {

// The background of a stack unless told otherwise: a board's green.
Rgb DefaultStackBackground() {
    return Rgb{11, 61, 30};
}

// The picture as PNG: painted into a cairo image, then written row by row
// (with alpha when transparent).
bool WritePng(OutputFile* file, const Frame& frame, std::vector<PictureLayer>& layers, const RenderOptions& options,
              const Rgb& background, bool mirror, Progress* progress, std::string* reason) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        *reason = "no memory for a picture of " + PictureText(frame.width, frame.height);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    bool overBudget = false;
    bool painted = PaintLayers(cr, frame, layers, options, background, mirror, nullptr, &overBudget);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!painted) {
        cairo_surface_destroy(surface);
        *reason = overBudget ? kOverBudget : "the drawing did not paint";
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

} // namespace

namespace {

// How a layer's load ended.
enum class Loaded { Drawn, Empty, Failed };

// Loads the layer into a drawing of its own with its real scale: the drill
// reader for an Excellon file, the filter for Gerber.  Empty for a file
// that holds nothing to draw; Failed with the line to report in *message
// (for Empty too, when the filter had words for it).
Loaded LoadLayer(const Plugin& plugin, PictureLayer* layer, View view, std::string* message) {
    layer->drawing.reset(new OwnedDrawing());
    int32_t result = layer->drawing->initResult();
    if (result != FLT_SUCCESS) {
        *message = FailureText(layer->input.name, result);
        return Loaded::Failed;
    }
    if (layer->drill) {
        DrillSummary summary;
        if (!LoadDrill(layer->input.name, layer->input.path, layer->drawing->get(), &layer->scale, &summary, message))
            return Loaded::Failed;
    } else {
        result = LoadInView(plugin, layer->input.path, view, layer->drawing->get(), &layer->scale);
        if (result != FLT_SUCCESS) {
            // the filter's words, for a picture of this file alone
            *message = LoadFailureText(layer->input.name, layer->input.path, result);
            return result == FLT_NOTHING && HasNoOperations(layer->input.path) ? Loaded::Empty : Loaded::Failed;
        }
    }
    double box[4];
    if (GetDrawingExtent(layer->drawing->get(), box) != 1) return Loaded::Empty;
    layer->hasExtent = true;
    layer->hasClear = HasClearObjects(layer->drawing->get());
    for (int k = 0; k < 4; ++k) layer->extent[k] = InInches(box[k], layer->scale);
    return Loaded::Drawn;
}

void Include(double extent[4], const double box[4]) {
    extent[0] = std::min(extent[0], box[0]);
    extent[1] = std::min(extent[1], box[1]);
    extent[2] = std::max(extent[2], box[2]);
    extent[3] = std::max(extent[3], box[3]);
}

} // namespace

bool DrawLayers(const Plugin& plugin, std::vector<PictureLayer>& layers, const std::string& output,
                PictureFormat format, const RenderOptions& options, bool stacked, LayerSide side, Progress* shown,
                bool* allWell, std::string* message, bool* usage, const FrameRule& rule) {
    bool single = layers.size() == 1 && !stacked;
    // Load them, each with its real scale.
    std::vector<std::string> paths;
    for (const PictureLayer& layer : layers) paths.push_back(layer.input.path);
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
        PictureLayer& layer = layers[i];
        // one reading a layer (its scale from the same reading)
        if (own && i + 1 < layers.size())
            own->Begin(i);
        else if (own && format == PictureFormat::Png)
            own->Begin(i, {{Work::Reading, 0.45}, {Work::Drawing, 0.4}, {Work::WritingPng, 0.15}});
        else if (own)
            own->Begin(i, {{Work::Reading, 0.45}, {Work::Drawing, 0.55}});
        std::string line;
        Loaded loaded = LoadLayer(plugin, &layer, options.hostView ? View::Host : View::True, &line);
        if (single && loaded != Loaded::Drawn) {
            *message = !line.empty() ? line
                       : layer.drill ? "gerbfilt: " + layer.input.name + ": a drill file without a hole"
                                     : "gerbfilt: " + layer.input.name + ": the drawing has no extent";
            return false;
        }
        if (loaded == Loaded::Failed) {
            progress->Print(line);
            *allWell = false;
        } else if (loaded == Loaded::Empty) {
            // a board's layer that draws nothing (KiCad's paste layer of a board without pads) is no fault
            progress->Print("gerbfilt: " + layer.input.name + ": an empty layer, nothing to draw");
        } else if (!rule.fitOutline || layer.name.kind == LayerKind::Outline) {
            Include(extent, layer.extent);
        }
        if (own && i + 1 < layers.size()) own->End(i);
    }
    // A board: its outline frames it, else all of its layers, those of the other side too.
    bool outlined = std::isfinite(extent[0]) && rule.fitOutline;
    if (rule.fitOutline && !outlined) {
        for (const PictureLayer& layer : layers)
            if (layer.hasExtent) Include(extent, layer.extent);
        if (rule.alsoFramed) {
            for (PictureLayer& layer : *rule.alsoFramed) {
                std::string ignored;
                if (LoadLayer(plugin, &layer, options.hostView ? View::Host : View::True, &ignored) == Loaded::Drawn)
                    Include(extent, layer.extent);
                layer.drawing.reset();
            }
        }
    }
    progress->Enter(Work::Drawing);
    std::string firstName = layers.empty() ? std::string() : layers[0].input.name;
    layers.erase(std::remove_if(layers.begin(), layers.end(), [](const PictureLayer& l) { return !l.hasExtent; }),
                 layers.end());
    if (layers.empty()) {
        if (single)
            *message = "gerbfilt: " + firstName + ": the drawing has no extent";
        else if (*allWell)
            *message = "gerbfilt: nothing to draw";
        return false;
    }

    RenderOptions framing = options;
    if (!options.window.empty()) {
        // the region asked for, in the unit of the board's first layer unless it says its own
        Window window;
        ParseWindow(options.window, &window, message);
        message->clear();
        WindowInInches(window, layers[0].scale.millimetres, extent);
        framing.margin = 0;
    }
    Frame frame = MakeFrame(extent, framing);
    TurnFrame(&frame, options.rotate);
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

bool RenderOneFile(const Plugin& plugin, const InputFile& input, const std::string& output, PictureFormat format,
                   const RenderOptions& options, Progress* progress, std::string* message, bool* usage) {
    std::vector<PictureLayer> layers(1);
    layers[0].input = input;
    layers[0].drill = KindOfFile(input.path) == FileKind::Excellon;
    const Rgb& fg = options.foreground;
    layers[0].colour = Rgba{fg.r, fg.g, fg.b, 255};
    bool allWell = true;
    return DrawLayers(plugin, layers, output, format, options, false, LayerSide::Unknown, progress, &allWell, message,
                      usage);
}

} // namespace gerbfilt
