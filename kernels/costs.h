/*
 * What the stand-in imaging kernel offers beyond a host's kernel for its
 * memory budget: blocks counted at what they cost.  Not installed; the
 * command-line tool, whose --max-memory bounds the whole process, counts
 * its blocks this way.
 *
 * A host's kernel counts the bytes asked for, so that a budget bounds the
 * blocks' bytes; what the process holds for them is more, by a header and
 * the allocator's own word and rounding for every block, which for a
 * block of a few bytes is several times the block (a file of a million
 * macro names: 109 MB of pages for 45 MB of blocks).  Counted at their
 * cost, the blocks of a thread add up to what it holds for them, small
 * or large.
 */
#ifndef KERNELS_COSTS_H
#define KERNELS_COSTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* From now on this thread's new blocks are counted against its budget
 * (and in its held and peak bytes) at their cost (1) or at their size
 * (0, the default).  A block is taken off as it was counted. */
void KernelChargeBlockCosts(int32_t on);

/* What a block of that many bytes costs: its header, the bytes kept for
 * it (a small block: its size class), and the allocator's word and
 * rounding, or whole pages for a block the allocator maps by itself. */
uint64_t KernelBlockCost(uint64_t bytes);

#ifdef __cplusplus
}
#endif

#endif
