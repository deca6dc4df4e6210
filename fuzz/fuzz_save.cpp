// Builds a drawing from arbitrary bytes (objects of every type, any field
// values, non-finite ones included; see drawing_builder.h) and saves it
// through fltSave, then through fltSaveView in a unit and at a
// magnification that the input's first byte picks.  Any block of the
// kernel still held afterwards is a finding.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fuzz/budget.h"
#include "fuzz/drawing_builder.h"
#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "tools/filter_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzbudget::SetBudget();
    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    if (fuzzbuild::BuildDrawing(data, size, &drawing) != 1) return 0;

    char path[96];
    snprintf(path, sizeof path, "/tmp/gerbfilt-fuzz-save-%d.gbr", static_cast<int>(getpid()));
    // the standard form's unit and magnification: inches or millimetres,
    // 1 to 10^7 (the true view's 100,000 among them)
    static const double kMagnifications[] = {1, 10, 100, 1000, 100000, 10000000, 0.001, 3};
    FilterViewRecord view;
    memset(&view, 0, sizeof view);
    uint8_t pick = size > 0 ? data[0] : 0;
    view.unit = (pick & 8) ? FLT_UNIT_MILLIMETRE : FLT_UNIT_INCH;
    view.magnification = kMagnifications[pick & 7];
    KernelTrackBlocks(1);
    filtercalls::SaveVector(fltSave, path, &drawing);
    filtercalls::SaveVectorView(fltSaveView, path, &drawing, &view);
    int64_t live = KernelLiveBlockCount();
    KernelTrackBlocks(0);
    FreeDrawing(&drawing);
    unlink(path);
    if (live != 0) {
        fprintf(stderr, "writer left %lld blocks held\n", static_cast<long long>(live));
        __builtin_trap();
    }
    return 0;
}
