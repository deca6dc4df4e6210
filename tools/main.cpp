// gerbfilt: a small command-line host of the Gerber filter plug-in.  It
// loads libgerbfilt.so at run time, calls its three exports with records
// filled as a host fills them, and uses the two kernel libraries directly.
//
// Exit status: 0 success, 1 the filter's failure (or an output that could
// not be written), 2 bad usage.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "host/ImagingKernel.h"
#include "kernels/costs.h"
#include "memory.h"
#include "names.h"
#include "output.h"
#include "plugin.h"
#include "render.h"
#include "signals.h"
#include "view.h"

#ifndef GERBFILT_VERSION
// Fallback for a build that does not define the macro. A definition must be a quoted string,
// because --version appends it to a std::string.
#define GERBFILT_VERSION "unknown"
#endif

namespace {

// Shared by the subcommands that take -q; build and layers have no such flag.
const char* const kQuietText = "no progress bar (it shows only when standard error is a terminal)";

const char* const kInputText = "a Gerber file (- for standard input)";

// The defaults named in this text and the next are words only. The choice itself is made by
// hostByDefault in main, so a change there has to be made here too.
const char* const kHostViewText =
    "the host's view: exactly what a host of the three exports (fltInfo, fltLoad, fltSave) gets: whole-unit pens, "
    "no step and repeat, no negative image, ... (the default of info and dump)";
const char* const kTrueViewText =
    "the true view: the board as the RS-274X format draws it, and saved in its own unit (the default of render, "
    "stats, convert and build)";

// Adds --host-view and --true-view to a subcommand (one of them at most).
void AddViewFlags(CLI::App* command, bool* hostView, bool* trueView) {
    // main passes the same two bools for each subcommand that has these flags, which works because
    // only one subcommand is parsed in a run.
    CLI::Option* host = command->add_flag("--host-view", *hostView, kHostViewText);
    CLI::Option* truth = command->add_flag("--true-view", *trueView, kTrueViewText);
    // CLI11 records an exclusion on both options, so one call is enough. Giving both flags is a
    // parse error and ends with status 2.
    host->excludes(truth);
}

// What one run may hold through the kernels, unless --max-memory says
// otherwise: well inside a machine's memory, and far more than any real
// board needs (a 10 MB layer takes about 30 MB).
const char* const kDefaultMaxMemory = "1G";

// A CLI11 check that accepts what ParseMemorySize takes.
std::string CheckMemorySize(const std::string& text) {
    // The number is dropped here: the option keeps its text, and main turns it into bytes after
    // the parse.
    uint64_t bytes = 0;
    // To CLI11 an empty string means accepted, and any other text is the fault to report.
    // CheckWindow and CheckColour follow the same convention.
    if (gerbfilt::ParseMemorySize(text, &bytes)) return std::string();
    return "expected a size such as 512M or 2G";
}

// Appended to the footer of gerbfilt and of every subcommand. It repeats the statuses and the
// message forms by hand, so it has to change together with them.
const char* const kExitText =
    "Exit status: 0 success; 1 the filter failed (\"gerbfilt: FILE: MESSAGE (result N)\"), the file is not Gerber\n"
    "(\"gerbfilt: FILE: an Excellon drill file, not Gerber\") or an output could not be written\n"
    "(\"gerbfilt: cannot write OUT: REASON\"); 2 bad usage.";

// The parser's own faults as every other line of gerbfilt: with its
// prefix, and the way to the help.
std::string FailureLine(const CLI::App* app, const CLI::Error& error) {
    (void)app;
    // CLI11 prints the returned text as it stands, hence the newline at its end.
    return std::string("gerbfilt: ") + error.what() + " (gerbfilt --help, or gerbfilt SUBCOMMAND --help)\n";
}

// The edit distance of a and b (insertions, deletions, changes, and
// swaps of neighbours), for the subcommand a mistyped word was meant as.
size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i letters of a into the first j letters of b. The
    // extra row and column stand for the empty beginnings, and the answer ends up in the last
    // cell.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Against an empty beginning each letter costs one deletion here, and one insertion in the
    // loop below.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of three steps: drop a letter of a, add a letter of b, or go on along
            // the diagonal, where the comparison adds 1 only when the two letters differ.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of neighbours costs 1. For "ifno" against "info" the cell of 3 and 3 letters
            // takes d[1][1] + 1 = 1, where the other steps alone would give 2. The tests on i and
            // j also keep the indices i - 2 and j - 2 from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The word of the command line where the subcommand should stand: the
// first that is no option of gerbfilt's own nor the value of one.
std::string SubcommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // These two options take their value as a separate word, which is stepped over: "--plugin
        // ./x.so info" yields info. Another option of this kind on the main command has to be
        // listed here, or its value would be taken for a mistyped subcommand.
        if (word == "--plugin" || word == "--max-memory") {
            ++i;
            continue;
        }
        // This also covers --plugin=PATH, which carries its value in the same word.
        if (!word.empty() && word[0] == '-') continue;
        return word;
    }
    // Empty tells main that there is no word to check, so the parser alone deals with a bare
    // --help or --version.
    return std::string();
}

