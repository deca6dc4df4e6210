// The command-line host's inputs and outputs, run as a user runs them in a
// shell: writes that fail (a full device, a file-size limit standing in
// for a full disk, a folder that cannot be written), outputs that appear
// whole or not at all, standard input and output, outputs in a folder,
// --format against the output's name, the largest picture, and files
// that are not Gerber.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/host_calls.h"
#include "support/picture.h"
#include "support/zipfiles.h"

namespace {

using testsupport::CliOutcome;
using testsupport::FilesIn;
using testsupport::MakeTempDir;
using testsupport::PathExists;
using testsupport::RunGerbfilt;
using testsupport::WriteTextFile;

using testsupport::ReadFileBytes;

// Runs shell text, in which $G is gerbfilt, with standard error captured.
CliOutcome Shell(const std::string& script) {
    std::string errPath = testsupport::WriteTempFile("", ".err");
    std::string scriptPath =
        testsupport::WriteTempFile("G='" + testsupport::BinPath("gerbfilt") + "'\n" + script + "\n", ".sh");
    CliOutcome run;
    run.status = testsupport::RunCommand("sh " + scriptPath + " 2>" + errPath, &run.out);
    run.err = ReadFileBytes(errPath);
    std::remove(errPath.c_str());
    std::remove(scriptPath.c_str());
    return run;
}

// A square pad in a frame of thin lines: a small drawing.
const char kPad[] =
    "%FSLAX24Y24*%%MOIN*%%ADD10C,0.001*%%ADD11R,0.5X0.5*%G54D10*"
    "X0Y0D02*X20000Y0D01*X20000Y10000D01*X0Y10000D01*X0Y0D01*G54D11*X10000Y5000D03*M02*";

// Many flashes of circles of many sizes at scattered places, so that every
// output of it, Gerber, PNG, SVG or PDF, is tens of kilobytes.
std::string ManyFlashes() {
    std::string text = "%FSLAX24Y24*%%MOIN*%";
    for (int d = 10; d < 60; ++d) text += "%ADD" + std::to_string(d) + "C,0." + std::to_string(100 + d * 7) + "*%";
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        int d = 10 + static_cast<int>((seed >> 8) % 50);
        int x = static_cast<int>((seed >> 4) % 40000), y = static_cast<int>((seed >> 12) % 30000);
        text += "G54D" + std::to_string(d) + "*X" + std::to_string(x) + "Y" + std::to_string(y) + "D03*";
    }
    return text + "M02*";
}

// The outputs of one drawing, each written by its own command to OUT.
struct Writer {
    const char* what;
    std::string command; // shell text with OUT for the output
};

std::vector<Writer> Writers(const std::string& gerber, const std::string& jsonl) {
    return {
        {"render png", "$G render " + gerber + " --width 1500 -o OUT"},
        {"render svg", "$G render " + gerber + " --format svg -o OUT"},
        {"render pdf", "$G render " + gerber + " --format pdf -o OUT"},
        {"convert", "$G convert " + gerber + " -o OUT"},
        {"build", "$G build " + jsonl + " -o OUT"},
    };
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class CliIo : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("io");
        gerber_ = dir_ + "/flashes.gbr";
        Shell("printf '%s' '" + ManyFlashes() + "' > " + gerber_);
        jsonl_ = dir_ + "/flashes.jsonl";
        CliOutcome dumped = Shell("$G dump " + gerber_ + " > " + jsonl_);
        ASSERT_EQ(dumped.status, 0) << dumped.err;
    }
    void TearDown() override { Shell("chmod -R u+w " + dir_ + "; rm -rf " + dir_); }

    std::string dir_, gerber_, jsonl_;
};

} // namespace

