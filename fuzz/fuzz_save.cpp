// Builds a drawing from arbitrary bytes (objects of every type, any field
// values, non-finite ones included; see drawing_builder.h) and saves it
// through fltSave.  Any block of the kernel still held afterwards is a
// finding.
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
    KernelTrackBlocks(1);
    filtercalls::SaveVector(fltSave, path, &drawing);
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
