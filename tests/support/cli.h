// Running the command-line host as a user runs it, and the small file
// chores of its tests: fresh folders, what a folder holds, files written.
#ifndef TESTS_SUPPORT_CLI_H
#define TESTS_SUPPORT_CLI_H

#include <string>
#include <vector>

namespace testsupport {

struct CliOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `gerbfilt ARGS` (ARGS as shell text) with standard output and
// standard error captured apart; stdinFile, when given, is its standard
// input.
CliOutcome RunGerbfilt(const std::string& args, const std::string& stdinFile = std::string());

// A fresh folder /tmp/gerbfilt-TAG-XXXXXX; empty when none can be made.
std::string MakeTempDir(const std::string& tag);

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> FilesIn(const std::string& dir);

bool PathExists(const std::string& path);

// Writes text to path; a file that cannot be written fails the test.
void WriteTextFile(const std::string& path, const std::string& text);

} // namespace testsupport

#endif
