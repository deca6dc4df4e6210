// The command-line host, run as a user runs it: messages and exit codes,
// the exact text of info and dump, dump | build against convert, the
// pixels of render, and usage errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/corpus.h"
#include "support/host_calls.h"
#include "support/picture.h"

namespace {

using testsupport::CliOutcome;
using testsupport::FilesIn;
using testsupport::MakeTempDir;
using testsupport::PathExists;
using testsupport::RunGerbfilt;
using testsupport::WriteTextFile;

// The typical file: a line from (0, 0) to (1, 0) and a flash at (0.5, 0.5).
const char kTypical[] = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%G54D10*X0Y0D02*X10000Y0D01*X5000Y5000D03*M02*";

// The first line says the view, and the unit and magnification of the
// reading (left out when the load failed).
const char kTypicalHead[] =
    "{\"drawing\":{\"view\":\"host\",\"unit\":\"inch\",\"magnification\":1,\"background\":0,\"layers\":[\"Layer1\"]}}"
    "\n";
// The failed dump differs from a full one in this line alone: the objects read before the failure
// print the same lines either way, so the cut-off test joins this head with kTypicalObjects.
const char kFailedHead[] = "{\"drawing\":{\"view\":\"host\",\"background\":0,\"layers\":[\"Layer1\"]}}\n";
// Worked from kTypical: the format has four decimals, so X10000 is 1 and X5000Y5000 is [0.5,0.5].
// The flash's radius of 0.005 is half the 0.010 diameter of aperture 10. Key order and number form
// count, as the text is compared whole.
const char kTypicalObjects[] =
    "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,0]],\"pen\":{\"style\":0,\"width\":[0,1],\"colour\":200}}\n"
    "{\"layer\":0,\"type\":8,\"centre\":[0.5,0.5],\"radius\":0.005,\"pen\":{\"style\":0,\"width\":[0,1],"
    "\"colour\":200},\"brush\":{\"style\":0,\"colour\":200}}\n";

using testsupport::ReadFileBytes;

using testsupport::Picture;
using testsupport::ReadPng;

// A square pad of 0.5 x 0.5 inch in the middle of a 2 x 1 inch frame of
// thin lines (pens of width 0), so that the drawing's extent is the frame.
const char kPad[] =
    "%FSLAX24Y24*%%MOIN*%%ADD10C,0.001*%%ADD11R,0.5X0.5*%G54D10*"
    "X0Y0D02*X20000Y0D01*X20000Y10000D01*X0Y10000D01*X0Y0D01*G54D11*X10000Y5000D03*M02*";

} // namespace

// Runs info on three inputs that cannot give a picture and compares the whole of stderr, so both
// the wording and the result number are fixed here. A file with nothing to draw counts as a
// failure too: its result is 0, but the exit code is 1.
TEST(CliInfo, FailuresNameTheFileAndTheResult) {
    // In the first content the escape \x01 ends at the '%', which is no hex digit, so the file
    // begins with one control byte followed by otherwise ordinary Gerber text.
    struct Case {
        const char* content; // null: no such file
        // The part between the file's path and the closing newline.
        const char* message;
    } cases[] = {
        {"\x01%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%G54D10*X0Y0D02*X10000Y0D01*M02*", "not Gerber text (result -9)"},
        {"%MOIN*%\r\n\r\n\n", "nothing to draw, or a malformed command (result 0)"},
        {nullptr, "cannot open file (result -14)"},
    };
    for (const Case& c : cases) {
        // The null case names a fixed path that the test never creates, so that path must not
        // exist on the machine.
        std::string path = c.content ? testsupport::WriteTempFile(c.content) : "/tmp/gerbfilt-cli-no-such-file.gbr";
        SCOPED_TRACE(c.message);
        CliOutcome run = RunGerbfilt("info " + path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "gerbfilt: " + path + ": " + c.message + "\n");
        // Remove only a file this loop made; the missing one has nothing to delete.
        if (c.content) std::remove(path.c_str());
    }
}

// Reads the same file at the default size and at a small one, since the padding of the lines shows
// only at the small size.
TEST(CliInfo, PrintsTheSixLinesOfTheInfoRecord) {
    std::string path = testsupport::WriteTempFile(kTypical);
    CliOutcome run = RunGerbfilt("info " + path);
    EXPECT_EQ(run.status, 0) << run.err;
    // 400 pixels of 3 bytes are 1200 bytes a line, already a multiple of 4, and 400 such lines
    // make 480000.
    EXPECT_EQ(run.out, "format: 169\nwidth: 400\nheight: 400\nbits: 24\nbytes: 480000\ncompression: None\n");
    // A width of 10 pixels is 30 bytes, rounded up to 32 per line.
    run = RunGerbfilt("info " + path + " --width 10 --height 3");
    EXPECT_EQ(run.status, 0) << run.err;
    // 3 lines of 32 bytes give 96; without the padding it would be 90.
    EXPECT_EQ(run.out, "format: 169\nwidth: 10\nheight: 3\nbits: 24\nbytes: 96\ncompression: None\n");
    std::remove(path.c_str());
}

