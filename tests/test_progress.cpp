// The progress bar of gerbfilt, seen from a terminal: `script` runs the
// tool on a pseudo-terminal and hands back everything written to it.  A
// bar appears for several files or one large file, messages land on lines
// of their own, and nothing of it shows with --quiet or when standard
// error is not a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus.h"

namespace {

const char kTypical[] = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%G54D10*X0Y0D02*X10000Y0D01*X5000Y5000D03*M02*";

bool HaveScript() {
    return testsupport::RunCommand("command -v script >/dev/null 2>&1", nullptr) == 0;
}

// Runs shell text on a pseudo-terminal; what the terminal received.
std::string OnTerminal(const std::string& shell, int* status) {
    std::string quoted = "'";
    for (char c : shell) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string out;
    *status = testsupport::RunCommand("script -qefc " + quoted + " /dev/null </dev/null", &out);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A Gerber file of at least the given size: one long stroke after another.
std::string LargeFile(size_t bytes) {
    std::string text = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%G54D10*X0Y0D02*\n";
    text.reserve(bytes + 64);
    for (unsigned i = 0; text.size() < bytes; ++i)
        text += "X" + std::to_string(i % 90000) + "Y" + std::to_string((i * 7) % 90000) + "D01*\n";
    return testsupport::WriteTempFile(text + "M02*\n");
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveScript()) GTEST_SKIP() << "script (util-linux) is not installed";
        a_ = testsupport::WriteTempFile(kTypical);
        b_ = testsupport::WriteTempFile(kTypical);
        char pattern[] = "/tmp/gerbfilt-progress-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        dir_ = dir;
        gerbfilt_ = testsupport::BinPath("gerbfilt");
    }
    void TearDown() override {
        if (!dir_.empty()) testsupport::RunCommand("rm -rf '" + dir_ + "'", nullptr);
        std::remove(a_.c_str());
        std::remove(b_.c_str());
    }
    std::string a_, b_, dir_, gerbfilt_;
};

TEST_F(Progress, SeveralFilesShowABarThatIsClearedAtTheEnd) {
    int status = -1;
    std::string out = OnTerminal(gerbfilt_ + " render " + a_ + " " + b_ + " -o " + dir_ + "/ --width 20", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0/2 files"), std::string::npos) << out;
    EXPECT_NE(out.find("2/2 files"), std::string::npos) << out;
    // The last thing on the terminal wipes the bar's line.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.substr(out.size() - 4), "\r\033[K") << out;
}

TEST_F(Progress, AFailureIsALineOfItsOwnAndTheBarGoesOn) {
    std::string bad = testsupport::WriteTempFile("abcdef");
    int status = -1;
    std::string out = OnTerminal(gerbfilt_ + " render " + bad + " " + a_ + " -o " + dir_ + "/ --width 20", &status);
    EXPECT_EQ(status, 1) << out;
    std::string line = "\r\033[Kgerbfilt: " + bad + ": a text file without Gerber commands\r\n";
    size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("2/2 files", at), std::string::npos) << out;
    std::remove(bad.c_str());
}

TEST_F(Progress, ALargeFileShowsABarOnItsOwn) {
    std::string large = LargeFile(9u << 20);
    int status = -1;
    std::string out = OnTerminal(gerbfilt_ + " info " + large, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0/1 files"), std::string::npos) << out;
    EXPECT_NE(out.find("format: 169"), std::string::npos) << out;
    std::remove(large.c_str());
}

TEST_F(Progress, NothingWithQuietOrWhenStandardErrorIsNotATerminal) {
    std::string both = a_ + " " + b_ + " -o " + dir_ + "/ --width 20";
    struct Case {
        const char* what;
        std::string shell;
    } cases[] = {
        {"--quiet", gerbfilt_ + " render --quiet " + both},
        {"-q", gerbfilt_ + " render -q " + both},
        {"standard error to a file", gerbfilt_ + " render " + both + " 2>" + dir_ + "/err"},
        {"one small file", gerbfilt_ + " render " + a_ + " -o " + dir_ + "/one.png --width 20"},
        {"convert --quiet", gerbfilt_ + " convert -q " + a_ + " -o " + dir_ + "/copy.gbr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        std::string out = OnTerminal(c.shell, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(ReadFile(dir_ + "/err"), "");
}

// The bar's states in the order drawn: how many of its 30 cells are
// filled, and the step named after the sizes ("" when none is).
struct BarState {
    int filled;
    std::string step;
};

std::vector<BarState> BarStates(const std::string& terminal) {
    std::vector<BarState> states;
    for (size_t at = terminal.find("\r["); at != std::string::npos; at = terminal.find("\r[", at + 1)) {
        size_t close = terminal.find(']', at);
        size_t end = terminal.find("\033[K", at);
        if (close == std::string::npos || end == std::string::npos) break;
        BarState state;
        state.filled = static_cast<int>(
            std::count(terminal.begin() + static_cast<long>(at), terminal.begin() + static_cast<long>(close), '#'));
        size_t mb = terminal.find(" MB", close);
        state.step = mb != std::string::npos && mb + 5 < end ? terminal.substr(mb + 5, end - mb - 5) : "";
        states.push_back(state);
    }
    return states;
}

TEST_F(Progress, RenderAndConvertMoveTheBarPastTheReading) {
    std::string large = LargeFile(9u << 20);
    struct Case {
        std::string args;
        std::vector<std::string> steps; // that must show, in this order
    } cases[] = {
        {"render " + large + " -o " + dir_ + "/sized.png --width 1500 --height 1500", {"reading", "writing PNG"}},
        {"render " + large + " -o " + dir_ + "/fitted.png --width 1500", {"reading", "writing PNG"}},
        {"render " + large + " -o " + dir_ + "/large.svg", {"reading", "drawing"}},
        {"convert " + large + " -o " + dir_ + "/large.gbr", {"reading", "writing Gerber"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::string out = OnTerminal(gerbfilt_ + " " + c.args, &status);
        EXPECT_EQ(status, 0) << out;
        std::vector<BarState> states = BarStates(out);
        ASSERT_FALSE(states.empty()) << out;
        size_t next = 0;
        int filled = 0;
        int filledAtReadingsEnd = 0;
        for (const BarState& state : states) {
            EXPECT_GE(state.filled, filled) << "the bar went back, in\n" << out;
            filled = state.filled;
            if (state.step == "reading") filledAtReadingsEnd = filled;
            if (next < c.steps.size() && state.step == c.steps[next]) ++next;
        }
        EXPECT_EQ(next, c.steps.size()) << out;
        // The steps after the reading have a share of the bar of their own.
        EXPECT_LE(filledAtReadingsEnd, 20) << out;
        EXPECT_EQ(states.back().filled, 30) << out;
    }
    std::remove(large.c_str());
}

} // namespace
