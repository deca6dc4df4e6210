// The Excellon reader: one line at a time, a state of the unit, the digit
// format, the tools and the position, and each hole or slot handed to the
// sink as soon as it is read.
//
// Numbers with a decimal point are read as written.  Without one the
// digits are placed by the format (integer and decimal digits: 2.4 for
// inches and 3.3 for millimetres unless the header says otherwise) and the
// zeros the file keeps: LZ keeps the leading zeros and drops the trailing
// ones, so the digits are read from the left (X00014 at 4.4 is 1.4); TZ,
// and a file that says neither, keeps the trailing zeros, so the digits
// are read from the right (X14 at 2.4 is 0.0014).
#include "excellon.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace gerbfilt {

const char* PlatingText(Plating plating) {
    switch (plating) {
        case Plating::Plated: return "plated";
        case Plating::NonPlated: return "non-plated";
        case Plating::Mixed: return "plated and non-plated";
        case Plating::Unknown: return "";
        default: return "";
    }
}

namespace {

constexpr size_t kMaxLine = 64 * 1024;
// More holes and slots than a board has (a few hundred thousand on the
// largest): a file past them is hostile (R repeats of R repeats), and is
// stopped before it takes minutes.
constexpr int64_t kMaxHits = 10000000;
constexpr double kPi = 3.14159265358979323846;

// Which zeros the numbers without a decimal point keep.
enum class Zeros {
    Unstated,     // read as TZ
    KeepLeading,  // LZ: read from the left
    KeepTrailing, // TZ: read from the right
};

// The lines of a file, each without its line end, at most kMaxLine bytes.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {}
    // 1 a line in *line, 0 the end of the file, -1 a line too long or a
    // read error (*tooLong tells which).
    int Next(std::string* line, bool* tooLong) {
        line->clear();
        *tooLong = false;
        bool any = false;
        for (;;) {
            if (at_ == count_) {
                count_ = std::fread(buffer_, 1, sizeof buffer_, file_);
                at_ = 0;
                if (count_ == 0) {
                    if (std::ferror(file_)) return -1;
                    return any ? 1 : 0;
                }
            }
            char c = buffer_[at_++];
            any = true;
            if (c == '\n') return 1;
            if (c == '\r') continue;
            if (line->size() >= kMaxLine) {
                *tooLong = true;
                return -1;
            }
            line->push_back(c);
        }
    }

private:
    std::FILE* file_;
    char buffer_[64 * 1024];
    size_t at_ = 0;
    size_t count_ = 0;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

bool StartsWith(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

// The plating a KiCad attribute names: "Plated,...", "NonPlated,...".
Plating PlatingOfAttribute(const std::string& value) {
    if (StartsWith(value, "NONPLATED")) return Plating::NonPlated;
    if (StartsWith(value, "PLATED")) return Plating::Plated;
    if (StartsWith(value, "MIXEDPLATING")) return Plating::Mixed;
    return Plating::Unknown;
}

class Reader {
public:
    Reader(DrillSink* sink, DrillSummary* summary) : sink_(sink), summary_(summary) {}

    // One line; false with summary->message set to stop.  *end set at M30.
    bool Line(const std::string& raw, bool* end);
    // After the last line.
    void Finish();

private:
    bool Fail(const std::string& what) {
        summary_->message = "line " + std::to_string(line_) + ": " + what;
        return false;
    }
    bool SinkFailed() { return Fail(sink_->Reason()); }
    static std::string TooManyHits() { return "more than " + std::to_string(kMaxHits) + " holes and slots"; }

    void Comment(const std::string& text);
    void UnitLine(const std::string& text);
    void SetUnit(bool millimetres);
    bool ToolLine(const std::string& text);
    bool CoordinateLine(const std::string& text);
    bool Number(const std::string& text, size_t* at, char letter, bool coordinate, double* value);
    bool Drill(double x, double y);
    bool Route(double x, double y, bool arc, double radius, bool haveRadius, double i, double j);
    const DrillTool* Tool();
    // The tool drilled or cut: its plating counts for the file's.
    void NoteUse(const DrillTool& tool) {
        if (tool.plating == Plating::Plated)
            platedUsed_ = true;
        else if (tool.plating == Plating::NonPlated)
            nonPlatedUsed_ = true;
        else
            unknownUsed_ = true;
    }
    double ToFileUnit() const {
        if (millimetres_ == fileMillimetres_) return 1;
        return millimetres_ ? 1 / 25.4 : 25.4;
    }
    void FixFileUnit() {
        if (fileUnitFixed_) return;
        fileUnitFixed_ = true;
        fileMillimetres_ = millimetres_;
    }

    DrillSink* sink_;
    DrillSummary* summary_;
    int64_t line_ = 0;
    bool header_ = false;
    bool millimetres_ = false;     // the unit numbers are written in now
    bool fileUnitFixed_ = false;   // the sink's unit is chosen (at the first tool or coordinate)
    bool fileMillimetres_ = false; // the sink's unit
    Zeros zeros_ = Zeros::Unstated;
    int integerDigits_ = 2;
    int decimalDigits_ = 4;
    bool formatGiven_ = false; // a digit format was written: it stands whatever unit follows
    bool incremental_ = false;
    Plating nextPlating_ = Plating::Unknown; // for tools defined from here on (Altium's TYPE, KiCad's TA)
    Plating filePlating_ = Plating::Unknown;
    std::vector<DrillTool> tools_;
    int32_t toolNumber_ = -1;          // selected; -1 none
    double x_ = 0, y_ = 0;             // the position, in the file's unit
    double offsetX_ = 0, offsetY_ = 0; // G93
    bool routing_ = false;             // G00 ... until G05
    bool toolDown_ = false;            // M15 ... until M16/M17
    int motion_ = 0;                   // 0 a move, 1 a line, 2 clockwise, 3 counter-clockwise
    bool haveHole_ = false;            // for R: the last hole's place
    bool platedUsed_ = false, nonPlatedUsed_ = false, unknownUsed_ = false;
};

void Reader::Comment(const std::string& text) {
    std::string t = Upper(text);
    size_t at;
    if ((at = t.find("FILE_FORMAT=")) != std::string::npos) {
        int a = 0, b = 0;
        if (std::sscanf(t.c_str() + at + 12, "%d:%d", &a, &b) == 2 && a >= 0 && a <= 9 && b >= 0 && b <= 9) {
            integerDigits_ = a;
            decimalDigits_ = b;
            formatGiven_ = true;
        }
    } else if ((at = t.find("FORMAT={")) != std::string::npos) {
        int a = 0, b = 0;
        if (std::sscanf(t.c_str() + at + 8, "%d:%d", &a, &b) == 2 && a >= 0 && a <= 9 && b >= 0 && b <= 9) {
            integerDigits_ = a;
            decimalDigits_ = b;
            formatGiven_ = true;
        }
    } else if ((at = t.find("TYPE=")) != std::string::npos) {
        if (StartsWith(t.substr(at + 5), "NON_PLATED") || StartsWith(t.substr(at + 5), "NONPLATED"))
            nextPlating_ = Plating::NonPlated;
        else if (StartsWith(t.substr(at + 5), "PLATED"))
            nextPlating_ = Plating::Plated;
    } else if ((at = t.find("TF.FILEFUNCTION,")) != std::string::npos) {
        summary_->fileFunction = Trimmed(text.substr(at + 16));
        filePlating_ = PlatingOfAttribute(t.substr(at + 16));
    } else if ((at = t.find("TA.APERFUNCTION,")) != std::string::npos) {
        nextPlating_ = PlatingOfAttribute(t.substr(at + 16));
    }
}

void Reader::SetUnit(bool millimetres) {
    millimetres_ = millimetres;
    summary_->unitStated = true;
    if (!formatGiven_) {
        integerDigits_ = millimetres ? 3 : 2;
        decimalDigits_ = millimetres ? 3 : 4;
    }
}

// METRIC or INCH, then in any order LZ or TZ and a digit pattern such as
// 000.000.
void Reader::UnitLine(const std::string& text) {
    SetUnit(StartsWith(text, "METRIC"));
    size_t at = text.find(',');
    while (at != std::string::npos) {
        size_t next = text.find(',', at + 1);
        std::string part = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (part == "LZ") {
            zeros_ = Zeros::KeepLeading;
        } else if (part == "TZ") {
            zeros_ = Zeros::KeepTrailing;
        } else if (!part.empty() && part.find_first_not_of("0.") == std::string::npos) {
            size_t dot = part.find('.');
            if (dot != std::string::npos) {
                integerDigits_ = static_cast<int>(dot);
                decimalDigits_ = static_cast<int>(part.size() - dot - 1);
                formatGiven_ = true;
            }
        }
        at = next;
    }
}

// A number after a letter at text[*at] (the letter already passed): a sign,
// digits, a decimal point and digits.  Without a point a coordinate is
// placed by the format and zeros; a tool's size is read as written.
bool Reader::Number(const std::string& text, size_t* at, char letter, bool coordinate, double* value) {
    size_t i = *at;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    bool point = false;
    size_t decimals = 0;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
        if (text[i] == '.')
            point = true;
        else {
            digits.push_back(text[i]);
            if (point) ++decimals;
        }
        ++i;
    }
    *at = i;
    if (digits.empty()) return Fail(std::string("a number without digits after ") + letter);
    if (digits.size() > 30) return Fail(std::string("a number of more than 30 digits after ") + letter);
    // the digits as an integer times a power of ten, read exactly by strtod
    int exponent;
    if (point || !coordinate)
        exponent = -static_cast<int>(decimals);
    else if (zeros_ == Zeros::KeepLeading)
        exponent = integerDigits_ - static_cast<int>(digits.size());
    else
        exponent = -decimalDigits_;
    std::string number = digits + "e" + std::to_string(exponent);
    double v = std::strtod(number.c_str(), nullptr);
    *value = negative ? -v : v;
    return true;
}

const DrillTool* Reader::Tool() {
    for (const DrillTool& tool : tools_)
        if (tool.number == toolNumber_) return &tool;
    return nullptr;
}

// T<n> with C<size> (and F, S, B, H, Z ... passed over) defines tool n;
// without a size, in the body, it chooses tool n (T0: none).
bool Reader::ToolLine(const std::string& text) {
    size_t i = 1;
    int64_t number = 0;
    size_t first = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        number = number * 10 + (text[i] - '0');
        if (number > 1000000) return Fail("a tool number of more than 6 digits");
        ++i;
    }
    if (i == first) return true; // "T" alone, or a word such as TCST: nothing for the picture
    bool sized = false;
    double size = 0;
    while (i < text.size()) {
        char letter = text[i++];
        if (!std::isalpha(static_cast<unsigned char>(letter))) break;
        double value = 0;
        if (i < text.size() && (text[i] == ',')) ++i;
        if (!Number(text, &i, letter, false, &value)) return false;
        if (letter == 'C') {
            sized = true;
            size = value;
        }
    }
    if (sized) {
        if (!(size >= 0) || !std::isfinite(size)) return Fail("a tool size that is not a size");
        FixFileUnit();
        DrillTool tool;
        tool.number = static_cast<int32_t>(number);
        tool.diameter = size * ToFileUnit();
        tool.plating = nextPlating_ != Plating::Unknown ? nextPlating_ : filePlating_;
        bool replaced = false;
        for (DrillTool& kept : tools_)
            if (kept.number == tool.number) {
                kept = tool;
                replaced = true;
            }
        if (!replaced) {
            if (tools_.size() >= 10000) return Fail("more than 10000 tools");
            tools_.push_back(tool);
        }
        // a definition in the body also chooses the tool
        if (!header_) toolNumber_ = tool.number;
        return true;
    }
    if (!header_) toolNumber_ = number == 0 ? -1 : static_cast<int32_t>(number);
    return true;
}

