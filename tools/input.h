// The inputs of a command as the filter needs them.  The filter takes the
// size of the file it reads, so a pipe, a device or standard input ("-")
// is first copied to a temporary file of its own; regular files are read
// where they are.  Either way an input may hold at most kMaxInputBytes.
#ifndef TOOLS_INPUT_H
#define TOOLS_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace gerbfilt {

// The most bytes gerbfilt reads from one input (2 GiB).
constexpr uint64_t kMaxInputBytes = 2ull << 30;

// One input: the name messages give it and the file the filter reads.
struct InputFile {
    std::string name;           // as given; "<stdin>" for "-"
    std::string path;           // what the filter opens
    bool standardInput = false; // given as "-"
};

// The inputs of one run.  The temporary copies are removed when the set
// is destroyed.
class InputFiles {
public:
    InputFiles() = default;
    ~InputFiles();
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    // Makes an input of what the user gave: a regular file as it is (a
    // missing file too, for the filter to report), anything else but a
    // folder copied first.  false with the line to report in *message
    // when the copy cannot be made or the input is larger than
    // kMaxInputBytes.
    bool Add(const std::string& given, InputFile* input, std::string* message);

private:
    std::vector<std::string> copies_; // temporary files, owned
    std::vector<int> listed_;         // their entries in the list of files a signal removes
};

} // namespace gerbfilt

#endif
