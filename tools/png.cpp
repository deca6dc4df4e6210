// PNG output.  libpng reports errors by longjmp, so each call into it
// stands in a function of its own whose frame holds nothing but plain
// data.  The bytes go to the output file through a write callback; errors
// and warnings go to callbacks that keep the text instead of printing it.
#include "png.h"

#include <png.h>

#include <csetjmp>

namespace gerbfilt {

namespace {

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
    PngWriter* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (!writer->out()->Write(data, length)) png_error(png, "write failed");
}

// The output file buffers itself; it is emptied by Commit.
void FlushBytes(png_structp png) {
    (void)png;
}

void KeepError(png_structp png, png_const_charp message) {
    PngWriter* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    writer->SetLibraryMessage(message);
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

// Sets up the header; 1 on success.
int StartPng(png_structp png, png_infop info, PngWriter* writer, int32_t width, int32_t height, bool alpha) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, writer, WriteBytes, FlushBytes);
    // Board artwork is large flat areas: the lightest compression level
    // with the up filter is several times faster than the defaults and
    // nearly as small (a dense 2000 x 2000 layer: 700 KB against 680 KB
    // at level 3, in half the time).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return 1;
}

int PutRow(png_structp png, const uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_write_row(png, const_cast<png_bytep>(row));
    return 1;
}

int EndPng(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_write_end(png, nullptr);
    return 1;
}

} // namespace

PngWriter::~PngWriter() {
    Destroy();
}

void PngWriter::Destroy() {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    png_ = nullptr;
    info_ = nullptr;
}

std::string PngWriter::reason() const {
    if (out_ && !out_->reason().empty()) return out_->reason();
    return libraryMessage_.empty() ? std::string("the PNG could not be made") : libraryMessage_;
}

bool PngWriter::Open(OutputFile* out, int32_t width, int32_t height, std::string* reason, bool alpha) {
    Destroy();
    out_ = out;
    height_ = height;
    rows_ = 0;
    failed_ = false;
    libraryMessage_.clear();
    if (width <= 0 || height <= 0) {
        *reason = "a picture needs at least one pixel each way";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, KeepError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_ = png;
    info_ = info;
    if (!png || !info || !StartPng(png, info, this, width, height, alpha)) {
        *reason = this->reason();
        Destroy();
        return false;
    }
    return true;
}

bool PngWriter::WriteRow(const uint8_t* rgb) {
    if (!png_ || failed_ || rows_ >= height_) return false;
    if (!PutRow(static_cast<png_structp>(png_), rgb)) {
        failed_ = true;
        return false;
    }
    ++rows_;
    return true;
}

bool PngWriter::Finish(std::string* reason) {
    if (!png_ || failed_ || rows_ != height_) {
        *reason = failed_ || !png_ ? this->reason() : std::string("the picture is incomplete");
        Destroy();
        return false;
    }
    int ok = EndPng(static_cast<png_structp>(png_));
    if (!ok) *reason = this->reason();
    Destroy();
    return ok != 0;
}

void PngWriter::Abandon() {
    Destroy();
}

} // namespace gerbfilt
