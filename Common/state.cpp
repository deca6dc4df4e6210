// STUB: replaced by the graphics state.
#include "state.h"
#include "parser.h"
void ResetGraphicsState(GraphicsState* s, int32_t b) { *s = GraphicsState(); s->buildObjects = b; }
double ReadNumber(ParseContext*, int32_t, int32_t) { return -9.0; }
double ConvertCoordinate(const GraphicsState*, double v, int32_t) { return v; }
void SetArcCentre(GraphicsState*, double, int32_t) {}
void SyncUnchangedAxis(GraphicsState*, int32_t, int32_t) {}
void FinishCoordinates(GraphicsState*, int32_t, int32_t) {}
int32_t ParseCoordinateBlock(ParseContext*, RegionContour*) { return 1; }
int32_t SelectByDCode(ParseContext*, RegionContour*) { return 1; }