TEST_F(CliIo, AFailedWriteIsOneLineAndLeavesNothingBehind) {
    // A folder that cannot be written: permissions stop anyone but root;
    // sysfs refuses new files even to root.
    std::string readOnly = dir_ + "/read-only";
    mkdir(readOnly.c_str(), 0555);
    bool stillWritable = access(readOnly.c_str(), W_OK) == 0;
    if (stillWritable) readOnly = "/sys";
    struct Place {
        const char* what;
        std::string prefix; // shell text before the command
        std::string folder; // where the output goes
        const char* reason;
    } places[] = {
        // A file-size limit fails the write as a full disk does.
        {"full disk", "ulimit -f 8; trap '' XFSZ;", dir_ + "/out", "File too large"},
        {"read-only folder", "", readOnly, "Permission denied"},
        {"missing folder", "", dir_ + "/no/such", "No such file or directory"},
    };
    mkdir((dir_ + "/out").c_str(), 0777);
    const char* names[] = {"board.png", "board.svg", "board.pdf", "board.gbr", "copy.gbr"};
    std::vector<Writer> writers = Writers(gerber_, jsonl_);
    for (const Place& place : places) {
        for (size_t i = 0; i < writers.size(); ++i) {
            SCOPED_TRACE(std::string(place.what) + ", " + writers[i].what);
            std::string out = place.folder + "/" + names[i];
            CliOutcome run = Shell(place.prefix + Replace(writers[i].command, "OUT", out));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "gerbfilt: cannot write " + out + ": " + place.reason + "\n");
            if (place.folder != "/sys") {
                EXPECT_EQ(FilesIn(place.folder), std::vector<std::string>());
            }
        }
    }
}

