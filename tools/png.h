// Writing an 8-bit RGB picture as a PNG file with libpng, row by row, so
// that a rendered picture never has to be held whole.
#ifndef TOOLS_PNG_H
#define TOOLS_PNG_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace gerbfilt {

// One PNG being written.  Open, then WriteRow once per row, top first,
// then Finish.  The rows go to a file beside the target that Finish
// renames into place; a writer destroyed without a successful Finish
// removes it, so a failure never leaves a partial picture.
class PngWriter {
public:
    PngWriter() = default;
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Creates path for width x height pixels; false with *error set.
    bool Open(const std::string& path, int32_t width, int32_t height, std::string* error);
    // Writes one row of width x 3 bytes (R, G, B); false when it failed.
    bool WriteRow(const uint8_t* rgb);
    // Ends the file; true when every row was written and the file closed.
    bool Finish(std::string* error);
    // Closes and removes the file.
    void Abandon();

    int32_t rowsWritten() const { return rows_; }

private:
    void Destroy();

    std::string path_;           // where the finished picture goes
    std::string partPath_;       // written first, renamed to path_ by Finish
    std::FILE* file_ = nullptr;  // owned while writing
    void* png_ = nullptr;        // png_structp, owned
    void* info_ = nullptr;       // png_infop, owned
    int32_t height_ = 0;
    int32_t rows_ = 0;
    bool failed_ = false;
};

}  // namespace gerbfilt

#endif
