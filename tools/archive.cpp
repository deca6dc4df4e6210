// Taking a zip file's members out with libzip, within the input limits.
//
// libzip (and the compression and cryptography libraries it brings) is
// loaded when the first zip file is opened, not when gerbfilt starts: a
// run that reads no zip file does not map and relocate them (2.5 MB of
// pages and two milliseconds at every start).
#include "archive.h"

#include <dlfcn.h>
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

#ifndef GERBFILT_LIBZIP_SONAME
// A string literal is needed here, since the failure messages below join it to their text at
// compile time.
#define GERBFILT_LIBZIP_SONAME "libzip.so.4"
#endif

namespace gerbfilt {

namespace {

// The libzip calls used here, found in the library once it is loaded.
struct ZipCalls {
    // The types come from zip.h through decltype, which names the functions without calling them,
    // so the program needs no link to libzip. The library loaded at run time must therefore match
    // the zip.h compiled against: dlsym hands back bare addresses and checks no signature.
    decltype(&::zip_open) open;
    decltype(&::zip_discard) discard;
    decltype(&::zip_get_num_entries) numEntries;
    decltype(&::zip_stat_init) statInit;
    decltype(&::zip_stat_index) statIndex;
    decltype(&::zip_file_get_external_attributes) externalAttributes;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_file_strerror) fileStrerror;
    decltype(&::zip_error_init_with_code) errorInitWithCode;
    decltype(&::zip_error_strerror) errorStrerror;
    decltype(&::zip_error_fini) errorFini;
};

// T is deduced from the field, so the cast follows the field's type. Nothing ties the name to the
// field: a mismatched pair compiles and calls the wrong function.
template <typename T>
bool Find(void* library, const char* name, T* call) {
    *call = reinterpret_cast<T>(dlsym(library, name));
    return *call != nullptr;
}

// libzip's calls, loaded at the first use (null, with the reason in
// *problem, when the library or a call of it cannot be had).  Loaded once
// for the process and never unloaded: the calls keep no state of ours.
const ZipCalls* Zip(std::string* problem) {
    static ZipCalls calls;
    static std::string failure;
    // The initializer runs once, even with several threads arriving together. A failure is kept
    // too: later calls return the same reason without trying dlopen again.
    static const bool loaded = [] {
        // RTLD_NOW resolves the library's own symbols here, so a missing one becomes a message now
        // instead of ending the process at some later call.
        void* library = dlopen(GERBFILT_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror clears its text once read and may return null, so it is called once and the
            // pointer tested.
            const char* why = dlerror();
            failure = std::string("libzip (" GERBFILT_LIBZIP_SONAME ") cannot be loaded: ") + (why ? why : "");
            return false;
        }
        // The chain stops at the first call not found and leaves the later fields null, which is
        // why the table is handed out only when all were found.
        bool all = Find(library, "zip_open", &calls.open) && Find(library, "zip_discard", &calls.discard) &&
                   Find(library, "zip_get_num_entries", &calls.numEntries) &&
                   Find(library, "zip_stat_init", &calls.statInit) &&
                   Find(library, "zip_stat_index", &calls.statIndex) &&
                   Find(library, "zip_file_get_external_attributes", &calls.externalAttributes) &&
                   Find(library, "zip_fopen_index", &calls.fopenIndex) && Find(library, "zip_fread", &calls.fread) &&
                   Find(library, "zip_fclose", &calls.fclose) && Find(library, "zip_strerror", &calls.strerror) &&
                   Find(library, "zip_file_strerror", &calls.fileStrerror) &&
                   Find(library, "zip_error_init_with_code", &calls.errorInitWithCode) &&
                   Find(library, "zip_error_strerror", &calls.errorStrerror) &&
                   Find(library, "zip_error_fini", &calls.errorFini);
        if (!all) failure = "libzip (" GERBFILT_LIBZIP_SONAME ") lacks a call gerbfilt uses";
        return all;
    }();
    if (!loaded) {
        *problem = failure;
        return nullptr;
    }
    return &calls;
}

// A name fit for a message: control characters as '?'.
std::string Printable(const char* name) {
    std::string text = name ? name : "";
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
    // 0x20 and turn every UTF-8 letter into '?'.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// Folders end in '/'; hidden files (a part starting with '.') and macOS's
// resource copies (__MACOSX/) are no files of the board.
bool PassedOver(const std::string& name) {
    if (name.empty() || name.back() == '/') return true;
    size_t at = 0;
    // Each part between slashes is tested, not just the last: "a/.b/top.gbr" is passed over for
    // its ".b". A ".." part does not count as hidden; member names play no role in where files are
    // written, as Open numbers them.
    while (at < name.size()) {
        size_t slash = name.find('/', at);
        std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if ((!part.empty() && part[0] == '.' && part != "..") || part == "__MACOSX") return true;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return false;
}

// For members made on Unix the upper 16 bits of the attributes are the file mode: 0xA1FF0000 gives
// 0xA1FF, whose type bits 0xA000 are S_IFLNK. Attributes that cannot be read count as no link.
bool IsLink(const ZipCalls& zip, zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip.externalAttributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

std::string TooLargeText() {
    return "larger than the " + std::to_string(kMaxInputBytes >> 30) + " GiB that gerbfilt reads from one input";
}

// Takes the member's bytes out into a new file at path, at most limit of
// them; empty, or the problem.
std::string TakeOut(const ZipCalls& zip, zip_t* archive, zip_uint64_t index, const std::string& path,
                    uint64_t limit) {
    zip_file_t* member = zip.fopenIndex(archive, index, 0);
    if (!member) return zip.strerror(archive);
    // O_EXCL makes an existing file or link at the path an error, so nothing already there is
    // overwritten. On this failure the path is not unlinked, because the file is not ours.
    int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::string problem = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        zip.fclose(member);
        return problem;
    }
    std::string problem;
    std::vector<char> buffer(256 * 1024);
    uint64_t total = 0;
    for (;;) {
        zip_int64_t n = zip.fread(member, buffer.data(), buffer.size());
        if (n < 0) {
            // The text is copied into problem before the member is closed, since libzip's string
            // belongs to it.
            problem = zip.fileStrerror(member);
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // The check comes before the write, so the file never grows past limit: with a limit of
        // 1000 and 1001 bytes read, that block is not written.
        if (total > limit) {
            problem = "holds more than its archive says (" + std::to_string(limit) + " bytes): not read further";
            break;
        }
        if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
            problem = std::string("cannot make a temporary copy: ") + std::strerror(errno);
            break;
        }
    }
    // close stands first in the condition so that it runs after an error too. It can report a late
    // write failure, but an earlier problem keeps its place in the message.
    if (close(fd) != 0 && problem.empty())
        problem = std::string("cannot make a temporary copy: ") + std::strerror(errno);
    zip.fclose(member);
    // A partial file is removed here because the member's path then stays empty and the destructor
    // would not find it.
    if (!problem.empty()) unlink(path.c_str());
    return problem;
}

} // namespace

bool IsZipFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe with no writer.
    int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char magic[4] = {0, 0, 0, 0};
    ssize_t n;
    do {
        n = read(fd, magic, sizeof magic);
    } while (n < 0 && errno == EINTR);
    close(fd);
    // "PK\3\4" starts a zip's first member and "PK\5\6" is the end record that an empty zip begins
    // with. A file shorter than four bytes is no zip.
    return n == 4 && magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

ZipFolder::~ZipFolder() {
    SignalsHeld held;
    // The files go first, as rmdir removes only an empty folder; the listing is dropped last, once
    // nothing is left to remove.
    for (const ArchiveMember& member : members_)
        if (!member.path.empty()) unlink(member.path.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    Unlist(listed_);
}

// False means the archive as a whole was refused, with the reason in *message. A member that
// cannot be taken out only gets its own problem, and the result is still true. Call it once per
// object: members_ is added to and folder_ replaced.
bool ZipFolder::Open(const std::string& path, const std::string& name, std::string* message) {
    std::string problem;
    const ZipCalls* calls = Zip(&problem);
    if (!calls) {
        *message = "gerbfilt: " + name + ": cannot be read as a zip file: " + problem;
        return false;
    }
    const ZipCalls& zip = *calls;
    int code = 0;
    zip_t* archive = zip.open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        // With no archive to ask, the code is turned into text through an error object, which must
        // outlive the use of its string.
        zip.errorInitWithCode(&error, code);
        *message = "gerbfilt: " + name + ": cannot be read as a zip file: " + zip.errorStrerror(&error);
        zip.errorFini(&error);
        return false;
    }
    zip_int64_t count = zip.numEntries(archive, 0);
    if (count > kMaxMembers) {
        *message = "gerbfilt: " + name + ": a zip file of " + std::to_string(count) + " members, more than the " +
                   std::to_string(kMaxMembers) + " a board's zip may hold";
        zip.discard(archive);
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
        zip.statInit(&st);
        if (zip.statIndex(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        if (!(st.valid & ZIP_STAT_NAME) || PassedOver(st.name)) continue;
        ArchiveMember member;
        member.name = Printable(st.name);
        // The first reason that fits is kept, and the member stays in members_ with it. The size
        // is required because it becomes TakeOut's limit.
        if (IsLink(zip, archive, static_cast<zip_uint64_t>(i))) {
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
    // As TakeOut stops each member at its declared size, this check on the sum also bounds the
    // bytes that reach the disk.
    if (declared > kMaxInputBytes) {
        *message = "gerbfilt: " + name + ": its members hold " + std::to_string(declared >> 20) +
                   " MiB in all, more than the " + std::to_string(kMaxInputBytes >> 30) +
                   " GiB that gerbfilt reads from one input";
        zip.discard(archive);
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
        zip.discard(archive);
        members_.clear();
        return false;
    }
    folder_ = pattern;
    // planned has one entry for each member without a problem, in the same order, so next moves
    // only for those. With a file, a link and a file, planned holds two entries and the copies are
    // named "1" and "2".
    size_t next = 0;
    for (ArchiveMember& member : members_) {
        if (!member.problem.empty()) continue;
        const Planned& plan = planned[next];
        std::string target = folder_ + "/" + std::to_string(next + 1);
        ++next;
        // The count is raised before the file is created, so it is never behind the files in the
        // folder, even in the middle of a copy.
        SetListedFiles(listed_, static_cast<int>(next));
        member.problem = TakeOut(zip, archive, plan.index, target, plan.size);
        if (member.problem.empty()) member.path = target;
    }
    zip.discard(archive);
    return true;
}

} // namespace gerbfilt
