// Doubles whose text is easy to get wrong, for the tests that hold the
// writer's number output against the C library's.
#ifndef TESTS_SUPPORT_DOUBLES_H
#define TESTS_SUPPORT_DOUBLES_H

#include <string>
#include <vector>

namespace testsupport {

// Halves (ties to even and not), values next to halves, negative zero and
// values that round to it, the ends of the exact integer range, huge
// values, infinities, NaNs.
std::vector<double> HardDoubles();

// Random doubles (fixed seed): coordinates of every size, any bit pattern
// (NaNs with payloads and negative signs included), exact ties.
std::vector<double> RandomDoubles();

// The value's bits and its shortest exact text, for failure messages.
std::string Bits(double value);

} // namespace testsupport

#endif
