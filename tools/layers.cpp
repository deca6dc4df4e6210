#include "layers.h"

#include <algorithm>
#include <cctype>

#include "names.h"

namespace gerbfilt {

namespace {

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// ---- Layer names -------------------------------------------------------------

// A name's part and the layer it tells.
struct NameRule {
    const char* text; // lower case: an extension with its dot, or the end of a name less its extension
    LayerKind kind;
    LayerSide side;
};

LayerName Named(LayerKind kind, LayerSide side) {
    LayerName layer;
    layer.kind = kind;
    layer.side = side;
    return layer;
}

// The extensions of Protel/Altium, Eagle's CAM jobs and their followers.
const NameRule kExtensions[] = {
    {".gtl", LayerKind::Copper, LayerSide::Top},     {".gbl", LayerKind::Copper, LayerSide::Bottom},
    {".gts", LayerKind::Mask, LayerSide::Top},       {".gbs", LayerKind::Mask, LayerSide::Bottom},
    {".gto", LayerKind::Silkscreen, LayerSide::Top}, {".gbo", LayerKind::Silkscreen, LayerSide::Bottom},
    {".gtp", LayerKind::Paste, LayerSide::Top},      {".gbp", LayerKind::Paste, LayerSide::Bottom},
    {".gko", LayerKind::Outline, LayerSide::Both},   {".gm1", LayerKind::Outline, LayerSide::Both},
    {".gml", LayerKind::Outline, LayerSide::Both},   {".gm", LayerKind::Outline, LayerSide::Both},
    {".cmp", LayerKind::Copper, LayerSide::Top},     {".sol", LayerKind::Copper, LayerSide::Bottom},
    {".stc", LayerKind::Mask, LayerSide::Top},       {".sts", LayerKind::Mask, LayerSide::Bottom},
    {".plc", LayerKind::Silkscreen, LayerSide::Top}, {".pls", LayerKind::Silkscreen, LayerSide::Bottom},
    {".crc", LayerKind::Paste, LayerSide::Top},      {".crs", LayerKind::Paste, LayerSide::Bottom},
    {".top", LayerKind::Copper, LayerSide::Top},     {".bot", LayerKind::Copper, LayerSide::Bottom},
    {".dim", LayerKind::Outline, LayerSide::Both},   {".gp1", LayerKind::Copper, LayerSide::Inner},
    {".gp2", LayerKind::Copper, LayerSide::Inner},
};

// KiCad's layer names (F_Cu, and F.Cu of older versions), and the words
// other tools end their names with.
const NameRule kSuffixes[] = {
    {"f_cu", LayerKind::Copper, LayerSide::Top},
    {"b_cu", LayerKind::Copper, LayerSide::Bottom},
    {"f_mask", LayerKind::Mask, LayerSide::Top},
    {"b_mask", LayerKind::Mask, LayerSide::Bottom},
    {"f_silks", LayerKind::Silkscreen, LayerSide::Top},
    {"b_silks", LayerKind::Silkscreen, LayerSide::Bottom},
    {"f_silkscreen", LayerKind::Silkscreen, LayerSide::Top},
    {"b_silkscreen", LayerKind::Silkscreen, LayerSide::Bottom},
    {"f_paste", LayerKind::Paste, LayerSide::Top},
    {"b_paste", LayerKind::Paste, LayerSide::Bottom},
    {"edge_cuts", LayerKind::Outline, LayerSide::Both},
};

// KiCad's inner layers: In1_Cu, and names such as Ln1PWR_Cu.
bool InnerCopperName(const std::string& stem) {
    if (!EndsWith(stem, "_cu")) return false;
    size_t dash = stem.find_last_of("-_.", stem.size() - 4);
    std::string layer = dash == std::string::npos ? stem : stem.substr(dash + 1);
    return layer.size() > 3 && (layer.compare(0, 2, "in") == 0 || layer.compare(0, 2, "ln") == 0) &&
           std::isdigit(static_cast<unsigned char>(layer[2]));
}

// .g1 to .g99 and .gl1 ...: inner copper.
bool InnerCopperExtension(const std::string& extension) {
    size_t digits = extension.compare(0, 3, ".gl") == 0 ? 3 : extension.compare(0, 2, ".g") == 0 ? 2 : 0;
    if (!digits || extension.size() <= digits || extension.size() > digits + 2) return false;
    for (size_t i = digits; i < extension.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(extension[i]))) return false;
    return true;
}

// The side a name says with words: top, bottom, front, back.
LayerSide SideFromWords(const std::string& name) {
    bool top = Contains(name, "top") || Contains(name, "front") || Contains(name, "component");
    bool bottom =
        Contains(name, "bottom") || Contains(name, "bot") || Contains(name, "back") || Contains(name, "solder");
    if (top && !bottom) return LayerSide::Top;
    if (bottom && !top) return LayerSide::Bottom;
    return LayerSide::Unknown;
}

} // namespace

