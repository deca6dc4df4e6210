/*
 * Keeps a one-line bar on standard error up to date while another thread does the work. The
 * working thread reports files and steps, and a second thread, started by the constructor, wakes
 * about ten times a second to poll the read position and redraw. Both sides share the counters
 * under one non-recursive mutex: the public calls take it, and the helpers expect it held and must
 * not lock again. A file has to be begun before its steps or rows count, since without a current
 * file those reports are dropped. Files weigh by their bytes, and steps by their share within a
 * file.
 */
#include "progress.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gerbfilt {

// A single file of this size or more gets a bar of its own.
static const uint64_t kLargeFile = 8u << 20;

// A missing file, a pipe or a directory counts as 0 bytes. It then adds nothing to the byte total,
// and the code that divides by a size tests for 0 first.
static uint64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool WantProgress(bool quiet, const std::vector<std::string>& files) {
    // Output sent to a file or pipe would otherwise fill up with carriage returns and escape
    // codes.
    if (quiet || !isatty(STDERR_FILENO)) return false;
    if (files.size() > 1) return true;
    return !files.empty() && FileSize(files[0]) >= kLargeFile;
}

Progress::Progress(bool enabled, const std::vector<std::string>& files) : enabled_(enabled) {
    if (!enabled_) return;
    for (const std::string& file : files) {
        char resolved[PATH_MAX];
        // The links under /proc/self/fd hold resolved absolute paths, so a relative or symlinked
        // name would not match them in ReadPosition. A name that cannot be resolved is kept as
        // given.
        paths_.push_back(realpath(file.c_str(), resolved) ? std::string(resolved) : file);
        sizes_.push_back(FileSize(file));
        totalBytes_ += sizes_.back();
    }
    // Started last, because Run reads paths_ and sizes_, which do not change afterwards.
    thread_ = std::thread(&Progress::Run, this);
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // The lock is released before the join: Run must take it again to leave its wait, so joining
    // with it held would hang.
    wake_.notify_all();
    thread_.join();
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void Progress::Begin(size_t index) {
    Begin(index, {{Work::Reading, 1.0}});
}

void Progress::Begin(size_t index, const std::vector<ProgressStep>& steps) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = static_cast<long>(index);
    currentBytes_ = 0;
    lastPosition_ = 0;
    seenOpen_ = false;
    descriptor_ = -1;
    steps_ = steps.empty() ? std::vector<ProgressStep>{{Work::Reading, 1.0}} : steps;
    step_ = 0;
    stepsDone_ = 0;
    stepStart_ = Clock::now();
    readingSeconds_ = 0;
    rowsDone_ = rowsTotal_ = 0;
    Draw();
}

void Progress::End(size_t index) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The whole size is added however much was really read, so a file that failed early still
    // fills its part of the bar.
    if (index < sizes_.size()) doneBytes_ += sizes_[index];
    ++done_;
    current_ = -1;
    currentBytes_ = 0;
    steps_.clear();
    Draw();
}

// With mutex_ held: leaves the steps up to the next one of that work (not
// the one under way when it is of that work already).
bool Progress::EnterStep(Work work) {
    if (current_ < 0) return false;
    // The search starts at the step under way and never goes back. With reading, reading, drawing,
    // writing PNG and step_ at 0, entering WritingPng finds target 3 and leaves three steps; a
    // second call finds step_ already there and changes nothing.
    size_t target = step_;
    while (target < steps_.size() && steps_[target].work != work) ++target;
    if (target >= steps_.size()) return false;
    bool left = false;
    while (step_ < target) {
        NextStep();
        left = true;
    }
    return left;
}

void Progress::Enter(Work work) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (EnterStep(work)) Draw();
}

void Progress::Rows(int32_t done, int32_t total) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ < 0) return;
    bool entered = EnterStep(Work::WritingPng);
    rowsDone_ = done;
    rowsTotal_ = total;
    // The step's start shows at once; its rows with the bar's next turn.
    if (entered) Draw();
}

// With mutex_ held: the step under way is done; the next one starts.
void Progress::NextStep() {
    if (step_ >= steps_.size()) return;
    double seconds = std::chrono::duration<double>(Clock::now() - stepStart_).count();
    // Only readings are timed, as FileFraction paces drawing by them.
    if (steps_[step_].work == Work::Reading) readingSeconds_ += seconds;
    stepsDone_ += steps_[step_].share;
    ++step_;
    stepStart_ = Clock::now();
    // The next reading must not be compared with the positions of the one before, or it would seem
    // to have restarted at once.
    currentBytes_ = 0;
    lastPosition_ = 0;
    seenOpen_ = false;
    descriptor_ = -1;
}

// With mutex_ held: how far a reading is, and whether it has ended: its
// descriptor was seen and is closed, or a reading of the file starts
// again from the front (the same descriptor number taken anew).
void Progress::Watch() {
    if (current_ < 0 || step_ >= steps_.size() || steps_[step_].work != Work::Reading) return;
    uint64_t position = ReadPosition();
    bool open = position != UINT64_MAX;
    bool more = step_ + 1 < steps_.size();
    // Until the descriptor has been seen, its absence means the file is not open yet, not that the
    // reading is over. The last step is left to End.
    if (seenOpen_ && more && (!open || position < lastPosition_)) {
        NextStep();
        // When the next step is a reading too and the file is open, the position just taken
        // belongs to it and is recorded below.
        if (!open || step_ >= steps_.size() || steps_[step_].work != Work::Reading) return;
    }
    if (!open) return;
    seenOpen_ = true;
    lastPosition_ = position;
    // Only the furthest position counts, so a seek backwards does not pull the bar back.
    if (position > currentBytes_) currentBytes_ = position;
}

