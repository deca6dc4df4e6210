// Feeds arbitrary bytes to the three read paths of the plug-in: fltInfo,
// fltLoad in vector mode and fltLoad in raster mode at a small size.  The
// input lives in an anonymous memory file, reached by its /proc path.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"

static int32_t CountRows(uint64_t, LoadTargetRecord*, const uint8_t*, int32_t, int32_t, int32_t, uint64_t user) {
    ++*reinterpret_cast<int64_t*>(user);
    return 1;
}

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

    KernelTrackBlocks(1);

    // Describe.
    int64_t handle = FileOpen(path, IK_OPEN_TEXT, IK_MODE_READ);
    if (handle != -1) {
        FileInfoRecord info;
        memset(&info, 0, sizeof info);
        HostPairRecord host = {0, 3, 4};
        FilterInfoRecord record;
        memset(&record, 0, sizeof record);
        record.fileHandle = handle;
        record.info = &info;
        record.host = &host;
        record.sizeMode = 0;
        fltInfo(&record);
        FileClose(handle);
    }

    // Load into a drawing.
    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    InitDrawing(&drawing);
    {
        FilterLoadRecord record;
        memset(&record, 0, sizeof record);
        record.fileName = path;
        record.loadMode = FLT_LOAD_VECTOR;
        record.drawing = &drawing;
        fltLoad(&record);
    }
    FreeDrawing(&drawing);

    // Render at a small size.
    {
        LoadTargetRecord target;
        memset(&target, 0, sizeof target);
        HostPairRecord host = {0, 1, 2};
        int64_t rows = 0;
        FilterLoadRecord record;
        memset(&record, 0, sizeof record);
        record.fileName = path;
        record.target = &target;
        record.callback = CountRows;
        record.userData = reinterpret_cast<uint64_t>(&rows);
        record.width = 37;
        record.height = 23;
        record.loadMode = FLT_LOAD_RASTER;
        record.host = &host;
        fltLoad(&record);
    }

    int64_t live = KernelLiveBlockCount();
    KernelTrackBlocks(0);
    close(fd);
    if (live != 0) {
        fprintf(stderr, "filter left %lld blocks held\n", static_cast<long long>(live));
        __builtin_trap();
    }
    return 0;
}
