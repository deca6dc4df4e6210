// What a board's file is: the layer's kind (copper, mask, ..., drill), its
// side, and the colour a stack paints it in, told by the file's X2
// attribute %TF.FileFunction when it has one, else by its name as CAD
// tools name the files of a board; and what told it.
#ifndef TOOLS_LAYERS_H
#define TOOLS_LAYERS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace gerbfilt {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class LayerKind { Copper, Mask, Paste, Silkscreen, Outline, Drill, Other };
enum class LayerSide { Top, Bottom, Inner, Both, Unknown }; // Both: the outline and the drills

struct LayerName {
    LayerKind kind = LayerKind::Other;
    LayerSide side = LayerSide::Unknown;
    std::string decided; // what told it: "extension .GTL", "%TF.FileFunction,Copper,L1,Top", ...
};

// The layer of a file named as CAD tools name them: the extensions .GTL
// .GBL .GTS .GBS .GTO .GBO .GTP .GBP .GKO .GM1 .G2 ..., KiCad's
// -F_Cu.gbr, -B_Mask.gbr, -Edge_Cuts.gbr, ..., and words such as "top",
// "bottom", "copper", "silk", "outline" in the name.
LayerName RecogniseLayer(const std::string& fileName);
// The layer an X2 file function tells ("Copper,L1,Top", "Soldermask,Bot",
// "Profile,NP", "Plated,1,2,PTH", ...); kind Other for functions that are
// no layer of a board's picture (drawings, "Other,User").
LayerName LayerOfFileFunction(const std::string& function);
// The value of the first %TF.FileFunction attribute (or KiCad's
// "G04 #@! TF.FileFunction" and "; #@! TF.FileFunction" comments) in the
// text, without its '*' and '%'; empty when it has none.
std::string FindFileFunction(const char* text, size_t count);
// The layer of a Gerber file: its file function when the first 64 KiB at
// path hold one, else RecogniseLayer of its name.
LayerName IdentifyLayer(const std::string& fileName, const std::string& path);
// "copper", "mask", "paste", "silkscreen", "outline", "drill", "other".
const char* LayerKindName(LayerKind kind);
// "top", "bottom", "inner", "both", "-".
const char* LayerSideName(LayerSide side);
// The part of a file name that names its board: the name less its
// extension and less a last part that names the layer (board-F_Cu.gbr,
// board-CuTop.gtl and board.GTL are all "board"); folders of a path kept.
std::string BoardStem(const std::string& fileName);
// The colour a stack paints the layer in unless told otherwise.
Rgba DefaultLayerColour(const LayerName& layer);

} // namespace gerbfilt

#endif