// Dumps the same file in both views. The host view is compared whole, the true view by its first
// line and by the part of the line object that shows the scale.
TEST(CliDump, PrintsTheDrawingAsJsonLines) {
    std::string path = testsupport::WriteTempFile(kTypical);
    CliOutcome run = RunGerbfilt("dump " + path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(kTypicalHead) + kTypicalObjects);
    EXPECT_EQ(run.err, "");
    // The true view: the same objects at the true view's start of 100,000.
    run = RunGerbfilt("dump --true-view " + path);
    EXPECT_EQ(run.status, 0) << run.err;
    // Takes the first line with its newline. If the output had no newline, npos + 1 wraps to 0 and
    // substr gives an empty string, so the check fails instead of throwing.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "{\"drawing\":{\"view\":\"true\",\"unit\":\"inch\",\"magnification\":1e+05,\"background\":0,"
              "\"layers\":[\"Layer1\"]}}\n");
    // At 100,000 the end at 1 inch becomes 1e+05, and the 0.010 aperture becomes a pen of 0.010 x
    // 100,000 = 1000 both ways, where the host view prints [0,1].
    EXPECT_NE(run.out.find("\"points\":[[0,0],[1e+05,0]],\"pen\":{\"style\":0,\"width\":[1000,1000]"),
              std::string::npos)
        << run.out;
    std::remove(path.c_str());
}

// A failed load must still print what it has: stdout holds the head and both objects, stderr the
// message, and the exit code is 1. A caller therefore has to look at the exit code, not at whether
// there was output.
TEST(CliDump, PrintsWhatWasLoadedBeforeAFailureThenReportsIt) {
    // The same objects, then an aperture definition cut off by the end of
    // the file.
    std::string text = std::string(kTypical, sizeof kTypical - 1 - 4) + "%ADD12";
    // The - 1 drops the terminating NUL that sizeof counts and the - 4 drops "M02*", so the text
    // runs up to the flash and then opens a "%ADD12" block that is never closed.
    std::string path = testsupport::WriteTempFile(text);
    CliOutcome run = RunGerbfilt("dump " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string(kFailedHead) + kTypicalObjects);
    EXPECT_EQ(run.err, "gerbfilt: " + path + ": nothing to draw, or a malformed command (result 0)\n");
    std::remove(path.c_str());
}

// Feeds build one broken line at a time and compares the whole message, which gives the line
// number counted from 1, then the field, then what was expected. In these cases a bad line ends
// the command with exit 1 and no output file, even when good lines came before it.
TEST(CliBuild, BadLinesNameTheLineAndFieldAndWriteNothing) {
    // A valid first line without view, unit or magnification, which are optional here. It has one
    // layer, so 0 is the one valid layer index, and "layer":1 in a case below is out of range.
    const std::string head = "{\"drawing\":{\"background\":0,\"layers\":[\"Layer1\"]}}\n";
    const std::string pen = "\"pen\":{\"style\":0,\"width\":[0,1],\"colour\":200}";
    const std::string brush = "\"brush\":{\"style\":0,\"colour\":200}";
    // A valid object line. Placed before the broken one, it moves the reported number from 2 to 3,
    // which shows that good lines are counted as well.
    const std::string line = "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,0]]," + pen + "}\n";
    struct Case {
        std::string text;
        // The command puts the input's path in front, and that changes with each temporary file,
        // so the loop adds it.
        std::string message; // after "gerbfilt: FILE: "
    } cases[] = {
        {head + line + "{\"layer\":0,\"type\":8,\"centre\":[0,0],\"radius\":\"big\"," + pen + "," + brush + "}\n",
         "line 3: field \"radius\": expected a number"},
        {head + "{\"layer\":0,\"type\":8,\"centre\":[0,0]," + pen + "," + brush + "}\n",
         "line 2: field \"radius\": missing"},
        {head + "{\"layer\":1,\"type\":2,\"points\":[[0,0],[1,0]]," + pen + "}\n",
         "line 2: field \"layer\": expected an index below 1"},
        {head + "{\"layer\":0,\"type\":20," + pen + "}\n", "line 2: field \"type\": expected an integer from 1 to 19"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0]]," + pen + "}\n",
         "line 2: field \"points\": expected 2 points"},
        {head + "{\"layer\":0,\"type\":3,\"points\":[[0,0],[1,1]]," + pen + "}\n", "line 2: field \"brush\": missing"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,0]],\"pen\":{\"style\":0,\"width\":[0,1],"
                "\"colour\":-1}}\n",
         "line 2: field \"pen.colour\": expected an integer from 0 to 4294967295"},
        {head + "{\"layer\":0,\"type\":13,\"points\":[[0,0],[1,0]],\"kinds\":[6]," + pen + "}\n",
         "line 2: field \"kinds\": expected one kind per point"},
        {"{\"layers\":[]}\n", "line 1: field \"drawing\": missing"},
        // The reading that line 1 tells of, which the save goes by.
        {"{\"drawing\":{\"view\":\"other\",\"background\":0,\"layers\":[]}}\n",
         "line 1: field \"view\": expected \"host\" or \"true\""},
        {"{\"drawing\":{\"unit\":\"mil\",\"background\":0,\"layers\":[]}}\n",
         "line 1: field \"unit\": expected \"inch\" or \"millimetre\""},
        {"{\"drawing\":{\"unit\":\"inch\",\"magnification\":0,\"background\":0,\"layers\":[]}}\n",
         "line 1: field \"magnification\": expected a finite number above 0"},
        // Numbers beyond a double are the JSON's fault, in any field (the
        // JSON library's exception once ended the command with an abort).
        {head + "{\"layer\":0,\"type\":8,\"centre\":[0,0],\"radius\":1e999," + pen + "," + brush + "}\n",
         "line 2: not valid JSON (number overflow parsing '1e999')"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[-1e999,0]]," + pen + "}\n",
         "line 2: not valid JSON (number overflow parsing '-1e999')"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,0]],\"pen\":{\"style\":1e400,\"width\":[0,1],"
                "\"colour\":200}}\n",
         "line 2: not valid JSON (number overflow parsing '1e400')"},
        // Points that are not [x, y] numbers, wherever the fault stands.
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,\"a\"]]," + pen + "}\n",
         "line 2: field \"points\": expected a number"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1]]," + pen + "}\n",
         "line 2: field \"points\": expected [x, y]"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,2,3]]," + pen + "}\n",
         "line 2: field \"points\": expected [x, y]"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],{\"x\":1}]," + pen + "}\n",
         "line 2: field \"points\": expected [x, y]"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[[1],2]]," + pen + "}\n",
         "line 2: field \"points\": expected a number"},
        {head + "{\"layer\":0,\"type\":2,\"points\":7," + pen + "}\n",
         "line 2: field \"points\": expected a list of [x, y]"},
        {head + "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,0],[2,0]]," + pen + "}\n",
         "line 2: field \"points\": expected 2 points"},
    };
    std::string dir = MakeTempDir("cli");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string in = testsupport::WriteTempFile(c.text, ".jsonl");
        // One output path serves all the cases. Since none of them may create it, a file left by
        // one case would fail that case and those after it.
        std::string out = dir + "/out.gbr";
        CliOutcome run = RunGerbfilt("build " + in + " -o " + out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gerbfilt: " + in + ": " + c.message + "\n");
        EXPECT_FALSE(PathExists(out));
        std::remove(in.c_str());
    }
    // Text that is not JSON at all.
    std::string in = testsupport::WriteTempFile(head + "{\"layer\":0,\n", ".jsonl");
    CliOutcome run = RunGerbfilt("build " + in + " -o " + dir + "/out.gbr");
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 is a test for a prefix. The rest of the message is left open, so the
    // parser's own wording for a cut-off object is not fixed here.
    EXPECT_EQ(run.err.rfind("gerbfilt: " + in + ": line 2: not valid JSON", 0), 0u) << run.err;
    EXPECT_FALSE(PathExists(dir + "/out.gbr"));
    std::remove(in.c_str());
}

