// Output files written beside their targets and renamed into place.
#include "output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "signals.h"

namespace gerbfilt {

namespace {

// Bytes gathered by Write before they go to the file.
const size_t kBufferBytes = 64 * 1024;
// Names tried before giving up when every one is taken.
const int kNameTries = 64;

// The folder part of path ("." when there is none), with no trailing slash
// unless it is the root.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The root is kept as it is, since substr(0, 0) would give an empty folder: /a.png gives "/",
    // while out/a.png gives "out".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which Open takes as the sign of a folder.
std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int CreateTemporaryFile(const std::string& folder, const std::string& base, int mode, std::string* path) {
    std::random_device random;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        uint64_t bits = (static_cast<uint64_t>(random()) << 32) ^ random();
        char suffix[24];
        // The mask keeps 48 of the 64 bits, which is exactly twelve hexadecimal digits, padded
        // with zeros.
        std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
        // For the root the folder text is dropped, so that the name begins with "/." and not
        // "//.".
        std::string candidate = (folder == "/" ? std::string() : folder) + "/." + base + "." + suffix + ".tmp";
        int fd = OpenRetrying(candidate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        // Only a taken name is worth another try. Any other error, such as a missing folder, would
        // come back for each name, so it ends the search with errno as open left it.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, const void* data, size_t count) {
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so one is supplied for callers that turn
            // it into words.
            if (n == 0) errno = EIO;
            return false;
        }
        // A write may take only part: if 40960 of 65536 bytes go out, the loop comes round for the
        // other 24576.
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

int OpenRetrying(const std::string& path, int flags, int mode) {
    int fd;
    do {
        fd = open(path.c_str(), flags, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

CopyEnd CopyDescriptor(int from, int to, uint64_t limit) {
    std::vector<char> chunk(kBufferBytes);
    uint64_t total = 0;
    for (;;) {
        ssize_t n = read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CopyEnd::ReadFailed;
        if (n == 0) return CopyEnd::Done;
        total += static_cast<uint64_t>(n);
        // The check comes before the write, so the chunk that crosses the limit is dropped whole:
        // with a limit of 100000 and two full chunks of 65536, the first is written and the second
        // is not.
        if (total > limit) return CopyEnd::TooLarge;
        if (!WriteAll(to, chunk.data(), static_cast<size_t>(n))) return CopyEnd::WriteFailed;
    }
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string folder = tmp && *tmp ? std::string(tmp) : std::string("/tmp");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

OutputFile::~OutputFile() {
    Abandon();
}

bool OutputFile::Open(const std::string& target, std::string* reason) {
    // An object may be opened again: an output still pending from an earlier Open is dropped
    // first.
    Abandon();
    target_ = target;
    name_ = target == "-" ? std::string("<stdout>") : target;
    reason_.clear();
    buffer_.clear();
    copy_ = target == "-";
    std::string folder = FolderOf(target);
    std::string base = BaseOf(target);
    if (!copy_) {
        struct stat st;
        // A stat that fails, as for a target that does not exist yet, leaves copy_ false. A
        // missing folder then shows when the temporary file is created.
        if (stat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                *reason = std::strerror(EISDIR);
                return false;
            }
            // Renaming onto a device or pipe would put a regular file in its place, so such a
            // target is opened and written to instead.
            copy_ = !S_ISREG(st.st_mode);
        }
        if (base.empty()) {
            *reason = std::strerror(EISDIR);
            return false;
        }
    }
    if (copy_) {
        folder = TemporaryFolder();
        base = "gerbfilt-output";
    }
    // Beside the target the file gets the permissions the output will
    // have; a copy in the shared temporary folder is the user's alone.
    folder_ = folder;
    SignalsHeld held; // the file is listed for removal as soon as it exists
    fd_ = CreateTemporaryFile(folder, base, copy_ ? 0600 : 0666, &tempPath_);
    if (fd_ >= 0) listed_ = ListForRemoval(tempPath_);
    if (fd_ < 0) {
        // Beside the target the folder is the target's own; a copy's folder
        // is named, as the user did not name it.
        *reason = copy_ ? "no temporary file in " + folder + ": " + std::strerror(errno) : std::strerror(errno);
        tempPath_.clear();
        return false;
    }
    return true;
}

void OutputFile::Fail(int error) {
    // The first reason stands, and an error of 0 becomes EIO, because an empty reason_ means that
    // nothing has failed.
    if (reason_.empty()) reason_ = std::strerror(error ? error : EIO);
}

std::string OutputFile::TemporaryWriteReason(int error) const {
    std::string words = std::strerror(error ? error : EIO);
    return copy_ ? "writing its temporary copy in " + folder_ + ": " + words : words;
}

void OutputFile::FailTemporary(int error) {
    if (reason_.empty()) reason_ = TemporaryWriteReason(error);
}

bool OutputFile::Flush() {
    if (buffer_.empty()) return reason_.empty();
    bool ok = reason_.empty() && WriteAll(fd_, buffer_.data(), buffer_.size());
    // When an earlier failure made ok false, errno may be unrelated, but FailTemporary then leaves
    // the reason already kept.
    if (!ok) FailTemporary(errno);
    buffer_.clear();
    return ok;
}

bool OutputFile::Write(const void* bytes, size_t count) {
    if (fd_ < 0) {
        Fail(EBADF);
        return false;
    }
    if (!reason_.empty()) return false;
    const char* p = static_cast<const char*>(bytes);
    // With 60000 bytes held, 10000 more would pass 65536, so the held ones go out first and the
    // new ones are kept. A piece of 65536 or more goes straight to the file after that flush,
    // which keeps the order of the bytes.
    if (buffer_.size() + count > kBufferBytes) {
        if (!Flush()) return false;
        if (count >= kBufferBytes) {
            if (!WriteAll(fd_, p, count)) {
                FailTemporary(errno);
                return false;
            }
            return true;
        }
    }
    buffer_.insert(buffer_.end(), p, p + count);
    return true;
}

// Copies the whole temporary file to target; false with the reason kept.
bool OutputFile::CopyTo(int target) {
    // Writing left the descriptor's position at the end of what was written, so a copy must start
    // by going back.
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        FailTemporary(errno);
        return false;
    }
    CopyEnd end = CopyDescriptor(fd_, target, UINT64_MAX);
    if (end == CopyEnd::ReadFailed) FailTemporary(errno);
    if (end != CopyEnd::Done) {
        // After a failed read the reason is already set and stays, so this records only a failed
        // write to the target.
        Fail(errno);
        return false;
    }
    return true;
}

// The steps run from flush to delivery to cleanup, and a failed one skips later delivery but not
// the cleanup. Afterwards fd_ is -1, so a further Write or Commit fails until Open is called
// again.
bool OutputFile::Commit(std::string* reason) {
    if (fd_ < 0) {
        *reason = reason_.empty() ? std::string(std::strerror(EBADF)) : reason_;
        return false;
    }
    bool ok = Flush();
    if (ok && copy_) {
        int target = 1;
        // The descriptor 1 of standard output is used directly and left open below; only a target
        // opened here is closed.
        if (target_ != "-") target = OpenRetrying(target_, O_WRONLY | O_CLOEXEC);
        if (target < 0) {
            Fail(errno);
            ok = false;
        } else {
            ok = CopyTo(target);
            // close stands before ok in the condition so that it runs even after a failed copy.
            // Its own error, which may be a delayed write error, counts only if nothing failed
            // before.
            if (target != 1 && close(target) != 0 && ok) {
                Fail(errno);
                ok = false;
            }
        }
    }
    if (close(fd_) != 0 && ok) {
        Fail(errno);
        ok = false;
    }
    fd_ = -1;
    // The rename comes after the close, so an error reported by close leaves the old target
    // untouched. Both names are in one folder, which lets the rename replace the target in one
    // step.
    if (ok && !copy_ && std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        Fail(errno);
        ok = false;
    }
    // After a successful rename the temporary name no longer exists; in the other cases the file
    // is still there and has to go.
    if (!ok || copy_) unlink(tempPath_.c_str());
    Unlist(listed_);
    listed_ = -1;
    tempPath_.clear();
    if (!ok) *reason = reason_;
    return ok;
}

// May be called repeatedly, since the descriptor and path are reset. reason_ is kept, so the first
// failure can still be read afterwards.
void OutputFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    Unlist(listed_);
    listed_ = -1;
    tempPath_.clear();
    buffer_.clear();
}

bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* input) {
    struct stat out;
    if (output == "-" || stat(output.c_str(), &out) != 0 || S_ISDIR(out.st_mode)) return false;
    auto same = [&out](const std::string& path) {
        struct stat in;
        return stat(path.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    };
    for (const std::string& given : inputs) {
        if (given == "-") continue;
        // The input itself is compared first; one that opendir cannot open as a folder then has
        // nothing more to compare.
        if (same(given)) {
            *input = given;
            return true;
        }
        DIR* dir = opendir(given.c_str());
        if (!dir) continue;
        bool found = false;
        while (struct dirent* entry = readdir(dir)) {
            std::string path = given + "/" + entry->d_name;
            // Names starting with a dot are passed over, "." and ".." among them, and folders
            // inside the input are not descended into.
            if (entry->d_name[0] != '.' && same(path)) {
                *input = path;
                found = true;
                break;
            }
        }
        closedir(dir);
        if (found) return true;
    }
    return false;
}

std::string OutputIsAnInputText(const std::string& output, const std::string& input) {
    return "gerbfilt: the output " + output + " is the input " + input + ": writing it would destroy it";
}

std::string WriteFailureText(const std::string& name, const std::string& reason) {
    return "gerbfilt: cannot write " + name + ": " + reason;
}

bool FlushStandardOutput(std::string* reason) {
    // A write that failed earlier (a large fwrite goes to the system
    // directly) left its reason in errno, and nothing since has had cause
    // to fail; a failure of this flush sets it anew.
    bool failedBefore = std::ferror(stdout) != 0;
    // errno is saved before it is cleared, as it may hold the only trace of the earlier failure.
    int before = errno;
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int error = errno;
    if (!failed && !failedBefore) return true;
    // The flush can succeed with the stream's error flag still set, for example when nothing was
    // left to write; the saved errno then gives the reason, or EIO if it was 0.
    if (!failed) error = before;
    *reason = std::strerror(error ? error : EIO);
    return false;
}

} // namespace gerbfilt