TEST_F(CliIo, AFullDeviceFailsEveryOutputAndEveryPrintingCommand) {
    std::vector<Writer> writers = Writers(gerber_, jsonl_);
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        // The device as the output, and standard output into it.
        CliOutcome run = Shell(Replace(writer.command, "OUT", "/dev/full"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gerbfilt: cannot write /dev/full: No space left on device\n");
        run = Shell(Replace(writer.command, "OUT", "-") + " > /dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gerbfilt: cannot write <stdout>: No space left on device\n");
    }
    for (const char* command : {"info", "dump", "stats"}) {
        SCOPED_TRACE(command);
        CliOutcome run = Shell(std::string("$G ") + command + " " + gerber_ + " > /dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gerbfilt: cannot write <stdout>: No space left on device\n");
    }
}

// Standard output and the standard input are spooled in the temporary
// folder; when that folder is the one that fails (full: a file-size limit
// stands in), the message names it, not the output or input, which never
// refused anything.
TEST_F(CliIo, AFullTemporaryFolderIsNamedWhenItIsTheOneThatFails) {
    std::string spool = dir_ + "/spool";
    mkdir(spool.c_str(), 0777);
    std::string full = "ulimit -f 8; trap '' XFSZ; TMPDIR=" + spool + "; export TMPDIR; ";
    for (const Writer& writer : Writers(gerber_, jsonl_)) {
        SCOPED_TRACE(writer.what);
        CliOutcome run = Shell(full + Replace(writer.command, "OUT", "-") + " | cat > /dev/null");
        EXPECT_EQ(run.err,
                  "gerbfilt: cannot write <stdout>: writing its temporary copy in " + spool + ": File too large\n");
        EXPECT_EQ(FilesIn(spool), std::vector<std::string>());
    }
    CliOutcome run = Shell("cat " + gerber_ + " | (" + full + "$G convert - -o " + dir_ + "/copy.gbr)");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gerbfilt: <stdin>: cannot make a temporary copy in " + spool + ": File too large\n");
    EXPECT_EQ(FilesIn(spool), std::vector<std::string>());
}

// An output that is an input, by its name, a symbolic or a hard link, or
// as a file of an input folder, is refused before anything is read: the
// input stays as it was.  (`render b.gbr -o b.gbr --format png` once
// replaced the Gerber file by its picture.)
TEST_F(CliIo, AnOutputThatIsAnInputIsAUsageErrorAndTheInputStays) {
    std::string board = dir_ + "/board";
    mkdir(board.c_str(), 0777);
    std::string b = board + "/b.gbr";
    Shell("cp " + gerber_ + " " + b + "; ln -s " + b + " " + dir_ + "/link.gbr; ln " + b + " " + dir_ +
          "/hard.gbr; cp " + jsonl_ + " " + dir_ + "/copy.jsonl; mkdir " + dir_ + "/pictures; cp " + b + " " + dir_ +
          "/pictures/b.gbr.png");
    std::string before = ReadFileBytes(b);
    struct Case {
        std::string command; // after $G
        std::string output, input;
    } cases[] = {
        {"render " + b + " -o " + b + " --format png", b, b},
        {"render " + b + " -o " + b + " --format svg", b, b},
        {"convert " + dir_ + "/link.gbr -o " + b, b, dir_ + "/link.gbr"},
        {"convert " + b + " -o " + dir_ + "/link.gbr", dir_ + "/link.gbr", b},
        {"convert " + b + " -o " + dir_ + "/hard.gbr", dir_ + "/hard.gbr", b},
        {"build " + dir_ + "/copy.jsonl -o " + dir_ + "/copy.jsonl", dir_ + "/copy.jsonl", dir_ + "/copy.jsonl"},
        {"render " + board + " --side top -o " + b, b, board + "/b.gbr"},
        {"render " + dir_ + "/pictures/b.gbr.png " + b + " -o " + dir_ + "/pictures/", dir_ + "/pictures/b.gbr.png",
         dir_ + "/pictures/b.gbr.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CliOutcome run = Shell("$G " + c.command);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "gerbfilt: the output " + c.output + " is the input " + c.input + ": writing it would destroy it\n");
        EXPECT_EQ(ReadFileBytes(b), before);
    }
    EXPECT_EQ(ReadFileBytes(dir_ + "/pictures/b.gbr.png"), before);
    EXPECT_EQ(FilesIn(board), std::vector<std::string>({"b.gbr"}));
}

// SIGINT, SIGTERM and SIGHUP in the middle of a run remove the hidden
// temporary output and the copy of standard input, then end the run as the
// signal does (a shell's status 128 + signal).  They once stayed behind.
TEST_F(CliIo, ASignalRemovesTheTemporaryFilesInFlight) {
    // 200 flashes of a macro of 100 polygons of 1000 vertices: a few
    // seconds of loading, painting and saving
    std::string body;
    for (int i = 0; i < 100; ++i) body += "5,1,1000," + std::to_string(i) + ",0,1,0*\n";
    std::string flashes;
    for (int i = 0; i < 200; ++i) flashes += "X" + std::to_string(i) + "Y0D03*\n";
    std::string slow = dir_ + "/slow.gbr";
    WriteTextFile(slow,
                  "%FSLAX26Y26*%\n%MOIN*%\n%AMPOLYS*\n" + body + "%\n%ADD10POLYS*%\nG54D10*\n" + flashes + "M02*\n");
    std::string out = dir_ + "/out", spool = dir_ + "/spool";
    mkdir(out.c_str(), 0777);
    mkdir(spool.c_str(), 0777);
    std::string zip = dir_ + "/slow.zip";
    ASSERT_TRUE(testsupport::WriteZip(
        zip, {{"slow-F_Cu.gbr", testsupport::ReadFileBytes(slow)}, {"README.txt", "the board\n"}}));
    struct Case {
        const char* what;
        std::string command;
        size_t files; // temporary files in flight: output, and the input's copy (or the zip's folder)
    } cases[] = {
        {"render from standard input", "$G render - -o " + out + "/o.png -q < " + slow, 2},
        {"convert", "$G convert " + slow + " -o " + out + "/o.gbr -q", 1},
        {"render a zip file", "$G render " + zip + " --side top -o " + out + "/o.png -q 2>/dev/null", 2},
    };
    for (const Case& c : cases) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
            std::string command =
                "G='" + testsupport::BinPath("gerbfilt") + "'; TMPDIR=" + spool + "; export TMPDIR; exec " + c.command;
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // a child of the test's own, so that SIGINT is not ignored as
                // in a shell's background job
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            size_t seen = 0;
            for (int wait = 0; wait < 3000 && seen < c.files; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                seen = FilesIn(out).size() + FilesIn(spool).size();
            }
            EXPECT_EQ(seen, c.files) << "the run ended before its temporary files were all there";
            kill(pid, signal);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(FilesIn(out), std::vector<std::string>());
            EXPECT_EQ(FilesIn(spool), std::vector<std::string>());
        }
    }
}

