// STUB: replaced by flashes, strokes and the macro walk.
#include "primitives.h"
#include "AD.h"
#include "shape.h"
#include "state.h"
int32_t ExecuteOperation(void*, Aperture*, GraphicsState*, RegionContour*) { return 1; }
int32_t ApplyStandardAperture(void*, Aperture*, GraphicsState*, int32_t) { return 1; }
int32_t StrokeWithWidths(void*, GraphicsState*, int32_t, int32_t) { return 1; }
int32_t AddStrokeLine(void*, GraphicsState*, int32_t, int32_t) { return 1; }
int32_t FlashCircle(void*, GraphicsState*, double, int32_t) { return 1; }
int32_t FlashRectangle(void*, GraphicsState*, double, double, int32_t) { return 1; }
int32_t FlashObround(void*, GraphicsState*, double, double) { return 1; }
int32_t FlashRegularPolygon(void*, GraphicsState*, double, double, double, int32_t, double) { return 1; }
void SweepRectangle(const GraphicsState*, double, VectorPoint*) {}
int32_t DrawMacro(void*, Aperture*, GraphicsState*, int32_t) { return 1; }
int32_t DrawPrimitive(void*, GraphicsState*, int32_t, const double*, int32_t, int32_t, int32_t) { return 1; }