// A line for a word that is no subcommand: the nearest one suggested.
std::string UnknownSubcommandLine(const std::string& word, const std::vector<std::string>& names) {
    std::string best;
    // Starting from the word's own length means that a suggestion must cost fewer edits than the
    // word has letters. A word of one letter therefore gets no suggestion.
    size_t bestDistance = word.size();
    for (const std::string& name : names) {
        size_t distance = Distance(word, name);
        // A beginning of two letters or more counts as a single edit. "conv" is 3 insertions away
        // from convert, beyond the limit of 2 below, yet as a prefix it is still suggested.
        bool prefix = word.size() >= 2 && name.compare(0, word.size(), word) == 0;
        if (prefix) distance = 1;
        // Strictly less, so that among equally near names the first in the list stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    std::string line = "gerbfilt: no subcommand " + word;
    // Beyond two edits no guess is offered, and the line only lists the subcommands.
    if (!best.empty() && bestDistance <= 2) line += "; did you mean " + best + "?";
    return line + " (subcommands: " + all + ")";
}

// Extensions of files that are not Gerber, which convert and build must
// not write Gerber into.
bool NotAGerberName(const std::string& output, std::string* what) {
    // The entries are compared with a lower-case extension without its dot, so new ones must be
    // written the same way.
    static const char* const kOthers[] = {"png",  "svg",  "pdf", "jpg", "jpeg", "gif",   "bmp", "tif",
                                          "tiff", "webp", "zip", "gz",  "json", "jsonl", "drl", "xln"};
    // Only the last part of the path is looked at, so a dot in a folder's name does not count.
    // out/Board.PNG is judged by png.
    std::string name = gerbfilt::Lower(gerbfilt::BaseName(output));
    size_t dot = name.rfind('.');
    if (output == "-" || dot == std::string::npos) return false;
    // Only what follows the last dot decides: board.gbr.gz is refused as gz, while board.gz.gbr
    // passes.
    std::string extension = name.substr(dot + 1);
    for (const char* other : kOthers)
        if (extension == other) {
            *what = extension;
            return true;
        }
    return false;
}

// A CLI11 check that accepts a window ParseWindow takes.
std::string CheckWindow(const std::string& text) {
    // The parsed window is thrown away; what matters here is whether the parse succeeds, and its
    // message when it does not.
    gerbfilt::Window window;
    std::string message;
    if (gerbfilt::ParseWindow(text, &window, &message)) return std::string();
    return message;
}

// A CLI11 check that accepts a colour ParseColour knows.
std::string CheckColour(const std::string& text) {
    // Only a test again: main parses the accepted text a second time to fill the render options.
    gerbfilt::Rgb colour;
    if (gerbfilt::ParseColour(text, &colour)) return std::string();
    return "expected #RRGGBB or one of: " + gerbfilt::ColourNames();
}

} // namespace