// A line larger than the memory budget is refused within it, as the
// filter refuses a file that asks for more, and nothing is written.
TEST(CliBuild, ALineBeyondTheBudgetIsRefusedWithinIt) {
    // Builds one polyline of a million points. A point with a six-digit index, such as
    // ",[123456.5,1.25]", takes 16 characters, and there are 900,000 of those, so the text of the
    // line alone is over 14 million bytes, more than the 8M budget below.
    std::string points;
    for (int i = 0; i < 1000000; ++i) points += (i ? ",[" : "[") + std::to_string(i) + ".5,1.25]";
    std::string in = testsupport::WriteTempFile(
        "{\"drawing\":{\"background\":0,\"layers\":[\"L\"]}}\n"
        "{\"layer\":0,\"type\":4,\"points\":[" +
            points + "],\"pen\":{\"style\":0,\"width\":[1,1],\"colour\":200}}\n",
        ".jsonl");
    std::string dir = MakeTempDir("cli");
    // The option stands before the subcommand, as it belongs to the program as a whole.
    CliOutcome small = RunGerbfilt("--max-memory 8M build " + in + " -o " + dir + "/out.gbr");
    EXPECT_EQ(small.status, 1);
    // The refusal takes the same form as a bad line, with file and line number, so running out of
    // memory is reported and does not abort the command.
    EXPECT_EQ(small.err, "gerbfilt: " + in + ": line 2: out of memory, or the file asks for more than --max-memory\n");
    EXPECT_FALSE(PathExists(dir + "/out.gbr"));
    // The same input under a larger budget. That it now succeeds shows that the budget, and not
    // the line's content, caused the refusal.
    CliOutcome fits = RunGerbfilt("--max-memory 256M build " + in + " -o " + dir + "/out.gbr");
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_TRUE(PathExists(dir + "/out.gbr"));
    std::remove(in.c_str());
}