bool Reader::Drill(double x, double y) {
    const DrillTool* tool = Tool();
    if (!tool) {
        if (toolNumber_ < 0) return Fail("a hole before any tool was chosen");
        return Fail("a hole of tool T" + std::to_string(toolNumber_) + ", which has no size");
    }
    NoteUse(*tool);
    if (summary_->holes + summary_->slots >= kMaxHits) return Fail(TooManyHits());
    ++summary_->holes;
    haveHole_ = true;
    return sink_->Hole(x, y, *tool) || SinkFailed();
}

// A routed move or cut from the position to (x, y): a slot when the tool
// is down and the motion cuts, else only a move.
bool Reader::Route(double x, double y, bool arc, double radius, bool haveRadius, double i, double j) {
    double x0 = x_, y0 = y_;
    if (!toolDown_ || motion_ == 0) return true;
    const DrillTool* tool = Tool();
    if (!tool) {
        if (toolNumber_ < 0) return Fail("a routed slot before any tool was chosen");
        return Fail("a routed slot of tool T" + std::to_string(toolNumber_) + ", which has no size");
    }
    NoteUse(*tool);
    if (summary_->holes + summary_->slots >= kMaxHits) return Fail(TooManyHits());
    ++summary_->slots;
    if (!arc) return sink_->Slot(x0, y0, x, y, *tool) || SinkFailed();
    bool clockwise = motion_ == 2;
    double cx, cy;
    if (haveRadius) {
        // the centre on the side that makes the arc the shorter one
        double dx = x - x0, dy = y - y0, chord = std::hypot(dx, dy);
        if (chord == 0 || radius <= 0) return sink_->Slot(x0, y0, x, y, *tool) || SinkFailed();
        double r = std::max(std::fabs(radius), chord / 2);
        double h = std::sqrt(std::max(0.0, r * r - chord * chord / 4));
        double mx = (x0 + x) / 2, my = (y0 + y) / 2;
        double side = clockwise ? -1 : 1;
        cx = mx - side * h * dy / chord;
        cy = my + side * h * dx / chord;
    } else {
        cx = x0 + i;
        cy = y0 + j;
    }
    double r = std::hypot(x0 - cx, y0 - cy);
    double start = std::atan2(y0 - cy, x0 - cx) * 180 / kPi;
    double end = std::atan2(y - cy, x - cx) * 180 / kPi;
    double sweep = end - start;
    if (clockwise) {
        while (sweep >= 0) sweep -= 360;
    } else {
        while (sweep <= 0) sweep += 360;
    }
    return sink_->Arc(cx, cy, r, start, sweep, *tool) || SinkFailed();
}

