// Loading the plug-in, finding it, a drawing of the host's own, and the
// words for the filter's results.
#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The installed library directory, relative to the prefix (or absolute),
// and the platform's multiarch name; both come from the build.
#ifndef GERBFILT_INSTALL_LIBDIR
#define GERBFILT_INSTALL_LIBDIR "lib"
#endif
#ifndef GERBFILT_MULTIARCH
#define GERBFILT_MULTIARCH ""
#endif

namespace gerbfilt {

// Function pointers copied out of this object are dead once it is destroyed, as the library goes
// with it.
Plugin::~Plugin() {
    Close();
}

// Whatever was open is closed first, so after a failure the object is empty and does not keep the
// earlier plug-in.
bool Plugin::Open(const std::string& path, std::string* error) {
    Close();
    // RTLD_NOW resolves the library's symbols here, so a missing one fails the load and not a
    // later call. RTLD_LOCAL keeps its names out of the lookups of other libraries.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror may return null, and its text lasts only until a later dl call, so it is copied
        // into the message at once.
        const char* why = dlerror();
        *error = "cannot load the plug-in " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    info = reinterpret_cast<FltInfoFunction>(dlsym(handle_, "fltInfo"));
    load = reinterpret_cast<FltLoadFunction>(dlsym(handle_, "fltLoad"));
    save = reinterpret_cast<FltSaveFunction>(dlsym(handle_, "fltSave"));
    // our own plug-in's extra exports; another plug-in may lack them
    scale = reinterpret_cast<FltScaleFunction>(dlsym(handle_, "fltScale"));
    // A missing optional export leaves null here and is no error, so callers must test these
    // pointers before use.
    saveCheck = reinterpret_cast<FltSaveCheckFunction>(dlsym(handle_, "fltSaveCheck"));
    loadView = reinterpret_cast<FltLoadViewFunction>(dlsym(handle_, "fltLoadView"));
    saveView = reinterpret_cast<FltSaveViewFunction>(dlsym(handle_, "fltSaveView"));
    // Checked after all lookups; Close then also clears the pointers that were found.
    if (!info || !load || !save) {
        *error = "the plug-in " + path + " does not export fltInfo, fltLoad and fltSave";
        Close();
        return false;
    }
    return true;
}

// May be called repeatedly. The pointers lead into the library's code, so they are cleared
// together with the handle.
void Plugin::Close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    info = nullptr;
    load = nullptr;
    save = nullptr;
    scale = nullptr;
    saveCheck = nullptr;
    loadView = nullptr;
    saveView = nullptr;
}

// The directory of the running executable, with its trailing slash; empty
// when it cannot be told.
static std::string ExecutableDirectory() {
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length; -1 for
    // an error is caught by the next test.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// The places FindPlugin looks at, in order, duplicates left out.
static std::vector<std::string> PluginCandidates() {
    const std::string name = "libgerbfilt.so";
    std::string dir = ExecutableDirectory();
    std::vector<std::string> candidates;
    // Paths are compared as text, without resolving .. or links.
    auto add = [&candidates](const std::string& path) {
        for (const std::string& known : candidates)
            if (known == path) return;
        candidates.push_back(path);
    };
    add(dir + name);
    // The places below start from the executable's directory, so without it the bare name is the
    // only candidate.
    if (dir.empty()) return candidates;
    // An absolute directory is used as it is. A relative one is taken from the executable's
    // parent: lib64 with /usr/bin/ gives /usr/bin/../lib64/libgerbfilt.so.
    std::string libdir = GERBFILT_INSTALL_LIBDIR;
    if (!libdir.empty() && libdir[0] == '/')
        add(libdir + "/" + name);
    else if (!libdir.empty())
        add(dir + "../" + libdir + "/" + name);
    // When the configured directory is lib, this is the same path again and add drops it.
    add(dir + "../lib/" + name);
    std::string multiarch = GERBFILT_MULTIARCH;
    if (!multiarch.empty()) add(dir + "../lib/" + multiarch + "/" + name);
    return candidates;
}

// Only existence is tested; whether the file loads and has the needed exports is found out by
// Plugin::Open.
std::string FindPlugin(std::string* error) {
    std::vector<std::string> candidates = PluginCandidates();
    for (const std::string& path : candidates)
        if (access(path.c_str(), F_OK) == 0) return path;
    std::string places;
    for (const std::string& path : candidates) places += (places.empty() ? "" : ", ") + path;
    *error = "cannot find the plug-in libgerbfilt.so (looked for " + places + "); give its path with --plugin";
    return std::string();
}

OwnedDrawing::OwnedDrawing() {
    // Zeroed before InitDrawing, so that the destructor can rely on state being unset if the call
    // never filled it.
    std::memset(&handle_, 0, sizeof handle_);
    initResult_ = InitDrawing(&handle_);
}

OwnedDrawing::~OwnedDrawing() {
    // Goes by state and not by initResult_, so a handle that was filled is released even when the
    // result was a failure.
    if (handle_.state) FreeDrawing(&handle_);
}

std::string ResultMessage(int32_t result) {
    switch (result) {
        case FLT_SUCCESS: return "success";
        case FLT_NOTHING: return "nothing to draw, or a malformed command";
        case FLT_NO_MEMORY: return "out of memory, or the file asks for more than --max-memory";
        case FLT_WRITE_FAILED: return "write failed";
        case FLT_NOT_SUPPORTED: return "not Gerber text";
        case FLT_NO_DRAWING: return "no drawing";
        case FLT_OPEN_FAILED: return "cannot open file";
        default: return "kernel failure";
    }
}

std::string FailureText(const std::string& name, int32_t result) {
    // The number is added because several unlisted results share the words "kernel failure".
    return "gerbfilt: " + name + ": " + ResultMessage(result) + " (result " + std::to_string(result) + ")";
}

bool ParseMemorySize(const std::string& text, uint64_t* bytes) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Fifteen digits always fit in 64 bits, so stoull cannot throw.
    if (digits == 0 || digits > 15) return false;
    uint64_t value = std::stoull(text.substr(0, digits));
    std::string unit = text.substr(digits);
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Zero marks an unknown unit. Fractions end up there too: 1.5G leaves .5G as its unit.
    uint64_t scale = 0;
    if (unit.empty() || unit == "B")
        scale = 1;
    else if (unit == "K" || unit == "KB" || unit == "KIB")
        scale = 1ull << 10;
    else if (unit == "M" || unit == "MB" || unit == "MIB")
        scale = 1ull << 20;
    else if (unit == "G" || unit == "GB" || unit == "GIB")
        scale = 1ull << 30;
    else if (unit == "T" || unit == "TB" || unit == "TIB")
        scale = 1ull << 40;
    // The limit is divided, not the value multiplied, so the test itself cannot overflow: 1024T
    // just passes and 1025T is refused.
    if (scale == 0 || value == 0 || value > (1ull << 50) / scale) return false;
    *bytes = value * scale;
    return true;
}

void ReportFailure(const std::string& name, int32_t result) {
    // The text is passed as an argument and not as the format, so a percent sign in a file name
    // prints as it is.
    std::fprintf(stderr, "%s\n", FailureText(name, result).c_str());
}

} // namespace gerbfilt
