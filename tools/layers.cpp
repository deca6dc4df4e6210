/*
 * Tells which layer of a board a file holds, and from that its colour and the name of its board.
 * IdentifyLayer looks for a file function in the head of the file and turns to the name only when
 * there is none. The name rules go from strict to loose: extensions, then KiCad endings, then
 * words found anywhere. BoardStem uses the same endings and word rules to cut the layer off a
 * name, so a changed rule also changes which files share a board. The tables are lower case, so
 * names are lowered before they are compared.
 */
#include "layers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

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

LayerName Named(LayerKind kind, LayerSide side, const std::string& decided) {
    LayerName layer;
    layer.kind = kind;
    layer.side = side;
    layer.decided = decided;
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
    // Expects a lowered name with its dots already turned into underscores, as both callers pass
    // it.
    if (!EndsWith(stem, "_cu")) return false;
    // The search starts just before the underscore of "_cu", so it finds the separator in front of
    // the layer: "board-in1_cu" gives "in1_cu". For a bare "_cu" the subtraction wraps round and
    // the whole name is searched; the size test below then refuses the "cu" that is left.
    size_t dash = stem.find_last_of("-_.", stem.size() - 4);
    std::string layer = dash == std::string::npos ? stem : stem.substr(dash + 1);
    // The size test comes first because layer[2] is read last. Only that one digit is needed, so
    // "ln1pwr_cu" passes and "in_cu" does not.
    return layer.size() > 3 && (layer.compare(0, 2, "in") == 0 || layer.compare(0, 2, "ln") == 0) &&
           std::isdigit(static_cast<unsigned char>(layer[2]));
}

// .g1 to .g99 and .gl1 ...: inner copper.
bool InnerCopperExtension(const std::string& extension) {
    // ".gl" is tried before ".g", which it also starts with; otherwise the "l" of ".gl1" would
    // fail the digit test.
    size_t digits = extension.compare(0, 3, ".gl") == 0 ? 3 : extension.compare(0, 2, ".g") == 0 ? 2 : 0;
    // One or two digits must follow the prefix, so a bare ".g" and ".g100" are refused.
    if (!digits || extension.size() <= digits || extension.size() > digits + 2) return false;
    for (size_t i = digits; i < extension.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(extension[i]))) return false;
    return true;
}

// Whether word stands in text where a word starts: at its start or after
// a character that is no letter.
bool StartsAWord(const std::string& text, const char* word) {
    // A hit inside a word does not end the search: in "circular-cutop" the first "cu" follows an
    // "r" and is passed over, the second follows the dash and counts. Digits and underscores also
    // count as the edge of a word.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if (at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]))) return true;
    return false;
}

// The side a name says with words: top, bottom, front, back.
LayerSide SideFromWords(const std::string& name) {
    bool top = Contains(name, "top") || Contains(name, "front") || Contains(name, "component");
    bool bottom =
        Contains(name, "bottom") || Contains(name, "bot") || Contains(name, "back") || Contains(name, "solder");
    // A name with words for both sides, such as "top-solder", tells neither.
    if (top && !bottom) return LayerSide::Top;
    if (bottom && !top) return LayerSide::Bottom;
    return LayerSide::Unknown;
}

} // namespace

