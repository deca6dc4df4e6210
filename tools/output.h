// Where a command's output goes, so that a file appears whole or not at
// all.  An output file is written under a temporary name of its own beside
// the target (created exclusively, with a random part, so that two runs
// writing the same output never share it) and renamed into place only when
// it is complete.  Standard output ("-") and targets that are not regular
// files (a device, a named pipe) get the finished bytes copied to them
// from a temporary file in $TMPDIR (else /tmp), so that they too receive
// nothing of an output that failed.
//
// Every failure reads "cannot write NAME: REASON", NAME being the target
// as given ("<stdout>" for "-") and REASON the system's words for the
// first error (full device, permission, ...).
#ifndef TOOLS_OUTPUT_H
#define TOOLS_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gerbfilt {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // removes the temporary file unless Commit succeeded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for target ("-": standard output); false
    // with the reason in *reason (the folder does not exist or cannot be
    // written, the target is a folder, ...).
    bool Open(const std::string& target, std::string* reason);

    // The target as messages name it ("<stdout>" for "-").
    const std::string& name() const { return name_; }
    // The temporary file, for writers that open a file by name; whatever
    // they wrote there is what Commit delivers.
    const std::string& path() const { return tempPath_; }

    // Appends bytes (buffered); false once a write has failed, the reason
    // kept for Commit and reason().
    bool Write(const void* bytes, size_t count);
    // The reason of the first failed write, empty while none failed.
    const std::string& reason() const { return reason_; }
    // The reason of a failed write into the temporary file, the system's
    // words for error: for standard output and devices the temporary
    // folder is named, as it is not the target's own ("writing its
    // temporary copy in /tmp: No space left on device").
    std::string TemporaryWriteReason(int error) const;

    // Writes out what is buffered, closes the temporary file and moves its
    // bytes to the target (a rename, or a copy for standard output and
    // devices).  false with the reason in *reason; the temporary file is
    // gone either way.
    bool Commit(std::string* reason);
    // Drops the output: closes and removes the temporary file.
    void Abandon();

private:
    bool Flush();
    bool CopyTo(int target);
    void Fail(int error);
    void FailTemporary(int error);

    std::string target_;       // as given
    std::string name_;         // for messages
    std::string tempPath_;     // owned while fd_ is open or the file exists
    std::string folder_;       // the folder of the temporary file
    int fd_ = -1;              // the temporary file, read-write
    int listed_ = -1;          // its entry in the list of files a signal removes
    bool copy_ = false;        // deliver by copying (standard output, a device)
    std::vector<char> buffer_; // bytes of Write not yet in the file
    std::string reason_;       // first write failure
};

// The folder for temporary files: $TMPDIR when set, else /tmp.
std::string TemporaryFolder();

// Creates "FOLDER/.BASE.XXXXXXXXXXXX.tmp" exclusively, with a random part
// no other file has, read-write with mode (less the umask); its descriptor
// and *path, or -1 with errno set.
int CreateTemporaryFile(const std::string& folder, const std::string& base, int mode, std::string* path);

// Writes all of count bytes to the descriptor; false with errno set.
bool WriteAll(int fd, const void* bytes, size_t count);

// open(2) of path, asked again when a signal interrupts it.
int OpenRetrying(const std::string& path, int flags, int mode = 0);

// How a copy between descriptors ended.
enum class CopyEnd { Done, ReadFailed, WriteFailed, TooLarge };

// Copies what is left to read of from to to, stopping with TooLarge
// before more than limit bytes are written; errno set when a read or a
// write failed.
CopyEnd CopyDescriptor(int from, int to, uint64_t limit);

// Whether writing output would replace one of the inputs: the same file
// (device and inode, through any link) as an input, or as a file in an
// input that is a folder.  The input it is goes to *input.  "-" and an
// output that does not exist yet are no input.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs, std::string* input);
// The usage error of such an output, without a line end.
std::string OutputIsAnInputText(const std::string& output, const std::string& input);

// "gerbfilt: cannot write NAME: REASON", without a line end.
std::string WriteFailureText(const std::string& name, const std::string& reason);

// Flushes standard output and tells whether everything printed on it
// reached it; false with the reason in *reason (a full device, a closed
// pipe).
bool FlushStandardOutput(std::string* reason);

} // namespace gerbfilt

#endif