TEST_F(CliIo, AnOutputIsReplacedOnlyWhenTheNewOneIsComplete) {
    std::vector<Writer> writers = Writers(gerber_, jsonl_);
    const char* names[] = {"board.png", "board.svg", "board.pdf", "board.gbr", "copy.gbr"};
    for (size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(writers[i].what);
        std::string out = dir_ + "/" + names[i];
        Shell("echo earlier > " + out);
        CliOutcome run = Shell("ulimit -f 8; trap '' XFSZ;" + Replace(writers[i].command, "OUT", out));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ReadFileBytes(out), "earlier\n") << "the failed write must not touch the earlier output";
        run = Shell(Replace(writers[i].command, "OUT", out));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_GT(ReadFileBytes(out).size(), 8u * 1024) << "large enough for the limit above to cut it";
        std::remove(out.c_str());
    }
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"flashes.gbr", "flashes.jsonl"}));
}

TEST_F(CliIo, RunsWritingOneOutputAtOnceNeverShareATemporaryFile) {
    std::vector<Writer> writers = Writers(gerber_, jsonl_);
    const char* names[] = {"board.png", "board.svg", "board.pdf", "board.gbr", "copy.gbr"};
    for (size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(writers[i].what);
        std::string out = dir_ + "/" + names[i];
        std::string one = Replace(writers[i].command, "OUT", out);
        // Four runs at once; each must succeed, and the output is one whole
        // copy, the same as a single run writes to standard output.
        CliOutcome run = Shell("s=0; for k in 1 2 3 4; do (" + one +
                               ") & done; for k in 1 2 3 4; do wait %$k || s=1; done; "
                               "exit $s");
        EXPECT_EQ(run.status, 0) << run.err;
        CliOutcome alone = Shell(Replace(writers[i].command, "OUT", "-"));
        ASSERT_EQ(alone.status, 0) << alone.err;
        std::string written = ReadFileBytes(out);
        if (std::string(writers[i].what) == "render pdf") {
            // A PDF holds the time it was made.
            EXPECT_EQ(written.size(), alone.out.size());
        } else {
            EXPECT_TRUE(written == alone.out) << "the output is not one whole copy";
        }
        std::remove(out.c_str());
    }
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"flashes.gbr", "flashes.jsonl"}));
}

TEST_F(CliIo, StandardInputIsCopiedFirstAndNamedStdin) {
    CliOutcome file = Shell("$G dump " + gerber_);
    ASSERT_EQ(file.status, 0) << file.err;
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"- from a pipe", "cat " + gerber_ + " | $G dump -"},
        {"/dev/stdin from a pipe", "cat " + gerber_ + " | $G dump /dev/stdin"},
        {"- from a file", "$G dump - < " + gerber_},
        {"a named pipe", "rm -f " + dir_ + "/fifo; mkfifo " + dir_ + "/fifo; cat " + gerber_ + " > " + dir_ +
                             "/fifo & $G dump " + dir_ + "/fifo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliOutcome run = Shell(c.script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, file.out);
    }
    CliOutcome info = Shell("cat " + gerber_ + " | $G info -");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("width: 400\n"), std::string::npos) << info.out;
    CliOutcome stats = Shell("cat " + gerber_ + " | $G stats -");
    EXPECT_NE(stats.out.find("file: <stdin>\nbytes: " + std::to_string(ReadFileBytes(gerber_).size()) + "\n"),
              std::string::npos)
        << stats.out;
    // Messages name standard input; into a folder it is "stdin".
    CliOutcome bad = Shell("printf 'no gerber here\\n' | $G info -");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "gerbfilt: <stdin>: a text file without Gerber commands\n");
    CliOutcome folder = Shell("cat " + gerber_ + " | $G render - " + gerber_ + " -o " + dir_ + "/pictures/ --width 50");
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(FilesIn(dir_ + "/pictures"), (std::vector<std::string>{"flashes.gbr.png", "stdin.png"}));
    // It can be read once only; nothing of the copies stays behind.
    CliOutcome twice = Shell("$G render - - -o " + dir_ + "/twice/");
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "gerbfilt: standard input (-) can be read only once\n");
}

