// A board's files: what the inputs name (files, a board's folder, a zip
// file of one), each told for what it is: a Gerber layer, an Excellon
// drill file, or no layer at all (a README, a job file, a report, a PDF),
// with the layer's kind, side and what told them; and the boards among
// them, when a folder or zip holds more than one.
#ifndef TOOLS_BOARD_H
#define TOOLS_BOARD_H

#include <memory>
#include <string>
#include <vector>

#include "archive.h"
#include "input.h"
#include "layers.h"

namespace gerbfilt {

enum class FileRole {
    Layer,    // Gerber, for the filter
    Drill,    // Excellon, for the drill reader
    NotLayer, // neither: named once and left out of a folder's picture
};

struct BoardFile {
    std::string name;     // for messages: as given, FOLDER/file, or ZIP:member
    std::string path;     // what is read (a zip's member: its copy); empty when it could not be had
    std::string identity; // the name its layer and board are told by: as given, a folder's file name, a member's
    FileRole role = FileRole::Layer;
    std::string why; // NotLayer: what it is instead ("a text file without Gerber commands"), or why it cannot be read
    bool unreadable = false; // a zip's member that could not be taken out ("encrypted, not read", ...)
    LayerName layer;
    bool found = false; // in a folder or a zip, not named by the user
};

// The files of a run's inputs.  A zip's members are taken out into a
// temporary folder that lives as long as this.
class BoardFiles {
public:
    // Every input, a folder or zip file standing for its files (sorted by
    // name; hidden files and subfolders of a folder passed over), each
    // told for what it is.  false with the line to report in *message
    // when a folder cannot be listed or a zip file cannot be read at all.
    bool Gather(const std::vector<InputFile>& inputs, std::string* message);

    std::vector<BoardFile> files;
    bool anyFound = false; // a folder or zip file was among the inputs
    std::string foundIn;   // its name (the first, when there were several)

private:
    std::vector<std::unique_ptr<ZipFolder>> zips_;
};

// Whether an input is a folder or a zip file: a board standing for its files.
bool IsBoardSource(const InputFile& input);

// The boards among the files found in folders and zips: more than one
// when some layer (copper, mask, paste and silkscreen of a side) comes in
// files of different name stems (BoardStem).  Each board is a stem, every
// layer's stem taken once, sorted; empty when there is only one board.
std::vector<std::string> BoardsAmong(const std::vector<BoardFile>& files);

// Whether a file's name starts with the stem, followed by nothing or by a
// character that is no letter or digit (board.GTL and board-F_Cu.gbr are
// of board, boardB.GTL is not).
bool OfBoard(const BoardFile& file, const std::string& stem);

// Keeps, of the files found in folders and zips, the layers and drills of
// the board stem (OfBoard) and the files that are no layer; the files
// named by the user stay.  *leftOut counts the other boards' files.  false
// with the line to report (a usage fault) when no folder or zip was given,
// or none of its layers is of the board.
bool PickBoard(BoardFiles* board, const std::string& stem, size_t* leftOut, std::string* message);

// The board of the file: the longest of the stems it is of; empty for none.
std::string BoardOf(const BoardFile& file, const std::vector<std::string>& boards);

// The refusal of a folder or zip of several boards: one line saying so,
// then a line per board with its layers.
std::string SeveralBoardsText(const std::string& where, const std::vector<BoardFile>& files,
                              const std::vector<std::string>& boards);

// The files as a table, a line each: file, kind, side, colour (as
// colours[i] gives it, or the kind's default) and what told the layer; a
// first column of boards when boards is not empty.  A drill file is read
// for its holes, slots and plating.
std::string LayerTable(const std::vector<BoardFile>& files, const std::vector<Rgba>& colours,
                       const std::vector<std::string>& boards);
// "#RRGGBBAA".
std::string ColourText(const Rgba& colour);

} // namespace gerbfilt

#endif
