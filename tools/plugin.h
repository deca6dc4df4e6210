// The command-line host's side of the filter interface: loading the
// plug-in at run time (its exports are called through filter_calls.h), a
// drawing of the host's own, and the words for the filter's result codes.
#ifndef TOOLS_PLUGIN_H
#define TOOLS_PLUGIN_H

#include <cstdint>
#include <string>

#include "host/FilterRecords.h"
#include "host/VectorKernel.h"

namespace gerbfilt {

// The plug-in library and its three exports.  Close() (or the destructor)
// unloads it.
class Plugin {
public:
    Plugin() = default;
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Loads the library at path and looks up fltInfo, fltLoad and fltSave;
    // false with a message in *error when it cannot.
    bool Open(const std::string& path, std::string* error);
    void Close();

    FltInfoFunction info = nullptr;
    FltLoadFunction load = nullptr;
    FltSaveFunction save = nullptr;
    // optional, this project's own: null when the plug-in lacks them
    FltScaleFunction scale = nullptr;
    FltSaveCheckFunction saveCheck = nullptr;
    FltLoadViewFunction loadView = nullptr;
    FltSaveViewFunction saveView = nullptr;

private:
    void* handle_ = nullptr;
};

// The first place that holds libgerbfilt.so, when no --plugin is given,
// of these, in this order: beside the executable (the build tree), then
// the library directory of an installed tree: ../LIBDIR as configured,
// ../lib and ../lib/<multiarch>.  When none does, an empty string and a
// message naming every place looked at in *error.
std::string FindPlugin(std::string* error);

// A vector drawing owned by the host: a zeroed handle record set up by
// InitDrawing and released by FreeDrawing.
class OwnedDrawing {
public:
    OwnedDrawing();
    ~OwnedDrawing();
    OwnedDrawing(const OwnedDrawing&) = delete;
    OwnedDrawing& operator=(const OwnedDrawing&) = delete;

    // InitDrawing's result; 1 when the drawing is usable.
    int32_t initResult() const { return initResult_; }
    void* get() { return &handle_; }

private:
    DrawingHandle handle_;
    int32_t initResult_ = 0;
};

// The words for a filter result ("not Gerber text", ...).
std::string ResultMessage(int32_t result);
// A size as --max-memory takes it: digits, then nothing or B, K, M, G or T
// (each also as KB or KiB and so on, in any case; powers of 1024).  False
// for anything else, for 0, and for more than 1 PiB.
bool ParseMemorySize(const std::string& text, uint64_t* bytes);

// "gerbfilt: NAME: MESSAGE (result N)", without a line end.
std::string FailureText(const std::string& name, int32_t result);
// FailureText on standard error.
void ReportFailure(const std::string& name, int32_t result);

// Exit statuses of the tool.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

} // namespace gerbfilt

#endif
