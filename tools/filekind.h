// Telling a file that is not Gerber for what it is, so that a drill file
// or a stray README in a board's folder gets a line that says so instead
// of the filter's "not Gerber text" or "nothing to draw".  Only the first
// 64 KiB of a file are read.
#ifndef TOOLS_FILEKIND_H
#define TOOLS_FILEKIND_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace gerbfilt {

enum class FileKind {
    MaybeGerber, // holds Gerber commands, or cannot be read (the filter says why)
    Empty,       // no bytes at all
    Excellon,    // an Excellon drill file: an M48 header, or tools such as T01C0.8
    Zip,         // a zip file ("PK\3\4")
    Pdf,         // a PDF document ("%PDF-")
    Binary,      // bytes that are not text (NUL, or many control characters)
    PlainText,   // text without a single Gerber command
};

// The kind of the file at path, from its first 64 KiB (MaybeGerber when
// it cannot be read).
FileKind KindOfFile(const std::string& path);
// What a file of that kind is, for "NAME: WHAT": "an Excellon drill file",
// "a text file without Gerber commands", ...; empty for MaybeGerber.
std::string FileKindText(FileKind kind);

// Whether a file that is Gerber text draws nothing at all: no coordinate
// and no operation outside its comments and parameter blocks (KiCad's
// paste layer of a board without surface-mount pads).  Reads the whole
// file; false when it cannot be read.
bool HasNoOperations(const std::string& path);

// The line for a file at path that is not Gerber, "gerbfilt: NAME: WHAT",
// or empty when it may be Gerber.  For listing a folder's files.
std::string NotGerberLine(const std::string& name, const std::string& path);

// The line for a load or description of path that returned result (not
// 1): NotGerberLine when the filter refused a file that is not Gerber,
// else the filter's own words ("gerbfilt: NAME: MESSAGE (result N)").
std::string LoadFailureText(const std::string& name, const std::string& path, int32_t result);

} // namespace gerbfilt

#endif
