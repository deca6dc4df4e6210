/*
 * Aperture selection.
 *
 * A D code of 10 or more selects its aperture: after G54 (the D read up to
 * four digits), as the first word of a block, or inside a coordinate block
 * (which the selection ends).  The aperture is found in the table by its
 * code; a macro aperture that has no primitive list yet is bound first
 * when its macro exists (a macro defined later is looked for again at the
 * next selection).  A code of no aperture selects nothing and is no error.
 * A D code below 10 at the start of a block is the operation code of the
 * block that follows: D03 flashes with the rest of the block, and where
 * the format's rule holds a bare D01 strokes (a dot of the aperture) and a
 * bare D02 moves.
 */
#include "selection.h"

#include <stdint.h>

#include "AD.h"
#include "AM.h"
#include "binding.h"
#include "lookup.h"
#include "numbers.h"
#include "parser.h"
#include "results.h"

/*
 * Finds the aperture of the code and makes it the current one (the table
 * keeps owning it); an unbound macro aperture is bound first when its macro
 * exists.  1; 0 when the aperture has neither shape nor macro name (nothing
 * selected); -1 when the binding ran out of memory (the aperture is
 * selected, unbound).  A binding stopped by a bad modifier still selects
 * the aperture with the part of the list it built.
 */
int32_t SelectAperture(ParseContext* context, int32_t dCode) {
    Aperture* aperture = FindAperture(&context->apertures, dCode);
    if (aperture == nullptr) return ResultSuccess;
    if (aperture->shape != 0 || aperture->primitives != nullptr) {
        context->currentAperture = aperture;
        return ResultSuccess;
    }
    if (aperture->macroName == nullptr) return ResultNothing;
    int32_t result = ResultSuccess;
    ApertureMacro* macro = FindMacro(&context->macros, aperture->macroName);
    if (macro != nullptr) {
        macro->boundAperture = aperture;
        if (BindApertureToMacro(aperture, macro) == ResultNoMemory) result = ResultNoMemory;
    }
    context->currentAperture = aperture;
    return result;
}

/*
 * G54: from the reader on the G code's last digit, skips to the D, reads a
 * code of at most four digits and selects its aperture.  1 (also when
 * there is no code or no such aperture); 0 when no D follows or the
 * aperture has neither shape nor macro name; -1 when memory runs out (the
 * aperture is selected all the same).
 */
int32_t SelectWithG54(ParseContext* context) {
    int32_t code;
    int32_t opened = ReadDCode(&context->reader, &code);
    if (opened != ResultSuccess) return opened;
    if (code <= 0) return ResultSuccess;
    return SelectAperture(context, code);
}

/*
 * A D word at the start of a block, the reader on the D: selects the
 * aperture of the code when there is one and makes a code below 10 the
 * operation.  1 when the rest of the block is to be read as a coordinate
 * block (D03; a bare D01 or D02 where the format's rule holds), 0
 * otherwise, -1 when the binding ran out of memory.
 */
int32_t SelectAtBlockStart(ParseContext* context) {
    int32_t code = ReadInteger(&context->reader, 10);
    if (code < 0) return code == ResultNoMemory ? ResultNoMemory : ResultNothing;
    if (SelectAperture(context, code) == ResultNoMemory) return ResultNoMemory;
    if (code < 10) context->state.operation = code;
    if (code == 3 || (context->state.rules.dotStrokes && (code == 1 || code == 2))) return ResultSuccess;
    return ResultNothing;
}
