// Writing an 8-bit RGB picture as PNG with libpng, row by row, so that a
// rendered picture never has to be held whole.
#ifndef TOOLS_PNG_H
#define TOOLS_PNG_H

#include <cstdint>
#include <string>

#include "output.h"

namespace gerbfilt {

// One PNG being written into an output file.  Open, then WriteRow once per
// row, top first, then Finish; the caller commits the output file after.
// libpng's own messages are kept, never printed: a failure is one reason,
// the output file's when a write failed.
class PngWriter {
public:
    PngWriter() = default;
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Starts a picture of width x height pixels in out (which must outlive
    // the writer), with an alpha channel when alpha is set; false with
    // *reason set.
    bool Open(OutputFile* out, int32_t width, int32_t height, std::string* reason, bool alpha = false);
    // Writes one row of width x 3 bytes (R, G, B), or x 4 (R, G, B, A)
    // with alpha; false when it failed.
    bool WriteRow(const uint8_t* rgb);
    // Ends the picture; true when every row was written.
    bool Finish(std::string* reason);
    // Drops libpng's state (the output file is the caller's to abandon).
    void Abandon();

    int32_t rowsWritten() const { return rows_; }
    // Why the last call failed.
    std::string reason() const;

    // For libpng's callbacks.
    OutputFile* out() const { return out_; }
    void SetLibraryMessage(const char* text) { libraryMessage_ = text ? text : ""; }

private:
    void Destroy();

    OutputFile* out_ = nullptr; // not owned
    void* png_ = nullptr;       // png_structp, owned
    void* info_ = nullptr;      // png_infop, owned
    int32_t height_ = 0;
    int32_t rows_ = 0;
    bool failed_ = false;
    std::string libraryMessage_; // libpng's last error text
};

} // namespace gerbfilt

#endif
