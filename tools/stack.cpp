#include "stack.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "filekind.h"
#include "layers.h"
#include "names.h"
#include "output.h"
#include "picture.h"

namespace gerbfilt {

namespace {

// "#RRGGBB", "#RRGGBBAA" or a colour name (opaque); false when it is none.
bool ParseColourWithAlpha(const std::string& text, Rgba* colour) {
    std::string t = Lower(text);
    if (t.size() == 9 && t[0] == '#') {
        Rgb rgb;
        unsigned alpha = 0;
        if (!ParseHex(t.substr(7), &alpha)) return false;
        if (!ParseColour(t.substr(0, 7), &rgb)) return false;
        *colour = Rgba{rgb.r, rgb.g, rgb.b, static_cast<uint8_t>(alpha)};
        return true;
    }
    Rgb rgb;
    if (!ParseColour(t, &rgb)) return false;
    *colour = Rgba{rgb.r, rgb.g, rgb.b, 255};
    return true;
}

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
        default: return -1;
    }
}

// Where a layer of a folder stands in a picture of every layer: the
// bottom's from the outside in, the inner ones, the top's, the outline,
// and what is not recognised last.
int BoardRank(const LayerName& name) {
    if (name.kind == LayerKind::Other) return 20;
    if (name.kind == LayerKind::Outline) return 10;
    if (name.side == LayerSide::Inner) return 5;
    int rank = SideRank(name, name.side == LayerSide::Bottom ? LayerSide::Bottom : LayerSide::Top);
    if (name.side == LayerSide::Bottom) return 4 - rank;
    return 6 + rank;
}

// The files of a folder, sorted by name, without its subfolders and
// hidden files.
bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::string* message) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        *message = "gerbfilt: " + folder + ": " + std::strerror(errno);
        return false;
    }
    std::string prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = prefix + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files->push_back(path);
    }
    closedir(dir);
    std::sort(files->begin(), files->end());
    return true;
}

// A layer colour asked for with --colour KEY=COLOUR: KEY an input's name
// as given, its file name, or a layer kind.  false with *message for a
// malformed one.
bool ApplyColours(const RenderOptions& options, std::vector<PictureLayer>* layers, std::string* message) {
    for (const std::string& pair : options.layerColours) {
        size_t equals = pair.rfind('=');
        Rgba colour;
        if (equals == std::string::npos || equals == 0 || !ParseColourWithAlpha(pair.substr(equals + 1), &colour)) {
            *message = "gerbfilt: --colour " + pair +
                       ": expected KEY=COLOUR, KEY a file or one of copper, mask, "
                       "paste, silkscreen, outline, other, COLOUR #RRGGBB, #RRGGBBAA or a name";
            return false;
        }
        std::string key = pair.substr(0, equals);
        bool used = false;
        for (PictureLayer& layer : *layers) {
            if (key == layer.input.name || key == BaseName(layer.input.name) ||
                Lower(key) == LayerKindName(layer.name.kind)) {
                layer.colour = colour;
                used = true;
            }
        }
        bool kind = false;
        for (LayerKind k : {LayerKind::Copper, LayerKind::Mask, LayerKind::Paste, LayerKind::Silkscreen,
                            LayerKind::Outline, LayerKind::Other})
            kind = kind || Lower(key) == LayerKindName(k);
        // a kind that this side or folder lacks is no fault; a file is
        if (!used && !kind) {
            *message = "gerbfilt: --colour " + pair + ": no layer of this picture is " + key;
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
    PictureFormat format = ChooseFormat(output, stream, asked);
    if (format == PictureFormat::Unknown) return kExitUsage;
    if (output != "-" && IsFolder(output)) {
        std::fprintf(stderr, "gerbfilt: %s: a stacked picture is one file, not a folder\n", output.c_str());
        return kExitUsage;
    }
    LayerSide side = options.side == "top"      ? LayerSide::Top
                     : options.side == "bottom" ? LayerSide::Bottom
                                                : LayerSide::Unknown;
    bool stacked = options.stack || !options.side.empty() || inputs.size() > 1;
    bool allWell = true;

    // The layers: the inputs, a folder standing for its files.
    std::vector<PictureLayer> layers;
    bool fromFolder = false;
    for (const InputFile& input : inputs) {
        if (!IsFolder(input.path)) {
            PictureLayer layer;
            layer.input = input;
            layers.push_back(std::move(layer));
            continue;
        }
        fromFolder = true;
        stacked = true;
        std::vector<std::string> files;
        std::string message;
        if (!ListFolder(input.path, &files, &message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return kExitFailure;
        }
        for (const std::string& path : files) {
            std::string line = NotGerberLine(path, path);
            if (!line.empty()) {
                std::fprintf(stderr, "%s\n", line.c_str());
                allWell = false;
                continue;
            }
            PictureLayer layer;
            layer.input.name = path;
            layer.input.path = path;
            layers.push_back(std::move(layer));
        }
    }
    for (PictureLayer& layer : layers) {
        layer.name = RecogniseLayer(layer.input.name);
        layer.colour = DefaultLayerColour(layer.name);
    }
    if (!stacked) {
        // one file as SVG or PDF: its artwork in the foreground colour
        const Rgb& fg = options.foreground;
        layers[0].colour = Rgba{fg.r, fg.g, fg.b, 255};
    }
    if (side != LayerSide::Unknown) {
        std::vector<PictureLayer> picked;
        for (PictureLayer& layer : layers)
            if (SideRank(layer.name, side) >= 0) picked.push_back(std::move(layer));
        std::stable_sort(picked.begin(), picked.end(), [side](const PictureLayer& a, const PictureLayer& b) {
            return SideRank(a.name, side) < SideRank(b.name, side);
        });
        layers = std::move(picked);
    } else if (fromFolder) {
        std::stable_sort(layers.begin(), layers.end(), [](const PictureLayer& a, const PictureLayer& b) {
            return BoardRank(a.name) < BoardRank(b.name);
        });
    }
    if (layers.empty()) {
        if (side != LayerSide::Unknown)
            std::fprintf(stderr, "gerbfilt: no %s layer to draw (none is named as one: board.G%cL, -%c_Cu.gbr, ...)\n",
                         side == LayerSide::Top ? "top" : "bottom", side == LayerSide::Top ? 'T' : 'B',
                         side == LayerSide::Top ? 'F' : 'B');
        else
            std::fprintf(stderr, "gerbfilt: %s: no Gerber file in it\n",
                         inputs.size() == 1 ? inputs[0].name.c_str() : "the folders");
        return kExitFailure;
    }
    std::string message;
    if (!ApplyColours(options, &layers, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return kExitUsage;
    }

    bool usage = false;
    bool drawn =
        DrawLayers(plugin, layers, output, format, options, stacked, side, nullptr, &allWell, &message, &usage);
    if (!drawn) {
        if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
        return usage ? kExitUsage : kExitFailure;
    }
    return allWell ? kExitSuccess : kExitFailure;
}

} // namespace gerbfilt
