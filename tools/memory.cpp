#include "memory.h"

#include <unistd.h>

#include <cstdio>

namespace gerbfilt {

namespace {

// The share of the budget kept for what the libraries hold outside the
// kernels' blocks while a file is drawn (cairo's paths and surfaces are
// bounded by the painter's batches and pieces), and the part of the rest
// kept for what the allocator holds beyond the blocks' cost (the room of
// released blocks that it keeps for the next ones).  The kernels count
// each block at its cost (headers and rounding included: KernelBlockCost),
// so that the rest holds for a million blocks of a few bytes as for a few
// large ones.
const uint64_t kLibraryShare = 16;   // a sixteenth
const uint64_t kAllocatorShare = 16; // a sixteenth of the rest

} // namespace

const char* const kOverBudget = "out of memory, or the file asks for more than --max-memory";

uint64_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long size = 0, resident = 0;
    int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (read != 2) return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

uint64_t KernelShareOfBudget(uint64_t budget) {
    uint64_t held = ResidentBytes();
    uint64_t kept = held + budget / kLibraryShare;
    // a budget hardly above what the process holds still lets a small file through
    if (kept >= budget / 2) return budget / 2;
    uint64_t rest = budget - kept;
    return rest - rest / kAllocatorShare;
}

} // namespace gerbfilt
