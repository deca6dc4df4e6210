// A drill file as a layer of the board: its holes and slots made into a
// vector drawing of the host's own, so that the drill file is framed,
// stacked and painted as the filter's drawings of Gerber layers are.  A
// hole is a filled circle of its tool's size, a slot a stroke of the
// tool's width with round ends (an arc for a routed arc).
#ifndef TOOLS_DRILL_H
#define TOOLS_DRILL_H

#include <cstdint>
#include <string>

#include "excellon.h"
#include "scale.h"

namespace gerbfilt {

// The drawing's units: a ten-thousandth of the file's unit (0.1 um or
// 0.1 mil), so that every tool's width is a whole number of them.
constexpr double kDrillMagnification = 10000;

// Reads the Excellon file at path into drawing (initialised, empty), in
// the file's unit times kDrillMagnification, *scale telling which.  true
// when the whole file was read (it may hold no hole); false with the line
// to report in *message ("gerbfilt: NAME: WHAT"), the drawing keeping what
// was read before the fault.
bool LoadDrill(const std::string& name, const std::string& path, void* drawing, DrawingScale* scale,
               DrillSummary* summary, std::string* message);

} // namespace gerbfilt

#endif
