// Telling a file that is not Gerber for what it is, so that a drill file
// or a stray README in a board's folder gets a line that says so instead
// of the filter's "not Gerber text" or "nothing to draw".  Only the first
// kSniffBytes of a file are read.
#ifndef TOOLS_FILEKIND_H
#define TOOLS_FILEKIND_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace gerbfilt {

constexpr size_t kSniffBytes = 64 * 1024;

enum class FileKind {
    MaybeGerber,  // holds Gerber commands, or cannot be read (the filter says why)
    Empty,        // no bytes at all
    Excellon,     // an Excellon drill file: an M48 header, or tools such as T01C0.8
    Binary,       // bytes that are not text (NUL, or many control characters)
    PlainText,    // text without a single Gerber command
};

// The kind of the file's first bytes.
FileKind KindOfText(const char* bytes, size_t count);
// The kind of the file at path (MaybeGerber when it cannot be read).
FileKind KindOfFile(const std::string& path);

// What a file that is not Gerber is, for "NAME: WHAT"; empty for
// MaybeGerber.
std::string NotGerberText(FileKind kind);

// The line for a file at path that is not Gerber, "gerbfilt: NAME: WHAT",
// or empty when it may be Gerber.  For listing a folder's files.
std::string NotGerberLine(const std::string& name, const std::string& path);

// The line for a load or description of path that returned result (not
// 1): NotGerberLine when the filter refused a file that is not Gerber,
// else the filter's own words ("gerbfilt: NAME: MESSAGE (result N)").
std::string LoadFailureText(const std::string& name, const std::string& path, int32_t result);

}  // namespace gerbfilt

#endif
