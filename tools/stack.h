// Whole boards in one picture: several layers stacked, each in a colour of
// its own with alpha, a folder standing for its files, one side of a board
// (copper, mask, paste, silkscreen, outline; the bottom mirrored).
#ifndef TOOLS_STACK_H
#define TOOLS_STACK_H

#include <string>
#include <vector>

#include "input.h"
#include "pictureoptions.h"
#include "plugin.h"

namespace gerbfilt {

// Renders inputs into one picture at output (a file, or - for standard
// output), each in its colour: a stack (--stack, a folder, --side), or a
// single SVG or PDF (one input, in the foreground colour).  A folder in
// inputs stands for its files, those that are not Gerber skipped with a
// line each.  The exit status: 0, 1 when a file failed or was skipped
// (the picture is written with the rest), 2 for bad usage.
int RenderPicture(const Plugin& plugin, const std::vector<InputFile>& inputs, const std::string& output,
                  const RenderOptions& options);

} // namespace gerbfilt

#endif
