// Rendering Gerber files to pictures.
//
// PNG goes through the filter's raster path exactly as a host uses it:
// fltLoad in raster mode with a row callback.  The rows arrive top first as B, G, R bytes and go straight
// into the PNG encoder, so no whole picture is held here.  SVG and PDF load
// the drawing in vector mode and paint it onto Cairo's vector surfaces with
// the kernel's own painter.
#include "render.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "dump.h"
#include "host/VectorKernel.h"
#include "kernels/vector/paint.h"
#include "png.h"
#include "progress.h"

namespace gerbfilt {

namespace {

// The filter's dark colour in the red channel; coverage is red / 200.
const int kDarkLevel = 200;
// Size given to FitSize for the side that is to be fitted.
const int32_t kFitBound = 100000;
// Without a size the picture fits in this square.
const int32_t kDefaultFit = 1000;
// The largest side --dpi may ask for.
const int32_t kMaxDpiSide = 30000;

struct NamedColour {
    const char* name;
    Rgb colour;
};

const NamedColour kColours[] = {
    {"black", {0, 0, 0}},        {"white", {255, 255, 255}},   {"red", {255, 0, 0}},
    {"green", {0, 128, 0}},      {"blue", {0, 0, 255}},        {"yellow", {255, 255, 0}},
    {"copper", {184, 115, 51}},  {"gold", {255, 215, 0}},      {"silver", {192, 192, 192}},
    {"grey", {128, 128, 128}},   {"gray", {128, 128, 128}},    {"orange", {255, 165, 0}},
    {"purple", {128, 0, 128}},   {"navy", {0, 0, 128}},        {"darkgreen", {0, 100, 0}},
};

enum class OutputKind { Png, Svg, Pdf, Unknown };

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

OutputKind KindOf(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OutputKind::Unknown;
    std::string ext = Lower(path.substr(dot + 1));
    if (ext == "png") return OutputKind::Png;
    if (ext == "svg") return OutputKind::Svg;
    if (ext == "pdf") return OutputKind::Pdf;
    return OutputKind::Unknown;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// board.gbr -> board; dir/a.b.gbr -> a.b.
std::string Stem(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? std::string("out") : name;
}

// Recolouring by coverage: out = bg + (fg - bg) * min(red, 200) / 200,
// rounded, for each channel, as a table over the red value.
struct ColourMap {
    bool identity = true;
    uint8_t r[256], g[256], b[256];
};

uint8_t Blend(uint8_t from, uint8_t to, int level) {
    int k = level < kDarkLevel ? level : kDarkLevel;
    double v = from + (static_cast<double>(to) - from) * k / kDarkLevel;
    long rounded = std::lround(v);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

ColourMap MakeColourMap(const RenderOptions& options) {
    ColourMap map;
    map.identity = !options.recolour;
    for (int level = 0; level < 256; ++level) {
        map.r[level] = Blend(options.background.r, options.foreground.r, level);
        map.g[level] = Blend(options.background.g, options.foreground.g, level);
        map.b[level] = Blend(options.background.b, options.foreground.b, level);
    }
    return map;
}

// One raster load's receiver of rows.
struct RowSink {
    std::string path;        // the PNG to write
    int32_t width = 0;
    int32_t height = 0;
    const ColourMap* colours = nullptr;
    PngWriter png;
    std::vector<uint8_t> rgb;  // one converted row
    bool outputFailed = false; // the PNG could not be opened or written
    std::string error;         // why, when outputFailed
};

// RowCallback: converts a row of B, G, R bytes and writes it to the PNG.
// 1 for the next row; 0 stops the load when the PNG cannot take it.
int32_t ReceiveRow(uint64_t hostValue, LoadTargetRecord* target, const uint8_t* row, int32_t flags,
                   int32_t rowNumber, int32_t rowCount, uint64_t userData) {
    (void)hostValue;
    (void)target;
    (void)flags;
    (void)rowCount;
    RowSink* sink = reinterpret_cast<RowSink*>(userData);
    if (rowNumber == 0 && !sink->png.Open(sink->path, sink->width, sink->height, &sink->error)) {
        sink->outputFailed = true;
        return 0;
    }
    if (rowNumber != sink->png.rowsWritten() || !row) {
        sink->outputFailed = true;
        sink->error = "rows arrived out of order";
        return 0;
    }
    uint8_t* out = sink->rgb.data();
    const uint8_t* end = row + 3 * static_cast<size_t>(sink->width);
    const ColourMap& map = *sink->colours;
    if (map.identity) {
        for (const uint8_t* p = row; p < end; p += 3, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    } else {
        for (const uint8_t* p = row; p < end; p += 3, out += 3) {
            out[0] = map.r[p[2]];
            out[1] = map.g[p[2]];
            out[2] = map.b[p[2]];
        }
    }
    if (!sink->png.WriteRow(sink->rgb.data())) {
        sink->outputFailed = true;
        sink->error = "write failed";
        return 0;
    }
    return 1;
}

// A colour word 0x00BBGGRR recoloured by its red channel's coverage.
uint32_t RecolourWord(uint32_t word, const ColourMap& map) {
    unsigned level = word & 0xFFu;
    return static_cast<uint32_t>(map.r[level]) | static_cast<uint32_t>(map.g[level]) << 8 |
           static_cast<uint32_t>(map.b[level]) << 16;
}

// Where the pen and brush of a fetched record are.
void StyleFields(uint32_t type, uint8_t* record, PenDescriptor** pen, BrushDescriptor** brush) {
    *pen = nullptr;
    *brush = nullptr;
    switch (type) {
        case 1: case 15: case 16: case 17: *pen = &reinterpret_cast<PointObject*>(record)->pen; break;
        case 2: *pen = &reinterpret_cast<LineObject*>(record)->pen; break;
        case 3:
            *pen = &reinterpret_cast<RectangleObject*>(record)->pen;
            *brush = &reinterpret_cast<RectangleObject*>(record)->brush;
            break;
        case 4: case 5: case 18: case 19: *pen = &reinterpret_cast<PolylineObject*>(record)->pen; break;
        case 6:
            *pen = &reinterpret_cast<PolygonObject*>(record)->pen;
            *brush = &reinterpret_cast<PolygonObject*>(record)->brush;
            break;
        case 7:
            *pen = &reinterpret_cast<EllipseObject*>(record)->pen;
            *brush = &reinterpret_cast<EllipseObject*>(record)->brush;
            break;
        case 8:
            *pen = &reinterpret_cast<CircleObject*>(record)->pen;
            *brush = &reinterpret_cast<CircleObject*>(record)->brush;
            break;
        case 9: *pen = &reinterpret_cast<ArcObject*>(record)->pen; break;
        case 10: *pen = &reinterpret_cast<FigureObject*>(record)->pen; break;
        case 11: case 12:
            *pen = &reinterpret_cast<PieObject*>(record)->pen;
            *brush = &reinterpret_cast<PieObject*>(record)->brush;
            break;
        case 13: *pen = &reinterpret_cast<PathObject*>(record)->pen; break;
        case 14: *pen = &reinterpret_cast<SymbolObject*>(record)->pen; break;
        default: break;
    }
}

struct RecolourState {
    void* drawing;
    const ColourMap* map;
};

// Visitor: gives one object its recoloured pen and brush.
int32_t RecolourObject(void* unused, void* object, void* user) {
    (void)unused;
    RecolourState* state = static_cast<RecolourState*>(user);
    uint32_t type = 0;
    std::memcpy(&type, static_cast<const uint8_t*>(object) + 4, sizeof type);
    if (type < 1 || type > 19) return 1;
    int32_t fetchType = type == 12 ? 11 : static_cast<int32_t>(type);
    alignas(8) uint8_t record[VK_MAX_RECORD];
    std::memset(record, 0, sizeof record);
    int32_t result = GetObjectData(state->drawing, object, fetchType, record);
    if (result != 1) return result;
    PenDescriptor* pen;
    BrushDescriptor* brush;
    StyleFields(type, record, &pen, &brush);
    if (pen) pen->colour = RecolourWord(pen->colour, *state->map);
    if (brush) brush->colour = RecolourWord(brush->colour, *state->map);
    result = SetObjectData(state->drawing, object, fetchType, record);
    FreeObjectData(fetchType, record);
    return result;
}

// Size from the loaded drawing: --dpi from its extent (drawing units taken
// as inches, as the writer takes them), else as given, else fitted to the
// drawing's aspect by the kernel's FitSize.  false with the line to report in *message.
bool SizeFromDrawing(void* drawing, const std::string& input, const RenderOptions& options, int32_t* width,
                     int32_t* height, std::string* message) {
    if (options.dpi > 0) {
        double box[4] = {0, 0, 0, 0};
        if (GetDrawingExtent(drawing, box) != 1) {
            *message = "gerbfilt: " + input + ": the drawing has no extent to take --dpi from";
            return false;
        }
        double w = std::ceil((box[2] - box[0]) * options.dpi);
        double h = std::ceil((box[3] - box[1]) * options.dpi);
        if (!(w <= kMaxDpiSide && h <= kMaxDpiSide)) {
            char text[160];
            std::snprintf(text, sizeof text, "--dpi %d gives %.0f x %.0f pixels, more than %d a side",
                          static_cast<int>(options.dpi), w, h, static_cast<int>(kMaxDpiSide));
            *message = "gerbfilt: " + input + ": " + text;
            return false;
        }
        *width = w < 1 ? 1 : static_cast<int32_t>(w);
        *height = h < 1 ? 1 : static_cast<int32_t>(h);
        return true;
    }
    if (options.width > 0 && options.height > 0) {
        *width = options.width;
        *height = options.height;
        return true;
    }
    *width = options.width > 0 ? options.width : options.height > 0 ? kFitBound : kDefaultFit;
    *height = options.height > 0 ? options.height : options.width > 0 ? kFitBound : kDefaultFit;
    FitSize(drawing, 0, width, height);
    return true;
}

// Size for a raster load.  Both sides given are used as they are; --dpi
// and a fitted side need the drawing's extent, so the file is loaded in
// vector mode first.  (fltInfo cannot fit a size: its parse adds no
// objects, so the drawing that FitSize sees there has no extent.)
bool SizeForRaster(const Plugin& plugin, const std::string& input, const RenderOptions& options, int32_t* width,
                   int32_t* height, std::string* message) {
    if (options.dpi <= 0 && options.width > 0 && options.height > 0) {
        *width = options.width;
        *height = options.height;
        return true;
    }
    OwnedDrawing drawing;
    if (drawing.initResult() != 1) {
        *message = FailureText(input, drawing.initResult());
        return false;
    }
    int32_t result = LoadVector(plugin, input, drawing.get());
    if (result != 1) {
        *message = FailureText(input, result);
        return false;
    }
    return SizeFromDrawing(drawing.get(), input, options, width, height, message);
}

// Each render returns true when the output was written, else false with
// the line to report in *message.
bool RenderPng(const Plugin& plugin, const std::string& input, const std::string& output,
               const RenderOptions& options, const ColourMap& colours, std::string* message) {
    int32_t width = 0, height = 0;
    if (!SizeForRaster(plugin, input, options, &width, &height, message)) return false;
    RowSink sink;
    sink.path = output;
    sink.width = width;
    sink.height = height;
    sink.colours = &colours;
    sink.rgb.assign(static_cast<size_t>(width) * 3, 0);
    int32_t result = LoadRaster(plugin, input, width, height, options.hardEdges, ReceiveRow, &sink);
    if (sink.outputFailed) {
        sink.png.Abandon();
        *message = "gerbfilt: " + output + ": " + sink.error;
        return false;
    }
    if (result != 1) {
        sink.png.Abandon();
        *message = FailureText(input, result);
        return false;
    }
    std::string error;
    if (!sink.png.Finish(&error)) {
        *message = "gerbfilt: " + output + ": " + error;
        return false;
    }
    return true;
}

bool RenderVector(const Plugin& plugin, const std::string& input, const std::string& output, OutputKind kind,
                  const RenderOptions& options, const ColourMap& colours, std::string* message) {
    OwnedDrawing drawing;
    if (drawing.initResult() != 1) {
        *message = FailureText(input, drawing.initResult());
        return false;
    }
    int32_t result = LoadVector(plugin, input, drawing.get());
    if (result != 1) {
        *message = FailureText(input, result);
        return false;
    }
    int32_t width = 0, height = 0;
    if (!SizeFromDrawing(drawing.get(), input, options, &width, &height, message)) return false;
    if (!colours.identity) {
        RecolourState state{drawing.get(), &colours};
        result = EnumerateObjects(drawing.get(), RecolourObject, &state, 0);
        if (result != 1) {
            *message = FailureText(input, result);
            return false;
        }
    }
    std::string part = output + ".partial";
    cairo_surface_t* surface = kind == OutputKind::Svg ? cairo_svg_surface_create(part.c_str(), width, height)
                                                       : cairo_pdf_surface_create(part.c_str(), width, height);
    // One SVG user unit is one pixel of the PNG of the same size, so that a
    // browser shows the picture at that size.
    if (kind == OutputKind::Svg) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    Rgb back = options.background;
    cairo_set_source_rgb(cr, back.r / 255.0, back.g / 255.0, back.b / 255.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    int32_t painted = PaintDrawingToCairo(cr, drawing.get(), width, height, options.hardEdges ? 0 : 1);
    cairo_show_page(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (painted != 1 || status != CAIRO_STATUS_SUCCESS) {
        std::remove(part.c_str());
        *message = "gerbfilt: " + output + ": " +
                   (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "the drawing did not paint");
        return false;
    }
    if (std::rename(part.c_str(), output.c_str()) != 0) {
        *message = "gerbfilt: " + output + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ParseColour(const std::string& text, Rgb* colour) {
    std::string t = Lower(text);
    if (t.size() == 7 && t[0] == '#') {
        unsigned value = 0;
        for (size_t i = 1; i < 7; ++i) {
            char c = t[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        colour->r = static_cast<uint8_t>(value >> 16);
        colour->g = static_cast<uint8_t>(value >> 8);
        colour->b = static_cast<uint8_t>(value);
        return true;
    }
    for (const NamedColour& named : kColours) {
        if (t == named.name) {
            *colour = named.colour;
            return true;
        }
    }
    return false;
}

std::string ColourNames() {
    std::string names;
    for (const NamedColour& named : kColours) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return names;
}

int RenderFiles(const Plugin& plugin, const std::vector<std::string>& inputs, const std::string& output,
                const RenderOptions& options) {
    bool toDirectory = (!output.empty() && output.back() == '/') || IsDirectory(output);
    if (inputs.size() > 1 && !toDirectory) {
        std::fprintf(stderr, "gerbfilt: several inputs need -o DIR, a directory (or a path ending in /)\n");
        return kExitUsage;
    }
    std::vector<std::string> outputs;
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        std::string out = output;
        if (toDirectory) {
            std::string dir = output;
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            out = dir + "/" + Stem(input) + "." + options.format;
        }
        if (KindOf(out) == OutputKind::Unknown) {
            std::fprintf(stderr, "gerbfilt: %s: the output must end in .png, .svg or .pdf\n", out.c_str());
            return kExitUsage;
        }
        if (!seen.insert(out).second) {
            std::fprintf(stderr, "gerbfilt: two inputs would both be written to %s\n", out.c_str());
            return kExitUsage;
        }
        outputs.push_back(out);
    }
    if (toDirectory && !IsDirectory(output) && mkdir(output.c_str(), 0777) != 0) {
        std::fprintf(stderr, "gerbfilt: %s: %s\n", output.c_str(), std::strerror(errno));
        return kExitFailure;
    }
    ColourMap colours = MakeColourMap(options);
    Progress progress(WantProgress(options.quiet, inputs), inputs);
    bool allWell = true;
    for (size_t i = 0; i < inputs.size(); ++i) {
        progress.Begin(i);
        OutputKind kind = KindOf(outputs[i]);
        std::string message;
        bool ok = kind == OutputKind::Png ? RenderPng(plugin, inputs[i], outputs[i], options, colours, &message)
                                          : RenderVector(plugin, inputs[i], outputs[i], kind, options, colours, &message);
        if (!ok) {
            progress.Print(message);
            allWell = false;
        }
        progress.End(i);
    }
    return allWell ? kExitSuccess : kExitFailure;
}

}  // namespace gerbfilt
