// A one-line progress bar on standard error for work on several files or
// on a large one: files done and bytes read.  The bytes of the file being
// read are taken from the kernel's open descriptor for it (its position in
// /proc/self/fdinfo), so the filter needs to know nothing about it.
#ifndef TOOLS_PROGRESS_H
#define TOOLS_PROGRESS_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gerbfilt {

// Whether a bar is wanted: standard error is a terminal, not quiet, and
// there are several files or at least one large one.
bool WantProgress(bool quiet, const std::vector<std::string>& files);

class Progress {
public:
    // A bar over files; nothing is shown unless enabled.
    Progress(bool enabled, const std::vector<std::string>& files);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Work on files[index] starts, or has ended.
    void Begin(size_t index);
    void End(size_t index);
    // Prints a line on standard error, clearing the bar first and drawing
    // it again after.
    void Print(const std::string& line);

private:
    void Run();
    void Draw();           // with mutex_ held
    uint64_t ReadPosition();  // with mutex_ held

    bool enabled_;
    std::vector<std::string> paths_;  // resolved paths of the files
    std::vector<uint64_t> sizes_;
    uint64_t totalBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    size_t done_ = 0;          // files ended
    uint64_t doneBytes_ = 0;   // bytes of the files ended
    long current_ = -1;        // file being worked on, or -1
    uint64_t currentBytes_ = 0;// furthest position seen in it
    int descriptor_ = -1;      // the descriptor last found open on it
    std::thread thread_;
};

}  // namespace gerbfilt

#endif
