// Every option of every subcommand takes effect or is refused: a walk of
// each option that `gerbfilt SUBCOMMAND --help` lists, each run beside the
// same command without it (or with another value), and the two outcomes
// (exit status, standard output, the file written) must differ; or the
// option, where it could change nothing, is a usage error with a line
// that says so.  An option that --help lists and no row walks fails the
// walk: a new option comes with its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/host_calls.h"

namespace {

using testsupport::CliOutcome;
using testsupport::RunGerbfilt;

// The value picks how the walk judges a row. Changes and Refused run both command lines through
// RunWith and look at what it collected; HidesBar goes through OnATerminal and looks at the
// terminal's text alone.
enum class Effect {
    Changes, // the outcome differs from the base's
    Refused, // exit 2 and a line that starts with "gerbfilt: "
    HidesBar // on a terminal: the base shows the progress bar, the option none
};

// One command line without the option under test and one with it. An option may have several rows,
// since it can change a picture in one setting and be refused in another, as --no-antialias is
// walked for PNG, SVG and PDF.
struct Row {
    const char* subcommand; // "" for gerbfilt's own options
    const char* option;     // as --help names it
    // The full argument line, subcommand included. Every occurrence of the letters OUT is replaced
    // by the run's path, so no other word of a row may contain them.
    std::string base;       // arguments; OUT is a fresh output path of each run
    std::string with;
    Effect effect;
    const char* what; // what the option changes, or why it is refused
};

// What a run gave: its status, standard output and the bytes at OUT.
struct Outcome {
    int status = -1;
    // err serves the Refused checks and the failure messages. It is not part of the comparison for
    // Changes, so a row whose option alters standard error alone does not pass.
    std::string out, err, written;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the text just put in, so a replacement that itself contains `from`
    // is not replaced again and the loop ends. `from` must not be empty: an empty string is found
    // at every position, and the text would grow without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs gerbfilt with args, OUT standing for path (OUT.png is path.png).
Outcome RunWith(const std::string& args, const std::string& path) {
    std::string target;
    std::istringstream words(args);
    std::string word;
    // The whole word is kept, not just the path, because the suffix decides what is written:
    // OUT.png gives path.png and OUT/ gives path/. If several words hold OUT, the last one is the
    // target.
    while (words >> word)
        if (word.find("OUT") != std::string::npos) target = Replace(word, "OUT", path);
    // The rows share the same two paths, so what an earlier row left there must go first;
    // otherwise a run that writes nothing would be credited with the old file. The removal is
    // recursive because a target can be a folder.
    if (!target.empty()) testsupport::RunCommand("rm -rf '" + target + "'", nullptr);
    CliOutcome run = RunGerbfilt(Replace(args, "OUT", path));
    Outcome outcome;
    outcome.status = run.status;
    // stats' times and memory differ from run to run: what it says of the file is compared
    std::istringstream lines(run.out);
    std::string line;
    // Lines are compared by their first characters, and a line shorter than the label simply does
    // not match. Without this filter any two runs of stats would differ by their timings, and its
    // rows would pass whatever the option did. Each kept line gets its line feed back, so a
    // missing one at the end of the output makes no difference.
    while (std::getline(lines, line))
        if (line.compare(0, 5, "time:") != 0 && line.compare(0, 12, "kernel peak:") != 0 &&
            line.compare(0, 8, "max rss:") != 0 && line.compare(0, 12, "load memory:") != 0)
            outcome.out += line + "\n";
    outcome.err = run.err;
    // A command without OUT, such as a --help run or one with -o -, leaves `written` empty, and so
    // does a run that fails before it creates its file. The difference must then show in the
    // status, in the output or in the other run's bytes.
    if (!target.empty() && testsupport::PathExists(target)) {
        outcome.written = testsupport::ReadFileBytes(target);
        // a folder of pictures: its names and their bytes
        for (const std::string& name : testsupport::FilesIn(target))
            outcome.written += name + ":" + testsupport::ReadFileBytes(target + "/" + name);
    }
    return outcome;
}

// The terminal's text of a run on a pseudo-terminal (script(1)), standard
// error and output together.
std::string OnATerminal(const std::string& args, const std::string& path) {
    std::string command = testsupport::BinPath("gerbfilt") + " " + Replace(args, "OUT", path);
    std::string out;
    // script runs the command on a pseudo-terminal, which is what makes a program that tests for a
    // terminal behave as it does for a user; the typescript goes to /dev/null and the text is
    // taken from script's own output. The command stands inside double quotes, so the arguments
    // must not contain double quotes or characters the shell expands there.
    testsupport::RunCommand("script -qec \"" + command + "\" /dev/null", &out);
    // This removes what was written at exactly OUT or in the folder OUT/. A file such as OUT.gbr
    // lies beside that path and stays until RunWith clears the same target or the test removes its
    // folder.
    testsupport::RunCommand("rm -rf '" + path + "'", nullptr);
    return out;
}

// The options --help lists for a subcommand ("" for gerbfilt's own), by
// their long names (-q,--quiet as --quiet; --colour,--color as --colour).
std::set<std::string> HelpedOptions(const std::string& subcommand) {
    // The list is read from standard output. If the help printed nothing there, the set would be
    // empty and the coverage loop would have nothing to check for that subcommand.
    CliOutcome help = RunGerbfilt(subcommand.empty() ? "--help" : subcommand + " --help");
    std::set<std::string> options;
    std::istringstream lines(help.out);
    std::string line;
    // "  --name ..." or "  -x,--name ...": the long name up to a space or a comma
    while (std::getline(lines, line)) {
        // An option line has exactly two blanks before its dash. Usage text and descriptions
        // indented further fail this test and are skipped.
        size_t at = line.compare(0, 3, "  -") == 0 ? 2 : std::string::npos;
        if (at == std::string::npos) continue;
        // For "  -q,--quiet" the short name starts at 2 and \",--\" is found at 4, which is 2 + 2,
        // so the long name starts at 5. An option with a short name alone, or with the comma
        // anywhere else, gives npos and is left out of the set.
        if (line.compare(at, 2, "--") != 0) at = line.find(",--", at) == at + 2 ? at + 3 : std::string::npos;
        if (at == std::string::npos) continue;
        // In "  -q,--quiet  text" the name runs from 5 up to the blank at 12, so seven characters
        // are taken. When the name ends the line there is no blank or comma, and the rest of the
        // line is the name.
        size_t end = line.find_first_of(" ,", at);
        options.insert(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return options;
}

} // namespace

// The walk first builds its inputs and the table, then checks that the table covers what the help
// lists, and last runs the rows. The checks on rows are EXPECTs, so one bad row does not keep the
// later ones from running.
TEST(OptionWalk, EveryOptionTakesEffectOrIsRefused) {
    std::string dir = testsupport::MakeTempDir("walk");
    std::string source = GERBFILT_SOURCE_DIR;
    // The same example is used as a single file, a folder of layers and a zip, because some
    // options depend on the kind of input: --board is refused on a single file but picks a board
    // out of a folder.
    std::string gbr = source + "/examples/board.gbr";
    std::string board = source + "/examples/board";
    std::string zip = source + "/examples/board.zip";
    std::string top = board + "/board-F_Cu.gbr", silk = board + "/board-F_SilkS.gbr";
    // two boards in one folder
    std::string two = dir + "/two";
    // The shell strips the leading "board" from each name, so board-F_Cu.gbr is copied as
    // alpha-F_Cu.gbr and as beta-F_Cu.gbr. The folder then holds the same layers under two board
    // names, which gives --board something to choose between.
    testsupport::RunCommand("mkdir -p '" + two + "' && for f in '" + board +
                                "'/board-*; do n=$(basename \"$f\"); cp \"$f\" '" + two +
                                "'/alpha\"${n#board}\"; cp \"$f\" '" + two + "'/beta\"${n#board}\"; done",
                            nullptr);
    // a file of 8 MB, for the bar of one file
    std::string large = dir + "/large.gbr";
    {
        std::FILE* file = std::fopen(large.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("%FSLAX24Y24*%%MOIN*%%ADD10C,0.1*%\n", file);
        // A line is 4 + 1000 + 2 = 1006 bytes, and 8600 of them make 8,651,600 bytes. G04 is a
        // Gerber comment, so the file is long to read but holds a single flash to draw.
        std::string comment = "G04 " + std::string(1000, 'x') + "*\n";
        for (int i = 0; i < 8600; ++i) std::fputs(comment.c_str(), file);
        std::fputs("D10*X0Y0D03*M02*\n", file);
        std::fclose(file);
    }
    std::string jsonl = dir + "/board.jsonl";
    // build takes the JSON lines that dump prints, so its input is made here from the example
    // file. This must come before the rows run, since each build row except the help run reads it.
    testsupport::RunCommand(testsupport::BinPath("gerbfilt") + " dump " + gbr + " > " + jsonl, nullptr);
    // Bases shared by many rows, which append their option at the end. They work only with options
    // that may follow the input and the output.
    const std::string png = "render " + gbr + " -o OUT.png";
    const std::string side = "render " + board + " --side top -o OUT.png";
    // A row marked Changes may have a base that fails: render without -o is refused, and the
    // differing status is the effect. A row marked Refused needs a base that succeeds.
    const std::vector<Row> rows = {
        {"", "--help", "info " + gbr, "--help", Effect::Changes, "the usage instead"},
        {"", "--version", "info " + gbr, "--version", Effect::Changes, "the version instead"},
        {"", "--plugin", "info " + gbr, "--plugin " + dir + "/none.so info " + gbr, Effect::Changes,
         "the plug-in loaded (none there: exit 1)"},
        {"", "--max-memory", "render " + gbr + " -o OUT.png", "--max-memory 4K render " + gbr + " -o OUT.png",
         Effect::Changes, "the budget (a file that needs more fails)"},

        {"info", "--help", "info " + gbr, "info --help", Effect::Changes, "the usage"},
        {"info", "--width", "info " + gbr, "info " + gbr + " --width 800", Effect::Changes, "the width asked"},
        {"info", "--height", "info " + gbr, "info " + gbr + " --height 800", Effect::Changes, "the height asked"},

        {"info", "--fit", "info " + gbr, "info " + gbr + " --fit", Effect::Changes, "a side fitted to the drawing"},
        {"info", "--quiet", "info " + large, "info " + large + " -q", Effect::HidesBar, "no bar for a large file"},

        {"dump", "--help", "dump " + gbr, "dump --help", Effect::Changes, "the usage"},
        {"dump", "--quiet", "dump " + large, "dump " + large + " -q", Effect::HidesBar, "no bar"},

        {"render", "--help", png, "render --help", Effect::Changes, "the usage"},
        {"render", "--output", "render " + gbr, png, Effect::Changes, "where the picture goes (without: refused)"},
        {"render", "--width", png, png + " --width 300", Effect::Changes, "the width"},
        {"render", "--height", png, png + " --height 300", Effect::Changes, "the height"},
        {"render", "--dpi", png, png + " --dpi 100", Effect::Changes, "the board's size times the dpi"},
        {"render", "--format", "render " + gbr + " -o -", "render " + gbr + " -o - --format svg", Effect::Changes,
         "the kind of the picture where the name says none"},
        {"render", "--margin", png, png + " --margin 0", Effect::Changes, "the room about the artwork"},
        {"render", "--transparent", png, png + " --transparent", Effect::Changes, "an alpha channel, no background"},
        {"render", "--stack", "render " + top + " -o OUT.png", "render " + top + " -o OUT.png --stack", Effect::Changes,
         "a stack's colours on the board's green"},
        {"render", "--side", "render " + board + " -o OUT.png", side, Effect::Changes, "one side's layers"},
        {"render", "--colour", side, side + " --colour copper=red", Effect::Changes, "a kind's colour in a stack"},
        {"render", "--colour", png, png + " --colour other=white", Effect::Changes, "a single file's colour"},
        {"render", "--board", "render " + two + " --side top -o OUT.png",
         "render " + two + " --side top -o OUT.png --board beta", Effect::Changes,
         "one board of several (without: refused)"},
        {"render", "--list", side, "render " + board + " --side top --list", Effect::Changes,
         "the layers listed, nothing drawn"},
        {"render", "--window", side, side + " --window 10,6,22,17mm", Effect::Changes, "a region of the board"},
        {"render", "--rotate", side, side + " --rotate 90", Effect::Changes, "the picture turned"},
        {"render", "--no-antialias", png, png + " --no-antialias", Effect::Changes, "hard edges"},
        {"render", "--no-antialias", "render " + gbr + " -o OUT.svg", "render " + gbr + " -o OUT.svg --no-antialias",
         Effect::Changes, "crisp edges asked of an SVG"},
        {"render", "--foreground", png, png + " --foreground white", Effect::Changes, "the artwork's colour"},
        {"render", "--background", png, png + " --background white", Effect::Changes, "the colour behind it"},
        {"render", "--background", side, side + " --background white", Effect::Changes, "a stack's ground"},
        {"render", "--quiet", "render " + gbr + " " + top + " -o OUT/", "render " + gbr + " " + top + " -o OUT/ -q",
         Effect::HidesBar, "no bar for several files"},
        // where an option could change nothing, it is refused
        {"render", "--foreground", side, side + " --foreground red", Effect::Refused, "a stack's layers take --colour"},
        {"render", "--background", png + " --transparent", png + " --transparent --background white", Effect::Refused,
         "a transparent picture has no background"},
        {"render", "--no-antialias", "render " + gbr + " -o OUT.pdf", "render " + gbr + " -o OUT.pdf --no-antialias",
         Effect::Refused, "a PDF has no pixels"},
        {"render", "--margin", side + " --window 10,6,22,17mm", side + " --window 10,6,22,17mm --margin 10",
         Effect::Refused, "a window has no margin"},
        {"render", "--dpi", "render " + board + " --list", "render " + board + " --list --dpi 300", Effect::Refused,
         "--list draws nothing"},
        {"render", "--colour", png, png + " --colour nosuchfile.gbr=red", Effect::Refused, "no such input"},
        {"render", "--board", "render " + gbr + " -o OUT.png", "render " + gbr + " -o OUT.png --board x",
         Effect::Refused, "a board of a folder or zip, and none was given"},
        {"render", "--side", "render " + zip + " --side top -o OUT.png",
         "render " + board + "/board-F_Cu.gbr --side bottom -o OUT.png", Effect::Changes,
         "a side without its own layers is an error line (exit 1)"},

        {"convert", "--help", "convert " + gbr + " -o OUT.gbr", "convert --help", Effect::Changes, "the usage"},
        {"convert", "--output", "convert " + gbr + " -o OUT.gbr", "convert " + gbr + " -o -", Effect::Changes,
         "where the Gerber goes"},
        {"convert", "--output", "convert " + gbr + " -o OUT.gbr", "convert " + gbr + " -o OUT.png", Effect::Refused,
         "Gerber in a file named as a picture"},
        {"convert", "--quiet", "convert " + large + " -o OUT.gbr", "convert " + large + " -o OUT.gbr -q",
         Effect::HidesBar, "no bar"},

        {"build", "--help", "build " + jsonl + " -o OUT.gbr", "build --help", Effect::Changes, "the usage"},
        {"build", "--output", "build " + jsonl + " -o OUT.gbr", "build " + jsonl + " -o -", Effect::Changes,
         "where the Gerber goes"},

        {"stats", "--help", "stats " + gbr, "stats --help", Effect::Changes, "the usage"},
        {"stats", "--quiet", "stats " + large, "stats " + large + " -q", Effect::HidesBar, "no bar"},

        // the two views: each option against the other (one of them is each subcommand's default)
        {"info", "--host-view", "info " + gbr + " --true-view", "info " + gbr + " --host-view", Effect::Changes,
         "the host's view"},
        {"info", "--true-view", "info " + gbr + " --host-view", "info " + gbr + " --true-view", Effect::Changes,
         "the true view"},
        {"dump", "--host-view", "dump " + gbr + " --true-view", "dump " + gbr + " --host-view", Effect::Changes,
         "the host's view"},
        {"dump", "--true-view", "dump " + gbr + " --host-view", "dump " + gbr + " --true-view", Effect::Changes,
         "the true view"},
        {"render", "--host-view", png + " --true-view", png + " --host-view", Effect::Changes, "the host's view"},
        {"render", "--true-view", png + " --host-view", png + " --true-view", Effect::Changes, "the true view"},
        {"convert", "--host-view", "convert " + gbr + " -o OUT.gbr" + " --true-view",
         "convert " + gbr + " -o OUT.gbr" + " --host-view", Effect::Changes, "the host's view"},
        {"convert", "--true-view", "convert " + gbr + " -o OUT.gbr" + " --host-view",
         "convert " + gbr + " -o OUT.gbr" + " --true-view", Effect::Changes, "the true view"},
        {"build", "--host-view", "build " + jsonl + " -o OUT.gbr" + " --true-view",
         "build " + jsonl + " -o OUT.gbr" + " --host-view", Effect::Changes, "the host's view"},
        {"build", "--true-view", "build " + jsonl + " -o OUT.gbr" + " --host-view",
         "build " + jsonl + " -o OUT.gbr" + " --true-view", Effect::Changes, "the true view"},
        {"stats", "--host-view", "stats " + gbr + " --true-view", "stats " + gbr + " --host-view", Effect::Changes,
         "the host's view"},
        {"stats", "--true-view", "stats " + gbr + " --host-view", "stats " + gbr + " --true-view", Effect::Changes,
         "the true view"},
        {"layers", "--help", "layers " + board, "layers --help", Effect::Changes, "the usage"},
        {"layers", "--board", "layers " + two, "layers " + two + " --board alpha", Effect::Changes,
         "one board's files listed"},
    };
    // every option --help lists is walked (render alone lists 19)
    EXPECT_GE(HelpedOptions("render").size(), 19u);
    // The empty string asks for gerbfilt's own options. The names are written out here, so a new
    // subcommand has its options checked only once it is added to this list.
    for (const char* subcommand : {"", "info", "dump", "render", "convert", "build", "stats", "layers"}) {
        for (const std::string& option : HelpedOptions(subcommand)) {
            bool walked = false;
            // One row with the same subcommand and option is enough, whatever its effect. The
            // match is on the long name that HelpedOptions extracts, so a row for -q must name its
            // option --quiet.
            for (const Row& row : rows)
                walked = walked || (row.subcommand == std::string(subcommand) && row.option == option);
            EXPECT_TRUE(walked) << "gerbfilt " << subcommand << " " << option << " is not walked: give it a row";
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.subcommand) + " " + row.option + ": " + row.what);
        // The bar is recognised by a carriage return followed by an opening bracket. The base must
        // show it first, as its absence with the option would otherwise prove nothing. Exit
        // statuses are not looked at here.
        if (row.effect == Effect::HidesBar) {
            std::string shown = OnATerminal(row.base, dir + "/a");
            std::string hidden = OnATerminal(row.with, dir + "/b");
            EXPECT_NE(shown.find("\r["), std::string::npos) << "no bar without the option: " << shown;
            EXPECT_EQ(hidden.find("\r["), std::string::npos) << "a bar with the option: " << hidden;
            continue;
        }
        // Both runs finish before anything is judged, and they write to different paths, so the
        // second does not overwrite the first one's file.
        Outcome base = RunWith(row.base, dir + "/a");
        Outcome with = RunWith(row.with, dir + "/b");
        if (row.effect == Effect::Refused) {
            // The base has to succeed, which shows that the rest of the command line is acceptable
            // and that the exit status 2 below comes from what the row changed.
            EXPECT_EQ(base.status, 0) << base.err;
            EXPECT_EQ(with.status, 2) << with.err;
            EXPECT_EQ(with.err.compare(0, 10, "gerbfilt: "), 0) << with.err;
            // Counting line feeds demands exactly one: a message without its final line feed
            // fails, and so does one followed by further usage text.
            EXPECT_EQ(std::count(with.err.begin(), with.err.end(), '\n'), 1) << "one line: " << with.err;
            continue;
        }
        // A difference in any one of the three is enough. For render with --list, for example, the
        // layers appear on standard output while the base has its picture in `written`.
        EXPECT_TRUE(base.status != with.status || base.out != with.out || base.written != with.written)
            << "the same outcome with and without it: " << with.err;
    }
    testsupport::RunCommand("rm -rf '" + dir + "'", nullptr);
}
