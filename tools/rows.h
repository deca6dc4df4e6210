// The kernel's raster painting of a drawing the host already holds, row by
// row: what a raster load does with the drawing it reads, for a drawing
// loaded once in vector mode, so that a picture whose size follows from the
// drawing (its extent, its real size) needs no second reading of the file.
#ifndef TOOLS_ROWS_H
#define TOOLS_ROWS_H

#include <cstdint>

#include "host/FilterRecords.h"

namespace gerbfilt {

// Paints drawing into a 24-bit bitmap of width x height through the
// kernels, as a raster load paints its own (filled with colour 0, the
// drawing fitted in with its proportions kept, centred, y upwards, hard
// edges when asked), and hands the rows to callback as a raster load
// delivers them: top row first, numbered from 0, flags 3 plus 4 on the
// first and 8 on the last.  The drawing's view rectangle and render flag
// are set for the painting.  The callback's last result (1 for a bitmap
// without rows); the kernel's result when the description or the pixels
// cannot be had, -1 without a device context, a negative result of the
// painting (no rows go out then).
int32_t PaintRows(void* drawing, int32_t width, int32_t height, bool hardEdges, RowCallback callback,
                  uint64_t userData);

} // namespace gerbfilt

#endif
