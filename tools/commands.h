// The subcommands of `gerbfilt`, each returning the exit status (0 success,
// 1 the filter's or the output's failure, 2 bad usage).
#ifndef TOOLS_COMMANDS_H
#define TOOLS_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "input.h"
#include "plugin.h"
#include "view.h"

namespace gerbfilt {

// Each command that reads a Gerber file shows the progress bar while a
// large one is read (standard error a terminal, quiet false).

// Each takes the view it reads the file in (and convert and build the
// view they write in): the host's view through the three exports, the true
// view through fltLoadView and fltSaveView.

// fltInfo on FILE; prints format, width, height, bits, bytes, compression.
// In the true view the same of the true view's drawing, then its view, unit
// and magnification.
int RunInfo(const Plugin& plugin, const InputFile& file, int32_t width, int32_t height, bool fit, View view,
            bool quiet);
// The loaded drawing as JSON Lines on standard output.
int RunDump(const Plugin& plugin, const InputFile& file, View view, bool quiet);
// Vector load of input, saved to output ("-": standard output).
int RunConvert(const Plugin& plugin, const InputFile& input, const std::string& output, View view, bool quiet);
// JSON Lines (a path, or "-" for standard input) to a drawing, saved to
// output ("-": standard output) in the unit and magnification its first
// line gives.
int RunBuild(const Plugin& plugin, const std::string& input, const std::string& output, View view);
// Layers, objects by type, extent, result, view, time and memory of a
// vector load.
int RunStats(const Plugin& plugin, const InputFile& file, View view, bool quiet);
// The layers of a board's folder, zip file or files as a table on
// standard output (file, kind, side, colour and what told it), of one
// board when stem is given.
int RunLayers(const std::vector<InputFile>& inputs, const std::string& stem);

} // namespace gerbfilt

#endif
