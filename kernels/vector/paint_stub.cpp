// STUB: replaced by the painter.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "../../host/VectorKernel.h"
// Answers each view and painting call with 0 without reading an argument, so a null or stale
// handle gets the same result as a live drawing.
extern "C" int32_t ViewDefaultA(void* drawing, void* unused, int32_t flags) {return 0;}
extern "C" int32_t ViewDefaultB(void* drawing, int32_t flags) {return 0;}
extern "C" int32_t ViewDefaultC(void* drawing, int32_t flags) {return 0;}
extern "C" int32_t SetViewPoint(void* drawing, const int32_t* point) {return 0;}
extern "C" int32_t PaintDrawing(void* deviceContext, void* drawing, int32_t flags) {return 0;}
// Leaves width and height unwritten: after the 0 they still hold the caller's own values.
extern "C" int32_t FitSize(void* drawing, int32_t mode, int32_t* width, int32_t* height) {return 0;}
