#include "progress.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gerbfilt {

// A single file of this size or more gets a bar of its own.
static const uint64_t kLargeFile = 8u << 20;

static uint64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool WantProgress(bool quiet, const std::vector<std::string>& files) {
    if (quiet || !isatty(STDERR_FILENO)) return false;
    if (files.size() > 1) return true;
    return !files.empty() && FileSize(files[0]) >= kLargeFile;
}

Progress::Progress(bool enabled, const std::vector<std::string>& files) : enabled_(enabled) {
    if (!enabled_) return;
    for (const std::string& file : files) {
        char resolved[PATH_MAX];
        paths_.push_back(realpath(file.c_str(), resolved) ? std::string(resolved) : file);
        sizes_.push_back(FileSize(file));
        totalBytes_ += sizes_.back();
    }
    thread_ = std::thread(&Progress::Run, this);
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void Progress::Begin(size_t index) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = static_cast<long>(index);
    currentBytes_ = 0;
    descriptor_ = -1;
    Draw();
}

void Progress::End(size_t index) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < sizes_.size()) doneBytes_ += sizes_[index];
    ++done_;
    current_ = -1;
    currentBytes_ = 0;
    Draw();
}

void Progress::Print(const std::string& line) {
    if (!enabled_) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "\r\033[K%s\n", line.c_str());
    Draw();
}

void Progress::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (stop_) break;
        if (current_ >= 0) {
            uint64_t position = ReadPosition();
            if (position > currentBytes_) currentBytes_ = position;
        }
        Draw();
    }
}

// The position of the descriptor open on the current file, 0 when none.
uint64_t Progress::ReadPosition() {
    const std::string& path = paths_[static_cast<size_t>(current_)];
    char link[PATH_MAX];
    auto opensFile = [&](int fd) {
        std::string name = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
        return n > 0 && path.compare(0, std::string::npos, link, static_cast<size_t>(n)) == 0;
    };
    if (descriptor_ < 0 || !opensFile(descriptor_)) {
        descriptor_ = -1;
        DIR* dir = opendir("/proc/self/fd");
        if (!dir) return 0;
        while (struct dirent* entry = readdir(dir)) {
            int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            if (opensFile(fd)) {
                descriptor_ = fd;
                break;
            }
        }
        closedir(dir);
        if (descriptor_ < 0) return 0;
    }
    std::string info = "/proc/self/fdinfo/" + std::to_string(descriptor_);
    std::FILE* file = std::fopen(info.c_str(), "r");
    if (!file) return 0;
    unsigned long long position = 0;
    if (std::fscanf(file, "pos: %llu", &position) != 1) position = 0;
    std::fclose(file);
    return position;
}

void Progress::Draw() {
    uint64_t bytes = doneBytes_;
    if (current_ >= 0) {
        uint64_t size = sizes_[static_cast<size_t>(current_)];
        bytes += currentBytes_ < size ? currentBytes_ : size;
    }
    double fraction = totalBytes_ ? static_cast<double>(bytes) / static_cast<double>(totalBytes_)
                                  : (paths_.empty() ? 1.0 : static_cast<double>(done_) / paths_.size());
    const int width = 30;
    int filled = static_cast<int>(fraction * width + 0.5);
    if (filled > width) filled = width;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\r[%s] %zu/%zu files, %.1f of %.1f MB\033[K", bar, done_, paths_.size(),
                 static_cast<double>(bytes) / 1e6, static_cast<double>(totalBytes_) / 1e6);
    std::fflush(stderr);
}

}  // namespace gerbfilt
