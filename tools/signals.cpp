#include "signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace gerbfilt {

namespace {

// A run has at most a few files in flight: one output and the copies of
// the inputs that are not regular files.
const int kEntries = 64;

// No initializers: the list is zero as every static record is, and it is
// not written at the start (an initializer would touch all its pages).
struct Entry {
    std::atomic<int> listed; // 1 while path names a file to remove
    std::atomic<int> files;  // a folder: its files 1 ... files go with it; -1 for a file (set when listed)
    char path[PATH_MAX];     // written only while listed is 0
};

// Removes the folder's files 1 ... count and the folder: paths made by
// hand, as a signal handler may.
void RemoveFolder(const Entry& entry, int count) {
    char path[PATH_MAX + 16];
    size_t length = std::strlen(entry.path);
    std::memcpy(path, entry.path, length);
    path[length] = '/';
    for (int k = 1; k <= count; ++k) {
        char digits[16];
        int n = 0;
        for (int v = k; v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        for (int d = 0; d < n; ++d) path[length + 1 + d] = digits[n - 1 - d];
        path[length + 1 + n] = '\0';
        unlink(path);
    }
    rmdir(entry.path);
}

Entry gEntries[kEntries];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the list without locks");

void RemoveListedFiles(int signal) {
    int saved = errno;
    for (Entry& entry : gEntries) {
        if (!entry.listed.load(std::memory_order_acquire)) continue;
        int files = entry.files.load(std::memory_order_acquire);
        if (files < 0)
            unlink(entry.path);
        else
            RemoveFolder(entry, files);
    }
    errno = saved;
    // The handler was reset to the default as it was entered: the signal,
    // sent again, ends the process once this handler returns.
    raise(signal);
}

sigset_t TheSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

} // namespace

void RemoveListedFilesOnSignals() {
    for (int signal : kSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = RemoveListedFiles;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other); // one handler at a time
        struct sigaction before;
        // a signal that the run was started ignoring stays ignored (nohup)
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t set = TheSignals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int ListForRemoval(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kEntries; ++i) {
        Entry& entry = gEntries[i];
        if (entry.listed.load(std::memory_order_relaxed)) continue;
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.files.store(-1, std::memory_order_relaxed);
        entry.listed.store(1, std::memory_order_release);
        return i;
    }
    return -1;
}

int ListFolderForRemoval(const std::string& path) {
    int entry = ListForRemoval(path);
    if (entry >= 0) gEntries[entry].files.store(0, std::memory_order_release);
    return entry;
}

void SetListedFiles(int entry, int count) {
    if (entry >= 0 && entry < kEntries) gEntries[entry].files.store(count, std::memory_order_release);
}

void Unlist(int entry) {
    if (entry >= 0 && entry < kEntries) gEntries[entry].listed.store(0, std::memory_order_release);
}

} // namespace gerbfilt