// Nothing that is not a finite number reaches a written file.  A macro
// primitive whose arithmetic divides by zero (1/0, 0/0) draws nothing, and
// the rest of the file is converted; a drawing built with a coordinate
// beyond what the file can hold (1e306 inches) is written without that
// object, and the command says so.  Both once wrote "inf" or "-nan" with
// exit 0, a file that no reader (this one included) takes.
TEST(CliConvert, NothingThatIsNotFiniteIsWritten) {
    // Each body is one macro primitive with a division by zero in one of its parameters, so that
    // the kinds of primitive are tried one by one.
    const char* bodies[] = {
        "1,1,1/0,0,0",                  // circle: infinite diameter
        "1,1,0/0,0,0",                  // circle: not a number
        "1,1,0.1,1/0,0",                // circle: centre at infinity
        "20,1,0.1,0,0,1/0,0,0",         // vector line
        "21,1,1/0,0.1,0,0,0",           // centre line
        "22,1,0.1,1/0,0,0,0",           // lower-left line
        "4,1,3,0,0,1/0,0,1,1,0,0,0",    // outline
        "5,1,6,0,0,1/0,0",              // polygon
        "6,0,0,1/0,0.1,0.1,3,0.01,1,0", // moire
        "7,0,0,1/0,0.5,0.1,0",          // thermal
    };
    std::string dir = MakeTempDir("cli");
    // Aperture 10 is the macro under test and aperture 11 a plain circle. The circle's flash comes
    // after the macro's, so it also shows that reading goes on past the primitive that draws
    // nothing.
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // G04: one flash of the macro (drawing nothing) and one of a circle
        std::string in =
            testsupport::WriteTempFile(std::string("G04 a circle of 0.1 at 1,0*\n%FSLAX24Y24*%%MOIN*%%AMM*") + body +
                                       "*%%ADD10M*%%ADD11C,0.1*%G54D10*X0Y0D03*G54D11*X10000Y0D03*M02*");
        std::string out = dir + "/out.gbr";
        CliOutcome run = RunGerbfilt("convert " + in + " -o " + out);
        EXPECT_EQ(run.status, 0) << run.err;
        // Nothing is reported here, unlike the build below, which counts the objects it passes
        // over.
        EXPECT_EQ(run.err, "");
        // The text is searched for what a printed infinity or NaN would leave behind; "-nan" is
        // caught by "nan".
        std::string text = ReadFileBytes(out);
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        // Reads the written file back with the program itself. One object is the circle's flash
        // alone; a count of 2 would mean that the macro had left something in the file.
        CliOutcome again = RunGerbfilt("stats " + out);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("objects: 1\n"), std::string::npos) << again.out;
        std::remove(in.c_str());
    }
    const std::string pen = "\"pen\":{\"style\":0,\"width\":[0,1],\"colour\":200}";
    // Three objects, of which the middle one can be written. The first has a finite double that is
    // too large for the file. The last has the string "nan" as a coordinate, which build takes as
    // a number, while strings such as "big" or "a" are refused as bad lines.
    std::string in = testsupport::WriteTempFile(
        "{\"drawing\":{\"background\":0,\"layers\":[\"L\"]}}\n"
        "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1e306,1]]," +
            pen +
            "}\n"
            "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,1]]," +
            pen +
            "}\n"
            "{\"layer\":0,\"type\":1,\"points\":[[\"nan\",1]]," +
            pen + "}\n",
        ".jsonl");
    CliOutcome run = RunGerbfilt("build " + in + " -o " + dir + "/built.gbr");
    // Passing objects over is not a failure: the exit code stays 0, and the message on stderr is
    // the one sign that the file holds less than the input.
    EXPECT_EQ(run.status, 0);
    // The message names the output file, not the input, and gives one count for all the objects
    // left out.
    EXPECT_EQ(run.err, "gerbfilt: " + dir +
                           "/built.gbr: 2 objects passed over: a coordinate, size, radius or angle that is not a "
                           "finite number in the file\n");
    std::string text = ReadFileBytes(dir + "/built.gbr");
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    // a dump that names no unit is in inches at magnification 1, written
    // with six decimals
    EXPECT_NE(text.find("X1000000Y1000000D01*"), std::string::npos) << text;
    std::remove(in.c_str());
}