TEST_F(CliIo, AnInputOfMoreThanTwoGibibytesIsRefused) {
    // A sparse file: no disk is used for its size.
    std::string huge = dir_ + "/huge.gbr";
    Shell("printf '%%FSLAX24Y24*%%' > " + huge + "; truncate -s 2049M " + huge);
    CliOutcome run = Shell("$G info " + huge);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gerbfilt: " + huge + ": larger than the 2 GiB that gerbfilt reads from one input\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(CliIo, StandardOutputTakesEveryFormat) {
    std::vector<Writer> writers = Writers(gerber_, jsonl_);
    const char* heads[] = {"\x89PNG", "<?xml", "%PDF", "G04", "G04"};
    const char* names[] = {"board.png", "board.svg", "board.pdf", "board.gbr", "copy.gbr"};
    for (size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(writers[i].what);
        CliOutcome piped = Shell(Replace(writers[i].command, "OUT", "-") + " | cat");
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out.rfind(heads[i], 0), 0u);
        std::string out = dir_ + "/" + names[i];
        CliOutcome file = Shell(Replace(writers[i].command, "OUT", out));
        EXPECT_EQ(file.status, 0) << file.err;
        if (std::string(writers[i].what) != "render pdf") {
            EXPECT_TRUE(ReadFileBytes(out) == piped.out) << "the file and standard output differ";
        }
        std::remove(out.c_str());
    }
    // Several pictures do not go to one standard output.
    CliOutcome several = Shell("$G render " + gerber_ + " " + gerber_ + " -o -");
    EXPECT_EQ(several.status, 2);
}

