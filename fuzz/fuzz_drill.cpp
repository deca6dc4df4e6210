// Feeds arbitrary bytes to the command line's Excellon reader as a drill
// file, made into a drawing of the host's own as render makes it
// (tools/drill.cpp over tools/excellon.cpp), within the budget.  Every
// number handed to the drawing is finite; any block of the kernel still
// held afterwards is a finding.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "fuzz/budget.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "tools/drill.h"

namespace {

// Every coordinate the reader finds is a finite number.
struct FiniteSink : gerbfilt::DrillSink {
    bool Hole(double x, double y, const gerbfilt::DrillTool& tool) override {
        Check(x + y + tool.diameter);
        return true;
    }
    bool Slot(double x0, double y0, double x1, double y1, const gerbfilt::DrillTool& tool) override {
        Check(x0 + y0 + x1 + y1 + tool.diameter);
        return true;
    }
    bool Arc(double cx, double cy, double r, double start, double sweep, const gerbfilt::DrillTool& tool) override {
        Check(cx + cy + r + start + sweep + tool.diameter);
        return true;
    }
    std::string Reason() const override { return std::string(); }
    static void Check(double sum) {
        if (!std::isfinite(sum)) {
            fprintf(stderr, "the reader handed on a number that is not finite\n");
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("drill", 0);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    FiniteSink sink;
    gerbfilt::DrillSummary summary;
    gerbfilt::ReadExcellon(path, &sink, &summary);

    fuzzbudget::SetBudget();
    KernelTrackBlocks(1);
    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    if (InitDrawing(&drawing) == 1) {
        gerbfilt::DrawingScale scale;
        std::string message;
        gerbfilt::LoadDrill("fuzz.drl", path, &drawing, &scale, &summary, &message);
        double box[4];
        GetDrawingExtent(&drawing, box);
        FreeDrawing(&drawing);
    }
    int64_t live = KernelLiveBlockCount();
    KernelTrackBlocks(0);
    close(fd);
    if (live != 0) {
        fprintf(stderr, "the drill reader left %lld blocks held\n", static_cast<long long>(live));
        __builtin_trap();
    }
    return 0;
}
