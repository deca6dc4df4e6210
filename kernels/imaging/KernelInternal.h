/*
 * Operations shared between the files of the stand-in imaging kernel and
 * not exported from it: the per-thread call counter with its fault
 * injection, used by the file and bitmap operations.
 */
#ifndef KERNELS_IMAGING_KERNELINTERNAL_H
#define KERNELS_IMAGING_KERNELINTERNAL_H

#include <stdint.h>

#include "../testing.h"

#define IK_INTERNAL __attribute__((visibility("hidden")))

/* Kinds of counted calls: IK_FAULT_ALLOC ... IK_FAULT_FLUSH. */
#define IK_FAULT_KINDS 5

/* Counts one call of the kind (IK_FAULT_ALLOC ... IK_FAULT_FLUSH) on this
 * thread; 1 when an armed fault says this call must fail, else 0. */
IK_INTERNAL int32_t KernelCountCall(int32_t kind);

#endif
