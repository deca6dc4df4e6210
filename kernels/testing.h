/*
 * Test support of the stand-in kernels: block accounting and fault
 * injection.  None of this is part of the host's kernels, and it is not
 * installed: only our tests, fuzzers, benchmarks and the command-line
 * tool's stats use it.
 *
 * All of it is per thread and costs one branch per call while unused.  The
 * stand-in vector kernel takes its memory through the imaging kernel's
 * blocks (module tags "VectorKernel/..."), so that its allocations are
 * counted, recorded, limited by the budget and failed by IK_FAULT_ALLOC
 * like the filter's own.
 */
#ifndef KERNELS_TESTING_H
#define KERNELS_TESTING_H

#include <stdint.h>
#include <wchar.h>

#include "../host/ImagingKernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IK_FAULT_ALLOC 0
#define IK_FAULT_READ 1
#define IK_FAULT_WRITE 2
#define IK_FAULT_OPEN 3
/* Write-outs of the bytes a write handle holds (FileFlush, and the flushes
 * of FileWrite, FileSeek, FileRead and FileClose when bytes are held).  A
 * failed one loses the held bytes, as a full disk would.  IK_FAULT_WRITE
 * counts FileWrite calls only: its n-th call fails after everything handed
 * to the earlier calls was written out. */
#define IK_FAULT_FLUSH 4

/* Starts (1) or stops (0) recording the blocks this thread holds. */
void KernelTrackBlocks(int32_t on);
/* Blocks allocated while tracking was on and not yet released. */
int64_t KernelLiveBlockCount(void);
typedef struct KernelBlockInfo {
    const wchar_t* module;
    int32_t line;
    uint64_t size;
} KernelBlockInfo;
/* Copies up to max live block records; returns how many there are. */
int64_t KernelLiveBlocks(KernelBlockInfo* out, int64_t max);
/* Makes the n-th call of that kind from now fail (n >= 1); 0 disarms. */
void KernelFailAt(int32_t kind, int64_t n);
/* Calls of that kind made on this thread since the last reset. */
int64_t KernelCallCount(int32_t kind);
void KernelResetCounters(void);
/* Peak bytes held through AllocBlock on this thread since the last reset. */
uint64_t KernelPeakBytes(void);
/* Bytes this thread holds now. */
uint64_t KernelHeldBytes(void);

#ifdef __cplusplus
}
#endif

#endif
