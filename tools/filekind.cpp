// Sniffing the first bytes of a file that the filter refused.
//
// Binary: a NUL byte, or more than one byte in ten a control character
// other than tab, line ends, form feed and the old end-of-file mark.
// Excellon: a first line (blank lines and ";" comments passed over) that is
// M48, or, in text without Gerber commands, a tool line "T<n>C<size>".
// Gerber commands: a parameter block (%FS %MO %AD %AM %LP %IP %IN %OF %SF
// %TF %TA %TO %LN), an operation D01* D02* D03* (or D1* D2* D3*), a G04
// comment or an M02*; letters in either case, as the filter reads them.
#include "filekind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "output.h"
#include "plugin.h"

namespace gerbfilt {

namespace {

constexpr size_t kSniffBytes = 64 * 1024;

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Whether text at i starts with word (upper case), letters in either case.
bool StartsWith(const char* bytes, size_t count, size_t i, const char* word) {
    for (size_t k = 0; word[k]; ++k)
        if (i + k >= count || Upper(bytes[i + k]) != word[k]) return false;
    return true;
}

bool HasGerberCommand(const char* bytes, size_t count) {
    static const char* const kParameters[] = {"FS", "MO", "AD", "AM", "LP", "IP", "IN",
                                              "OF", "SF", "TF", "TA", "TO", "LN"};
    for (size_t i = 0; i < count; ++i) {
        char c = Upper(bytes[i]);
        if (c == '%') {
            for (const char* p : kParameters)
                if (StartsWith(bytes, count, i + 1, p)) return true;
        } else if (c == 'D') {
            size_t k = i + 1;
            if (k < count && bytes[k] == '0') ++k;
            if (k + 1 < count && bytes[k] >= '1' && bytes[k] <= '3' && bytes[k + 1] == '*') return true;
        } else if (c == 'G') {
            if (StartsWith(bytes, count, i + 1, "04")) return true;
        } else if (c == 'M') {
            if (StartsWith(bytes, count, i + 1, "02*")) return true;
        }
    }
    return false;
}

// The lines of the text, each without its line end, one at a time.
struct Lines {
    const char* bytes;
    size_t count;
    size_t at = 0;
    bool Next(std::string* line) {
        if (at >= count) return false;
        size_t end = at;
        while (end < count && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        line->assign(bytes + at, end - at);
        at = end;
        while (at < count && (bytes[at] == '\n' || bytes[at] == '\r')) ++at;
        return true;
    }
};

std::string Trimmed(const std::string& line) {
    size_t first = 0, last = line.size();
    while (first < last && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(line[last - 1]))) --last;
    return line.substr(first, last - first);
}

bool StartsWithM48(const char* bytes, size_t count) {
    Lines lines{bytes, count};
    std::string line;
    while (lines.Next(&line)) {
        std::string text = Trimmed(line);
        // Eagle writes a % before its header
        if (text.empty() || text[0] == ';' || text == "%") continue;
        return Upper(text[0]) == 'M' && text.size() == 3 && text[1] == '4' && text[2] == '8';
    }
    return false;
}

// A line "T<digits>C<digit or point>...": an Excellon tool definition.
bool HasToolLine(const char* bytes, size_t count) {
    Lines lines{bytes, count};
    std::string line;
    while (lines.Next(&line)) {
        std::string text = Trimmed(line);
        if (text.size() < 4 || Upper(text[0]) != 'T' || !std::isdigit(static_cast<unsigned char>(text[1]))) continue;
        size_t k = 1;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        if (k + 1 < text.size() && Upper(text[k]) == 'C' &&
            (std::isdigit(static_cast<unsigned char>(text[k + 1])) || text[k + 1] == '.'))
            return true;
    }
    return false;
}

bool LooksBinary(const char* bytes, size_t count) {
    size_t control = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A) ++control;
    }
    return control * 10 > count;
}

// The kind of the file's first bytes.
FileKind KindOfText(const char* bytes, size_t count) {
    if (count == 0) return FileKind::Empty;
    if (count >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
        ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6)))
        return FileKind::Zip;
    if (count >= 5 && std::memcmp(bytes, "%PDF-", 5) == 0) return FileKind::Pdf;
    if (LooksBinary(bytes, count)) return FileKind::Binary;
    if (StartsWithM48(bytes, count)) return FileKind::Excellon;
    if (HasGerberCommand(bytes, count)) return FileKind::MaybeGerber;
    if (HasToolLine(bytes, count)) return FileKind::Excellon;
    return FileKind::PlainText;
}

} // namespace

FileKind KindOfFile(const std::string& path) {
    int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FileKind::MaybeGerber;
    std::vector<char> bytes(kSniffBytes);
    size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (failed) return FileKind::MaybeGerber;
    return KindOfText(bytes.data(), got);
}

std::string FileKindText(FileKind kind) {
    switch (kind) {
        case FileKind::Empty: return "an empty file";
        case FileKind::Excellon: return "an Excellon drill file";
        case FileKind::Zip: return "a zip file";
        case FileKind::Pdf: return "a PDF document";
        case FileKind::Binary: return "a binary file";
        case FileKind::PlainText: return "a text file without Gerber commands";
        case FileKind::MaybeGerber: return std::string();
        default: return std::string();
    }
}

bool HasNoOperations(const std::string& path) {
    int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> bytes(kSniffBytes);
    bool inParameter = false, inComment = false, atBlockStart = true, found = false, failed = false;
    for (;;) {
        ssize_t n = read(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !found; ++i) {
            char c = Upper(bytes[static_cast<size_t>(i)]);
            if (inComment) {
                inComment = c != '*';
                atBlockStart = !inComment;
            } else if (c == '%') {
                inParameter = !inParameter;
                atBlockStart = true;
            } else if (inParameter) {
                continue;
            } else if (c == '*') {
                inComment = false;
                atBlockStart = true;
            } else if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
                continue;
            } else {
                // G04 comments run to their '*'
                if (atBlockStart && c == 'G' && i + 2 < n && bytes[static_cast<size_t>(i) + 1] == '0' &&
                    bytes[static_cast<size_t>(i) + 2] == '4')
                    inComment = true;
                else if (c == 'X' || c == 'Y' || c == 'D' || c == 'I' || c == 'J')
                    found = true;
                atBlockStart = false;
            }
        }
        if (found) break;
    }
    close(fd);
    return !failed && !found;
}

std::string NotGerberLine(const std::string& name, const std::string& path) {
    FileKind kind = KindOfFile(path);
    std::string what = FileKindText(kind);
    if (what.empty()) return what;
    // what reads it instead
    const char* hint = kind == FileKind::Excellon ? " (render and layers read it)"
                       : kind == FileKind::Zip    ? " (render and layers read it as a board's folder)"
                                                  : "";
    return "gerbfilt: " + name + ": " + what + (kind == FileKind::PlainText ? "" : ", not Gerber") + hint;
}

std::string LoadFailureText(const std::string& name, const std::string& path, int32_t result) {
    if (result == FLT_NOTHING || result == FLT_NOT_SUPPORTED) {
        std::string line = NotGerberLine(name, path);
        if (!line.empty()) return line;
    }
    return FailureText(name, result);
}

} // namespace gerbfilt