// Sends one object of each type from 1 to 19 through build, spread over two layers. Together the
// lines also show which fields each type is given, so a new type or a new required field needs a
// change here.
TEST(CliBuild, AcceptsEveryObjectType) {
    const std::string pen = "\"pen\":{\"style\":0,\"width\":[0,1],\"colour\":200}";
    const std::string brush = "\"brush\":{\"style\":0,\"colour\":200}";
    // Four points shared by several types. The "kinds" lists below have four entries to match,
    // because build refuses a list that has not one kind per point.
    const std::string pts = "\"points\":[[0,0],[1,0],[1,1],[0,1]]";
    std::string text = "{\"drawing\":{\"background\":0,\"layers\":[\"Top\",\"Clear\"]}}\n";
    text += "{\"layer\":0,\"type\":1,\"points\":[[0.5,0.5]]," + pen + "}\n";
    text += "{\"layer\":0,\"type\":2,\"points\":[[0,0],[1,0]]," + pen + "}\n";
    text += "{\"layer\":0,\"type\":3,\"points\":[[0,0],[1,1]]," + pen + "," + brush + "}\n";
    text += "{\"layer\":0,\"type\":4," + pts + "," + pen + "}\n";
    text += "{\"layer\":0,\"type\":5,\"points\":[[0,0],[1,1],[2,1],[3,0]]," + pen + "}\n";
    text += "{\"layer\":0,\"type\":6," + pts + ",\"fill\":1," + pen + "," + brush + "}\n";
    text += "{\"layer\":0,\"type\":7,\"centre\":[0,0],\"radii\":[2,1]," + pen + "," + brush + "}\n";
    text += "{\"layer\":0,\"type\":8,\"centre\":[0,0],\"radius\":0.25," + pen + "," + brush + "}\n";
    text += "{\"layer\":0,\"type\":9,\"centre\":[0,0],\"radius\":1,\"start\":0,\"sweep\":90," + pen + "}\n";
    text += "{\"layer\":0,\"type\":10," + pts + ",\"kinds\":[6,2,2,3]," + pen + "}\n";
    text +=
        "{\"layer\":1,\"type\":11,\"centre\":[0,0],\"radius\":1,\"start\":0,\"sweep\":45," + pen + "," + brush + "}\n";
    text += "{\"layer\":1,\"type\":12,\"centre\":[0,0],\"radius\":1,\"start\":90,\"sweep\":180," + pen + "," + brush +
            "}\n";
    text += "{\"layer\":1,\"type\":13," + pts + ",\"kinds\":[6,2,2,3]," + pen + "}\n";
    text += "{\"layer\":1,\"type\":14,\"centre\":[0,0],\"sides\":6,\"flags\":0,\"size\":0.5," + pen + "}\n";
    // Types 15 to 17 are given the same fields, a single point and a pen, so one loop writes them.
    for (int type = 15; type <= 17; ++type)
        text += "{\"layer\":1,\"type\":" + std::to_string(type) + ",\"points\":[[0,0]]," + pen + "}\n";
    text += "{\"layer\":1,\"type\":18," + pts + "," + pen + "}\n";
    text += "{\"layer\":1,\"type\":19,\"points\":[[0,0],[1,1],[2,1],[3,0]]," + pen + "}\n";
    std::string in = testsupport::WriteTempFile(text, ".jsonl");
    std::string dir = MakeTempDir("cli");
    CliOutcome run = RunGerbfilt("build " + in + " -o " + dir + "/all.gbr");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string saved = ReadFileBytes(dir + "/all.gbr");
    // A light check that an aperture was defined and that the file was finished; whether the
    // content can be read is left to gerbv below.
    EXPECT_NE(saved.find("%ADD"), std::string::npos);
    EXPECT_NE(saved.find("M02*"), std::string::npos);
    // gerbv reads what the reader never makes: points, polylines, Bezier
    // curves, ellipses, pies, paths.  It names the "%M02*%" trailer twice
    // (its own end code is a plain M02*); anything else is a complaint.
    std::string where;
    // This part runs only where gerbv is installed. Elsewhere the test ends without it and does
    // not show as skipped.
    if (testsupport::RunCommand("command -v gerbv", &where) == 0 && !where.empty()) {
        std::string messages;
        // The 2>&1 joins gerbv's complaints to the captured output; without it the filter below
        // would have nothing to look at.
        int status = testsupport::RunCommand("gerbv -x png -w 300x300 -o " + dir + "/all.png " + dir + "/all.gbr 2>&1",
                                             &messages);
        EXPECT_EQ(status, 0) << messages;
        std::string others, line;
        std::istringstream lines(messages);
        // Drops the two expected messages and blank lines and collects the rest, so that a failure
        // prints just the lines that matter, with the full output after them.
        while (std::getline(lines, line)) {
            if (line.find("Unknown RS-274X extension found %M0%") != std::string::npos) continue;
            if (line.find("Missing Gerber EOF code") != std::string::npos) continue;
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            others += line + "\n";
        }
        EXPECT_EQ(others, "") << messages;
    }
    std::remove(in.c_str());
}

// dump | build must save exactly what convert saves, in either view (the
// true view's in the unit and magnification of the dump's first line).
// False when the file does not load (that is the corpus test's concern, not
// this one's).
static bool DumpBuildEqualsConvert(const std::string& gerber, const std::string& dir) {
    // Each view goes through both routes with the same view option on dump, build and convert, as
    // the saved numbers depend on it.
    for (const char* view : {" --host-view", " --true-view"}) {
        SCOPED_TRACE(view);
        std::string jsonl = dir + "/d.jsonl", viaBuild = dir + "/b.gbr", viaConvert = dir + "/c.gbr";
        // The redirection is part of the argument string, so the dump goes straight to the file
        // and not into dump.out.
        CliOutcome dump = RunGerbfilt("dump " + gerber + view + " >" + jsonl);
        // Leaves before anything is compared for this view. If the host view passed and the true
        // view's dump fails, the result is still false, and the file does not count as compared.
        if (dump.status != 0) return false;
        // The "-" makes build read standard input, which is fed from the dump just written.
        CliOutcome build = RunGerbfilt(std::string("build - -o ") + viaBuild + view, jsonl);
        EXPECT_EQ(build.status, 0) << build.err;
        CliOutcome convert = RunGerbfilt("convert " + gerber + " -o " + viaConvert + view);
        EXPECT_EQ(convert.status, 0) << convert.err;
        std::string a = ReadFileBytes(viaBuild), b = ReadFileBytes(viaConvert);
        // Without this, two empty results would count as equal and the comparison would prove
        // nothing.
        EXPECT_FALSE(b.empty());
        // Compared as a bool so that a difference prints the file's name and not the whole of both
        // outputs.
        EXPECT_TRUE(a == b) << "build and convert differ for " << gerber;
        // Removed before the next view, so a run that writes nothing cannot be compared through
        // the files of the view before.
        std::remove(viaBuild.c_str());
        std::remove(viaConvert.c_str());
    }
    // True means that both views loaded, not that they matched; differences have already been
    // recorded as test failures by the EXPECT lines.
    return true;
}

