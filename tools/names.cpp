/*
 * Works on path names and format words: it folds case, cuts out the last part of a path, compares
 * endings, tests for folders, reads hex digits and settles a picture's format. ChooseFormat joins
 * the parts: FormatOfName reads the ending from the lower-cased base name, and the result is
 * weighed against the format asked for. Unknown means both "nothing said" and "refused";
 * ChooseFormat prints the reason before it returns it.
 */
#include "names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace gerbfilt {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BaseName(const std::string& path) {
    // Slashes at the end are dropped first, so "out/board/" gives "board". A lone "/" is not
    // trimmed and gives an empty name.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as one; a path that cannot be
    // examined does not.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ParseHex(const std::string& digits, unsigned* value) {
    // Summed apart, so *value is untouched when a digit is bad. "1f" gives 1 * 16 + 15 = 31. More
    // digits than an unsigned holds wrap around, so the caller must limit the length.
    unsigned sum = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return false;
        sum = sum * 16 + static_cast<unsigned>(digit);
    }
    *value = sum;
    return true;
}

// The format a name's ending (.png, .svg, .pdf, in any case) says;
// Unknown for any other.
static PictureFormat FormatOfName(const std::string& path) {
    std::string name = Lower(BaseName(path));
    if (EndsWith(name, ".png")) return PictureFormat::Png;
    if (EndsWith(name, ".svg")) return PictureFormat::Svg;
    if (EndsWith(name, ".pdf")) return PictureFormat::Pdf;
    return PictureFormat::Unknown;
}

PictureFormat FormatOfOption(const std::string& format) {
    if (format == "png") return PictureFormat::Png;
    if (format == "svg") return PictureFormat::Svg;
    if (format == "pdf") return PictureFormat::Pdf;
    return PictureFormat::Unknown;
}

const char* FormatText(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return "png";
        case PictureFormat::Svg: return "svg";
        case PictureFormat::Pdf: return "pdf";
        case PictureFormat::Unknown: return "";
        default: return "";
    }
}

PictureFormat ChooseFormat(const std::string& output, bool stream, PictureFormat asked) {
    // A stream has no name to read a format from.
    PictureFormat format = stream ? PictureFormat::Unknown : FormatOfName(output);
    if (format != PictureFormat::Unknown && asked != PictureFormat::Unknown && format != asked) {
        std::fprintf(stderr, "gerbfilt: %s: the name says %s but --format says %s\n", output.c_str(),
                     FormatText(format), FormatText(asked));
        return PictureFormat::Unknown;
    }
    if (format == PictureFormat::Unknown) format = asked;
    // PNG is the default for a stream only; a file without a known ending needs --format.
    if (format == PictureFormat::Unknown && stream) format = PictureFormat::Png;
    if (format == PictureFormat::Unknown)
        std::fprintf(stderr, "gerbfilt: %s: the output must end in .png, .svg or .pdf (or give --format)\n",
                     output.c_str());
    return format;
}

} // namespace gerbfilt
