// STUB: replaced by the aperture definitions.
#include "AD.h"
#include "parser.h"
int32_t AppendAperture(ParseContext*) { return 1; }
int32_t DefineAperture(ParseContext*) { return 1; }
Aperture* FindAperture(const ApertureTable*, int32_t) { return nullptr; }
void SelectAperture(Aperture* a, ParseContext* c) { c->currentAperture = a; }
void ReleaseBlock(void**, int32_t, const wchar_t*) {}
int32_t ReadApertureTemplate(ParseContext*, Aperture*) { return 1; }
int32_t ReadApertureParameters(ParseContext*, Aperture*) { return 1; }
double ReadParameterValue(ParseContext*) { return EndOfValues; }
void AdjustMagnification(ParseContext*, Aperture*) {}
void ReleaseAperture(Aperture*) {}
