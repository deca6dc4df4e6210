// Telling a file that is not Gerber for what it is, so that a drill file
// or a stray README in a board's folder gets a line that says so instead
// of the filter's "not Gerber text" or "nothing to draw".  Only the first
// 64 KiB of a file are read.
#ifndef TOOLS_FILEKIND_H
#define TOOLS_FILEKIND_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace gerbfilt {

// The line for a file at path that is not Gerber, "gerbfilt: NAME: WHAT",
// or empty when it may be Gerber.  For listing a folder's files.
std::string NotGerberLine(const std::string& name, const std::string& path);

// The line for a load or description of path that returned result (not
// 1): NotGerberLine when the filter refused a file that is not Gerber,
// else the filter's own words ("gerbfilt: NAME: MESSAGE (result N)").
std::string LoadFailureText(const std::string& name, const std::string& path, int32_t result);

} // namespace gerbfilt

#endif
