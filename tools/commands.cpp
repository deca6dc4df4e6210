// info, dump, convert, build and stats: each a host call sequence around
// the plug-in's exports, with the filter's result turned into a message
// and an exit status.
#include "commands.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "board.h"
#include "build.h"
#include "dump.h"
#include "filekind.h"
#include "filter_calls.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "output.h"
#include "progress.h"
#include "scale.h"
#include "view.h"

namespace gerbfilt {

// The info record's 16-bit compression text as plain text.
static std::string CompressionText(const FileInfoRecord& info) {
    std::string text;
    for (uint16_t c : info.compression) {
        if (!c) break;
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

// A vector load of file into drawing in the view, its scale from the same
// reading in *scale, with the progress bar while it reads; the bar is gone
// again when this returns.
static int32_t LoadWithProgress(const Plugin& plugin, const InputFile& file, View view, void* drawing,
                                DrawingScale* scale, bool quiet) {
    std::vector<std::string> files{file.path};
    Progress progress(WantProgress(quiet, files), files);
    progress.Begin(0);
    int32_t result = LoadInView(plugin, file.path, view, drawing, scale);
    progress.End(0);
    return result;
}

// "millimetre" or "inch".
static const char* UnitWord(const DrawingScale& scale) {
    return scale.millimetres ? "millimetre" : "inch";
}

// The failure of a load or description of file on standard error.
static void ReportLoadFailure(const InputFile& file, int32_t result) {
    std::fprintf(stderr, "%s\n", LoadFailureText(file.name, file.path, result).c_str());
}

// What fltInfo reports of a file, as the true view's drawing gives it: the
// requested size (400 for a side not given), fitted to the drawing's
// proportions by the kernel when asked, 24 bits.  1, or the kernel's
// sizing result (the record filled all the same).
static int32_t DescribeDrawing(void* drawing, int32_t width, int32_t height, bool fit, FileInfoRecord* info) {
    std::memset(info, 0, sizeof *info);
    int32_t w = width > 0 ? width : 400, h = height > 0 ? height : 400;
    int32_t result = fit ? FitSize(drawing, 0, &w, &h) : 1;
    static const char kNone[] = "None";
    info->format = FLT_FORMAT_GERBER;
    info->width = w;
    info->height = h;
    info->bitsPerPixel = 24;
    info->imageSize =
        static_cast<uint64_t>(static_cast<uint32_t>(h)) * (((static_cast<uint32_t>(w) * 24u + 31u) / 32u) * 4u);
    for (int i = 0; i < 4; ++i) info->compression[i] = static_cast<uint16_t>(kNone[i]);
    return result;
}

int RunInfo(const Plugin& plugin, const InputFile& file, int32_t width, int32_t height, bool fit, View view,
            bool quiet) {
    FileInfoRecord info;
    int32_t result;
    DrawingScale scale;
    if (view == View::True) {
        OwnedDrawing drawing;
        result = drawing.initResult();
        if (result == FLT_SUCCESS) result = LoadWithProgress(plugin, file, view, drawing.get(), &scale, quiet);
        if (result == FLT_SUCCESS) result = DescribeDrawing(drawing.get(), width, height, fit, &info);
    } else {
        std::vector<std::string> files{file.path};
        Progress progress(WantProgress(quiet, files), files);
        progress.Begin(0);
        result = filtercalls::DescribeFile(plugin.info, file.path.c_str(), width, height, fit ? 0 : 1, HostPairRecord{},
                                           &info);
        progress.End(0);
    }
    if (result != FLT_SUCCESS) {
        ReportLoadFailure(file, result);
        return kExitFailure;
    }
    std::printf("format: %u\nwidth: %d\nheight: %d\nbits: %d\nbytes: %llu\ncompression: %s\n", info.format, info.width,
                info.height, info.bitsPerPixel, static_cast<unsigned long long>(info.imageSize),
                CompressionText(info).c_str());
    if (view == View::True)
        std::printf("view: true\nunit: %s\nmagnification: %g\n", UnitWord(scale), scale.magnification);
    return kExitSuccess;
}

int RunDump(const Plugin& plugin, const InputFile& file, View view, bool quiet) {
    OwnedDrawing drawing;
    if (drawing.initResult() != 1) {
        ReportFailure(file.name, drawing.initResult());
        return kExitFailure;
    }
    DrawingScale scale;
    int32_t result = LoadWithProgress(plugin, file, view, drawing.get(), &scale, quiet);
    // The objects added before a failure stay in the drawing: show them,
    // then report the load's result.
    DumpHead head{ViewName(view), scale.known, scale.millimetres, scale.magnification};
    int32_t dumped = DumpDrawing(drawing.get(), head, stdout);
    if (result != FLT_SUCCESS) {
        ReportLoadFailure(file, result);
        return kExitFailure;
    }
    if (dumped != 1) {
        std::fprintf(stderr, "gerbfilt: %s: an object of the drawing could not be read (result %d)\n",
                     file.name.c_str(), static_cast<int>(dumped));
        return kExitFailure;
    }
    return kExitSuccess;
}

// The line that tells of the objects a save in the view passed over
// (fltSaveCheck), empty when there were none or the plug-in cannot tell.
static std::string PassedOverText(const Plugin& plugin, void* drawing, View view, const DrawingScale& scale,
                                  const std::string& name) {
    int64_t passedOver = PassedOverInView(plugin, drawing, view, scale);
    if (passedOver <= 0) return std::string();
    return "gerbfilt: " + name + ": " + std::to_string(passedOver) + (passedOver == 1 ? " object" : " objects") +
           " passed over: a coordinate, size, radius or angle that is not a finite number in the file";
}

// Saves the drawing in the view (fltSave, or fltSaveView in the scale's
// unit) into output; true when written, with the line that tells of objects
// passed over in *note (empty when none were); else false with the line to
// report in *message.
static bool SaveTo(const Plugin& plugin, void* drawing, View view, const DrawingScale& scale, const std::string& output,
                   std::string* message, std::string* note) {
    OutputFile file;
    std::string reason;
    if (!file.Open(output, &reason)) {
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    errno = 0;
    int32_t result = SaveInView(plugin, file.path(), view, drawing, scale);
    int error = errno;
    if (result != FLT_SUCCESS) {
        // The kernel's failed write leaves the system's reason in errno;
        // a failure of the filter's own is told by its result.
        if (result == FLT_WRITE_FAILED && error != 0)
            reason = file.TemporaryWriteReason(error);
        else
            reason = ResultMessage(result) + " (result " + std::to_string(result) + ")";
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    if (!file.Commit(&reason)) {
        *message = WriteFailureText(file.name(), reason);
        return false;
    }
    *note = PassedOverText(plugin, drawing, view, scale, file.name());
    return true;
}

int RunConvert(const Plugin& plugin, const InputFile& input, const std::string& output, View view, bool quiet) {
    OwnedDrawing drawing;
    if (drawing.initResult() != 1) {
        ReportFailure(input.name, drawing.initResult());
        return kExitFailure;
    }
    // The bar stays up while the drawing is written, which takes longer
    // than reading it.
    int32_t loaded = 0;
    bool saved = false;
    std::string message, note;
    {
        std::vector<std::string> files{input.path};
        Progress progress(WantProgress(quiet, files), files);
        progress.Begin(0, {{Work::Reading, 0.4}, {Work::WritingGerber, 0.6}});
        DrawingScale scale;
        loaded = LoadInView(plugin, input.path, view, drawing.get(), &scale);
        progress.Enter(Work::WritingGerber);
        if (loaded == FLT_SUCCESS) saved = SaveTo(plugin, drawing.get(), view, scale, output, &message, &note);
        progress.End(0);
    }
    if (loaded != FLT_SUCCESS) {
        ReportLoadFailure(input, loaded);
        return kExitFailure;
    }
    if (!saved) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitFailure;
    }
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    return kExitSuccess;
}

int RunBuild(const Plugin& plugin, const std::string& input, const std::string& output, View view) {
    std::string name = input == "-" ? std::string("<stdin>") : input;
    std::ifstream file;
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "gerbfilt: %s: cannot open file\n", name.c_str());
            return kExitFailure;
        }
    }
    OwnedDrawing drawing;
    if (drawing.initResult() != 1) {
        ReportFailure(name, drawing.initResult());
        return kExitFailure;
    }
    BuildError error;
    DrawingScale scale;
    if (!BuildDrawing(input == "-" ? std::cin : file, drawing.get(), &scale, &error)) {
        std::string where = error.line > 0 ? "line " + std::to_string(error.line) + ": " : std::string();
        if (!error.field.empty()) where += "field \"" + error.field + "\": ";
        std::fprintf(stderr, "gerbfilt: %s: %s%s\n", name.c_str(), where.c_str(), error.what.c_str());
        return kExitFailure;
    }
    std::string message, note;
    if (!SaveTo(plugin, drawing.get(), view, scale, output, &message, &note)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitFailure;
    }
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    return kExitSuccess;
}

int RunLayers(const std::vector<InputFile>& inputs, const std::string& stem) {
    BoardFiles board;
    std::string message;
    if (!board.Gather(inputs, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitFailure;
    }
    std::vector<std::string> boards = BoardsAmong(board.files);
    if (!stem.empty()) {
        size_t leftOut = 0;
        if (!PickBoard(&board, stem, &leftOut, &message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return kExitUsage;
        }
        boards.clear();
    }
    std::fputs(LayerTable(board.files, std::vector<Rgba>(), boards).c_str(), stdout);
    if (!boards.empty())
        std::fprintf(stderr, "gerbfilt: %s: the files of %zu boards; --board STEM lists one\n", board.foundIn.c_str(),
                     boards.size());
    return kExitSuccess;
}

namespace {

struct TypeCounts {
    int64_t counts[VK_OBJECT_LAST + 1]; // by type; 0 for any type outside VK_OBJECT_FIRST..VK_OBJECT_LAST
};

int32_t CountObject(void* unused, void* object, void* user) {
    (void)unused;
    uint32_t type = ObjectTypeOf(object);
    TypeCounts* counts = static_cast<TypeCounts*>(user);
    ++counts->counts[type >= VK_OBJECT_FIRST && type <= VK_OBJECT_LAST ? type : 0];
    return 1;
}

} // namespace

/* The resident size of this process now, KiB; -1 when it cannot be read. */
static int64_t ResidentKiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    long long pages = 0, resident = 0;
    int got = std::fscanf(statm, "%lld %lld", &pages, &resident);
    std::fclose(statm);
    if (got != 2) return -1;
    return static_cast<int64_t>(resident) * (sysconf(_SC_PAGESIZE) / 1024);
}

/* The most this process has had resident since it was started, KiB (the
 * high-water mark of its own address space; getrusage's ru_maxrss also
 * counts the parent's pages when it was started by vfork); ru_maxrss when
 * /proc cannot be read. */
static int64_t PeakResidentKiB(const struct rusage& usage) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return usage.ru_maxrss;
    char line[256];
    long long peak = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0 && std::sscanf(line + 6, "%lld", &peak) != 1) peak = -1;
    }
    std::fclose(status);
    return peak >= 0 ? static_cast<int64_t>(peak) : static_cast<int64_t>(usage.ru_maxrss);
}

