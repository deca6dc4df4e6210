// STUB: replaced by the entry points.
#include "gbr.h"
#include "parser.h"
#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT int32_t fltInfo(FilterInfoRecord*) { return -9; }
EXPORT int32_t fltLoad(FilterLoadRecord*) { return -9; }
EXPORT int32_t fltSave(FilterSaveRecord*) { return -9; }
int32_t RenderDrawing(FilterLoadRecord*, ParseContext*) { return 1; }
int32_t DeliverRows(uint64_t, LoadTargetRecord*, void*, RowCallback, uint64_t) { return 1; }
