/*
 * Finds the test data and the built binaries, makes temporary files and runs shell commands. The
 * folder lookups put an environment variable before paths built from compile-time macros and
 * report absence as an empty string, which CorpusFiles turns into an empty list.
 */
#include "support/corpus.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

static bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CorpusDir() {
    const char* env = std::getenv("GERBFILT_CORPUS");
    // A variable that is set but names no directory gives an empty result instead of falling back
    // to the source tree. An empty value counts as unset.
    if (env && *env) return IsDirectory(env) ? std::string(env) : std::string();
    std::string dir = std::string(GERBFILT_SOURCE_DIR) + "/../shared/corpus";
    return IsDirectory(dir) ? dir : std::string();
}

std::string BoardsDir() {
    const char* env = std::getenv("GERBFILT_BOARDS");
    if (env && *env) return IsDirectory(env) ? std::string(env) : std::string();
    std::string corpus = CorpusDir();
    if (!corpus.empty() && IsDirectory(corpus + "/../boards")) return corpus + "/../boards";
    std::string dir = std::string(GERBFILT_SOURCE_DIR) + "/../shared/boards";
    return IsDirectory(dir) ? dir : std::string();
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::string dir = CorpusDir();
    if (dir.empty()) return files;
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::string line;
    bool header = true;
    while (std::getline(manifest, line)) {
        if (header) {
            header = false;
            continue;
        }
        // The path is the first column. On a line without a tab, find gives npos and substr keeps
        // the whole line.
        std::string path = line.substr(0, line.find('\t'));
        if (!path.empty()) files.push_back(dir + "/" + path);
    }
    return files;
}

std::string BinPath(const std::string& name) {
    return std::string(GERBFILT_BIN_DIR) + "/" + name;
}

std::string WriteTempFile(const std::string& text, const std::string& suffix) {
    std::string pattern = "/tmp/gerbfilt-test-XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps rewrites the X's in place, so it needs a writable, null-terminated buffer, and the
    // suffix length tells it where they end: 4 for ".err".
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return std::string();
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        // write may take fewer bytes than asked, so the loop goes on from where the last call
        // stopped.
        done += static_cast<size_t>(n);
    }
    close(fd);
    return std::string(name.data());
}

int RunCommand(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::ostringstream text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.write(buffer, static_cast<std::streamsize>(n));
    int status = pclose(pipe);
    if (out) *out = text.str();
    // pclose gives a wait status, not an exit code: on Linux an exit of 3 arrives as 768 and is
    // unpacked to 3. A shell ended by a signal yields -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
