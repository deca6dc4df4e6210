/*
 * G codes.
 *
 * Accepted: G01 and G10 to G12 (straight interpolation; the scale factors
 * of G10 to G12 are not applied), G02 and G03 (a circular block: the rest
 * of the block is read and, for D01, drawn as one arc; the mode is not
 * remembered for later blocks), G04 (comment up to '*', '%' or a line
 * end), G36 and G37 (regions), G54 (aperture selection), G70 and G71
 * (inch and millimetre), G74 and G75 (single- and multi-quadrant arcs),
 * G90 and G91 (absolute and incremental notation).  Every other code,
 * G00 and G55 included, is passed over.
 */
#include "G.h"

#include "file.h"
#include "matching.h"
#include "parser.h"
#include "results.h"
#include "shape.h"

#define MODULE_TAG L"Common/G"

/*
 * G02 or G03: reads and executes the rest of the block with arcBlock set,
 * so that a stroke only records its pen widths, then draws the arc from
 * the block's start to its end about the arc centre when the operation is
 * D01.  Returns 1, or the block's negative result (memory, or a failing
 * kernel), in which case no arc is drawn.
 */
static int32_t ReadCircularBlock(ParseContext* context, RegionContour* region, int32_t code)
{
    GraphicsState* state = &context->state;
    state->clockwise = code == 2 ? 1 : 0;
    state->arcBlock = 1;
    int32_t result = ParseCoordinateBlock(context, region);
    if (result < 0) {
        state->arcBlock = 0;
        return result;
    }
    if (state->operation == 1)
        DrawArc(context->drawing, state, state->previousX, state->previousY, state->currentX, state->currentY,
                state->arcCentreX, state->arcCentreY, 0, state->strokeWidthX, state->strokeWidthY, region->open,
                state->clockwise, state->operation);
    state->arcBlock = 0;
    return ResultSuccess;
}

/*
 * Applies the G code read by the dispatcher (the reader on its last
 * digit).  Returns 1; 0 when a G54 selection fails; a negative result when
 * a circular block ran out of memory or a kernel call failed.
 */
int32_t ApplyGCode(ParseContext* context, RegionContour* region, int32_t code)
{
    GraphicsState* state = &context->state;
    switch (code) {
    case 2:
    case 3:
        return ReadCircularBlock(context, region, code);
    case 4:
        SkipComment(context);
        return ResultSuccess;
    case 36:
        state->regionMode = 1;
        return ResultSuccess;
    case 37:
        EndRegion(context->drawing, region, state);
        return ResultSuccess;
    case 54:
        return SelectWithG54(context);
    case 70:
        state->pointsPerUnit = 72.0;
        return ResultSuccess;
    case 71:
        state->pointsPerUnit = 72.0 / 25.4;
        return ResultSuccess;
    case 74:
        state->singleQuadrant = 1;
        return ResultSuccess;
    case 75:
        state->singleQuadrant = 0;
        return ResultSuccess;
    case 90:
        state->notation = 'A';
        return ResultSuccess;
    case 91:
        state->notation = 'I';
        return ResultSuccess;
    case 1:
    case 10:
    case 11:
    case 12:
    default:
        return ResultSuccess;
    }
}
