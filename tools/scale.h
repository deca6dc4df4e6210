// The real size of a drawing.  A drawing's coordinates are the file's own
// numbers (inches or millimetres) times the magnification that the
// filter's reading settled on; the plug-in's extra export fltScale tells
// which, from that same reading, so that the host never reads Gerber
// itself.
#ifndef TOOLS_SCALE_H
#define TOOLS_SCALE_H

#include <cstdint>
#include <string>

#include "plugin.h"

namespace gerbfilt {

struct DrawingScale {
    bool known = false;       // the plug-in told; else inch and 1 are taken
    bool millimetres = false; // the file's unit: millimetres, else inches
    double magnification = 1; // drawing units per file unit
    double unitsPerInch = 1;  // drawing units per inch
};

// Asks the plug-in (fltScale) for the file's unit and magnification.  A
// plug-in without the export gives 1 with known false and inches at 1.
// Otherwise fltScale's result (1, or the parse's failure, *scale then
// left as inches at 1).
int32_t LearnScale(const Plugin& plugin, const std::string& path, DrawingScale* scale);

// "mm" or "in".
const char* UnitName(const DrawingScale& scale);

// A length in drawing units in the file's unit, and in inches.
double InFileUnits(double drawingUnits, const DrawingScale& scale);
double InInches(double drawingUnits, const DrawingScale& scale);

} // namespace gerbfilt

#endif
