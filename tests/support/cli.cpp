/*
 * Runs the built command-line program through the shell and gathers its exit status and both
 * output streams, beside small helpers for folders and files. RunGerbfilt leans on the
 * temporary-file, binary-path and command helpers of corpus.h, then reads the error text back from
 * disk and removes that file.
 */
#include "support/cli.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "support/corpus.h"
#include "support/host_calls.h"

namespace testsupport {

CliOutcome RunGerbfilt(const std::string& args, const std::string& stdinFile) {
    std::string errPath = WriteTempFile("", ".err");
    // The pipe in RunCommand carries standard output only, so standard error needs a file of its
    // own. The pieces are joined unquoted, which leaves quoting inside args to the caller.
    std::string command = BinPath("gerbfilt") + " " + args + " 2>" + errPath;
    if (!stdinFile.empty()) command += " <" + stdinFile;
    CliOutcome run;
    run.status = RunCommand(command, &run.out);
    run.err = ReadFileBytes(errPath);
    std::remove(errPath.c_str());
    return run;
}

std::string MakeTempDir(const std::string& tag) {
    std::string pattern = "/tmp/gerbfilt-" + tag + "-XXXXXX";
    const char* dir = mkdtemp(&pattern[0]);
    return dir ? std::string(dir) : std::string();
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT_TRUE returns from this function alone, so it must stay void, and the caller runs on
    // after a failure.
    ASSERT_TRUE(file) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

} // namespace testsupport
