// STUB: replaced by the source reader.
#include "file.h"
#include "parser.h"
int32_t OpenReader(SourceReader*, int64_t) { return -1; }
void ResetBlock(SourceReader*) {}
int32_t FillBlock(SourceReader*) { return -7; }
char CurrentChar(const SourceReader*) { return 0; }
char PreviousChar(SourceReader*) { return 0; }
char Advance(SourceReader*) { return 0; }
int32_t StepBack(SourceReader*) { return 2; }
void CloseReader(SourceReader*) {}
int32_t IsSignificant(ParseContext*) { return 0; }
int32_t SkipWhitespace(ParseContext*) { return 0; }
int32_t SkipComment(ParseContext*) { return 0; }
int32_t SkipToD(ParseContext*) { return 0; }
int32_t ReadInteger(ParseContext*, int32_t) { return -9; }
