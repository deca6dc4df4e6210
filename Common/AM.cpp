// STUB: replaced by the aperture macros.
#include "AM.h"
#include "parser.h"
int32_t AppendMacro(ParseContext*) { return 1; }
int32_t DefineMacro(ParseContext*) { return 1; }
int32_t ReadMacroName(ParseContext*, ApertureMacro*) { return 1; }
int32_t ReadMacroBody(ParseContext*, ApertureMacro*) { return 1; }
ApertureMacro* FindMacro(const MacroList*, const char*) { return nullptr; }
void ReleaseMacro(ApertureMacro*) {}
