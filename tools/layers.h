// What a board's Gerber file is, told from its name alone, as CAD tools
// name the files of a board: the layer's kind (copper, mask, ...), its
// side, and the colour a stack paints it in.
#ifndef TOOLS_LAYERS_H
#define TOOLS_LAYERS_H

#include <cstdint>
#include <string>

namespace gerbfilt {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class LayerKind { Copper, Mask, Paste, Silkscreen, Outline, Other };
enum class LayerSide { Top, Bottom, Inner, Both, Unknown }; // Both: the outline

struct LayerName {
    LayerKind kind = LayerKind::Other;
    LayerSide side = LayerSide::Unknown;
};

// The layer of a file named as CAD tools name them: the extensions .GTL
// .GBL .GTS .GBS .GTO .GBO .GTP .GBP .GKO .GM1 .G2 ..., KiCad's
// -F_Cu.gbr, -B_Mask.gbr, -Edge_Cuts.gbr, ..., and words such as "top",
// "bottom", "copper", "silk", "outline" in the name.
LayerName RecogniseLayer(const std::string& fileName);
// "copper", "mask", "paste", "silkscreen", "outline", "other".
const char* LayerKindName(LayerKind kind);
// The colour a stack paints the layer in unless told otherwise.
Rgba DefaultLayerColour(const LayerName& layer);

} // namespace gerbfilt

#endif
