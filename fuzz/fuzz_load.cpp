// Feeds arbitrary bytes to the three read paths of the plug-in: fltInfo,
// fltLoad in vector mode and fltLoad in raster mode at a small size.  The
// input lives in an anonymous memory file, reached by its /proc path.  Any
// block of the kernel still held afterwards is a finding.
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/budget.h"
#include "fuzz/read_paths.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("gerber", 0);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    fuzzbudget::SetBudget();
    KernelTrackBlocks(1);
    fuzzread::RunReadPaths(path);
    int64_t live = KernelLiveBlockCount();
    KernelTrackBlocks(0);
    close(fd);
    if (live != 0) {
        fprintf(stderr, "filter left %lld blocks held\n", static_cast<long long>(live));
        __builtin_trap();
    }
    return 0;
}
