// The imaging kernel's FileOpen, counted.  Preloaded (LD_PRELOAD) before the
// kernel, it appends a line to the file that GERBFILT_OPENS_LOG names for
// every open of the file that GERBFILT_OPENS_OF names, then opens as the
// kernel does.  The command-line tests count so how many times a command
// reads its input: every reading of a file by the filter opens it.
#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Whether the two paths name one file (both resolved when they can be).
bool SameFile(const char* a, const char* b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    if (realpath(a, ra) == nullptr || realpath(b, rb) == nullptr) return strcmp(a, b) == 0;
    return strcmp(ra, rb) == 0;
}

} // namespace

extern "C" int64_t FileOpen(const char* path, int32_t flags, int32_t mode) {
    using Open = int64_t (*)(const char*, int32_t, int32_t);
    Open open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "FileOpen"));
    const char* watched = getenv("GERBFILT_OPENS_OF");
    const char* log = getenv("GERBFILT_OPENS_LOG");
    if (path != nullptr && watched != nullptr && log != nullptr && SameFile(path, watched)) {
        FILE* out = fopen(log, "a");
        if (out != nullptr) {
            fputs("open\n", out);
            fclose(out);
        }
    }
    return open != nullptr ? open(path, flags, mode) : -1;
}
