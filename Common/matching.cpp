// STUB: replaced by the macro binding.
#include "matching.h"
#include "parser.h"
int32_t SelectWithG54(ParseContext*) { return 1; }
int32_t BindAndSelect(ParseContext*, int32_t) { return 1; }
int32_t BindApertureToMacro(Aperture*, ApertureMacro*) { return 1; }
double EvaluateModifier(Aperture*, ApertureMacro*) { return EndOfValues; }
