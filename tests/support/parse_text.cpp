/*
 * Hands in-memory text to the handle-based parser through a temporary file that lasts for one
 * call.
 */
#include "support/parse_text.h"

#include <stdio.h>

#include "host/ImagingKernel.h"
#include "support/corpus.h"

namespace testsupport {

int32_t ParseText(ParseContext* context, const std::string& text) {
    std::string path = WriteTempFile(text);
    int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    int32_t result = kNotOpened;
    if (handle != -1) {
        result = ParseGerber(context, handle);
        FileClose(handle);
    }
    // Runs after a failed open too, so no file is left behind.
    remove(path.c_str());
    return result;
}

} // namespace testsupport