TEST_F(CliIo, OutputsInAFolderKeepTheInputsWholeName) {
    // The layers of one board differ only in their extensions.
    for (const char* layer : {"GTL", "GBL", "GTS"}) Shell("cp " + gerber_ + " " + dir_ + "/Board-v3.9." + layer);
    struct Case {
        std::string args;
        std::vector<std::string> names;
    } cases[] = {
        {"--width 40", {"Board-v3.9.GBL.png", "Board-v3.9.GTL.png", "Board-v3.9.GTS.png"}},
        {"--format svg", {"Board-v3.9.GBL.svg", "Board-v3.9.GTL.svg", "Board-v3.9.GTS.svg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out = MakeTempDir("io");
        CliOutcome run = Shell("$G render " + dir_ + "/Board-v3.9.GTL " + dir_ + "/Board-v3.9.GBL " + dir_ +
                               "/Board-v3.9.GTS -o " + out + " " + c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FilesIn(out), c.names);
        Shell("rm -rf " + out);
    }
    // Two inputs of one name in different folders still collide.
    Shell("mkdir -p " + dir_ + "/other; cp " + gerber_ + " " + dir_ + "/other/");
    CliOutcome run = Shell("$G render " + gerber_ + " " + dir_ + "/other/flashes.gbr -o " + dir_ + "/both/");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "gerbfilt: two inputs would both be written to " + dir_ + "/both/flashes.gbr.png\n");
    EXPECT_FALSE(PathExists(dir_ + "/both"));
}

TEST_F(CliIo, FormatAndTheOutputsNameMustAgree) {
    std::string pad = dir_ + "/pad.gbr";
    Shell("printf '%s' '" + std::string(kPad) + "' > " + pad);
    struct Case {
        std::string output, format;
        int status;
        const char* head; // of the output written, or the message
    } cases[] = {
        {"x.png", "svg", 2, "gerbfilt: DIR/x.png: the name says png but --format says svg\n"},
        {"x.PDF", "png", 2, "gerbfilt: DIR/x.PDF: the name says pdf but --format says png\n"},
        {"x.svg", "svg", 0, "<?xml"},
        {"x.png", "", 0, "\x89PNG"},
        {"x.picture", "pdf", 0, "%PDF"},
        {"x.picture", "", 2, "gerbfilt: DIR/x.picture: the output must end in .png, .svg or .pdf (or give --format)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " --format " + c.format);
        std::string out = dir_ + "/" + c.output;
        CliOutcome run = Shell("$G render " + pad + " -o " + out + (c.format.empty() ? "" : " --format " + c.format));
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(ReadFileBytes(out).rfind(c.head, 0), 0u);
        } else {
            EXPECT_EQ(run.err, Replace(c.head, "DIR", dir_));
            EXPECT_FALSE(PathExists(out));
        }
        std::remove(out.c_str());
    }
}

TEST_F(CliIo, TheLargestPictureIsTheSameEveryWayAndCheckedBeforeDrawing) {
    std::string pad = dir_ + "/pad.gbr"; // 2 x 1 inches
    Shell("printf '%s' '" + std::string(kPad) + "' > " + pad);
    struct Case {
        std::string args;
        const char* message; // the line, or the start of the option parser's
    } cases[] = {
        {"render PAD -o OUT.png --width 30001", "gerbfilt: --width: Value 30001 not in range 1 to 30000"},
        {"render PAD -o OUT.png --height 0", "gerbfilt: --height: Value 0 not in range 1 to 30000"},
        {"render PAD -o OUT.png --width 30000 --height 30000",
         "gerbfilt: a picture of 30000 x 30000 pixels (6009 MiB) is more than the 1024 MiB a picture may take\n"},
        {"render PAD -o OUT.png --width 12500 --height 12500",
         "gerbfilt: a picture of 12500 x 12500 pixels (1044 MiB) is more than the 1024 MiB a picture may take\n"},
        // The fitted side and --dpi are known once the drawing is loaded
        // (2.001 x 1.001 inches in the true view, whose pens are the
        // strokes' width).
        {"render PAD -o OUT.png --width 30000",
         "gerbfilt: PAD: a picture of 30000 x 15007 pixels (3006 MiB) is more than the 1024 MiB a picture may take\n"},
        {"render PAD -o OUT.svg --height 20000", "gerbfilt: PAD: the picture's width is more than 30000 pixels\n"},
        {"render PAD -o OUT.png --dpi 20000", "gerbfilt: PAD: the picture's width is more than 30000 pixels\n"},
        {"render PAD -o OUT.pdf --dpi 40000", "gerbfilt: PAD: the picture is more than 30000 pixels\n"},
        {"info PAD --width -5", "gerbfilt: --width: Value -5 not in range 0 to 30000"},
        {"info PAD --height 30001", "gerbfilt: --height: Value 30001 not in range 0 to 30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliOutcome run = Shell("$G " + Replace(Replace(c.args, "PAD", pad), "OUT", dir_ + "/big"));
        EXPECT_EQ(run.status, 2);
        std::string message = Replace(c.message, "PAD", pad);
        EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
        EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"flashes.gbr", "flashes.jsonl", "pad.gbr"}));
    }
    // Within the side's limit, a large vector page is fine: nothing of it
    // is a bitmap.
    for (const char* args : {" -o OUT/wide.svg --width 30000", " -o OUT/square.pdf --width 20000 --height 20000"}) {
        SCOPED_TRACE(args);
        CliOutcome vector = Shell("$G render " + pad + Replace(args, "OUT", dir_));
        EXPECT_EQ(vector.status, 0) << vector.err;
    }
}

TEST_F(CliIo, ABitmapTheKernelRefusesIsToldAsSuch) {
    // An address-space limit below the picture's 655 MiB but above what the
    // rest of the run needs: the kernel cannot have the bitmap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not start under an address-space limit";
#endif
    std::string pad = dir_ + "/pad.gbr";
    Shell("printf '%s' '" + std::string(kPad) + "' > " + pad);
    // (the filter's bitmap holds the artwork's extent: the pad's 2 by 1 inches
    // fill this picture, with no margin)
    CliOutcome run =
        Shell("ulimit -v 600000; $G render " + pad + " -o " + dir_ + "/big.png --width 14000 --height 7000 --margin 0");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("gerbfilt: " + pad +
                                ": not enough memory for a picture of 14000 x 7000 pixels (655 MiB) and its drawing "
                                "(result ",
                            0),
              0u)
        << run.err;
    EXPECT_FALSE(PathExists(dir_ + "/big.png"));
}

