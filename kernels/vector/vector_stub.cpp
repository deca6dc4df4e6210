// STUB: replaced by the kernel implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "../../host/VectorKernel.h"
// Gives each vector kernel entry point a body that ignores its arguments and returns zero, or a
// null pointer for the path getter. No state is kept between calls, so they can run in any order
// and a drawing record stays exactly as the caller set it up. C linkage keeps the symbol names
// unmangled, so a library exporting the same plain names can take their place.
extern "C" int32_t InitDrawing(void* drawing) {return 0;}
extern "C" int32_t PrepareDrawing(void* drawing) {return 0;}
extern "C" int32_t FreeDrawing(void* drawing) {return 0;}
extern "C" int32_t CopyDrawing(void* target, const void* source, int32_t flags) {return 0;}
extern "C" int32_t PrepareLoadTarget(void* drawing, int32_t flags) {return 0;}
// layerOut is not written, so a caller that reads it afterwards sees whatever it stored there
// before the call.
extern "C" int32_t AddLayer(void* drawing, const LayerDescriptor* layer, void** layerOut, int32_t flags) {return 0;}
extern "C" int32_t SetActiveLayer(void* drawing, void* layer) {return 0;}
extern "C" int32_t GetActiveLayer(void* drawing, void** layerOut) {return 0;}
extern "C" int32_t InitObjectDescriptor(void* descriptor) {return 0;}
extern "C" int32_t AddObject(void* drawing, void* layer, int32_t type, const void* descriptor, void** objectOut) {return 0;}
extern "C" int32_t RotateObject(void* drawing, const VectorPoint* rotation, void* object, int32_t flags, int32_t mode) {return 0;}
extern "C" uint32_t GetBackgroundColor(void* drawing) {return 0;}
// The colour is not stored: after setting 0xFF, GetBackgroundColor still returns 0.
extern "C" int32_t SetBackgroundColor(void* drawing, uint32_t colour) {return 0;}
// visit is never called, so a counter passed through user keeps its starting value; one starting
// at 0 agrees with GetObjectCount.
extern "C" int32_t EnumerateObjects(void* drawing, ObjectVisitor visit, void* user, int32_t flags) {return 0;}
extern "C" int32_t GetObjectData(void* drawing, void* object, int32_t type, void* record) {return 0;}
extern "C" int32_t FreeObjectData(int32_t type, void* record) {return 0;}
extern "C" int32_t SetObjectData(void* drawing, void* object, int32_t type, const void* record) {return 0;}
extern "C" int32_t GetPenInfo(const PenDescriptor* pen, PenInfo* info) {return 0;}
extern "C" int32_t GetBrushInfo(const BrushDescriptor* brush, BrushInfo* info) {return 0;}
extern "C" KernelPath* GetObjectPath(void* drawing, void* object) {return nullptr;}
extern "C" int32_t BuildPath(const void* record, KernelPath* path) {return 0;}
extern "C" int32_t FreePath(KernelPath* path) {return 0;}
extern "C" int32_t CopyPoint(VectorPoint* target, const VectorPoint* source) {return 0;}
extern "C" int32_t GetLayerCount(void* drawing) {return 0;}
// name is left untouched, without even a terminator, whatever the capacity.
extern "C" int32_t GetLayerName(void* drawing, int32_t index, uint16_t* name, int32_t capacity) {return 0;}
extern "C" int32_t GetObjectLayer(void* drawing, void* object) {return 0;}
extern "C" int64_t GetObjectCount(void* drawing) {return 0;}
extern "C" int32_t GetDrawingExtent(void* drawing, double* box) {return 0;}
