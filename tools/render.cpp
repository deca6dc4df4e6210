// Rendering Gerber files to pictures.
//
// PNG is painted into the kernel's 24-bit bitmap and its rows go straight
// into the PNG encoder as they arrive (top first, B, G, R bytes), so no
// whole picture is held here.  In the true view the file is read once, in
// vector mode (fltLoadView), and the kernel paints that drawing into the
// rows as a raster load paints its own; in the host's view the rows come
// from the filter's raster path exactly as a host uses it, fltLoad in
// raster mode with a row callback (after a vector load for the extent
// when the size follows from it).  SVG and PDF load the drawing in vector
// mode and paint it onto Cairo's vector surfaces with the kernel's own
// painter.
#include "render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "board.h"
#include "dump.h"
#include "filekind.h"
#include "filter_calls.h"
#include "frames.h"
#include "host/VectorKernel.h"
#include "names.h"
#include "output.h"
#include "picture.h"
#include "png.h"
#include "progress.h"
#include "rows.h"
#include "scale.h"
#include "stack.h"
#include "view.h"

namespace gerbfilt {

namespace {

// The filter's dark colour in the red channel; coverage is red / 200.
const int kDarkLevel = 200;
// The file name of an input, whole: dir/board.GTL -> board.GTL (so that
// the layers of one board, which differ only in their extensions, get
// outputs of their own); "stdin" for standard input.
std::string InputBaseName(const std::string& path) {
    if (path == "-") return "stdin";
    std::string name = BaseName(path);
    return name.empty() || name == "." || name == ".." ? std::string("out") : name;
}

// Recolouring by coverage: out = bg + (fg - bg) * min(red, 200) / 200,
// rounded, for each channel, as a table over the red value.
struct ColourMap {
    bool identity = true;
    bool alpha = false; // --transparent: r, g, b the foreground, a the coverage
    uint8_t r[256], g[256], b[256], a[256];
};

uint8_t Blend(uint8_t from, uint8_t to, int level) {
    int k = level < kDarkLevel ? level : kDarkLevel;
    double v = from + (static_cast<double>(to) - from) * k / kDarkLevel;
    long rounded = std::lround(v);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

ColourMap MakeColourMap(const RenderOptions& options) {
    ColourMap map;
    map.identity = !options.recolour && !options.transparent;
    map.alpha = options.transparent;
    for (int level = 0; level < 256; ++level) {
        map.r[level] = Blend(options.background.r, options.foreground.r, level);
        map.g[level] = Blend(options.background.g, options.foreground.g, level);
        map.b[level] = Blend(options.background.b, options.foreground.b, level);
        map.a[level] = Blend(0, 255, level);
        if (map.alpha) {
            map.r[level] = options.foreground.r;
            map.g[level] = options.foreground.g;
            map.b[level] = options.foreground.b;
        }
    }
    return map;
}

// One raster load's receiver of rows.  The filter paints the artwork's
// extent into width x height pixels; the sink writes them into the
// picture at (left, top), the margin around them in the background.
struct RowSink {
    OutputFile* out = nullptr; // where the PNG goes
    int32_t width = 0;         // the rows the filter delivers
    int32_t height = 0;
    int32_t left = 0; // where they go in the picture
    int32_t top = 0;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    const ColourMap* colours = nullptr;
    PngWriter png;
    std::vector<uint8_t> rgb;     // one picture row, 3 or 4 bytes a pixel
    bool outputFailed = false;    // the PNG could not be started or written
    std::string error;            // why, when outputFailed
    Progress* progress = nullptr; // told of the rows written
};

size_t PixelBytes(const ColourMap& map) {
    return map.alpha ? 4 : 3;
}

// Fills pixels of the row with the background (coverage 0).
void FillBackground(const ColourMap& map, uint8_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (map.identity) {
            out[0] = out[1] = out[2] = 0;
        } else {
            out[0] = map.r[0];
            out[1] = map.g[0];
            out[2] = map.b[0];
            if (map.alpha) out[3] = map.a[0];
        }
        out += PixelBytes(map);
    }
}

// Writes background rows until the picture has `until` rows; false when
// the PNG could not take them.
bool WriteMarginRows(RowSink* sink, int32_t until) {
    FillBackground(*sink->colours, sink->rgb.data(), sink->pictureWidth);
    while (sink->png.rowsWritten() < until) {
        if (!sink->png.WriteRow(sink->rgb.data())) {
            sink->outputFailed = true;
            sink->error = sink->png.reason();
            return false;
        }
    }
    return true;
}

// Whether fltInfo describes the file at width x height, its size kept.
bool DescribesWell(const Plugin& plugin, const std::string& path, int32_t width, int32_t height) {
    FileInfoRecord info;
    return filtercalls::DescribeFile(plugin.info, path.c_str(), width, height, 1, HostPairRecord{}, &info) ==
           FLT_SUCCESS;
}

// RowCallback: converts a row of B, G, R bytes and writes it to the PNG,
// with the margin's rows before the first and after the last.  1 for the
// next row; 0 stops the load when the PNG cannot take it.
int32_t ReceiveRow(uint64_t hostValue, LoadTargetRecord* target, const uint8_t* row, int32_t flags, int32_t rowNumber,
                   int32_t rowCount, uint64_t userData) {
    (void)hostValue;
    (void)target;
    (void)flags;
    (void)rowCount;
    RowSink* sink = reinterpret_cast<RowSink*>(userData);
    const ColourMap& map = *sink->colours;
    if (rowNumber == 0) {
        if (!sink->png.Open(sink->out, sink->pictureWidth, sink->pictureHeight, &sink->error, map.alpha)) {
            sink->outputFailed = true;
            return 0;
        }
        if (!WriteMarginRows(sink, sink->top)) return 0;
    }
    if (rowNumber + sink->top != sink->png.rowsWritten() || !row) {
        sink->outputFailed = true;
        sink->error = "rows arrived out of order";
        return 0;
    }
    size_t step = PixelBytes(map);
    uint8_t* out = sink->rgb.data();
    FillBackground(map, out, sink->pictureWidth);
    out += step * static_cast<size_t>(sink->left);
    const uint8_t* end = row + 3 * static_cast<size_t>(sink->width);
    if (map.identity) {
        for (const uint8_t* p = row; p < end; p += 3, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    } else {
        for (const uint8_t* p = row; p < end; p += 3, out += step) {
            out[0] = map.r[p[2]];
            out[1] = map.g[p[2]];
            out[2] = map.b[p[2]];
            if (map.alpha) out[3] = map.a[p[2]];
        }
    }
    if (!sink->png.WriteRow(sink->rgb.data())) {
        sink->outputFailed = true;
        sink->error = sink->png.reason();
        return 0;
    }
    if (rowNumber == sink->height - 1 && !WriteMarginRows(sink, sink->pictureHeight)) return 0;
    sink->progress->Rows(sink->png.rowsWritten(), sink->pictureHeight);
    return 1;
}

// Whether a raster picture's frame needs the drawing's extent: all but a
// picture of a given size without a margin, which the filter fills.
bool RasterNeedsExtent(const RenderOptions& options) {
    return options.dpi > 0 || options.width <= 0 || options.height <= 0 || options.margin > 0;
}

// The frame of a raster picture from the drawing's extent, which for
// --dpi the scale turns into inches; the other sizes go by proportions
// alone.  false with the line to report in *message.
bool FrameOfDrawing(const InputFile& input, void* drawing, const DrawingScale& scale, const RenderOptions& options,
                    Frame* frame, std::string* message) {
    double box[4] = {0, 0, 0, 0};
    if (GetDrawingExtent(drawing, box) != 1) {
        *message = "gerbfilt: " + input.name + ": the drawing has no extent";
        return false;
    }
    DrawingScale inches = options.dpi > 0 ? scale : DrawingScale();
    for (double& value : box) value = InInches(value, inches);
    *frame = MakeFrame(box, options);
    return true;
}

// The frame of a raster picture.  In the true view the file's one reading
// is loaded into *drawing (and painted later); in the host's view, when the
// size follows from the extent, the file is loaded in vector mode for it
// (fltInfo cannot tell an extent: its parse adds no objects) and the
// picture comes from a raster load after.  false with the line to report
// in *message.
bool FrameForRaster(const Plugin& plugin, const InputFile& input, const RenderOptions& options, OwnedDrawing* drawing,
                    Frame* frame, std::string* message) {
    bool trueView = !options.hostView;
    if (!trueView && !RasterNeedsExtent(options)) {
        // the picture is the extent
        double box[4] = {0, 0, static_cast<double>(options.width), static_cast<double>(options.height)};
        *frame = MakeFrame(box, options);
        return true;
    }
    if (drawing->initResult() != 1) {
        *message = FailureText(input.name, drawing->initResult());
        return false;
    }
    DrawingScale scale;
    int32_t result = LoadInView(plugin, input.path, trueView ? View::True : View::Host, drawing->get(),
                                trueView || options.dpi > 0 ? &scale : nullptr);
    if (result != FLT_SUCCESS) {
        *message = LoadFailureText(input.name, input.path, result);
        return false;
    }
    if (trueView && !RasterNeedsExtent(options)) {
        double box[4] = {0, 0, static_cast<double>(options.width), static_cast<double>(options.height)};
        *frame = MakeFrame(box, options);
        return true;
    }
    return FrameOfDrawing(input, drawing->get(), scale, options, frame, message);
}

// Each render returns true when the output was written, else false with
// the line to report in *message and *usage set when the fault is the
// size asked for.
bool RenderPng(const Plugin& plugin, const InputFile& input, const std::string& output, const RenderOptions& options,
               const ColourMap& colours, Progress* progress, std::string* message, bool* usage) {
    Frame frame;
    // the true view's one reading of the file, painted below; the host's
    // view's reading for the extent alone, released before the raster load
    // reads the file again
    std::unique_ptr<OwnedDrawing> drawing(new OwnedDrawing());
    if (!FrameForRaster(plugin, input, options, drawing.get(), &frame, message)) return false;
    if (options.hostView) drawing.reset();
    if (!CheckPictureSize(frame.width, frame.height, true, message)) {
        *message = "gerbfilt: " + input.name + ": " + *message;
        *usage = true;
        return false;
    }
    int32_t left = 0, top = 0, width = 0, height = 0;
    ExtentPixels(frame, &left, &top, &width, &height);
    OutputFile file;
    std::string reason;
    if (!file.Open(output, &reason)) {
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    RowSink sink;
    sink.progress = progress;
    sink.out = &file;
    sink.width = width;
    sink.height = height;
    sink.left = left;
    sink.top = top;
    sink.pictureWidth = frame.width;
    sink.pictureHeight = frame.height;
    sink.colours = &colours;
    sink.rgb.assign(static_cast<size_t>(frame.width) * PixelBytes(colours), 0);
    int32_t result = options.hostView
                         ? filtercalls::LoadRaster(plugin.load, input.path.c_str(), width, height, options.hardEdges,
                                                   ReceiveRow, reinterpret_cast<uint64_t>(&sink), HostPairRecord{})
                         : PaintRows(drawing->get(), width, height, options.hardEdges, ReceiveRow,
                                     reinterpret_cast<uint64_t>(&sink));
    if (sink.outputFailed) {
        *message = WriteFailureText(file.name(), sink.error);
        return false;
    }
    // The true view's drawing was read whole, so a picture that did not
    // come is memory; of a raster load, when the file describes well.
    if ((result == FLT_NOTHING || result == FLT_NO_MEMORY) && sink.png.rowsWritten() == 0 &&
        (!options.hostView || DescribesWell(plugin, input.path, width, height))) {
        // The file describes well, so it was memory that could not be had
        // for the picture with its drawing: the kernel refused the bitmap
        // (reported as 0, or -1), or the painting or the drawing ran out.
        *message = "gerbfilt: " + input.name + ": not enough memory for a picture of " +
                   PictureText(frame.width, frame.height) + " and its drawing (result " + std::to_string(result) + ")";
        return false;
    }
    if (result != 1) {
        *message = LoadFailureText(input.name, input.path, result);
        return false;
    }
    if (!sink.png.Finish(&reason) || !file.Commit(&reason)) {
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    return true;
}

} // namespace

// The steps of one render on the progress bar.  The true view reads the
// file once and paints it (SVG and PDF into their file; a PNG into its rows,
// written as they are painted); the host's view reads a PNG for its extent
// (when its size follows from it) and again to be painted.  The shares are
// the usual weights of the steps on large layers.
static std::vector<ProgressStep> RenderSteps(PictureFormat kind, const RenderOptions& options) {
    if (kind != PictureFormat::Png) return {{Work::Reading, 0.45}, {Work::Drawing, 0.55}};
    if (!options.hostView || !RasterNeedsExtent(options))
        return {{Work::Reading, 0.3}, {Work::Drawing, 0.5}, {Work::WritingPng, 0.2}};
    return {{Work::Reading, 0.2}, {Work::Reading, 0.2}, {Work::Drawing, 0.45}, {Work::WritingPng, 0.15}};
}

int RenderFiles(const Plugin& plugin, const std::vector<InputFile>& inputs, const std::string& output,
                const RenderOptions& options) {
    // several layers into one picture, a board's folder or zip file, one side of it
    bool board = false;
    for (const InputFile& input : inputs) board = board || IsBoardSource(input);
    if (options.stack || !options.side.empty() || board || options.list || !options.board.empty())
        return RenderPicture(plugin, inputs, output, options);
    // --colour on files drawn one by one: a file's or its kind's colour is its foreground
    std::vector<LayerColour> keyed;
    std::string problem;
    if (!ParseLayerColours(options.layerColours, &keyed, &problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kExitUsage;
    }
    std::vector<RenderOptions> each(inputs.size(), options);
    for (const LayerColour& colour : keyed) {
        bool used = false;
        for (size_t i = 0; i < inputs.size(); ++i) {
            LayerName layer = IdentifyLayer(inputs[i].name, inputs[i].path);
            if (KindOfFile(inputs[i].path) == FileKind::Excellon) layer.kind = LayerKind::Drill;
            if (!ColourFits(colour.key, inputs[i].name, layer.kind)) continue;
            used = true;
            // its alpha over the background, as a stack lays it
            const Rgba& c = colour.colour;
            const Rgb& bg = options.background;
            auto over = [&c](uint8_t under, uint8_t top) {
                return static_cast<uint8_t>(std::lround(under + (top - under) * (c.a / 255.0)));
            };
            each[i].foreground = Rgb{over(bg.r, c.r), over(bg.g, c.g), over(bg.b, c.b)};
            each[i].recolour = true;
        }
        if (!used && !IsKindKey(colour.key)) {
            std::fprintf(stderr, "gerbfilt: --colour %s=...: no input is %s\n", colour.key.c_str(), colour.key.c_str());
            return kExitUsage;
        }
    }
    // Standard output, or a device or pipe named as the output: no name to
    // take the kind from, one picture.
    struct stat st;
    bool toStandardOutput =
        output == "-" || (stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
    bool toDirectory = !toStandardOutput && ((!output.empty() && output.back() == '/') || IsFolder(output));
    if (inputs.size() > 1 && !toDirectory) {
        std::fprintf(stderr, "gerbfilt: several inputs need -o DIR, a directory (or a path ending in /)\n");
        return kExitUsage;
    }
    PictureFormat asked = FormatOfOption(options.format);
    std::string message;
    std::vector<std::string> outputs;
    std::vector<PictureFormat> kinds;
    std::set<std::string> seen;
    for (const InputFile& input : inputs) {
        std::string out = output;
        PictureFormat kind = asked;
        if (toDirectory) {
            std::string dir = output;
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            if (kind == PictureFormat::Unknown) kind = PictureFormat::Png;
            out = dir + "/" + InputBaseName(input.standardInput ? "-" : input.name) + "." + FormatText(kind);
        } else {
            kind = ChooseFormat(out, toStandardOutput, asked);
            if (kind == PictureFormat::Unknown) return kExitUsage;
        }
        std::string same;
        std::vector<std::string> read;
        for (const InputFile& given : inputs) read.push_back(given.path);
        if (toDirectory && OutputIsAnInput(out, read, &same)) {
            std::fprintf(stderr, "%s\n", OutputIsAnInputText(out, same).c_str());
            return kExitUsage;
        }
        if (!seen.insert(out).second) {
            std::fprintf(stderr, "gerbfilt: two inputs would both be written to %s\n", out.c_str());
            return kExitUsage;
        }
        outputs.push_back(out);
        kinds.push_back(kind);
    }
    // A size given whole is checked before anything is read.
    bool raster = std::find(kinds.begin(), kinds.end(), PictureFormat::Png) != kinds.end();
    if (options.width > 0 && options.height > 0 && !CheckPictureSize(options.width, options.height, raster, &message)) {
        std::fprintf(stderr, "gerbfilt: %s\n", message.c_str());
        return kExitUsage;
    }
    if (toDirectory && !IsFolder(output) && mkdir(output.c_str(), 0777) != 0) {
        std::fprintf(stderr, "%s\n", WriteFailureText(output, std::strerror(errno)).c_str());
        return kExitFailure;
    }
    std::vector<std::string> paths;
    for (const InputFile& input : inputs) paths.push_back(input.path);
    Progress progress(WantProgress(options.quiet, paths), paths);
    bool allWell = true;
    bool usage = false;
    for (size_t i = 0; i < inputs.size(); ++i) {
        PictureFormat kind = kinds[i];
        progress.Begin(i, RenderSteps(kind, options));
        message.clear();
        // the filter's raster path, unless the file is a drill file or the picture a window or turned
        bool raster = kind == PictureFormat::Png && options.window.empty() && options.rotate == 0 &&
                      KindOfFile(inputs[i].path) != FileKind::Excellon;
        ColourMap colours = MakeColourMap(each[i]);
        bool ok = raster ? RenderPng(plugin, inputs[i], outputs[i], each[i], colours, &progress, &message, &usage)
                         : RenderOneFile(plugin, inputs[i], outputs[i], kind, each[i], &progress, &message, &usage);
        if (!ok) {
            progress.Print(message);
            allWell = false;
        }
        progress.End(i);
    }
    return allWell ? kExitSuccess : usage ? kExitUsage : kExitFailure;
}

} // namespace gerbfilt
