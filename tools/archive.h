// Zip files read as a folder of a board's files, with libzip.
//
// Every member that is a file is taken out into a private temporary
// folder of the archive's own ($TMPDIR, else /tmp; mode 0700; removed with
// its files when the run ends or is ended by a signal), each under a
// name made here (its number), never under a name from the archive: a
// member called ../../x or /etc/x is read like any other and written only
// inside that folder.  A member may hold at most kMaxInputBytes, as any
// input, and all the members together as much: sizes are checked against
// what the archive declares before anything is taken out, and again while
// the bytes come, so that an archive that lies about them (a zip bomb)
// stops at the limit.  What the members hold is then read as any file is,
// within the memory budget.
#ifndef TOOLS_ARCHIVE_H
#define TOOLS_ARCHIVE_H

#include <cstdint>
#include <string>
#include <vector>

namespace gerbfilt {

// One member of an archive.
struct ArchiveMember {
    std::string name;    // as the archive names it (folders included); control characters shown as '?'
    std::string path;    // where its bytes were put; empty when they were not
    std::string problem; // why not: "encrypted", "larger than ...", libzip's words
};

// Whether the file at path starts as a zip file does ("PK\3\4", or
// "PK\5\6" for an empty one).
bool IsZipFile(const std::string& path);

// An archive's members, taken out; the folder and everything in it are
// removed when this goes.
class ZipFolder {
public:
    ZipFolder() = default;
    ~ZipFolder();
    ZipFolder(const ZipFolder&) = delete;
    ZipFolder& operator=(const ZipFolder&) = delete;

    // Opens the zip file at path (called name in messages) and takes out
    // every member that is a file, passing over folders, links, hidden
    // files and macOS's __MACOSX copies.  A member that cannot be taken out
    // keeps its problem and the others are taken all the same.  false with
    // the line to report ("gerbfilt: NAME: WHAT") when the archive cannot
    // be read at all, has more than kMaxMembers members or declares more
    // than kMaxInputBytes in all.
    bool Open(const std::string& path, const std::string& name, std::string* message);

    const std::vector<ArchiveMember>& members() const { return members_; }

    static constexpr int64_t kMaxMembers = 10000;

private:
    std::string folder_;
    int listed_ = -1; // the folder's entry on the list of files a signal removes
    std::vector<ArchiveMember> members_;
};

} // namespace gerbfilt

#endif