int RunStats(const Plugin& plugin, const InputFile& file, View view, bool quiet) {
    OwnedDrawing drawing;
    if (drawing.initResult() != 1) {
        ReportFailure(file.name, drawing.initResult());
        return kExitFailure;
    }
    struct stat st;
    uint64_t bytes = stat(file.path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    KernelResetCounters();
    int64_t residentBefore = ResidentKiB();
    auto start = std::chrono::steady_clock::now();
    DrawingScale scale;
    int32_t result = LoadWithProgress(plugin, file, view, drawing.get(), &scale, quiet);
    auto end = std::chrono::steady_clock::now();
    uint64_t peak = KernelPeakBytes();
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    getrusage(RUSAGE_SELF, &usage);
    int64_t peakResident = PeakResidentKiB(usage);
    double seconds = std::chrono::duration<double>(end - start).count();

    TypeCounts counts;
    std::memset(&counts, 0, sizeof counts);
    EnumerateObjects(drawing.get(), CountObject, &counts, 0);
    double box[4] = {0, 0, 0, 0};
    bool extent = GetDrawingExtent(drawing.get(), box) == 1;

    std::printf("file: %s\n", file.name.c_str());
    std::printf("bytes: %llu\n", static_cast<unsigned long long>(bytes));
    std::printf("result: %d (%s)\n", static_cast<int>(result), ResultMessage(result).c_str());
    std::printf("view: %s\n", ViewName(view));
    std::printf("layers: %d\n", static_cast<int>(GetLayerCount(drawing.get())));
    std::printf("objects: %lld\n", static_cast<long long>(GetObjectCount(drawing.get())));
    for (uint32_t type = VK_OBJECT_FIRST; type <= VK_OBJECT_LAST; ++type)
        if (counts.counts[type])
            std::printf("  %s: %lld\n", ObjectTypeName(type).c_str(), static_cast<long long>(counts.counts[type]));
    if (counts.counts[0]) std::printf("  other: %lld\n", static_cast<long long>(counts.counts[0]));
    if (extent) {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            if (i) text.push_back(' ');
            AppendNumber(&text, box[i]);
        }
        std::printf("extent: %s (min x, min y, max x, max y)\n", text.c_str());
        if (result == FLT_SUCCESS && scale.known) {
            double w = box[2] - box[0], h = box[3] - box[1];
            std::printf("unit: %s, magnification %g (%g drawing units per inch)\n", UnitWord(scale),
                        scale.magnification, scale.unitsPerInch);
            std::string inches;
            if (scale.millimetres) {
                char text[64];
                std::snprintf(text, sizeof text, "%.4g x %.4g in; ", InInches(w, scale), InInches(h, scale));
                inches = text;
            }
            std::printf("size: %.4g x %.4g %s (%s%.6g x %.6g drawing units)\n", InFileUnits(w, scale),
                        InFileUnits(h, scale), UnitName(scale), inches.c_str(), w, h);
        }
    } else {
        std::printf("extent: none\n");
    }
    std::printf("time: %.6f s", seconds);
    if (bytes && seconds > 0) std::printf(" (%.1f MB/s)", static_cast<double>(bytes) / 1e6 / seconds);
    std::printf("\n");
    std::printf("kernel peak: %llu bytes", static_cast<unsigned long long>(peak));
    if (bytes) std::printf(" (%.2f per byte of file)", static_cast<double>(peak) / static_cast<double>(bytes));
    std::printf("\n");
    std::printf("max rss: %lld KiB\n", static_cast<long long>(peakResident));
    if (residentBefore >= 0) {
        // Everything the load made, the drawing's storage in the vector
        // kernel included: the peak resident size less the size before it.
        int64_t grown = peakResident > residentBefore ? peakResident - residentBefore : 0;
        std::printf("load memory: %lld KiB", static_cast<long long>(grown));
        if (bytes)
            std::printf(" (%.2f per byte of file)", static_cast<double>(grown) * 1024.0 / static_cast<double>(bytes));
        std::printf("\n");
    }
    std::fflush(stdout);
    if (result != FLT_SUCCESS) {
        ReportLoadFailure(file, result);
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace gerbfilt
