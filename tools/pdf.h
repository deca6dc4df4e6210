// A picture as PDF: a page of the board's size.
#ifndef TOOLS_PDF_H
#define TOOLS_PDF_H

#include <string>
#include <vector>

#include "frames.h"
#include "output.h"
#include "paint.h"
#include "pictureoptions.h"

namespace gerbfilt {

// The picture as PDF at the artwork's real size, a page as many points as
// the artwork is inches times 72.  The layers are painted with the frame's
// pixels (so that hairlines are as thin as on the PNG of the same options)
// scaled to the page.  Cairo 1.16 shows a layer that erases (clear shapes
// over other layers) as an image.  false with *reason when it could not
// be written.
bool WritePdf(OutputFile* file, const Frame& frame, std::vector<PictureLayer>& layers, const RenderOptions& options,
              const Rgb& background, bool mirror, std::string* reason);

} // namespace gerbfilt

#endif
