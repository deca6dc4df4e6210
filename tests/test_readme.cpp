// The README's examples run as written from the repository's root: every
// command line of its shell blocks that runs gerbfilt is run in a scratch
// folder that looks like the root (build/bin, examples/ and tests/ as in
// the tree), so that the pictures it writes land there; every file of the
// tree that a command names exists; and examples/board.zip holds exactly
// the files of examples/board/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/host_calls.h"
#include "support/zipfiles.h"

namespace {

// The lines of the README's ```sh blocks.
std::vector<std::string> ShellLines() {
    std::istringstream readme(testsupport::ReadFileBytes(std::string(GERBFILT_SOURCE_DIR) + "/README.md"));
    std::vector<std::string> lines;
    std::string line;
    bool inBlock = false;
    while (std::getline(readme, line)) {
        if (line.compare(0, 3, "```") == 0) {
            inBlock = !inBlock && line == "```sh";
            continue;
        }
        if (inBlock) lines.push_back(line);
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

TEST(Readme, ItsExamplesRunAsWrittenFromTheRoot) {
    std::string scratch = testsupport::MakeTempDir("readme");
    ASSERT_FALSE(scratch.empty());
    std::string source = GERBFILT_SOURCE_DIR;
    ASSERT_EQ(testsupport::RunCommand("mkdir -p '" + scratch + "/build' && ln -s '" + GERBFILT_BIN_DIR + "' '" +
                                          scratch + "/build/bin' && ln -s '" + source + "/examples' '" + scratch +
                                          "/examples' && ln -s '" + source + "/tests' '" + scratch + "/tests'",
                                      nullptr),
              0);
    size_t run = 0;
    for (const std::string& line : ShellLines()) {
        // the commands of gerbfilt; make, cmake and the install's are the build's own
        bool gerbfilt = StartsWith(line, "build/bin/gerbfilt ") ||
                        (line.find("| build/bin/gerbfilt ") != std::string::npos && !StartsWith(line, " "));
        if (!gerbfilt) continue;
        SCOPED_TRACE(line);
        std::string out;
        std::string err = scratch + "/err";
        int status =
            testsupport::RunCommand("cd '" + scratch + "' && (\n" + line + "\n) > /dev/null 2> '" + err + "'", &out);
        std::string said = testsupport::ReadFileBytes(err);
        EXPECT_EQ(status, 0) << said;
        // what a board's folder holds that is no layer is named, and nothing else is said
        std::istringstream lines(said);
        std::string message;
        while (std::getline(lines, message)) EXPECT_NE(message.find(": not a layer ("), std::string::npos) << message;
        ++run;
    }
    EXPECT_GE(run, 10u) << "the README's examples were not found";
    // the files of the tree that the commands name
    for (const std::string& line : ShellLines()) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word[0] == '#') break;
            if (StartsWith(word, "examples/") || StartsWith(word, "tests/") || StartsWith(word, "docs/")) {
                EXPECT_TRUE(testsupport::PathExists(source + "/" + word)) << word << " in: " << line;
            }
        }
    }
    testsupport::RunCommand("rm -rf '" + scratch + "'", nullptr);
}

TEST(Readme, TheExampleZipHoldsTheExampleFolder) {
    std::string source = GERBFILT_SOURCE_DIR;
    std::vector<std::string> names = testsupport::FilesIn(source + "/examples/board");
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string member;
        ASSERT_TRUE(testsupport::ReadZipMember(source + "/examples/board.zip", name, &member));
        EXPECT_EQ(member, testsupport::ReadFileBytes(source + "/examples/board/" + name));
    }
    testsupport::CliOutcome listed = testsupport::RunGerbfilt("layers " + source + "/examples/board.zip");
    ASSERT_EQ(listed.status, 0) << listed.err;
    // a line each, and the title's
    EXPECT_EQ(static_cast<size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')), names.size() + 1);
}