// Compares the two routes for the example board, for a mirrored file and for part of the corpus.
// The first two need nothing outside the source tree and run before the corpus is looked for.
TEST(CliBuild, DumpThenBuildSavesWhatConvertSaves) {
    std::string dir = MakeTempDir("cli");
    {
        SCOPED_TRACE("examples/board.gbr");
        EXPECT_TRUE(DumpBuildEqualsConvert(std::string(GERBFILT_SOURCE_DIR) + "/examples/board.gbr", dir));
    }
    {
        // Mirrored zeros are negative zeros: they must come back negative.
        std::string mirrored = testsupport::WriteTempFile(
            "%FSLAX23Y23*%%MOIN*%%MIA1B1*%%ADD10C,0.050*%G54D10*X0Y0D02*X1000Y0D01*X0Y1000D01*M02*");
        CliOutcome dump = RunGerbfilt("dump " + mirrored);
        // The sign has to show in the dump itself, since the dump is all that build gets to see.
        // An ordinary zero prints as 0, as in kTypicalObjects.
        EXPECT_NE(dump.out.find("[-0.0,-0.0]"), std::string::npos) << dump.out;
        EXPECT_TRUE(DumpBuildEqualsConvert(mirrored, dir));
        std::remove(mirrored.c_str());
    }
    std::vector<std::string> files = testsupport::CorpusFiles();
    // Ends the test here, after the checks above have run. A failure among them still counts.
    if (files.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    // A spread of the corpus: every fifth file that loads.
    int compared = 0;
    // Takes the files at 0, 5, 10 and so on; with 12 files that is three. Files that do not load
    // are passed over without a replacement.
    for (size_t i = 0; i < files.size(); i += 5) {
        SCOPED_TRACE(files[i]);
        if (DumpBuildEqualsConvert(files[i], dir)) ++compared;
    }
    // Keeps the test from passing when no file of the spread could be compared.
    EXPECT_GT(compared, 0) << "no corpus file of the spread loaded";
}

// The 2 x 1 inch frame fits an 80 x 40 picture at about 40 pixels an inch, so the pad covers
// roughly x 30 to 50 and y 10 to 30. Without anti-aliasing the exact colours can be checked at
// every pixel.
TEST(CliRender, WritesAPngOfTheAskedSizeInRedOnBlack) {
    std::string in = testsupport::WriteTempFile(kPad);
    std::string dir = MakeTempDir("cli");
    CliOutcome run = RunGerbfilt("render " + in + " -o " + dir + "/pad.png --width 80 --height 40 --no-antialias");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPng(dir + "/pad.png", &picture));
    EXPECT_EQ(picture.width, 80);
    EXPECT_EQ(picture.height, 40);
    const uint8_t* centre = picture.at(40, 20);
    // The colour 200 that dump prints for pens and brushes is red 200 with no green or blue.
    EXPECT_EQ(centre[0], 200);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    // Inside the frame, beside the pad: black.
    const uint8_t* gap = picture.at(20, 20);
    // The bytes cannot be negative, so the sum is 0 only when all three are.
    EXPECT_EQ(gap[0] + gap[1] + gap[2], 0);
    // Hard edges: every pixel is one of the two colours.
    for (size_t i = 0; i < picture.rgb.size(); i += 3)
        ASSERT_TRUE(picture.rgb[i] == 0 || picture.rgb[i] == 200) << "pixel " << i / 3;
    std::remove(in.c_str());
}

