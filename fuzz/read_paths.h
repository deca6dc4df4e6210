// The read paths of the plug-in on one file, as a host drives them: fltInfo
// on an open handle (size mode 0, so the kernel fits the size), fltLoad in
// vector mode into a fresh drawing, fltLoad in raster mode at 37 x 23
// pixels with a row-counting callback, and fltLoadView in the true view in
// vector mode (what the command line reads by default).  Used by fuzz_load
// and by the regression test, so that a kept input takes the same paths in
// both.
#ifndef FUZZ_READ_PATHS_H
#define FUZZ_READ_PATHS_H

#include <stdint.h>
#include <string.h>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "tools/filter_calls.h"

namespace fuzzread {

// What each path returned; -1000 for a path that could not be started.
struct ReadResults {
    int32_t info;     // fltInfo
    int32_t vector;   // fltLoad, vector mode
    int32_t raster;   // fltLoad, raster mode
    int64_t rows;     // rows the raster callback received
    int32_t trueView; // fltLoadView, the true view, vector mode
};

inline int32_t CountRows(uint64_t, LoadTargetRecord*, const uint8_t*, int32_t, int32_t, int32_t, uint64_t user) {
    ++*reinterpret_cast<int64_t*>(user);
    return 1;
}

inline ReadResults RunReadPaths(const char* path) {
    ReadResults results = {-1000, -1000, -1000, 0, -1000};

    FileInfoRecord info;
    int32_t described = filtercalls::DescribeFile(fltInfo, path, 0, 0, 0, HostPairRecord{0, 3, 4}, &info);
    if (described != FLT_OPEN_FAILED) results.info = described;

    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    if (InitDrawing(&drawing) == 1) {
        results.vector = filtercalls::LoadVector(fltLoad, path, &drawing);
        FreeDrawing(&drawing);
    }

    memset(&drawing, 0, sizeof drawing);
    if (InitDrawing(&drawing) == 1) {
        FilterViewRecord view;
        memset(&view, 0, sizeof view);
        view.view = FLT_VIEW_TRUE;
        results.trueView = filtercalls::LoadVectorView(fltLoadView, path, &drawing, &view);
        FreeDrawing(&drawing);
    }

    results.raster = filtercalls::LoadRaster(fltLoad, path, 37, 23, false, CountRows,
                                             reinterpret_cast<uint64_t>(&results.rows), HostPairRecord{0, 1, 2});
    return results;
}

} // namespace fuzzread

#endif