// X and Y (either may be left out: it keeps its value), and in the rest of
// the line G85 and a second point (a slot), or A, I and J of a routed arc.
bool Reader::CoordinateLine(const std::string& text) {
    FixFileUnit();
    double unit = ToFileUnit();
    double x = x_, y = y_, i = 0, j = 0, radius = 0;
    bool haveRadius = false, slot = false;
    double slotX = 0, slotY = 0;
    bool second = false; // after G85
    double sx = x_, sy = y_;
    size_t at = 0;
    while (at < text.size()) {
        char letter = text[at++];
        if (letter == 'G') {
            size_t start = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
            int code = std::atoi(text.substr(start, at - start).c_str());
            if (code == 85) {
                slot = true;
                second = true;
                slotX = x;
                slotY = y;
                sx = x;
                sy = y;
            } else if (code >= 0 && code <= 3) {
                motion_ = code;
                routing_ = true;
            }
            continue;
        }
        if (letter != 'X' && letter != 'Y' && letter != 'A' && letter != 'I' && letter != 'J') {
            // another word of the line (a feed F, a speed S, ...): its digits passed over
            while (at < text.size() && !std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
            continue;
        }
        double value = 0;
        if (!Number(text, &at, letter, true, &value)) return false;
        value *= unit;
        if (!std::isfinite(value)) return Fail(std::string("a number out of range after ") + letter);
        if (letter == 'A') {
            radius = value;
            haveRadius = true;
        } else if (letter == 'I') {
            i = value;
        } else if (letter == 'J') {
            j = value;
        } else if (second) {
            double& target = letter == 'X' ? sx : sy;
            target =
                incremental_ ? (letter == 'X' ? slotX : slotY) + value : value + (letter == 'X' ? offsetX_ : offsetY_);
        } else {
            double& target = letter == 'X' ? x : y;
            target = incremental_ ? (letter == 'X' ? x_ : y_) + value : value + (letter == 'X' ? offsetX_ : offsetY_);
        }
    }
    if (slot) {
        const DrillTool* tool = Tool();
        if (!tool) {
            if (toolNumber_ < 0) return Fail("a slot before any tool was chosen");
            return Fail("a slot of tool T" + std::to_string(toolNumber_) + ", which has no size");
        }
        NoteUse(*tool);
        if (summary_->holes + summary_->slots >= kMaxHits) return Fail(TooManyHits());
        ++summary_->slots;
        x_ = sx;
        y_ = sy;
        haveHole_ = false;
        return sink_->Slot(slotX, slotY, sx, sy, *tool) || SinkFailed();
    }
    if (routing_) {
        bool ok = Route(x, y, motion_ >= 2, radius, haveRadius, i, j);
        x_ = x;
        y_ = y;
        return ok;
    }
    x_ = x;
    y_ = y;
    return Drill(x, y);
}

bool Reader::Line(const std::string& raw, bool* end) {
    ++line_;
    std::string trimmed = Trimmed(raw);
    if (trimmed.empty()) return true;
    if (trimmed[0] == ';') {
        Comment(trimmed.substr(1));
        return true;
    }
    std::string text = Upper(trimmed);
    // a comment after the command
    size_t semicolon = text.find(';');
    if (semicolon != std::string::npos) text = Trimmed(text.substr(0, semicolon));
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
    if (text == "M48") {
        header_ = true;
        return true;
    }
    if (text == "%" || text == "M95") {
        header_ = false;
        return true;
    }
    if (StartsWith(text, "METRIC") || StartsWith(text, "INCH")) {
        UnitLine(text);
        return true;
    }
    if (text == "M71" || text == "M72") {
        SetUnit(text == "M71");
        return true;
    }
    if (StartsWith(text, "ICI")) {
        incremental_ = text.find("OFF") == std::string::npos;
        return true;
    }
    if (text == "M30" || text == "M00") {
        *end = true;
        return true;
    }
    char first = text[0];
    if (first == 'T') return ToolLine(text);
    if (text == "G90") {
        incremental_ = false;
        return true;
    }
    if (text == "G91") {
        incremental_ = true;
        return true;
    }
    if (text == "G05" || text == "G81") {
        routing_ = false;
        toolDown_ = false;
        return true;
    }
    if (text == "M15") {
        toolDown_ = true;
        return true;
    }
    if (text == "M16" || text == "M17") {
        toolDown_ = false;
        return true;
    }
    if (StartsWith(text, "G93")) {
        // the zero set: absolute coordinates from here on are from that point
        double x = 0, y = 0;
        size_t at = 3;
        FixFileUnit();
        while (at < text.size()) {
            char letter = text[at++];
            if (letter != 'X' && letter != 'Y') continue;
            double value = 0;
            if (!Number(text, &at, letter, true, &value)) return false;
            (letter == 'X' ? x : y) = value * ToFileUnit();
        }
        offsetX_ = x;
        offsetY_ = y;
        return true;
    }
    if (first == 'R' && text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[1]))) {
        // R<count> then X and Y steps: the last hole drilled count times more, a step apart
        size_t at = 1;
        int64_t count = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            count = count * 10 + (text[at++] - '0');
            if (count > 100000000) return Fail("a repeat of more than 100000000 holes");
        }
        double dx = 0, dy = 0;
        FixFileUnit();
        while (at < text.size()) {
            char letter = text[at++];
            if (letter != 'X' && letter != 'Y') continue;
            double value = 0;
            if (!Number(text, &at, letter, true, &value)) return false;
            (letter == 'X' ? dx : dy) = value * ToFileUnit();
        }
        if (!haveHole_) return Fail("a repeat without a hole before it");
        for (int64_t k = 0; k < count; ++k) {
            x_ += dx;
            y_ += dy;
            if (!Drill(x_, y_)) return false;
        }
        return true;
    }
    if (first == 'X' || first == 'Y' || StartsWith(text, "G00") || StartsWith(text, "G01") || StartsWith(text, "G02") ||
        StartsWith(text, "G03")) {
        // G00 to G03 alone set the motion; with coordinates they move or cut
        if (StartsWith(text, "G0") && text.size() == 3) {
            motion_ = text[2] - '0';
            routing_ = true;
            return true;
        }
        return CoordinateLine(text);
    }
    // FMAT, VER, DETECT, ATC, M47 messages and the other words: nothing for the picture
    return true;
}