TEST_F(CliIo, FilesThatAreNotGerberAreNamedForWhatTheyAre) {
    const char* kDrill = "an Excellon drill file, not Gerber (render and layers read it)";
    struct Case {
        const char* what;
        std::string content;
        const char* message; // of info, dump, stats and convert
        const char* render;  // of render: null the same, "" drawn
    } cases[] = {
        {"Excellon, M48 header",
         "M48\n;DRILL file {KiCad 7}\nFMAT,2\nINCH,TZ\nT01C0.8\nT02C0.0400\n%\nG90\nG05\nT1\n"
         "X1.2Y0.5\nT2\nX2.0Y1.0\nM30\n",
         kDrill, ""},
        {"Excellon, header after comments",
         "; made by hand\n\n;\nM48\r\nMETRIC\r\nT1C1.000\r\n%\r\nT1\r\nX10Y10\r\nM30\r\n", kDrill, ""},
        {"Excellon, no header", "T01C0.8\nT01\nX012000Y005000\nM30\n", kDrill, ""},
        {"Excellon that cannot be followed", "M48\nMETRIC\n%\nX1.0Y1.0\nM30\n", kDrill,
         "an Excellon drill file that cannot be read: line 4: a hole before any tool was chosen"},
        {"a README", "This folder holds the board's fabrication files.\nOrder 1.6 mm FR4.\n",
         "a text file without Gerber commands", nullptr},
        {"zip, cut short", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "board.GTL",
         "a zip file, not Gerber (render and layers read it as a board's folder)",
         "cannot be read as a zip file: Not a zip archive"},
        {"binary, control bytes", "\x89PNG\r\n\x1a\n\x01\x02\x03\x04\x05\x06", "a binary file, not Gerber", nullptr},
        {"a PDF", "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n1 0 obj\n", "a PDF document, not Gerber", nullptr},
        {"empty", "", "an empty file, not Gerber", nullptr},
        // Gerber commands that the filter refuses keep its own words.
        {"Gerber that draws nothing", "G04 nothing here*\nM02*\n", "nothing to draw, or a malformed command (result 0)",
         nullptr},
        {"Gerber after a control byte", "\x01%FSLAX24Y24*%%MOIN*%X0Y0D02*M02*", "not Gerber text (result -9)", nullptr},
    };
    for (const Case& c : cases) {
        std::string path = dir_ + "/file";
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(c.content.data(), 1, c.content.size(), file);
            std::fclose(file);
        }
        for (const char* command : {"info FILE", "dump FILE", "stats FILE", "convert FILE -o OUT.gbr",
                                    "render FILE -o OUT.png", "render FILE -o OUT.svg --width 40"}) {
            SCOPED_TRACE(std::string(c.what) + ": " + command);
            CliOutcome run = Shell("$G " + Replace(Replace(command, "FILE", path), "OUT", dir_ + "/out"));
            bool render = std::string(command).compare(0, 6, "render") == 0;
            const char* message = render && c.render ? c.render : c.message;
            if (*message == '\0') {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
                continue;
            }
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "gerbfilt: " + path + ": " + message + "\n");
        }
        // Files rendered to a folder: the one reported, the others drawn (a
        // zip file is a board, not one of them).
        if (c.content.compare(0, 2, "PK") == 0) continue;
        SCOPED_TRACE(c.what);
        CliOutcome run = Shell("$G render " + path + " " + gerber_ + " -o " + dir_ + "/pictures/ --width 40");
        const char* message = c.render ? c.render : c.message;
        if (*message == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(FilesIn(dir_ + "/pictures"), (std::vector<std::string>{"file.png", "flashes.gbr.png"}));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "gerbfilt: " + path + ": " + message + "\n");
            EXPECT_EQ(FilesIn(dir_ + "/pictures"), std::vector<std::string>{"flashes.gbr.png"});
        }
        testsupport::RunCommand("rm -rf '" + dir_ + "/pictures'", nullptr);
    }
}