// Declares the options, parses them, refuses combinations that contradict each other, opens the
// plug-in, checks the paths, collects the inputs, runs the one subcommand chosen and flushes
// standard output. The order matters: the checks made here stand before the inputs are collected,
// so a fault they find ends the run before a subcommand has read or written anything.
int main(int argc, char** argv) {
    using namespace gerbfilt;
    // an interrupted run leaves no temporary file behind
    RemoveListedFilesOnSignals();

    CLI::App app{"gerbfilt: describe, load, render and write Gerber RS-274X files through the filter plug-in",
                 "gerbfilt"};
    app.set_version_flag("--version", std::string("gerbfilt ") + GERBFILT_VERSION);
    app.failure_message(FailureLine);
    // Exactly one subcommand. The tests such as *info and *dump further down rely on it, since
    // they do not exclude one another.
    app.require_subcommand(1);
    // Lets --plugin and --max-memory stand after the subcommand's name as well. CLI11 copies this
    // setting and the failure message into a subcommand when it is added, so both must be set
    // before the first add_subcommand.
    app.fallthrough();
    // CLI11 keeps references to the variables bound to options and fills them during app.parse, so
    // all of them must still be alive then. That is why they are locals of main and not of smaller
    // blocks.
    std::string pluginPath;
    bool quiet = false;
    bool hostView = false, trueView = false;
    app.add_option("--plugin", pluginPath,
                   "the plug-in library (default: libgerbfilt.so beside gerbfilt, else in ../lib)");
    // The check below runs on text from the command line, not on this default, so
    // kDefaultMaxMemory must itself be a size that ParseMemorySize takes.
    std::string maxMemory = kDefaultMaxMemory;
    app.add_option("--max-memory", maxMemory,
                   "the most memory a file's load, render or save may hold in the kernels, as 512M, 2G, ... "
                   "(default 1G); a file that asks for more fails with \"out of memory\"")
        ->check(CheckMemorySize);
    app.footer(std::string("Examples:\n"
                           "  gerbfilt info board.gbr\n"
                           "  gerbfilt render board.gbr -o board.png\n"
                           "  gerbfilt dump board.gbr | gerbfilt build - -o copy.gbr\n") +
               kExitText);

    // info
    std::string infoFile;
    // 0 stands for a size that was not given and is valid on the command line too, unlike the
    // sizes of render, whose range starts at 1.
    int32_t infoWidth = 0, infoHeight = 0;
    bool infoFit = false;
    CLI::App* info = app.add_subcommand("info", "describe FILE as the host sees it (size, depth, format)");
    info->add_option("FILE", infoFile, kInputText)->required();
    // The cast gives both bounds of CLI::Range the same type, from which its template argument is
    // deduced.
    info->add_option("--width", infoWidth, "requested width in pixels (0: the filter's default, 400)")
        ->check(CLI::Range(0, static_cast<int>(kMaxSide)));
    info->add_option("--height", infoHeight, "requested height in pixels (0: the filter's default, 400)")
        ->check(CLI::Range(0, static_cast<int>(kMaxSide)));
    info->add_flag("--fit", infoFit, "let the kernel fit the size to the drawing's aspect");
    info->add_flag("-q,--quiet", quiet, kQuietText);
    AddViewFlags(info, &hostView, &trueView);
    info->footer(std::string("Examples:\n  gerbfilt info board.gbr --width 800 --height 800 --fit\n"
                             "  unzip -p gerbers.zip board.GTL | gerbfilt info -\n") +
                 kExitText);

    // dump
    std::string dumpFile;
    CLI::App* dump = app.add_subcommand("dump", "print the loaded drawing of FILE as JSON Lines");
    dump->add_option("FILE", dumpFile, kInputText)->required();
    dump->add_flag("-q,--quiet", quiet, kQuietText);
    AddViewFlags(dump, &hostView, &trueView);
    dump->footer(std::string("Examples:\n  gerbfilt dump board.gbr > board.jsonl\n"
                             "  unzip -p gerbers.zip board.GTL | gerbfilt dump - | grep -c '\"type\":8'\n"
                             "The drawing is printed even when the load fails; the failure follows on stderr.\n") +
                 kExitText);

    // render
    std::vector<std::string> renderFiles;
    std::string renderOutput;
    // The parser writes straight into these fields, so an option that is not given leaves the
    // value RenderOptions starts with.
    RenderOptions options;
    // Held as text so that a colour that was given can be told from a default, which recolour,
    // foregroundGiven and backgroundGiven depend on.
    std::string foreground, background;
    CLI::App* render = app.add_subcommand("render", "render FILE... to PNG (raster), SVG or PDF (vector)");
    render
        ->add_option("FILE", renderFiles,
                     "Gerber files (- for standard input), or a folder of a board's files (a stack)")
        ->required();
    // Not marked as required, because --list goes without an output. A test after the parse asks
    // for one or the other.
    render->add_option("-o,--output", renderOutput,
                       "OUT.png, OUT.svg or OUT.pdf, - for standard output; with several files a directory "
                       "(each output named after its input's whole name: DIR/board.GTL.png)");
    // Built from the constant that the range checks use, so the help and the limit cannot drift
    // apart.
    const std::string sideText = "; at most " + std::to_string(kMaxSide) + " pixels";
    CLI::Option* widthOption =
        render
            ->add_option("--width", options.width, "width in pixels (alone: the height follows the drawing)" + sideText)
            ->check(CLI::Range(1, static_cast<int>(kMaxSide)));
    CLI::Option* heightOption = render
                                    ->add_option("--height", options.height,
                                                 "height in pixels (alone: the width follows the drawing)" + sideText)
                                    ->check(CLI::Range(1, static_cast<int>(kMaxSide)));
    // A resolution and a size in pixels would each settle the picture's size, so --dpi is refused
    // beside either side. --width and --height may still be given together.
    render
        ->add_option("--dpi", options.dpi,
                     "pixels per inch of the board's real size, in inches or millimetres as its file says")
        ->check(CLI::Range(1, 100000))
        ->excludes(widthOption)
        ->excludes(heightOption);
    // IsMember compares exactly as used here, so PNG in capitals is refused.
    render
        ->add_option("--format", options.format,
                     "png, svg or pdf: for -o DIR and -o - (default png); with -o FILE it must agree with the name")
        ->check(CLI::IsMember({"png", "svg", "pdf"}));
    render
        ->add_option("--margin", options.margin,
                     "room around the artwork, in percent of its width and height, half on each side "
                     "(default 5, as gerbv's border; --margin 0: the artwork's extent alone)")
        ->check(CLI::Range(0.0, 100.0));
    render->add_flag("--transparent", options.transparent,
                     "no background: PNG with alpha, SVG without a background rectangle, clear shapes see-through");
    render->add_flag("--stack", options.stack,
                     "every FILE into one picture (-o OUT.png|svg|pdf), in the order given, each layer in its colour, "
                     "aligned by real coordinates");
    render
        ->add_option(
            "--side", options.side,
            "a stack of one side's layers, told by their %TF.FileFunction or names (board.GTL, "
            "-F_Cu.gbr, ...), in board order, framed as the other side; bottom is mirrored, as seen from below")
        ->check(CLI::IsMember({"top", "bottom"}));
    render
        ->add_option("--colour,--color", options.layerColours,
                     "KEY=COLOUR, a stacked layer's colour: KEY a FILE or a kind (copper, mask, paste, silkscreen, "
                     "outline, other); COLOUR #RRGGBB, #RRGGBBAA or a name; repeatable")
        ->type_name("KEY=COLOUR");
    render
        ->add_option("--board", options.board,
                     "of a folder or zip file holding several boards, the one whose file names start with STEM")
        ->type_name("STEM");
    render->add_flag("--list", options.list,
                     "list the layers the picture would take, in the order painted, with their colours; draw nothing");
    render
        ->add_option("--window", options.window,
                     "X0,Y0,X1,Y1: draw that region only, in the board's unit, or each number with mm or in "
                     "(10,20,30,40mm); the size options then size the region")
        ->type_name("X0,Y0,X1,Y1")
        ->check(CLI::Validator(CheckWindow, ""));
    render->add_option("--rotate", options.rotate, "turn the picture counter-clockwise: 90, 180 or 270 degrees")
        ->check(CLI::IsMember({0, 90, 180, 270}));
    render->add_flag("--no-antialias", options.hardEdges, "hard pixel edges");
    render->add_option("--foreground", foreground, "colour of the artwork: #RRGGBB or a name (default #c80000)")
        ->check(CLI::Validator(CheckColour, "COLOUR"));
    render->add_option("--background", background, "colour behind it: #RRGGBB or a name (default black)")
        ->check(CLI::Validator(CheckColour, "COLOUR"));
    render->add_flag("-q,--quiet", quiet, kQuietText);
    AddViewFlags(render, &hostView, &trueView);
    // The figure in MiB is computed from kMaxPictureBytes, but the 7 bytes and the 12400 are fixed
    // text: 12400 x 12400 x 7 is 1,076,320,000 bytes, about 1026 MiB. A change of the constant has
    // to be carried over by hand.
    render->footer(
        std::string("Examples:\n"
                    "  gerbfilt render board.gbr -o board.png --width 2000\n"
                    "  gerbfilt render top.gbr bottom.gbr -o out/ --background white --foreground copper\n"
                    "  gerbfilt render board.gbr -o board.svg\n"
                    "  gerbfilt render *.gbr -o svg/ --format svg\n"
                    "  gerbfilt render board.GTL board.GBL -o png/        # png/board.GTL.png, png/board.GBL.png\n"
                    "  cat board.gbr | gerbfilt render - -o - --width 800 > board.png\n"
                    "  gerbfilt render board.gbr -o board.png --dpi 300 --margin 0   # the board's size x 300\n"
                    "  gerbfilt render board.gbr -o board.png --transparent          # alpha: overlay elsewhere\n"
                    "  gerbfilt render board.GTL board.GTS board.GTO --stack -o top.png\n"
                    "  gerbfilt render gerbers/ --side top -o top.svg --colour copper='#d4a017c0'\n"
                    "  gerbfilt render gerbers/ --side bottom -o bottom.pdf  # mirrored, seen from below\n"
                    "SVG and PDF are written at the board's real size. Stacked layers default to a colour "
                    "per kind on a board green (--background to change it).\n"
                    "Without a size the picture fits in 1000 x 1000. A PNG may take at most ") +
        std::to_string(kMaxPictureBytes >> 20) +
        " MiB while it is drawn (7 bytes a pixel: about 12400 x 12400). Colour names: " + ColourNames() + "\n" +
        kExitText);

    // convert
    std::string convertInput, convertOutput;
    CLI::App* convert = app.add_subcommand("convert", "load IN and write it again as RS-274X");
    convert->add_option("IN", convertInput, kInputText)->required();
    // Required, so no test for a missing output is needed after the parse as it is for render. Its
    // extension is checked later by NotAGerberName.
    convert->add_option("-o,--output", convertOutput, "the Gerber file to write (- for standard output)")->required();
    convert->add_flag("-q,--quiet", quiet, kQuietText);
    AddViewFlags(convert, &hostView, &trueView);
    convert->footer(std::string("Examples:\n  gerbfilt convert board.gbr -o clean.gbr\n"
                                "  gerbfilt convert board.gbr -o - | gzip > clean.gbr.gz\n"
                                "  gerbfilt convert board.gbr -o host.gbr --host-view   # what fltSave writes\n"
                                "The file is written in the input's own unit, its apertures round, its shapes "
                                "regions or flashes: the board redrawn, not a copy of the file "
                                "(see docs/command-line.md).\n") +
                    kExitText);

    // build
    std::string buildInput, buildOutput;
    CLI::App* build = app.add_subcommand("build", "build a drawing from JSON Lines (as dump prints) and write it");
    // This input is JSON, not Gerber, so it stays out of the list of Gerber inputs below and its
    // path goes to RunBuild directly.
    build->add_option("IN", buildInput, "a .jsonl file, or - for standard input")->required();
    build->add_option("-o,--output", buildOutput, "the Gerber file to write (- for standard output)")->required();
    AddViewFlags(build, &hostView, &trueView);
    build->footer(std::string("Examples:\n  gerbfilt dump board.gbr | gerbfilt build - -o copy.gbr\n"
                              "  gerbfilt build shapes.jsonl -o - | gerbfilt render - -o shapes.png\n"
                              "Nothing is written when a line is at fault.\n") +
                  kExitText);

    // layers
    std::vector<std::string> layersFiles;
    std::string layersBoard;
    // Takes neither -q nor the view flags, so the choice of view below falls to the true view for
    // it.
    CLI::App* layers =
        app.add_subcommand("layers", "list a board's files: the layer each is, its side and colour, and what told it");
    layers->add_option("FILE", layersFiles, "a board's folder or zip file, or its files (- for standard input)")
        ->required();
    layers
        ->add_option("--board", layersBoard,
                     "of a folder or zip file holding several boards, the one whose file names start with STEM")
        ->type_name("STEM");
    layers->footer(std::string("Examples:\n  gerbfilt layers gerbers/\n  gerbfilt layers board.zip\n"
                               "  gerbfilt layers olimex/ --board A64-OlinuXino_Rev_D\n"
                               "A layer's kind and side come from its %TF.FileFunction attribute when it has one, "
                               "else from its name.\n") +
                   kExitText);

    // stats
    std::string statsFile;
    CLI::App* stats = app.add_subcommand("stats", "load FILE and show what it holds, how long and how much memory");
    stats->add_option("FILE", statsFile, kInputText)->required();
    stats->add_flag("-q,--quiet", quiet, kQuietText);
    AddViewFlags(stats, &hostView, &trueView);
    stats->footer(std::string("Examples:\n  gerbfilt stats board.gbr\n"
                              "  unzip -p gerbers.zip board.GTL | gerbfilt stats -\n") +
                  kExitText);

    // A word where the subcommand stands that is none: the nearest suggested.
    std::string word = SubcommandWord(argc, argv);
    std::vector<std::string> subcommands;
    // With an empty filter CLI11 returns every subcommand declared. The call without an argument
    // would return only the parsed ones, and at this point there are none.
    for (const CLI::App* sub : app.get_subcommands({})) subcommands.push_back(sub->get_name());
    if (!word.empty() && std::find(subcommands.begin(), subcommands.end(), word) == subcommands.end()) {
        std::fprintf(stderr, "%s\n", UnknownSubcommandLine(word, subcommands).c_str());
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help, the version or the failure line. It returns 0 for help and version and
        // a number of CLI11's own for each kind of fault; all of those become the one usage
        // status.
        int code = app.exit(e);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    uint64_t budget = 0;
    // The result needs no test: the text has either passed CheckMemorySize or is the default.
    ParseMemorySize(maxMemory, &budget);
    // the kernels hold the budget less what the process holds already and
    // the libraries' share, each block counted at what it costs
    KernelChargeBlockCosts(1);
    // Set before any input is opened, so that every load runs under it. With a budget of 1024 MiB
    // and 32 MiB resident, 32 + 64 MiB are kept back; of the remaining 928 a sixteenth, 58, goes
    // to the allocator, which leaves 870 MiB. Once 448 MiB or more are resident the share is a
    // flat half, 512 MiB.
    KernelSetAllocationLimit(KernelShareOfBudget(budget));
    // The whole budget, not the kernels' share, because painting compares it with the resident
    // size of the process.
    options.memoryBudget = budget;

    // A colour that was not given is left alone, so the default in the options stays.
    if (!foreground.empty()) ParseColour(foreground, &options.foreground);
    if (!background.empty()) ParseColour(background, &options.background);
    // One given colour is enough to set recolour; the two flags after it tell which one it was.
    options.recolour = !foreground.empty() || !background.empty();
    options.backgroundGiven = !background.empty();
    options.foregroundGiven = !foreground.empty();
    if (*render && renderOutput.empty() && !options.list) {
        std::fprintf(stderr,
                     "gerbfilt: render needs -o OUT (a picture, - for standard output, or a directory), "
                     "or --list\n");
        return kExitUsage;
    }
    // options that would change nothing are refused: one line says why
    if (*render) {
        // Holds a single reason: the chain stops at the first match, and the loop after it fills
        // only an empty string. A PDF is recognised by --format pdf or, without --format, by the
        // output's ending in any case of letters.
        std::string refused;
        if (!options.window.empty() && render->count("--margin"))
            refused = "--margin has no part in a --window picture: the window is the region drawn";
        else if (options.transparent && !background.empty())
            refused = "--background has no part in a --transparent picture: it has no background";
        else if (options.hardEdges &&
                 (options.format == "pdf" || (options.format.empty() && EndsWith(Lower(renderOutput), ".pdf"))))
            refused = "--no-antialias: a PDF has no pixels to draw with hard edges (PNG and SVG have)";
        // count tells whether an option was written at all, so "--margin 5" is caught although 5
        // is the default. --stack, --side, --colour and --board are left out because they shape
        // the list itself.
        for (const char* option : {"--output", "--format", "--width", "--height", "--dpi", "--margin", "--transparent",
                                   "--no-antialias", "--foreground", "--background", "--window", "--rotate"})
            if (refused.empty() && options.list && render->count(option))
                refused = std::string(option) + " has no part in --list, which draws nothing";
        if (!refused.empty()) {
            std::fprintf(stderr, "gerbfilt: %s\n", refused.c_str());
            return kExitUsage;
        }
    }
    options.quiet = quiet;

    Plugin plugin;
    std::string error;
    // The search runs only without --plugin; a path that was given is opened as it stands. Both
    // steps report through the same error string.
    if (pluginPath.empty()) pluginPath = FindPlugin(&error);
    if (pluginPath.empty() || !plugin.Open(pluginPath, &error)) {
        std::fprintf(stderr, "gerbfilt: %s\n", error.c_str());
        return kExitFailure;
    }
    // info and dump show the host's view unless asked, the others the true view
    bool hostByDefault = *info || *dump;
    // A flag wins over the default: plain dump gives the host's view, dump --true-view the true
    // one, plain render the true one. The two flags cannot both be set, so their order here does
    // not matter.
    View view = hostView ? View::Host : trueView ? View::True : hostByDefault ? View::Host : View::True;
    options.hostView = view == View::Host;
    // The third argument is true just for the two subcommands that write Gerber.
    if (!PluginHasView(plugin, view, *convert || *build, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailure;
    }

    // The Gerber inputs, standard input and pipes copied to files first.
    std::vector<std::string> names = *render ? renderFiles : *layers ? layersFiles : std::vector<std::string>();
    // Only one subcommand was parsed, so at most one of these strings is filled, and its file
    // becomes given[0] below.
    for (const std::string* name : {&infoFile, &dumpFile, &convertInput, &statsFile}) {
        if (name->empty()) continue;
        // one Gerber file: a folder is a board, for render and layers
        if (IsFolder(*name)) {
            std::fprintf(stderr,
                         "gerbfilt: %s: a folder, not a Gerber file (render and layers read a board's folder)\n",
                         name->c_str());
            return kExitFailure;
        }
        names.push_back(*name);
    }
    // An output that is one of the inputs would destroy it: refused before
    // anything is read (render's outputs in a folder are checked as render
    // names them).
    std::vector<std::string> read = names;
    // The JSON of build is not among the names, but writing over it would lose it just the same.
    if (!buildInput.empty()) read.push_back(buildInput);
    // The outputs of subcommands that were not chosen are empty and are passed over.
    for (const std::string* output : {&renderOutput, &convertOutput, &buildOutput}) {
        std::string input;
        if (!output->empty() && OutputIsAnInput(*output, read, &input)) {
            std::fprintf(stderr, "%s\n", OutputIsAnInputText(*output, input).c_str());
            return kExitUsage;
        }
    }
    // Gerber written into a file named as a picture, an archive, ...: a usage fault.
    for (const auto& out : {std::make_pair(convert, &convertOutput), std::make_pair(build, &buildOutput)}) {
        std::string what;
        // *out.first is true only for the subcommand that was parsed, so the other output is not
        // judged. render is not in the list, since pictures are what it writes.
        if (*out.first && NotAGerberName(*out.second, &what)) {
            std::fprintf(stderr,
                         "gerbfilt: %s: %s writes Gerber, not .%s (name the output .gbr, or - for standard output)\n",
                         out.second->c_str(), out.first->get_name().c_str(), what.c_str());
            return kExitUsage;
        }
    }

    // The first reading would use standard input up and leave nothing for a second.
    if (std::count(names.begin(), names.end(), std::string("-")) > 1) {
        std::fprintf(stderr, "gerbfilt: standard input (-) can be read only once\n");
        return kExitUsage;
    }
    InputFiles inputs;
    std::vector<InputFile> given;
    for (const std::string& name : names) {
        InputFile input;
        // The order of the names is kept, which a stack is painted by when the files are given
        // singly. The first input that fails ends the run before a subcommand starts.
        if (!inputs.Add(name, &input, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitFailure;
        }
        given.push_back(input);
    }

    // A placeholder: the one subcommand that was parsed overwrites it.
    int status = kExitUsage;
    // --fit lets the kernel shrink a side of the size asked for: a side not
    // given is asked as the filter's default, 400, so that it can be fitted
    if (infoFit && infoWidth == 0) infoWidth = 400;
    // "--width 800 --fit" thus asks for 800 x 400. Without --fit a zero is passed on as it is.
    if (infoFit && infoHeight == 0) infoHeight = 400;
    if (*info) status = RunInfo(plugin, given[0], infoWidth, infoHeight, infoFit, view, quiet);
    if (*dump) status = RunDump(plugin, given[0], view, quiet);
    if (*render) status = RenderFiles(plugin, given, renderOutput, options);
    if (*convert) status = RunConvert(plugin, given[0], convertOutput, view, quiet);
    // build gets the path itself instead of a collected input, and layers is the only one that
    // runs without the plug-in.
    if (*build) status = RunBuild(plugin, buildInput, buildOutput, view);
    if (*stats) status = RunStats(plugin, given[0], view, quiet);
    if (*layers) status = RunLayers(given, layersBoard);
    // What info, dump and stats print is their output: a full device or a
    // closed pipe is a failure like any other write.
    std::string reason;
    // Standard output is buffered, so a write that cannot be completed may show up only at this
    // flush.
    if (!FlushStandardOutput(&reason)) {
        std::fprintf(stderr, "%s\n", WriteFailureText("<stdout>", reason).c_str());
        // A status that already tells of a failure is kept.
        if (status == kExitSuccess) status = kExitFailure;
    }
    return status;
}
