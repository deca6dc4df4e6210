// STUB: replaced by the writer.
#include "writer.h"
int32_t SaveDrawing(void*, const char*) { return -14; }