// With mutex_ held: the share of the current file's part that is done.
double Progress::FileFraction() {
    if (current_ < 0 || step_ >= steps_.size()) return current_ < 0 ? 0.0 : 1.0;
    const ProgressStep& step = steps_[step_];
    double within = 0;
    switch (step.work) {
        case Work::Reading: {
            uint64_t size = sizes_[static_cast<size_t>(current_)];
            within = size ? static_cast<double>(currentBytes_ < size ? currentBytes_ : size) / static_cast<double>(size)
                          : 0.0;
            break;
        }
        case Work::Drawing:
        case Work::WritingGerber: {
            // Towards 95 % of the step, a time constant of one and a half
            // times the reading, the next step taking it to its end.
            double seconds = std::chrono::duration<double>(Clock::now() - stepStart_).count();
            // Readings of 2 s give a constant of 3 s: after 3 s of drawing the step stands at
            // about 60 %, after 6 s at about 82 %. The floor of 0.1 s keeps the divisor above zero
            // when no reading was timed.
            double expected = 1.5 * (readingSeconds_ > 0.1 ? readingSeconds_ : 0.1);
            within = 0.95 * (1.0 - std::exp(-seconds / expected));
            break;
        }
        case Work::WritingPng: within = rowsTotal_ > 0 ? static_cast<double>(rowsDone_) / rowsTotal_ : 0.0; break;
        default: break;
    }
    double fraction = stepsDone_ + step.share * within;
    return fraction < 1.0 ? fraction : 1.0;
}

void Progress::Print(const std::string& line) {
    if (!enabled_) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    // Held across both writes, so that Run cannot draw a bar between the clearing and the line.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "\r\033[K%s\n", line.c_str());
    Draw();
}

void Progress::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The wait releases the mutex, which lets the working thread report; an early wake merely
        // redraws sooner.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (stop_) break;
        Watch();
        Draw();
    }
}

// The position of the descriptor open on the current file, UINT64_MAX when
// none is.
uint64_t Progress::ReadPosition() {
    const std::string& path = paths_[static_cast<size_t>(current_)];
    char link[PATH_MAX];
    auto opensFile = [&](int fd) {
        std::string name = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so the comparison goes by the returned length.
        ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
        return n > 0 && path.compare(0, std::string::npos, link, static_cast<size_t>(n)) == 0;
    };
    // The remembered number is checked again on each call, since it may have been closed or reused
    // for another file; only then is the directory scanned.
    if (descriptor_ < 0 || !opensFile(descriptor_)) {
        descriptor_ = -1;
        DIR* dir = opendir("/proc/self/fd");
        if (!dir) return UINT64_MAX;
        while (struct dirent* entry = readdir(dir)) {
            int fd = std::atoi(entry->d_name);
            // Skips "." and "..", which atoi would turn into descriptor 0.
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            if (opensFile(fd)) {
                descriptor_ = fd;
                break;
            }
        }
        closedir(dir);
        if (descriptor_ < 0) return UINT64_MAX;
    }
    std::string info = "/proc/self/fdinfo/" + std::to_string(descriptor_);
    std::FILE* file = std::fopen(info.c_str(), "r");
    if (!file) return UINT64_MAX;
    unsigned long long position = 0;
    if (std::fscanf(file, "pos: %llu", &position) != 1) position = 0;
    std::fclose(file);
    return position;
}

void Progress::Draw() {
    double fraction = 0;
    uint64_t bytes = doneBytes_;
    std::string work;
    if (current_ >= 0) {
        uint64_t size = sizes_[static_cast<size_t>(current_)];
        double file = FileFraction();
        bool reading = step_ < steps_.size() && steps_[step_].work == Work::Reading;
        // Once a first reading is over, the file's bytes stay counted in full, even while it is
        // read again.
        bool readAll = !reading || step_ > 0;
        bytes += readAll ? size : currentBytes_ < size ? currentBytes_ : size;
        // With 10 MB done and a 30 MB file half finished out of 40 MB, this gives 25 / 40 = 0.625.
        // When no file has a size, each file weighs the same.
        fraction = totalBytes_ ? (static_cast<double>(doneBytes_) + file * static_cast<double>(size)) /
                                     static_cast<double>(totalBytes_)
                               : (static_cast<double>(done_) + file) / static_cast<double>(paths_.size());
        if (steps_.size() > 1 && step_ < steps_.size()) {
            switch (steps_[step_].work) {
                case Work::Reading: work = ", reading"; break;
                case Work::Drawing: work = ", drawing"; break;
                case Work::WritingPng: work = ", writing PNG"; break;
                case Work::WritingGerber: work = ", writing Gerber"; break;
                default: break;
            }
        }
    } else {
        fraction = totalBytes_ ? static_cast<double>(doneBytes_) / static_cast<double>(totalBytes_)
                               : (paths_.empty() ? 1.0 : static_cast<double>(done_) / paths_.size());
    }
    const int width = 30;
    // Rounds to the nearest cell: 0.625 of 30 is 18.75, so 19 are filled.
    int filled = static_cast<int>(fraction * width + 0.5);
    if (filled > width) filled = width;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    // The closing escape code erases what a longer previous line left behind.
    std::fprintf(stderr, "\r[%s] %zu/%zu files, %.1f of %.1f MB%s\033[K", bar, done_, paths_.size(),
                 static_cast<double>(bytes) / 1e6, static_cast<double>(totalBytes_) / 1e6, work.c_str());
    std::fflush(stderr);
}

} // namespace gerbfilt
