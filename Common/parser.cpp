// STUB: replaced by the parse context and dispatcher.
#include "parser.h"
int32_t SetUpParse(ParseContext*) { return 1; }
int32_t ParseGerber(ParseContext*, int64_t) { return 0; }
void TearDownParse(ParseContext*) {}
