// Benchmarks of the plug-in's four jobs on generated layers and on the
// largest corpus file: fltInfo, fltLoad in vector mode, fltLoad in raster
// mode at 2000 x 2000 and 8000 x 8000, and fltSave of a loaded drawing.
// Each reports MB/s of Gerber input and the peak bytes the filter held
// through the kernel (peak_MB).  Inputs: GERBFILT_BENCH_FILES, a colon-
// separated list of files (bench/run-bench generates them).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "tools/filter_calls.h"

namespace {

// Splits the list at colons and drops empty pieces, so "a.gbr::b.gbr:" gives two files. An unset
// variable gives an empty list, and main then registers no benchmark.
std::vector<std::string> BenchFiles() {
    std::vector<std::string> files;
    const char* list = std::getenv("GERBFILT_BENCH_FILES");
    if (!list) return files;
    std::string all(list);
    size_t start = 0;
    // Each pass moves start one past the colon or the end, so the loop ends even without a
    // trailing colon: for "a:b" start goes 0, 2, 4 and stops beyond size 3.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) files.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

// A file that cannot be examined counts as 0 bytes, which Report takes as "no ratio" instead of
// dividing by it.
int64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Takes a raster load's rows and drops them, so that storing the picture adds nothing to the
// measured time.
int32_t IgnoreRow(uint64_t, LoadTargetRecord*, const uint8_t*, int32_t, int32_t, int32_t, uint64_t) {
    return 1;
}

// bytes is the input of one iteration, multiplied here because the library wants the total of the
// run. peak is the last iteration's, since the loops reset the counters every time round.
void Report(benchmark::State& state, int64_t bytes, uint64_t peak) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_per_byte"] = bytes ? static_cast<double>(peak) / static_cast<double>(bytes) : 0.0;
}

void Info(benchmark::State& state, std::string path) {
    uint64_t peak = 0;
    for (auto _ : state) {
        KernelResetCounters();
        FileInfoRecord info;
        benchmark::DoNotOptimize(filtercalls::DescribeFile(fltInfo, path.c_str(), 0, 0, 1, {0, 0, 0}, &info));
        peak = KernelPeakBytes();
    }
    Report(state, FileSize(path), peak);
}

int32_t LoadVector(const std::string& path, DrawingHandle* drawing) {
    return filtercalls::LoadVector(fltLoad, path.c_str(), drawing);
}

// Every iteration loads into a new drawing; setting it up is timed with the load, releasing it is
// not.
void Vector(benchmark::State& state, std::string path) {
    uint64_t peak = 0;
    for (auto _ : state) {
        KernelResetCounters();
        DrawingHandle drawing;
        std::memset(&drawing, 0, sizeof drawing);
        InitDrawing(&drawing);
        benchmark::DoNotOptimize(LoadVector(path, &drawing));
        peak = KernelPeakBytes();
        // The drawing has to be freed in each iteration or they would pile up, but its cost is
        // kept out of the load's time.
        state.PauseTiming();
        FreeDrawing(&drawing);
        state.ResumeTiming();
    }
    Report(state, FileSize(path), peak);
}

void Raster(benchmark::State& state, std::string path, int32_t size) {
    uint64_t peak = 0;
    for (auto _ : state) {
        KernelResetCounters();
        benchmark::DoNotOptimize(
            filtercalls::LoadRaster(fltLoad, path.c_str(), size, size, false, IgnoreRow, 0, {0, 0, 0}));
        peak = KernelPeakBytes();
    }
    Report(state, FileSize(path), peak);
}

// Loads once before the loop, so that only saving is timed. The rate is still per byte of the file
// loaded, not of the file written, and each iteration writes to the same output path.
void Save(benchmark::State& state, std::string path) {
    DrawingHandle drawing;
    std::memset(&drawing, 0, sizeof drawing);
    InitDrawing(&drawing);
    if (LoadVector(path, &drawing) != 1) {
        state.SkipWithError("the file does not load");
        // The drawing was set up before the load failed, so this way out has to release it too.
        FreeDrawing(&drawing);
        return;
    }
    std::string out = "/tmp/gerbfilt-bench-save.gbr";
    uint64_t peak = 0;
    for (auto _ : state) {
        KernelResetCounters();
        benchmark::DoNotOptimize(filtercalls::SaveVector(fltSave, out.c_str(), &drawing));
        peak = KernelPeakBytes();
    }
    FreeDrawing(&drawing);
    std::remove(out.c_str());
    Report(state, FileSize(path), peak);
}

} // namespace

int main(int argc, char** argv) {
    for (const std::string& path : BenchFiles()) {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
        // path. Files of the same name in different directories get the same benchmark names.
        std::string name = path.substr(path.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("info/" + name).c_str(), Info, path)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load_vector/" + name).c_str(), Vector, path)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("load_raster_2000/" + name).c_str(), Raster, path, 2000)
            ->Unit(benchmark::kMillisecond);
        // 8000 x 8000 is 64 million pixels, 16 times the smaller raster, so the count is fixed at
        // one iteration rather than left to the library.
        benchmark::RegisterBenchmark(("load_raster_8000/" + name).c_str(), Raster, path, 8000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("save/" + name).c_str(), Save, path)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
