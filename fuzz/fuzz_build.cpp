// Feeds arbitrary bytes to `gerbfilt build` as its JSON Lines: the reading
// of every line (tools/build.cpp) into a drawing, whose objects then go
// through fltSaveView in the unit and magnification of its first line, as
// the command does (and through fltSave, as it does with --host-view).  Any exception that leaves the
// reading, and any block of the kernel still held afterwards, is a finding.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "fuzz/budget.h"
#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "tools/build.h"
#include "tools/filter_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzbudget::SetBudget();
    KernelTrackBlocks(1);
    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    if (InitDrawing(&drawing) == 1) {
        std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
        gerbfilt::BuildError error;
        gerbfilt::DrawingScale scale;
        if (gerbfilt::BuildDrawing(input, &drawing, &scale, &error)) {
            char path[96];
            snprintf(path, sizeof path, "/tmp/gerbfilt-fuzz-build-%d.gbr", static_cast<int>(getpid()));
            FilterViewRecord view;
            memset(&view, 0, sizeof view);
            view.unit = scale.millimetres ? FLT_UNIT_MILLIMETRE : FLT_UNIT_INCH;
            view.magnification = scale.magnification;
            filtercalls::SaveVectorView(fltSaveView, path, &drawing, &view);
            filtercalls::SaveVector(fltSave, path, &drawing);
            unlink(path);
        }
        FreeDrawing(&drawing);
    }
    int64_t live = KernelLiveBlockCount();
    KernelTrackBlocks(0);
    if (live != 0) {
        fprintf(stderr, "build left %lld blocks held\n", static_cast<long long>(live));
        __builtin_trap();
    }
    return 0;
}
