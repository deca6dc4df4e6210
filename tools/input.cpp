// Inputs read where they are, or copied to a temporary file first.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output.h"
#include "signals.h"

namespace gerbfilt {

namespace {

std::string TooLarge(const std::string& name) {
    return "gerbfilt: " + name + ": larger than the 2 GiB that gerbfilt reads from one input";
}

} // namespace

InputFiles::~InputFiles() {
    // copies_ and listed_ run in parallel. Each copy is unlinked before its entry goes, so a
    // signal in between still finds it listed.
    for (size_t i = 0; i < copies_.size(); ++i) {
        unlink(copies_[i].c_str());
        Unlist(listed_[i]);
    }
}

bool InputFiles::Add(const std::string& given, InputFile* input, std::string* message) {
    bool standard = given == "-";
    input->name = standard ? std::string("<stdin>") : given;
    input->path = given;
    input->standardInput = standard;
    if (!standard) {
        struct stat st;
        // A path that is missing or a folder stays as given and counts as success here.
        if (stat(given.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
        if (S_ISREG(st.st_mode)) {
            if (static_cast<uint64_t>(st.st_size) > kMaxInputBytes) {
                *message = TooLarge(input->name);
                return false;
            }
            return true;
        }
    }
    // Descriptor 0 is standard input and also the mark, tested below, for a source that must stay
    // open.
    int source = 0;
    if (!standard) {
        source = OpenRetrying(given, O_RDONLY | O_CLOEXEC);
        // The filter reports a file it cannot open in its own words.
        if (source < 0) return true;
    }
    std::string copy;
    int target = -1;
    {
        SignalsHeld held; // the copy is listed for removal as soon as it exists
        target = CreateTemporaryFile(TemporaryFolder(), "gerbfilt-input", 0600, &copy);
        if (target >= 0) {
            copies_.push_back(copy);
            listed_.push_back(ListForRemoval(copy));
        }
    }
    if (target < 0) {
        *message = "gerbfilt: " + input->name + ": cannot make a temporary copy in " + TemporaryFolder() + ": " +
                   std::strerror(errno);
        if (source != 0) close(source);
        return false;
    }
    // The size of a pipe is not known beforehand, so the limit goes along with the copying.
    CopyEnd end = CopyDescriptor(source, target, kMaxInputBytes);
    // Saved at once, because the close calls below may overwrite errno.
    int error = errno;
    if (source != 0) close(source);
    // close can report a write that failed late; an earlier failure keeps its own reason.
    if (close(target) != 0 && end == CopyEnd::Done) {
        end = CopyEnd::WriteFailed;
        error = errno;
    }
    switch (end) {
        case CopyEnd::Done: break;
        case CopyEnd::TooLarge: *message = TooLarge(input->name); return false;
        case CopyEnd::ReadFailed:
            *message = "gerbfilt: " + input->name + ": cannot read: " + std::strerror(error);
            return false;
        case CopyEnd::WriteFailed:
            *message = "gerbfilt: " + input->name + ": cannot make a temporary copy in " + TemporaryFolder() + ": " +
                       std::strerror(error);
            return false;
    }
    // Set only after a complete copy. The file lasts as long as this InputFiles, which must
    // therefore outlive the reading of path; a failed copy is also removed by the destructor.
    input->path = copy;
    return true;
}

} // namespace gerbfilt
