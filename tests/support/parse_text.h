// A parse of a small Gerber text, in-process: the text goes to a temporary
// file, which ParseGerber reads with the caller's context.
#ifndef TESTS_SUPPORT_PARSE_TEXT_H
#define TESTS_SUPPORT_PARSE_TEXT_H

#include <stdint.h>

#include <string>

#include "Common/parser.h"

namespace testsupport {

// ParseText's result when the temporary file could not be opened.
constexpr int32_t kNotOpened = -100;

// Writes text (exactly as given) to a temporary file and runs ParseGerber
// on it with the context as the caller set it up (ownsDrawing,
// buildObjects, drawing).  The file is closed and removed before the
// return; the context is left to the caller, for TearDownParse.
// ParseGerber's result, or kNotOpened.
int32_t ParseText(ParseContext* context, const std::string& text);

} // namespace testsupport

#endif
