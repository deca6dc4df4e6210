// STUB: bitmaps follow.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "../../host/ImagingKernel.h"
extern "C" int32_t BitmapInit(void* bitmap, int32_t recordSize, int32_t width, int32_t height, int32_t bitsPerPixel) {return 0;}
extern "C" int32_t BitmapAllocate(void* bitmap, int32_t flags) {return 0;}
extern "C" void BitmapFree(void* bitmap) {}
extern "C" void* BitmapCreateDC(void* bitmap) {return nullptr;}
extern "C" void BitmapDeleteDC(void* deviceContext) {}
extern "C" int32_t BitmapFill(void* bitmap, uint32_t colour) {return 0;}
extern "C" int32_t BitmapAccess(void* bitmap) {return 0;}
extern "C" int32_t BitmapRelease(void* bitmap) {return 0;}
extern "C" int32_t BitmapGetRow(void* bitmap, void* buffer, int32_t row, int32_t count) {return 0;}
