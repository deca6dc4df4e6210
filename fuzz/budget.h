// The memory budget of every fuzzing run: GERBFILT_FUZZ_BUDGET_MB megabytes
// (default 32), far below the fuzzer's -rss_limit_mb, which scripts/run-fuzz
// sets to this budget plus a margin for the sanitizers and the fuzzer
// itself.  An input that asks for more than the budget ends its call with
// -1 at it; one that still takes the process past the RSS limit is memory
// that the budget does not see, and a finding.
#ifndef FUZZ_BUDGET_H
#define FUZZ_BUDGET_H

#include <stdint.h>
#include <stdlib.h>

#include "host/ImagingKernel.h"

namespace fuzzbudget {

inline uint64_t BudgetBytes() {
    const char* text = getenv("GERBFILT_FUZZ_BUDGET_MB");
    long long megabytes = text != nullptr ? atoll(text) : 0;
    if (megabytes <= 0) megabytes = 32;
    return static_cast<uint64_t>(megabytes) << 20;
}

// Sets the budget of the calling thread before a run.
inline void SetBudget() {
    KernelSetAllocationLimit(BudgetBytes());
}

} // namespace fuzzbudget

#endif
