#include "stack.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "filekind.h"
#include "layers.h"
#include "names.h"
#include "output.h"
#include "picture.h"

namespace gerbfilt {

namespace {

// Where a layer of a side stands in that side's stack, from the board up
// as seen from that side; -1 when it is not one of the side's layers.
int SideRank(const LayerName& name, LayerSide side) {
    if (name.side != side && name.side != LayerSide::Both) return -1;
    switch (name.kind) {
        case LayerKind::Copper: return 0;
        case LayerKind::Mask: return 1;
        case LayerKind::Paste: return 2;
        case LayerKind::Silkscreen: return 3;
        case LayerKind::Outline: return 4;
        case LayerKind::Drill: return 5;
        default: return -1;
    }
}

// Where a layer of a folder stands in a picture of every layer: the
// bottom's from the outside in, the inner ones, the top's, the outline,
// and what is not recognised last.
int BoardRank(const LayerName& name) {
    if (name.kind == LayerKind::Other) return 20;
    if (name.kind == LayerKind::Drill) return 15;
    if (name.kind == LayerKind::Outline) return 10;
    if (name.side == LayerSide::Inner) return 5;
    int rank = SideRank(name, name.side == LayerSide::Bottom ? LayerSide::Bottom : LayerSide::Top);
    if (name.side == LayerSide::Bottom) return 4 - rank;
    return 6 + rank;
}

// A layer colour asked for with --colour KEY=COLOUR: KEY an input's name
// as given, its file name, or a layer kind.  false with *message for a
// malformed one, or a file that is no layer of the picture.
bool ApplyColours(const RenderOptions& options, std::vector<PictureLayer>* layers, std::string* message) {
    std::vector<LayerColour> colours;
    if (!ParseLayerColours(options.layerColours, &colours, message)) return false;
    for (const LayerColour& colour : colours) {
        bool used = false;
        for (PictureLayer& layer : *layers) {
            if (ColourFits(colour.key, layer.input.name, layer.name.kind) || colour.key == layer.identity) {
                layer.colour = colour.colour;
                used = true;
            }
        }
        // a kind that this side or folder lacks is no fault; a file is
        if (!used && !IsKindKey(colour.key)) {
            *message = "gerbfilt: --colour " + colour.key + "=...: no layer of this picture is " + colour.key;
            return false;
        }
    }
    return true;
}

} // namespace

int RenderPicture(const Plugin& plugin, const std::vector<InputFile>& inputs, const std::string& output,
                  const RenderOptions& options) {
    // the picture's format, from the name or --format, which must agree
    PictureFormat asked = FormatOfOption(options.format);
    // standard output, or a device or pipe named as the output: no name to go by
    struct stat st;
    bool stream = output == "-" || (stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
    PictureFormat format = options.list ? PictureFormat::Png : ChooseFormat(output, stream, asked);
    if (format == PictureFormat::Unknown) return kExitUsage;
    if (!options.list && output != "-" && IsFolder(output)) {
        std::fprintf(stderr, "gerbfilt: %s: a stacked picture is one file, not a folder\n", output.c_str());
        return kExitUsage;
    }
    LayerSide side = options.side == "top"      ? LayerSide::Top
                     : options.side == "bottom" ? LayerSide::Bottom
                                                : LayerSide::Unknown;
    bool allWell = true;

    // The files: the inputs, a folder or zip file standing for its files.
    BoardFiles board;
    std::string message;
    if (!board.Gather(inputs, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitFailure;
    }
    bool stacked = options.stack || !options.side.empty() || inputs.size() > 1 || board.anyFound;
    if (stacked && options.foregroundGiven) {
        std::fprintf(stderr,
                     "gerbfilt: --foreground colours the picture of one layer; a stack's layers take "
                     "--colour KIND=COLOUR (copper, mask, ..., drill, or a file)\n");
        return kExitUsage;
    }
    // Several boards in a folder or zip: one is picked, or none is drawn.
    std::vector<std::string> boards = BoardsAmong(board.files);
    if (!options.board.empty()) {
        size_t leftOut = 0;
        if (!PickBoard(&board, options.board, &leftOut, &message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return kExitUsage;
        }
        if (leftOut)
            std::fprintf(stderr, "gerbfilt: %s: %zu %s of other boards left out\n", board.foundIn.c_str(), leftOut,
                         leftOut == 1 ? "file" : "files");
    } else if (!boards.empty()) {
        std::fprintf(stderr, "%s\n", SeveralBoardsText(board.foundIn, board.files, boards).c_str());
        return kExitUsage;
    }

    std::vector<PictureLayer> layers;
    std::vector<BoardFile> notLayers;
    for (const BoardFile& file : board.files) {
        if (file.role == FileRole::NotLayer) {
            // a folder's README, job file or report is no layer; a file given by name that is not Gerber fails
            if (file.unreadable) {
                std::fprintf(stderr, "gerbfilt: %s: cannot be read: %s\n", file.name.c_str(), file.why.c_str());
                allWell = false;
            } else if (file.found) {
                notLayers.push_back(file);
            } else {
                std::fprintf(stderr, "%s\n", NotGerberLine(file.name, file.path).c_str());
                allWell = false;
            }
            continue;
        }
        PictureLayer layer;
        layer.input.name = file.name;
        layer.input.path = file.path;
        layer.identity = file.identity;
        layer.name = file.layer;
        layer.drill = file.role == FileRole::Drill;
        layer.holes = stacked && file.layer.kind == LayerKind::Drill;
        layer.colour = DefaultLayerColour(layer.name);
        layers.push_back(std::move(layer));
    }
    if (!stacked && !layers.empty()) {
        // one file as SVG or PDF: its artwork in the foreground colour
        const Rgb& fg = options.foreground;
        layers[0].colour = Rgba{fg.r, fg.g, fg.b, 255};
    }
    FrameRule rule;
    std::vector<PictureLayer> otherSide;
    rule.fitOutline = board.anyFound || side != LayerSide::Unknown;
    if (side != LayerSide::Unknown) {
        std::vector<PictureLayer> picked;
        for (PictureLayer& layer : layers)
            (SideRank(layer.name, side) >= 0 ? picked : otherSide).push_back(std::move(layer));
        std::stable_sort(picked.begin(), picked.end(), [side](const PictureLayer& a, const PictureLayer& b) {
            return SideRank(a.name, side) < SideRank(b.name, side);
        });
        // the side's own layers: the outline and the drills are of both
        bool own = false;
        for (const PictureLayer& layer : picked) own = own || layer.name.side == side;
        if (!own) {
            std::string where = board.anyFound ? board.foundIn + ": " : std::string();
            std::fprintf(stderr,
                         "gerbfilt: %sno %s layer to draw (none is told as one: %%TF.FileFunction, board.G%cL, "
                         "-%c_Cu.gbr, ...; gerbfilt layers lists them)\n",
                         where.c_str(), side == LayerSide::Top ? "top" : "bottom", side == LayerSide::Top ? 'T' : 'B',
                         side == LayerSide::Top ? 'F' : 'B');
            return kExitFailure;
        }
        layers = std::move(picked);
        // the other side's layers frame a board without an outline
        otherSide.erase(std::remove_if(otherSide.begin(), otherSide.end(),
                                       [](const PictureLayer& l) { return l.name.kind == LayerKind::Other; }),
                        otherSide.end());
        rule.alsoFramed = &otherSide;
    } else if (board.anyFound) {
        std::stable_sort(layers.begin(), layers.end(), [](const PictureLayer& a, const PictureLayer& b) {
            return BoardRank(a.name) < BoardRank(b.name);
        });
    }
    if (!ApplyColours(options, &layers, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitUsage;
    }
    if (options.list) {
        // the layers as they would be painted, and what is no layer
        std::vector<BoardFile> listed;
        std::vector<Rgba> colours;
        for (const PictureLayer& layer : layers)
            for (const BoardFile& file : board.files)
                if (file.name == layer.input.name) {
                    listed.push_back(file);
                    colours.push_back(layer.colour);
                }
        for (const BoardFile& file : notLayers) listed.push_back(file);
        std::fputs(LayerTable(listed, colours, std::vector<std::string>()).c_str(), stdout);
        return allWell ? kExitSuccess : kExitFailure;
    }
    for (const BoardFile& file : notLayers)
        std::fprintf(stderr, "gerbfilt: %s: not a layer (%s)\n", file.name.c_str(), file.why.c_str());
    if (layers.empty()) {
        std::fprintf(stderr, "gerbfilt: %s: no layer in it\n",
                     board.anyFound       ? board.foundIn.c_str()
                     : inputs.size() == 1 ? inputs[0].name.c_str()
                                          : "the inputs");
        return kExitFailure;
    }

    bool usage = false;
    bool drawn =
        DrawLayers(plugin, layers, output, format, options, stacked, side, nullptr, &allWell, &message, &usage, rule);
    if (!drawn) {
        if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
        return usage ? kExitUsage : kExitFailure;
    }
    return allWell ? kExitSuccess : kExitFailure;
}

} // namespace gerbfilt
