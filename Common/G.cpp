// STUB: replaced by the G-code handler.
#include "G.h"
#include "parser.h"
int32_t ApplyGCode(ParseContext*, RegionContour*, int32_t) { return 1; }
