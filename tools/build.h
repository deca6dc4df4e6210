// Reading the JSON Lines of `gerbfilt dump` back into a drawing.
#ifndef TOOLS_BUILD_H
#define TOOLS_BUILD_H

#include <cstdint>
#include <istream>
#include <string>

#include "scale.h"

namespace gerbfilt {

// What went wrong while building, for the message
// "NAME: line L: field \"F\": WHAT" (field empty when the whole line is
// at fault, line 0 when no line is).
struct BuildError {
    int64_t line = 0;
    std::string field;
    std::string what;
};

// Reads every line of input and builds the drawing through the kernel:
// background colour, the named layers in order, then each object on its
// layer; the unit and magnification that line 1 gives go to *scale (inch
// and 1 when it gives none).  true when all of it was read and added;
// false with *error set at the first fault (the drawing then holds what
// was added before it).
bool BuildDrawing(std::istream& input, void* drawing, DrawingScale* scale, BuildError* error);

} // namespace gerbfilt

#endif