LayerName RecogniseLayer(const std::string& fileName) {
    std::string given = BaseName(fileName);
    // Positions found in the lowered name are also used on given, so that decided quotes the name
    // as the user spelled it. This needs Lower to keep the length.
    std::string name = Lower(given);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string givenExtension = dot == std::string::npos ? std::string() : given.substr(dot);
    for (const NameRule& rule : kExtensions)
        if (extension == rule.text) return Named(rule.kind, rule.side, "extension " + givenExtension);
    if (InnerCopperExtension(extension))
        return Named(LayerKind::Copper, LayerSide::Inner, "extension " + givenExtension);
    std::string flat = stem;
    // One character for one, so positions in flat still fit stem and given. "board-F.Cu.gbr"
    // becomes "board-f_cu" and meets the same rule as the newer spelling.
    std::replace(flat.begin(), flat.end(), '.', '_');
    for (const NameRule& rule : kSuffixes)
        if (EndsWith(flat, rule.text))
            return Named(rule.kind, rule.side,
                         "name ending " + given.substr(stem.size() - std::strlen(rule.text), std::strlen(rule.text)));
    if (InnerCopperName(flat)) {
        // Repeats the search of InnerCopperName to quote the part it accepted. Without a separator
        // cut is npos, and cut + 1 wraps to 0, so the whole stem is quoted.
        size_t cut = flat.find_last_of("-_.", flat.size() - 4);
        return Named(LayerKind::Copper, LayerSide::Inner,
                     "name ending " + given.substr(cut + 1, stem.size() - cut - 1));
    }
    // words: soldermask before solder (the bottom side of old names)
    for (const char* word : {"outline", "edge", "profile", "contour", "dimension"})
        if (Contains(name, word))
            return Named(LayerKind::Outline, LayerSide::Both, std::string("\"") + word + "\" in the name");
    // The first word found wins, so the order matters: "top" and "bottom" stand last and mean
    // copper only when nothing else is named. "silk-top" is silkscreen, a plain "top" is copper.
    struct Word {
        const char* text;
        LayerKind kind;
    } const kWords[] = {
        {"mask", LayerKind::Mask},         {"resist", LayerKind::Mask},        {"silk", LayerKind::Silkscreen},
        {"legend", LayerKind::Silkscreen}, {"overlay", LayerKind::Silkscreen}, {"paste", LayerKind::Paste},
        {"cream", LayerKind::Paste},       {"stencil", LayerKind::Paste},      {"copper", LayerKind::Copper},
        {"cu", LayerKind::Copper},         {"etch", LayerKind::Copper},        {"signal", LayerKind::Copper},
        {"top", LayerKind::Copper},        {"bottom", LayerKind::Copper},
    };
    LayerName layer;
    layer.decided = "no rule knows the name";
    for (const Word& word : kWords) {
        if (!Contains(name, word.text)) continue;
        // "cu" only where a word starts (board-CuTop, f.cu), not inside one (circular)
        if (std::strcmp(word.text, "cu") == 0 && !StartsAWord(name, "cu")) continue;
        layer.kind = word.kind;
        layer.decided = std::string("\"") + word.text + "\" in the name";
        break;
    }
    std::string sideWords = name;
    // "solder" counts as a word for the bottom side. Left as it is, "soldermask-top" would name
    // both sides and end up Unknown; as "mask-top" it gives Top.
    size_t mask = sideWords.find("soldermask");
    if (mask != std::string::npos) sideWords.replace(mask, 10, "mask");
    // Without a kind the side stays Unknown, even if a word such as "back" is in the name.
    layer.side = layer.kind == LayerKind::Other ? LayerSide::Unknown : SideFromWords(sideWords);
    return layer;
}

// Splits the function at its commas and compares whole fields in lower case. Spaces are not
// trimmed, so " top" with a leading space is no side.
LayerName LayerOfFileFunction(const std::string& function) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t comma = function.find(',', at);
        // Runs at least once, so fields[0] exists even for an empty function.
        fields.push_back(Lower(function.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    auto side = [&fields](size_t index) {
        // A function with too few fields gives Unknown instead of a read past the end.
        if (index >= fields.size()) return LayerSide::Unknown;
        const std::string& s = fields[index];
        return s == "top"   ? LayerSide::Top
               : s == "bot" ? LayerSide::Bottom
               : s == "inr" ? LayerSide::Inner
                            : LayerSide::Unknown;
    };
    std::string decided = "%TF.FileFunction," + function;
    const std::string& kind = fields[0];
    // Copper carries its layer number before the side ("Copper,L1,Top"), so the side is field 2;
    // for mask, paste and legend it is field 1.
    if (kind == "copper") return Named(LayerKind::Copper, side(2), decided);
    if (kind == "soldermask") return Named(LayerKind::Mask, side(1), decided);
    if (kind == "paste" || kind == "solderpaste") return Named(LayerKind::Paste, side(1), decided);
    if (kind == "legend") return Named(LayerKind::Silkscreen, side(1), decided);
    if (kind == "profile") return Named(LayerKind::Outline, LayerSide::Both, decided);
    if (kind == "plated" || kind == "nonplated" || kind == "mixedplating")
        return Named(LayerKind::Drill, LayerSide::Both, decided);
    return Named(LayerKind::Other, LayerSide::Unknown, decided);
}

std::string FindFileFunction(const char* text, size_t count) {
    static const char kKey[] = "TF.FileFunction,";
    // The terminating zero of the literal is not part of the key.
    const size_t length = sizeof kKey - 1;
    // Adding to i rather than subtracting from count keeps a text shorter than the key from
    // wrapping round.
    for (size_t i = 0; i + length <= count; ++i) {
        if (std::memcmp(text + i, kKey, length) != 0) continue;
        // an attribute (%TF.) or KiCad's comment form (#@! TF.)
        bool attribute = i > 0 && text[i - 1] == '%';
        bool comment = i >= 4 && std::memcmp(text + i - 4, "#@! ", 4) == 0;
        // The bare key without either prefix is passed over and the search goes on.
        if (!attribute && !comment) continue;
        size_t end = i + length;
        while (end < count && text[end] != '*' && text[end] != '%' && text[end] != '\n' && text[end] != '\r') ++end;
        // For "%TF.FileFunction,Copper,L1,Top*%" this is "Copper,L1,Top". A value cut off by the
        // end of the text is returned as far as it goes, and an empty value looks the same as
        // none.
        return std::string(text + i + length, end - i - length);
    }
    return std::string();
}

// The contents are read from path and the name rules see only fileName, so the two may differ, as
// they do for an input copied to a temporary file.
LayerName IdentifyLayer(const std::string& fileName, const std::string& path) {
    std::vector<char> head(64 * 1024);
    size_t got = 0;
    // A file that does not open leaves got at 0, so the name decides.
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head.data(), 1, head.size(), file);
        std::fclose(file);
    }
    std::string function = FindFileFunction(head.data(), got);
    // A file function has the last word even when it gives Other; the name is not tried then.
    if (!function.empty()) return LayerOfFileFunction(function);
    return RecogniseLayer(fileName);
}

