// STUB: replaced by the shape builders, arcs and regions.
#include "shape.h"
#include "state.h"
int32_t DarkFlag(int32_t, int32_t, int32_t) { return 1; }
void MakePen(void*, const GraphicsState*, int32_t, int32_t, int32_t, PenDescriptor*) {}
void MakeBrush(void*, int32_t, BrushDescriptor*) {}
int32_t CreateDefaultLayer(void*) { return 1; }
int32_t AddLineObject(void*, GraphicsState*, double, double, double, double, int32_t, int32_t, double, int32_t) { return 1; }
int32_t AddRectangleObject(void*, GraphicsState*, double, double, double, double, double, int32_t) { return 1; }
int32_t AddPolygonObject(void*, GraphicsState*, VectorPoint*, int32_t, double, int32_t) { return 1; }
int32_t AddCircleObject(void*, GraphicsState*, double, double, double, int32_t) { return 1; }
int32_t AddArcObject(void*, GraphicsState*, double, double, double, double, double, double, int32_t, int32_t, int32_t) { return 1; }
int32_t AddChordObject(void*, GraphicsState*, double, double, double, double, double, int32_t) { return 1; }
int32_t DrawArc(void*, GraphicsState*, double, double, double, double, double, double, double, int32_t, int32_t, uint32_t, int32_t, int32_t) { return 1; }
int32_t StartRegionContour(RegionContour*, GraphicsState*) { return 1; }
int32_t AdvanceRegionContour(void*, RegionContour*, GraphicsState*) { return 1; }
int32_t EndRegion(void*, RegionContour*, GraphicsState*) { return 1; }
void ReleaseRegion(RegionContour*) {}
