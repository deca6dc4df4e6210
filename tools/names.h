// Names as the tool reads them: text in lower case, a path's last part
// and ending, whether a path is a folder, hexadecimal digits, and the
// picture formats told by an output's name or by --format.
#ifndef TOOLS_NAMES_H
#define TOOLS_NAMES_H

#include <string>

namespace gerbfilt {

// text with A to Z made a to z (bytes beyond ASCII as they are).
std::string Lower(std::string text);
// The last part of a path, trailing slashes left out: dir/board.GTL ->
// board.GTL, dir/ -> dir.
std::string BaseName(const std::string& path);
bool EndsWith(const std::string& text, const std::string& end);
// Whether path names a folder (a link to one included).
bool IsFolder(const std::string& path);
// The value of digits read as hexadecimal (either case) into *value; false
// when one of them is not a hexadecimal digit.
bool ParseHex(const std::string& digits, unsigned* value);

enum class PictureFormat { Png, Svg, Pdf, Unknown };

// The format of --format png, svg or pdf; Unknown for any other.
PictureFormat FormatOfOption(const std::string& format);
// "png", "svg", "pdf"; "" for Unknown.
const char* FormatText(PictureFormat format);
// The format of one picture written to output with --format asked: what
// the name's ending (.png, .svg, .pdf, in any case) says (nothing when it goes to a stream, standard output or a
// device, where it is PNG unless asked otherwise) and what was asked,
// which must agree.  Unknown, with the usage message on standard error,
// when they disagree or neither tells.
PictureFormat ChooseFormat(const std::string& output, bool stream, PictureFormat asked);

} // namespace gerbfilt

#endif
