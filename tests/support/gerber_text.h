// Gerber text for the tests' small layers.
#ifndef TESTS_SUPPORT_GERBER_TEXT_H
#define TESTS_SUPPORT_GERBER_TEXT_H

#include <string>

namespace testsupport {

// A filled rectangle from (x0, y0) to (x1, y1) as a region, in the file's
// units written in format 3.4 (%FSLAX34Y34*%).
std::string RegionText(double x0, double y0, double x1, double y1);

} // namespace testsupport

#endif
