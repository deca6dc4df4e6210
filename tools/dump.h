// The drawing as JSON Lines: the inspection format that `gerbfilt dump`
// prints and `gerbfilt build` reads back.
//
// Line 1: {"drawing":{"view":V,"unit":U,"magnification":M,"background":C,
// "layers":["Layer1",...]}}, the view "host" or "true", the unit "inch" or
// "millimetre" and the magnification of the file's reading (both left out
// when the plug-in does not tell them).
// Then one line per object in enumeration order: "layer" (index from 0),
// "type" (1..19), the type's geometry, "pen", and "brush" for the filled
// types (3, 6, 7, 8, 11, 12).  Numbers read back exactly: the shortest
// text that round-trips, non-finite values as "inf", "-inf", "nan".
#ifndef TOOLS_DUMP_H
#define TOOLS_DUMP_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace gerbfilt {

// Appends the shortest round-trip text of value (or "inf", "-inf", "nan"
// as JSON strings) to *out.
void AppendNumber(std::string* out, double value);

// The name of an object type (LineObject, ...), or "type N".
std::string ObjectTypeName(uint32_t type);

// What line 1 says of the reading: its view, and the unit and
// magnification when they are known.
struct DumpHead {
    const char* view = "host";
    bool known = false;
    bool millimetres = false;
    double magnification = 1;
};

// Writes the drawing's lines to out.  1 when every object was read; else
// the kernel's result for the object that could not be read (the lines
// before it are written).
int32_t DumpDrawing(void* drawing, const DumpHead& head, std::FILE* out);

} // namespace gerbfilt

#endif
