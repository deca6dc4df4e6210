// Gathering a board's files and telling them apart.
#include "board.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "excellon.h"
#include "filekind.h"
#include "names.h"

namespace gerbfilt {

namespace {

// The files of a folder, sorted by name, without its subfolders and
// hidden files.
bool ListFolder(const std::string& folder, std::vector<std::string>* names, std::string* message) {
    // The scan reads the folder in a single pass and gives back bare names, not paths; errno is
    // turned into the message right after the failed opendir, before another call can change it.
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        *message = "gerbfilt: " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::string prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    while (struct dirent* entry = readdir(dir)) {
        // The leading dot also drops the entries "." and "..".
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        // stat follows symbolic links, so a link to a regular file is listed under the link's own
        // name, while a dangling link fails here and is passed over without a message.
        if (stat((prefix + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names->push_back(entry->d_name);
    }
    closedir(dir);
    // readdir promises no order; sorting by bytes makes the table and the messages the same from
    // run to run, with capitals before small letters.
    std::sort(names->begin(), names->end());
    return true;
}

// What the file is, from its first bytes, and its layer.
void Tell(BoardFile* file) {
    // The contents decide the role and the name cannot overrule them: IdentifyLayer is asked only
    // once the first bytes look like Excellon or Gerber.
    FileKind kind = KindOfFile(file->path);
    if (kind == FileKind::Excellon) {
        file->role = FileRole::Drill;
        // This has to come before the kind and side are set below, since it replaces the whole
        // layer; only its decided text outlives the override.
        file->layer = IdentifyLayer(file->identity, file->path);
        // the drill file's attribute, when it has one, is told; it is a drill all the same
        std::string told = file->layer.decided;
        file->layer.kind = LayerKind::Drill;
        file->layer.side = LayerSide::Both;
        // A text that starts with '%' is kept in brackets without that sign, so "%ABC" gives "an
        // Excellon file (ABC)"; other texts are dropped, as they would explain a kind that is not
        // used.
        file->layer.decided =
            "an Excellon file" + (told.compare(0, 1, "%") == 0 ? " (" + told.substr(1) + ")" : std::string());
    } else if (kind == FileKind::MaybeGerber) {
        file->role = FileRole::Layer;
        file->layer = IdentifyLayer(file->identity, file->path);
    } else {
        // The layer keeps its default values here, so readers must look at the role before they
        // use it.
        file->role = FileRole::NotLayer;
        file->why = FileKindText(kind);
    }
}

std::string PathIn(const std::string& folder, const std::string& name) {
    std::string prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // The root folder is the one prefix that still ends in a slash: "/" and "a" give "/a", while
    // "out//" and "a" give "out/a".
    return prefix == "/" ? "/" + name : prefix + "/" + name;
}

} // namespace

bool IsBoardSource(const InputFile& input) {
    return IsFolder(input.path) || IsZipFile(input.path);
}

// Files are appended input by input, in the order given. On false, those gathered from earlier
// inputs are still in the list, so the caller should not go on with it.
bool BoardFiles::Gather(const std::vector<InputFile>& inputs, std::string* message) {
    for (const InputFile& input : inputs) {
        if (IsFolder(input.path)) {
            std::vector<std::string> names;
            if (!ListFolder(input.path, &names, message)) return false;
            if (!anyFound) foundIn = input.name;
            anyFound = true;
            for (const std::string& name : names) {
                BoardFile file;
                file.name = PathIn(input.name, name);
                file.path = PathIn(input.path, name);
                // The bare name is used, so that the folder's own name has no part in telling the
                // layer or the board.
                file.identity = name;
                file.found = true;
                Tell(&file);
                files.push_back(file);
            }
        } else if (IsZipFile(input.path)) {
            // ZipFolder can be neither copied nor moved, so it is held by pointer; its destructor
            // deletes the files taken out, so an early return cleans up as well.
            std::unique_ptr<ZipFolder> zip(new ZipFolder());
            if (!zip->Open(input.path, input.name, message)) return false;
            if (!anyFound) foundIn = input.name;
            anyFound = true;
            std::vector<ArchiveMember> members = zip->members();
            std::sort(members.begin(), members.end(),
                      [](const ArchiveMember& a, const ArchiveMember& b) { return a.name < b.name; });
            for (const ArchiveMember& member : members) {
                BoardFile file;
                file.name = input.name + ":" + member.name;
                file.path = member.path;
                file.identity = member.name;
                file.found = true;
                // An empty path marks a member that was not taken out. There are no bytes to look
                // at, so Tell is skipped and the archive's problem becomes the reason.
                if (member.path.empty()) {
                    file.role = FileRole::NotLayer;
                    file.why = member.problem;
                    file.unreadable = true;
                } else {
                    Tell(&file);
                }
                files.push_back(file);
            }
            // The paths stored above point into this archive's temporary folder; without handing
            // it to zips_ they would be gone at the end of this branch.
            zips_.push_back(std::move(zip));
        } else {
            // a file named by the user: what is not Gerber or Excellon is its failure, not passed over
            BoardFile file;
            file.name = input.name;
            file.path = input.path;
            file.identity = input.standardInput ? std::string("stdin") : input.name;
            // found stays false, which keeps this file out of the search for boards and out of
            // what PickBoard removes.
            Tell(&file);
            files.push_back(file);
        }
    }
    return true;
}

// Two stems alone do not prove two boards; the same layer must come twice. With stems a and b, a
// top copper of each gives {a, b}, but a top copper of a and a bottom copper of b give an empty
// list.
std::vector<std::string> BoardsAmong(const std::vector<BoardFile>& files) {
    // the stems of each layer's files
    std::map<std::pair<int, int>, std::set<std::string>> stemsOfLayer;
    std::set<std::string> all;
    for (const BoardFile& file : files) {
        if (!file.found || file.role != FileRole::Layer) continue;
        LayerKind kind = file.layer.kind;
        bool sided = kind == LayerKind::Copper || kind == LayerKind::Mask || kind == LayerKind::Paste ||
                     kind == LayerKind::Silkscreen;
        // An outline adds its stem to the list of boards but never counts as proof of several;
        // drills were already skipped above.
        if (!sided && kind != LayerKind::Outline) continue;
        std::string stem = BoardStem(file.identity);
        all.insert(stem);
        // A sided kind whose side is neither top nor bottom is treated like an outline: its stem
        // is listed, but it proves nothing.
        if (sided && (file.layer.side == LayerSide::Top || file.layer.side == LayerSide::Bottom))
            stemsOfLayer[{static_cast<int>(kind), static_cast<int>(file.layer.side)}].insert(stem);
    }
    bool several = false;
    for (const auto& layer : stemsOfLayer) several = several || layer.second.size() > 1;
    if (!several) return std::vector<std::string>();
    return std::vector<std::string>(all.begin(), all.end());
}

bool OfBoard(const BoardFile& file, const std::string& stem) {
    // The full identity is tried first, so a stem may include a zip's folders; BaseName then lets
    // the stem "board" match the member "out/board.GTL".
    for (const std::string& name : {file.identity, BaseName(file.identity)}) {
        if (name.compare(0, stem.size(), stem) != 0) continue;
        // The size test guards the index that follows it, and the cast is needed because isalnum
        // is undefined for negative char values.
        if (name.size() == stem.size() || !std::isalnum(static_cast<unsigned char>(name[stem.size()]))) return true;
    }
    return false;
}

bool PickBoard(BoardFiles* board, const std::string& stem, size_t* leftOut, std::string* message) {
    *leftOut = 0;
    if (!board->anyFound) {
        *message = "gerbfilt: --board " + stem + ": picks one board of a folder or zip file, and none was given";
        return false;
    }
    // Taken from the full list, before anything is left out, so that the message below can name
    // the boards there are to choose from.
    std::vector<std::string> boards = BoardsAmong(board->files);
    std::vector<BoardFile> kept;
    bool any = false;
    for (const BoardFile& file : board->files) {
        // Drills count as layers here, so one matching drill is enough for success; files named by
        // the user are kept but do not count.
        bool layer = file.found && file.role != FileRole::NotLayer;
        if (layer && !OfBoard(file, stem)) {
            ++*leftOut;
            continue;
        }
        any = any || layer;
        kept.push_back(file);
    }
    if (!any) {
        std::string list;
        for (const std::string& b : boards) list += (list.empty() ? "" : ", ") + b;
        *message = "gerbfilt: " + board->foundIn + ": no layer of a board " + stem +
                   (list.empty() ? std::string(" in it") : " in it (its boards: " + list + ")");
        return false;
    }
    // The list is replaced only on success; after a failure board->files is as it was.
    board->files = kept;
    return true;
}

// With the stems "main" and "main-io", the file main-io.GTL is of both, as '-' ends the first; the
// longer one wins. The strict comparison means that an empty stem is never chosen.
std::string BoardOf(const BoardFile& file, const std::vector<std::string>& boards) {
    std::string best;
    for (const std::string& board : boards)
        if (board.size() > best.size() && OfBoard(file, board)) best = board;
    return best;
}

std::string SeveralBoardsText(const std::string& where, const std::vector<BoardFile>& files,
                              const std::vector<std::string>& boards) {
    std::string text = "gerbfilt: " + where + ": the files of " + std::to_string(boards.size()) +
                       " boards; pick one with --board STEM:";
    for (const std::string& board : boards) {
        text += "\n  " + board + ":";
        std::string list;
        // Going through BoardOf puts a file under one board at most, even when several stems fit;
        // a file of no board is on no line.
        for (const BoardFile& file : files)
            if (file.found && file.role != FileRole::NotLayer && BoardOf(file, boards) == board)
                list += " " + file.identity;
        text += list;
    }
    return text;
}

namespace {

// Counts what a drill file holds, for the table.
struct CountingSink : DrillSink {
    // The sink accepts everything and keeps nothing: the numbers in the table come from the
    // DrillSummary that ReadExcellon fills.
    bool Hole(double, double, const DrillTool&) override { return true; }
    bool Slot(double, double, double, double, const DrillTool&) override { return true; }
    bool Arc(double, double, double, double, double, const DrillTool&) override { return true; }
    std::string Reason() const override { return std::string(); }
};

std::string DrillText(const BoardFile& file) {
    CountingSink sink;
    DrillSummary summary;
    // A failed read becomes the text of this cell, so one bad drill file does not stop the table.
    if (!ReadExcellon(file.path, &sink, &summary))
        return file.layer.decided + " that cannot be read: " + summary.message;
    std::string text = std::to_string(summary.holes) + (summary.holes == 1 ? " hole" : " holes");
    // Holes are told even when there are none, slots only when there are some: 1 and 0 give "1
    // hole", 0 and 2 give "0 holes, 2 slots".
    if (summary.slots) text += ", " + std::to_string(summary.slots) + (summary.slots == 1 ? " slot" : " slots");
    if (summary.plating != Plating::Unknown) text += std::string(", ") + PlatingText(summary.plating);
    return file.layer.decided + ": " + text;
}

} // namespace

std::string ColourText(const Rgba& colour) {
    char text[16];
    // Two digits with a leading zero keep the columns fixed: 255, 0, 10, 255 gives #ff000aff.
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", colour.r, colour.g, colour.b, colour.a);
    return text;
}

// All rows are collected before any text is made, because a column's width is known only after its
// last cell. Each row must have as many cells as the heading, which sizes the widths.
std::string LayerTable(const std::vector<BoardFile>& files, const std::vector<Rgba>& colours,
                       const std::vector<std::string>& boards) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> head;
    if (!boards.empty()) head.push_back("board");
    for (const char* title : {"file", "kind", "side", "colour", "told by"}) head.push_back(title);
    rows.push_back(head);
    for (size_t i = 0; i < files.size(); ++i) {
        const BoardFile& file = files[i];
        std::vector<std::string> row;
        if (!boards.empty()) {
            std::string board = BoardOf(file, boards);
            row.push_back(board.empty() ? "-" : board);
        }
        row.push_back(file.found ? file.identity : file.name);
        if (file.role == FileRole::NotLayer) {
            // Dashes fill kind, side and colour, so that the reason lands under "told by".
            for (int k = 0; k < 3; ++k) row.push_back("-");
            row.push_back((file.unreadable ? "cannot be read: " : "not a layer: ") + file.why);
        } else {
            row.push_back(LayerKindName(file.layer.kind));
            row.push_back(LayerSideName(file.layer.side));
            // Colours go by position in files, so both lists must be in the same order; a shorter
            // list leaves the rest to the defaults.
            row.push_back(ColourText(i < colours.size() ? colours[i] : DefaultLayerColour(file.layer)));
            row.push_back(file.role == FileRole::Drill ? DrillText(file) : file.layer.decided);
        }
        rows.push_back(row);
    }
    std::vector<size_t> widths(head.size(), 0);
    for (const auto& row : rows)
        for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            // Each cell is padded to its column's width plus two: a 4-byte cell in a column of 8
            // gets 6 spaces. The last cell gets none, so lines do not end in blanks.
            if (k + 1 < row.size()) line += std::string(widths[k] - row[k].size() + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

} // namespace gerbfilt
