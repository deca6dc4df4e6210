// Taking a zip file's members out with libzip, within the input limits.
#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "input.h"
#include "output.h"
#include "signals.h"

namespace gerbfilt {

namespace {

// A name fit for a message: control characters as '?'.
std::string Printable(const char* name) {
    std::string text = name ? name : "";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// Folders end in '/'; hidden files (a part starting with '.') and macOS's
// resource copies (__MACOSX/) are no files of the board.
bool PassedOver(const std::string& name) {
    if (name.empty() || name.back() == '/') return true;
    size_t at = 0;
    while (at < name.size()) {
        size_t slash = name.find('/', at);
        std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if ((!part.empty() && part[0] == '.' && part != "..") || part == "__MACOSX") return true;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return false;
}

bool IsLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

std::string TooLargeText() {
    return "larger than the " + std::to_string(kMaxInputBytes >> 30) + " GiB that gerbfilt reads from one input";
}

// Takes the member's bytes out into a new file at path, at most limit of
// them; empty, or the problem.
std::string TakeOut(zip_t* archive, zip_uint64_t index, const std::string& path, uint64_t limit) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (!member) return zip_strerror(archive);
    int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::string problem = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        zip_fclose(member);
        return problem;
    }
    std::string problem;
    std::vector<char> buffer(256 * 1024);
    uint64_t total = 0;
    for (;;) {
        zip_int64_t n = zip_fread(member, buffer.data(), buffer.size());
        if (n < 0) {
            problem = zip_file_strerror(member);
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        if (total > limit) {
            problem = "holds more than its archive says (" + std::to_string(limit) + " bytes): not read further";
            break;
        }
        if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
            problem = std::string("cannot make a temporary copy: ") + std::strerror(errno);
            break;
        }
    }
    if (close(fd) != 0 && problem.empty())
        problem = std::string("cannot make a temporary copy: ") + std::strerror(errno);
    zip_fclose(member);
    if (!problem.empty()) unlink(path.c_str());
    return problem;
}

} // namespace

bool IsZipFile(const std::string& path) {
    int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char magic[4] = {0, 0, 0, 0};
    ssize_t n;
    do {
        n = read(fd, magic, sizeof magic);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n == 4 && magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

ZipFolder::~ZipFolder() {
    SignalsHeld held;
    for (const ArchiveMember& member : members_)
        if (!member.path.empty()) unlink(member.path.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    Unlist(listed_);
}

bool ZipFolder::Open(const std::string& path, const std::string& name, std::string* message) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *message = "gerbfilt: " + name + ": cannot be read as a zip file: " + zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > kMaxMembers) {
        *message = "gerbfilt: " + name + ": a zip file of " + std::to_string(count) + " members, more than the " +
                   std::to_string(kMaxMembers) + " a board's zip may hold";
        zip_discard(archive);
        return false;
    }
    // What each member is and says it holds, before a byte is taken out.
    struct Planned {
        zip_uint64_t index;
        uint64_t size;
    };
    std::vector<Planned> planned;
    uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        if (!(st.valid & ZIP_STAT_NAME) || PassedOver(st.name)) continue;
        ArchiveMember member;
        member.name = Printable(st.name);
        if (IsLink(archive, static_cast<zip_uint64_t>(i))) {
            member.problem = "a link, not followed";
        } else if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            member.problem = "encrypted, not read";
        } else if (!(st.valid & ZIP_STAT_SIZE)) {
            member.problem = "its size is not known";
        } else if (st.size > kMaxInputBytes) {
            member.problem = TooLargeText();
        } else {
            declared += st.size;
            planned.push_back({static_cast<zip_uint64_t>(i), st.size});
        }
        members_.push_back(member);
    }
    if (declared > kMaxInputBytes) {
        *message = "gerbfilt: " + name + ": its members hold " + std::to_string(declared >> 20) +
                   " MiB in all, more than the " + std::to_string(kMaxInputBytes >> 30) +
                   " GiB that gerbfilt reads from one input";
        zip_discard(archive);
        members_.clear();
        return false;
    }
    std::string pattern = TemporaryFolder() + "/gerbfilt-zip-XXXXXX";
    bool made = false;
    {
        SignalsHeld held; // the folder is listed for removal as soon as it exists
        made = mkdtemp(&pattern[0]) != nullptr;
        if (made) listed_ = ListFolderForRemoval(pattern);
    }
    if (!made) {
        *message = "gerbfilt: " + name + ": cannot make a temporary folder in " + TemporaryFolder() + ": " +
                   std::strerror(errno);
        zip_discard(archive);
        members_.clear();
        return false;
    }
    folder_ = pattern;
    size_t next = 0;
    for (ArchiveMember& member : members_) {
        if (!member.problem.empty()) continue;
        const Planned& plan = planned[next];
        std::string target = folder_ + "/" + std::to_string(next + 1);
        ++next;
        SetListedFiles(listed_, static_cast<int>(next));
        member.problem = TakeOut(archive, plan.index, target, plan.size);
        if (member.problem.empty()) member.path = target;
    }
    zip_discard(archive);
    return true;
}

} // namespace gerbfilt
