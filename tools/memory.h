// The memory of a run: --max-memory bounds the whole process, the
// kernels' blocks (drawings, the filter's records, bitmaps, build's JSON)
// and what the libraries take outside them (cairo's paths and surfaces,
// libpng, the program's own code and data) together.  The kernels are
// given the budget less what the process holds before any file is read
// and a share for the libraries; a painting checks the resident size
// itself as it goes (ResidentBytes).
#ifndef TOOLS_MEMORY_H
#define TOOLS_MEMORY_H

#include <cstdint>

namespace gerbfilt {

// The kernels' share of a run's budget, given what the process holds now.
uint64_t KernelShareOfBudget(uint64_t budget);

// The process's resident size now, in bytes; 0 when it cannot be told.
uint64_t ResidentBytes();

// The words of a picture that the budget cannot hold, as the filter's own
// for a load that ran out.
extern const char* const kOverBudget;

} // namespace gerbfilt

#endif