// Checks how the size is chosen for a drawing twice as wide as it is high. One given side sets the
// other by that ratio, 120 giving 60 and a height of 50 giving 100, and with neither the picture
// is 1000 x 500. When both are given they are taken as they are, even 30 x 90. With --dpi 40 the 2
// inches give 80 pixels, and the default margin makes that 80 x 1.05 = 84 and 40 x 1.05 = 42.
TEST(CliRender, FitsTheMissingSideToTheDrawing) {
    std::string in = testsupport::WriteTempFile(kPad);
    std::string dir = MakeTempDir("cli");
    struct Case {
        std::string args;
        int width, height;
    } cases[] = {
        {"", 1000, 500},
        {"--width 120", 120, 60},
        {"--height 50", 100, 50},
        {"--dpi 40 --margin 0", 80, 40},
        {"--dpi 40", 84, 42}, // the default margin, 5 %
        {"--width 30 --height 90", 30, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CliOutcome run = RunGerbfilt("render " + in + " -o " + dir + "/fit.png " + c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        Picture picture;
        ASSERT_TRUE(ReadPng(dir + "/fit.png", &picture));
        // One pixel either way is allowed for rounding and for the width of the lines at the
        // drawing's edge.
        EXPECT_NEAR(picture.width, c.width, 1);
        EXPECT_NEAR(picture.height, c.height, 1);
    }
    std::remove(in.c_str());
}

// Renders two inputs in one run into a directory, with both colours replaced. The results are
// checked at fixed points for the pad and over all pixels for both pictures.
TEST(CliRender, RecoloursByCoverageAndNamesOutputsAfterInputs) {
    std::string a = testsupport::WriteTempFile(kPad);
    std::string b = testsupport::WriteTempFile(kTypical);
    // The closing slash marks the output as a directory. The test does not create "out" itself;
    // the command has to do that.
    std::string dir = MakeTempDir("cli") + "/out/";
    // The colour is in single quotes because the shell would take a bare # at the start of a word
    // as a comment and drop the rest of the line.
    CliOutcome run = RunGerbfilt("render " + a + " " + b + " -o " + dir +
                                 " --width 40 --height 40 --background white "
                                 "--foreground '#b87333'");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& input : {a, b}) {
        // The output keeps the input's full base name, extension included, and adds ".png" to it.
        std::string name = input.substr(input.rfind('/') + 1) + ".png";
        Picture picture;
        ASSERT_TRUE(ReadPng(dir + name, &picture)) << name;
        EXPECT_EQ(picture.width, 40);
        if (input == a) {
            const uint8_t* centre = picture.at(20, 20);
            EXPECT_EQ(centre[0], 0xb8);
            EXPECT_EQ(centre[1], 0x73);
            EXPECT_EQ(centre[2], 0x33);
            // At 40 pixels for 2 inches the pad covers about x 15 to 25, so x = 8 lies inside the
            // frame but beside the pad.
            const uint8_t* gap = picture.at(8, 20);
            // The AND of three bytes is 255 only when each of them is 255, which is white.
            EXPECT_EQ(gap[0] & gap[1] & gap[2], 255);
        }
        // Anti-aliased edges lie between the two colours, channel by channel.
        for (size_t i = 0; i < picture.rgb.size(); i += 3) {
            // The foreground is the darker colour in every channel and the background is 255, so a
            // mix of the two cannot fall below the foreground. The upper limit needs no check, as
            // a byte cannot exceed 255.
            ASSERT_GE(picture.rgb[i], 0xb8);
            ASSERT_GE(picture.rgb[i + 1], 0x73);
            ASSERT_GE(picture.rgb[i + 2], 0x33);
        }
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// The format follows the extension of the output. Good runs come first, so the directory already
// holds three files when the failing ones are tried, and anything those leave behind shows up in
// the listing.
TEST(CliRender, VectorOutputsAndFailuresLeaveNothingBehind) {
    std::string in = testsupport::WriteTempFile(kPad);
    std::string bad = testsupport::WriteTempFile("\x01%FSLAX24Y24*%%MOIN*%X0Y0D02*M02*");
    std::string dir = MakeTempDir("cli");
    CliOutcome run = RunGerbfilt("render " + in + " -o " + dir + "/pad.svg");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string svg = ReadFileBytes(dir + "/pad.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_EQ(svg.find("<image"), std::string::npos) << "vector output, not an embedded bitmap";
    // Recoloured vector output: the artwork in the foreground, nothing left
    // in the filter's own red.
    run = RunGerbfilt("render " + in + " -o " + dir + "/copper.svg --background white --foreground '#b87333'");
    ASSERT_EQ(run.status, 0) << run.err;
    svg = ReadFileBytes(dir + "/copper.svg");
    // The foreground as shares of 255: 0xb8 is 184, or 72.156863 %; 0x73 is 115, or 45.098039 %;
    // 0x33 is 51, or 20 %.
    EXPECT_NE(svg.find("rgb(72.156863%,45.098039%,20%)"), std::string::npos);
    // 200 of 255 is 78.431373 %, the red that the filter draws in. A single leftover would mean
    // that some element was not recoloured.
    EXPECT_EQ(svg.find("rgb(78.431373%,0%,0%)"), std::string::npos);
    run = RunGerbfilt("render " + in + " -o " + dir + "/pad.pdf");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir + "/pad.pdf").rfind("%PDF", 0), 0u);
    // Tries one bitmap and one vector format, as a failed load must leave no file behind for
    // either.
    for (const char* ext : {"png", "svg"}) {
        std::string out = dir + "/bad." + ext;
        run = RunGerbfilt("render " + bad + " -o " + out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gerbfilt: " + bad + ": not Gerber text (result -9)\n");
        EXPECT_FALSE(PathExists(out));
        // Compares the whole listing and not just the output's name, so a temporary file under
        // another name is caught too.
        EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"copper.svg", "pad.pdf", "pad.svg"}));
    }
    std::remove(in.c_str());
    std::remove(bad.c_str());
}

// Looks for lines in the report without fixing their order. The memory and time figures differ
// between runs, so for those only the labels are checked.
TEST(CliStats, ShowsLayersObjectsAndTheLoad) {
    std::string in = testsupport::WriteTempFile(kTypical);
    CliOutcome run = RunGerbfilt("stats " + in);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"result: 1 (success)\n", "layers: 1\n", "objects: 2\n", "  LineObject: 1\n",
                             "  CircleObject: 1\n", "kernel peak: ", "max rss: ", "time: "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    std::remove(in.c_str());
}