void Reader::Finish() {
    summary_->millimetres = fileUnitFixed_ ? fileMillimetres_ : millimetres_;
    summary_->tools = tools_;
    // the tools that drilled tell; the file's attribute where they do not
    if (platedUsed_ && nonPlatedUsed_)
        summary_->plating = Plating::Mixed;
    else if (platedUsed_ && !unknownUsed_)
        summary_->plating = Plating::Plated;
    else if (nonPlatedUsed_ && !unknownUsed_)
        summary_->plating = Plating::NonPlated;
    else
        summary_->plating = filePlating_;
}

} // namespace

bool ReadExcellon(const std::string& path, DrillSink* sink, DrillSummary* summary) {
    *summary = DrillSummary();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        summary->message = std::string("cannot open file: ") + std::strerror(errno);
        return false;
    }
    std::unique_ptr<LineReader> lines(new LineReader(file));
    Reader reader(sink, summary);
    std::string line;
    bool ok = true, end = false;
    int64_t number = 0;
    for (;;) {
        bool tooLong = false;
        int got = lines->Next(&line, &tooLong);
        if (got == 0) break;
        ++number;
        if (got < 0) {
            summary->message = tooLong ? "line " + std::to_string(number) + ": longer than 64 KiB"
                                       : std::string("cannot read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (!reader.Line(line, &end)) {
            ok = false;
            break;
        }
        if (end) break;
    }
    std::fclose(file);
    reader.Finish();
    summary->read = ok;
    return ok;
}

} // namespace gerbfilt
