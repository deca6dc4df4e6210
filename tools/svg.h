// A picture as SVG: physical width and height, the viewBox in the first
// layer's drawing units, each layer its colour through a luminance mask of
// its coverage.
#ifndef TOOLS_SVG_H
#define TOOLS_SVG_H

#include <string>
#include <vector>

#include "frames.h"
#include "output.h"
#include "paint.h"
#include "pictureoptions.h"

namespace gerbfilt {

// The picture as SVG at the artwork's real size, every layer a rectangle
// of its colour seen through a luminance mask of its coverage: clear
// shapes erase only their own layer, and alpha counts once, all as vector
// shapes (cairo 1.16 would turn an erasing layer into an image).  The
// width and height are physical, the viewBox in the first layer's drawing
// units, the layers drawn in pixels scaled to them.  false with *reason
// when it could not be written.
bool WriteSvgPicture(OutputFile* file, const Frame& frame, std::vector<PictureLayer>& layers,
                     const RenderOptions& options, const Rgb& background, bool mirror, std::string* reason);

} // namespace gerbfilt

#endif