// Separates bad usage, exit 2, from a file that cannot be processed, exit 1 in the tests above.
// The input here is valid, so the arguments alone cause the refusal.
TEST(CliUsage, BadUsageExitsTwoAndHelpAndVersionZero) {
    std::string in = testsupport::WriteTempFile(kTypical);
    // Covers a missing or unknown command, missing inputs or outputs, bad numbers, options that
    // exclude each other such as --dpi with --width, two inputs for one output file, and an
    // unknown format, colour or option.
    const std::string cases[] = {
        "",
        "frobnicate " + in,
        "info",
        "info " + in + " --width many",
        "render " + in,
        "render " + in + " -o /tmp/x.png --width 0",
        "render " + in + " -o /tmp/x.png --dpi 100 --width 10",
        "render " + in + " " + in + " -o /tmp/gerbfilt-not-a-dir.png",
        "render " + in + " -o /tmp/x.bmp",
        "render " + in + " -o /tmp/x.png --foreground ultraviolet",
        "convert " + in,
        "build",
        "dump " + in + " --no-such-option",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        CliOutcome run = RunGerbfilt(args);
        EXPECT_EQ(run.status, 2);
        // Some message has to appear, but its wording is left free.
        EXPECT_FALSE(run.err.empty());
    }
    CliOutcome version = RunGerbfilt("--version");
    EXPECT_EQ(version.status, 0);
    // Checks the name alone, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("gerbfilt ", 0), 0u) << version.out;
    for (const char* sub : {"info", "dump", "render", "convert", "build", "stats"}) {
        SCOPED_TRACE(sub);
        CliOutcome help = RunGerbfilt(std::string(sub) + " --help");
        EXPECT_EQ(help.status, 0);
        // Each command's help must carry an example and show the command as it is typed.
        EXPECT_NE(help.out.find("Example"), std::string::npos);
        EXPECT_NE(help.out.find(std::string("gerbfilt ") + sub), std::string::npos);
    }
    std::remove(in.c_str());
}

// A directory has no extension to tell the format, so --format decides it and also gives the
// extension added to each input's name.
TEST(CliRender, DirectoryOutputsTakeTheAskedFormat) {
    std::string a = testsupport::WriteTempFile(kPad);
    std::string b = testsupport::WriteTempFile(kTypical);
    std::string dir = MakeTempDir("cli") + "/vector/";
    for (const char* format : {"svg", "pdf"}) {
        SCOPED_TRACE(format);
        CliOutcome run = RunGerbfilt("render " + a + " " + b + " -o " + dir + " --format " + format + " --width 40");
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& input : {a, b}) {
            std::string name = input.substr(input.rfind('/') + 1);
            std::string text = ReadFileBytes(dir + name + "." + format);
            // The first bytes of the content are checked, so a PNG under an .svg name would fail.
            EXPECT_EQ(text.rfind(std::string(format) == "svg" ? "<?xml" : "%PDF", 0), 0u) << name;
        }
    }
    CliOutcome run = RunGerbfilt("render " + a + " " + b + " -o " + dir + " --format bmp");
    // An unknown format is bad usage, as an unknown extension is in the usage test.
    EXPECT_EQ(run.status, 2);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// --max-memory bounds what one file's load may hold: a small file that asks
// for more fails with the message that names the option, and a bad size is
// bad usage.
TEST(CliMemory, MaxMemoryEndsAFileThatAsksForMoreWithAClearMessage) {
    // Each flash is 9 bytes of text but draws a polygon of 1000 corners. The 4000 flashes make
    // about 36,000 bytes of file and ask for 4,000,000 corners; even at 8 bytes a corner that is
    // 32,000,000 bytes, above the 16M budget.
    std::string flashes;
    for (int i = 0; i < 4000; ++i) flashes += "X0Y0D03*\n";
    std::string path =
        testsupport::WriteTempFile("%FSLAX26Y26*%\n%MOIN*%\n%ADD10P,1X1000*%\nD10*\n" + flashes + "M02*\n");
    CliOutcome small = RunGerbfilt("--max-memory 16M stats " + path);
    EXPECT_EQ(small.status, 1);
    // stats prints its result line on stdout even when the load fails, so the message is looked
    // for there and not on stderr.
    EXPECT_NE(small.out.find("result: -1 (out of memory, or the file asks for more than --max-memory)"),
              std::string::npos)
        << small.out;
    // The same file with room enough. The small m also shows that the unit letter is taken in
    // either case.
    CliOutcome fits = RunGerbfilt("--max-memory 256m stats " + path);
    EXPECT_EQ(fits.status, 0) << fits.err;
    // A budget of 0 is refused as well and does not stand for "no limit".
    for (const char* bad : {"0", "12X", "M", "-5M", "2000000T"}) {
        SCOPED_TRACE(bad);
        CliOutcome run = RunGerbfilt(std::string("--max-memory ") + bad + " stats " + path);
        // Exit 2 and not 1: the size is turned down as bad usage, although the file itself loads
        // under a larger budget.
        EXPECT_EQ(run.status, 2);
    }
    std::remove(path.c_str());
}
