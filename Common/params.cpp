// STUB: replaced by the parameter handlers.
#include "params.h"
#include "parser.h"
int32_t ReadAxisSelect(ParseContext*) { return 1; }
int32_t ReadFormatStatement(ParseContext*) { return 1; }
int32_t ReadInputOffset(ParseContext*) { return 1; }
int32_t ReadImagePolarity(ParseContext*) { return 1; }
int32_t ReadImageRotation(ParseContext*) { return 1; }
int32_t ReadLayerPolarity(ParseContext*) { return 1; }
int32_t ReadMirrorImage(ParseContext*) { return 1; }
int32_t ReadUnitMode(ParseContext*) { return 1; }
int32_t ReadOffset(ParseContext*) { return 1; }
int32_t ReadScaleFactor(ParseContext*) { return 1; }
int32_t SkipParameter(ParseContext*) { return 1; }