const char* LayerKindName(LayerKind kind) {
    switch (kind) {
        case LayerKind::Copper: return "copper";
        case LayerKind::Mask: return "mask";
        case LayerKind::Paste: return "paste";
        case LayerKind::Silkscreen: return "silkscreen";
        case LayerKind::Outline: return "outline";
        case LayerKind::Drill: return "drill";
        case LayerKind::Other: return "other";
        default: return "other";
    }
}

const char* LayerSideName(LayerSide side) {
    switch (side) {
        case LayerSide::Top: return "top";
        case LayerSide::Bottom: return "bottom";
        case LayerSide::Inner: return "inner";
        case LayerSide::Both: return "both";
        case LayerSide::Unknown: return "-";
        default: return "-";
    }
}

std::string BoardStem(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot at the very start is no extension here, so ".gtl" keeps its whole name instead of an
    // empty stem.
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // KiCad's layer names: board-F_Cu, board-F.Cu, board-In1_Cu, board-Edge_Cuts
    std::string flat = Lower(stem);
    std::replace(flat.begin(), flat.end(), '.', '_');
    for (const NameRule& rule : kSuffixes) {
        size_t n = std::strlen(rule.text);
        // The size test makes sure there is a character before the ending. In "board-F_Cu" that is
        // the dash at 5, and "board" remains. Dots are underscores in flat, so "board.F_Cu" is cut
        // as well.
        if (EndsWith(flat, rule.text) && flat.size() > n && std::strchr("-_", flat[flat.size() - n - 1]))
            return folder + stem.substr(0, stem.size() - n - 1);
    }
    if (InnerCopperName(flat)) {
        size_t cut = flat.find_last_of("-_.", flat.size() - 4);
        // "board-In1_Cu" is cut at 5 to "board"; a name that is only the layer has nothing before
        // it and goes on to the next test.
        if (cut != std::string::npos && cut > 0) return folder + stem.substr(0, cut);
    }
    // a last part after - or _ that names a layer: board-CuTop, board_L1-Top, board-NPTH
    size_t cut = stem.find_last_of('-');
    // The underscore is tried only when there is no dash: "board_L1-Top" is cut at the dash and
    // gives "board_L1".
    if (cut == std::string::npos) cut = stem.find_last_of('_');
    if (cut != std::string::npos && cut > 0) {
        std::string part = stem.substr(cut + 1);
        std::string lower = Lower(part);
        // The part alone goes through the name rules, so "CuTop" is cut off while "rev2", which no
        // rule knows, stays in the board's name.
        bool layerWord = RecogniseLayer(part).kind != LayerKind::Other;
        // Drill files need words of their own here, since the name rules never give Drill. They
        // are matched at the end, so "pth" also covers "npth".
        for (const char* word : {"pth", "drl", "drill", "holes", "plated", "slots", "job"})
            layerWord = layerWord || EndsWith(lower, word);
        if (layerWord) return folder + stem.substr(0, cut);
    }
    return folder + stem;
}

Rgba DefaultLayerColour(const LayerName& layer) {
    switch (layer.kind) {
        // inner copper darker, so that the outer layers stand out over it
        case LayerKind::Copper:
            // Copper whose side is not known gets the colour of the outer layers.
            return layer.side == LayerSide::Inner ? Rgba{120, 80, 40, 160} : Rgba{200, 130, 60, 230};
        case LayerKind::Mask: return Rgba{230, 200, 120, 200}; // the openings: bare pads, tinned
        case LayerKind::Paste: return Rgba{190, 190, 200, 150};
        case LayerKind::Silkscreen: return Rgba{245, 245, 240, 240};
        case LayerKind::Outline: return Rgba{255, 230, 80, 255};
        case LayerKind::Drill: return Rgba{0, 0, 0, 255}; // what a hole through the board shows
        case LayerKind::Other: return Rgba{90, 160, 255, 200};
        default: return Rgba{90, 160, 255, 200};
    }
}

} // namespace gerbfilt
