/*
 * Paints a loaded drawing into a temporary bitmap, then streams its pixels to a callback through
 * one reused row buffer. The device context is needed only for the painting, while the bitmap must
 * last until the final row is out.
 */
#include "rows.h"

#include <cstring>
#include <vector>

#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"

namespace gerbfilt {

int32_t PaintRows(void* drawing, int32_t width, int32_t height, bool hardEdges, RowCallback callback,
                  uint64_t userData) {
    BitmapDescription bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    int32_t result = BitmapInit(&bitmap, sizeof bitmap, width, height, 24);
    if (result != 1) return result;
    result = BitmapAllocate(&bitmap, 1);
    if (result != 1) return result;
    void* deviceContext = BitmapCreateDC(&bitmap);
    if (!deviceContext) {
        BitmapFree(&bitmap);
        return FLT_NO_MEMORY;
    }
    BitmapFill(&bitmap, 0);
    DrawingHandle* handle = static_cast<DrawingHandle*>(drawing);
    ViewDefaultA(handle, nullptr, 0);
    ViewDefaultB(handle, 0);
    ViewDefaultC(handle, 0);
    handle->viewLeft = 0;
    handle->viewTop = 0;
    handle->viewRight = width;
    handle->viewBottom = height;
    const int32_t origin[2] = {0, 0};
    SetViewPoint(handle, origin);
    handle->renderFlag = hardEdges ? 1 : 0;
    int32_t painted = PaintDrawing(deviceContext, handle, 1);
    BitmapDeleteDC(deviceContext);
    if (painted < 0) {
        BitmapFree(&bitmap);
        return painted;
    }

    int32_t bytesPerLine = bitmap.bytesPerLine > 0 ? bitmap.bytesPerLine : 0;
    // At least one byte, so that row.data() points at real storage even when the line size is zero
    // or negative.
    std::vector<uint8_t> row(bytesPerLine > 0 ? static_cast<size_t>(bytesPerLine) : 1);
    LoadTargetRecord target;
    std::memset(&target, 0, sizeof target);
    BitmapAccess(&bitmap);
    result = 1;
    for (int32_t i = 0; i < bitmap.height; ++i) {
        // The top picture row is fetched with the highest index: with a height of 100, i = 0 reads
        // row 99.
        BitmapGetRow(&bitmap, row.data(), bitmap.height - 1 - i, bytesPerLine);
        // A picture of a single row is both first and last, so its flags are 3 + 4 + 8 = 15.
        int32_t flags = 3 | (i == 0 ? 4 : 0) | (i == bitmap.height - 1 ? 8 : 0);
        result = callback(0, &target, row.data(), flags, i, 1, userData);
        // The break still reaches the release and free below, and the callback's result is
        // returned unchanged.
        if (result != 1) break;
    }
    BitmapRelease(&bitmap);
    BitmapFree(&bitmap);
    return result;
}

} // namespace gerbfilt
