/*
 * Writes a rectangle as a closed Gerber region, scaling coordinates by 10000 and rounding halves
 * away from zero: -1.25 becomes -12500.
 */
#include "support/gerber_text.h"

namespace testsupport {

std::string RegionText(double x0, double y0, double x1, double y1) {
    auto n = [](double v) { return std::to_string(static_cast<long>(v * 10000 + (v < 0 ? -0.5 : 0.5))); };
    return "G36*X" + n(x0) + "Y" + n(y0) + "D02*X" + n(x1) + "Y" + n(y0) + "D01*X" + n(x1) + "Y" + n(y1) + "D01*X" +
           n(x0) + "Y" + n(y1) + "D01*X" + n(x0) + "Y" + n(y0) + "D01*G37*";
}

} // namespace testsupport
