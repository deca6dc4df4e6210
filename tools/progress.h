// A one-line progress bar on standard error for work on several files or
// on a large one: files done, bytes read, and what is being done to the
// current file.  The bytes of the file being read are taken from the
// kernel's open descriptor for it (its position in /proc/self/fdinfo), so
// the filter needs to know nothing about it.
//
// A file's part of the bar can be cut into steps: readings (one per load,
// each ending when the filter closes the file), then drawing (the painting
// that follows a raster load, or the writing of an SVG, PDF or Gerber
// file), then the writing of a PNG's rows.  A reading moves with the bytes
// read and writing a PNG with its rows; drawing, of which nothing can be
// seen from outside the kernel, moves with its time against the time the
// readings took (it approaches its end and reaches it when the next step
// starts).
#ifndef TOOLS_PROGRESS_H
#define TOOLS_PROGRESS_H

#include <chrono>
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

// What is done to a file; see the module comment.  Writing a Gerber file
// moves as drawing does.
enum class Work { Reading, Drawing, WritingPng, WritingGerber };

struct ProgressStep {
    Work work;
    double share; // of the file's part of the bar; a file's shares add up to 1
};

class Progress {
public:
    // A bar over files; nothing is shown unless enabled.
    Progress(bool enabled, const std::vector<std::string>& files);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Work on files[index] starts: one reading, or the steps given.
    void Begin(size_t index);
    void Begin(size_t index, const std::vector<ProgressStep>& steps);
    // Work on files[index] has ended.
    void End(size_t index);
    // The next step of that work starts (the steps before it are done),
    // for the work whose start the caller knows.
    void Enter(Work work);
    // done of total rows of a PNG are written: the step of writing it,
    // whatever came before.
    void Rows(int32_t done, int32_t total);
    // Prints a line on standard error, clearing the bar first and drawing
    // it again after.
    void Print(const std::string& line);

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    void Draw();               // with mutex_ held
    void Watch();              // with mutex_ held: follows the readings
    void NextStep();           // with mutex_ held
    bool EnterStep(Work work); // with mutex_ held; true when a step was left
    double FileFraction();     // with mutex_ held
    uint64_t ReadPosition();   // with mutex_ held; UINT64_MAX when no descriptor is open on the file

    bool enabled_;
    std::vector<std::string> paths_; // resolved paths of the files
    std::vector<uint64_t> sizes_;
    uint64_t totalBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    size_t done_ = 0;                 // files ended
    uint64_t doneBytes_ = 0;          // bytes of the files ended
    long current_ = -1;               // file being worked on, or -1
    uint64_t currentBytes_ = 0;       // furthest position seen in the current reading
    uint64_t lastPosition_ = 0;       // position seen last
    bool seenOpen_ = false;           // the current reading's descriptor was seen
    int descriptor_ = -1;             // the descriptor last found open on it
    std::vector<ProgressStep> steps_; // of the current file
    size_t step_ = 0;                 // the step under way
    double stepsDone_ = 0;            // shares of the steps before it
    Clock::time_point stepStart_;
    double readingSeconds_ = 0; // time the current file's readings took
    int32_t rowsDone_ = 0, rowsTotal_ = 0;
    std::thread thread_;
};

} // namespace gerbfilt

#endif
