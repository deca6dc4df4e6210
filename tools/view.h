// The two views a command reads a file in, and the one reading of a file
// in a view.  The host's view is what a host of the three exports gets
// (fltInfo, fltLoad, fltSave), the filter's reading with the host
// toolkit's rules; the true view is the board as the RS-274X format
// draws it, loaded by the plug-in's fltLoadView and saved by its
// fltSaveView in the file's own unit.  render, stats and convert (and
// build's save) take the true view by default, info and dump the host's.
#ifndef TOOLS_VIEW_H
#define TOOLS_VIEW_H

#include <cstdint>
#include <string>

#include "plugin.h"
#include "scale.h"

namespace gerbfilt {

enum class View { Host, True };

// "host" or "true".
const char* ViewName(View view);

// Whether the plug-in reads (and, with save, writes) in the view: the true
// view needs fltLoadView (and fltSaveView); false with the line to report
// in *message.
bool PluginHasView(const Plugin& plugin, View view, bool save, std::string* message);

// A vector load of path into drawing in the view, and the drawing's scale
// from that same reading in *scale (null: not wanted): one fltLoadView
// (whose host's view from magnification 1 is fltLoad, object for object).
// A plug-in without fltLoadView loads the host's view with fltLoad and
// asks fltScale for the scale, a second reading.  The load's result.
int32_t LoadInView(const Plugin& plugin, const std::string& path, View view, void* drawing, DrawingScale* scale);

// Writes drawing to path: in the host's view with fltSave (inches, format
// 4.3, as a host saves); in the true view with fltSaveView, in the unit
// and magnification of scale.  The save's result.
int32_t SaveInView(const Plugin& plugin, const std::string& path, View view, void* drawing, const DrawingScale& scale);

// How many objects of drawing that save passes over, its coordinates,
// sizes or angles not finite in the file (fltSaveCheck); 0 when the
// plug-in cannot tell.
int64_t PassedOverInView(const Plugin& plugin, void* drawing, View view, const DrawingScale& scale);

} // namespace gerbfilt

#endif