LayerName RecogniseLayer(const std::string& fileName) {
    std::string name = Lower(BaseName(fileName));
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    for (const NameRule& rule : kExtensions)
        if (extension == rule.text) return Named(rule.kind, rule.side);
    if (InnerCopperExtension(extension)) return Named(LayerKind::Copper, LayerSide::Inner);
    std::string flat = stem;
    std::replace(flat.begin(), flat.end(), '.', '_');
    for (const NameRule& rule : kSuffixes)
        if (EndsWith(flat, rule.text)) return Named(rule.kind, rule.side);
    if (InnerCopperName(flat)) return Named(LayerKind::Copper, LayerSide::Inner);
    // words: soldermask before solder (the bottom side of old names)
    if (Contains(name, "outline") || Contains(name, "edge") || Contains(name, "profile") || Contains(name, "contour") ||
        Contains(name, "dimension"))
        return Named(LayerKind::Outline, LayerSide::Both);
    LayerName layer;
    if (Contains(name, "mask") || Contains(name, "resist")) {
        layer.kind = LayerKind::Mask;
    } else if (Contains(name, "silk") || Contains(name, "legend") || Contains(name, "overlay")) {
        layer.kind = LayerKind::Silkscreen;
    } else if (Contains(name, "paste") || Contains(name, "cream") || Contains(name, "stencil")) {
        layer.kind = LayerKind::Paste;
    } else if (Contains(name, "copper") || Contains(name, "cu") || Contains(name, "etch") || Contains(name, "signal") ||
               Contains(name, "top") || Contains(name, "bottom")) {
        layer.kind = LayerKind::Copper;
    }
    std::string sideWords = name;
    size_t mask = sideWords.find("soldermask");
    if (mask != std::string::npos) sideWords.replace(mask, 10, "mask");
    layer.side = layer.kind == LayerKind::Other ? LayerSide::Unknown : SideFromWords(sideWords);
    return layer;
}

const char* LayerKindName(LayerKind kind) {
    switch (kind) {
        case LayerKind::Copper: return "copper";
        case LayerKind::Mask: return "mask";
        case LayerKind::Paste: return "paste";
        case LayerKind::Silkscreen: return "silkscreen";
        case LayerKind::Outline: return "outline";
        case LayerKind::Other: return "other";
        default: return "other";
    }
}

Rgba DefaultLayerColour(const LayerName& layer) {
    switch (layer.kind) {
        // inner copper darker, so that the outer layers stand out over it
        case LayerKind::Copper:
            return layer.side == LayerSide::Inner ? Rgba{120, 80, 40, 160} : Rgba{200, 130, 60, 230};
        case LayerKind::Mask: return Rgba{230, 200, 120, 200}; // the openings: bare pads, tinned
        case LayerKind::Paste: return Rgba{190, 190, 200, 150};
        case LayerKind::Silkscreen: return Rgba{245, 245, 240, 240};
        case LayerKind::Outline: return Rgba{255, 230, 80, 255};
        case LayerKind::Other: return Rgba{90, 160, 255, 200};
        default: return Rgba{90, 160, 255, 200};
    }
}

} // namespace gerbfilt
