/*
 * G codes.
 *
 * Accepted: G01 and G10 to G12 (straight interpolation; the scale factors
 * of G10 to G12 are not applied), G02 and G03 (circular interpolation,
 * clockwise and counter-clockwise: the rest of the block is read and, for
 * D01, drawn as one arc, and the mode stays for the blocks that follow
 * until G01 or another G02 or G03; "G02*" or "G03*" on its own only sets
 * the mode and draws nothing), G04 (comment up to '*', '%' or a line
 * end), G36 and G37 (regions), G54 (aperture selection), G70 and G71
 * (inch and millimetre), G74 and G75 (single- and multi-quadrant arcs),
 * G90 and G91 (absolute and incremental notation).  Every other code,
 * G00 and G55 included, is passed over.
 */
#include "G.h"

#include "file.h"
#include "parser.h"
#include "placement.h"
#include "primitives.h"
#include "results.h"
#include "selection.h"
#include "shape.h"

#define MODULE_TAG L"Common/G"

/* The arc of a block of the circular mode, for D01: the arc the block's
 * end formed (the format's arcs), none for a block drawn straight, or the
 * arc from the block's start to its end about the arc centre; with the
 * pen widths and ends the block's stroke recorded.  1, or the arc's result
 * when it is negative (memory, the budget included); any other failing arc
 * is not reported. */
static int32_t DrawBlockArc(ParseContext* context, RegionContour* region) {
    GraphicsState* state = &context->state;
    if (state->operation != 1 || state->arcStraight) return ResultSuccess;
    /* the format's arc in a region is part of its contour, collected once */
    if (state->arcFormed && region->open == 1) {
        int32_t joined = ArcIntoContour(region, state, state->arcCentreX, state->arcCentreY, state->arcRadius,
                                        state->arcStart, state->arcSweep, state->arcReversed);
        return joined < 0 ? joined : ResultSuccess;
    }
    int32_t result = ResultSuccess;
    /* at every copy of the step and repeat in force */
    int64_t copies = CopyCount(state);
    for (int64_t k = 0; k < copies && result == ResultSuccess; ++k) {
        if (copies > 1) PlaceCopy(state, k);
        if (state->arcFormed)
            result = DrawArcSweep(context->drawing, state, state->arcCentreX, state->arcCentreY, state->arcRadius,
                                  state->arcStart, state->arcSweep, 0, state->strokeWidthX, state->strokeWidthY,
                                  region->open, state->operation, state->strokeSquareEnds);
        else
            result = DrawArcEnds(context->drawing, state, state->previousX, state->previousY, state->currentX,
                                 state->currentY, state->arcCentreX, state->arcCentreY, 0, state->strokeWidthX,
                                 state->strokeWidthY, region->open, state->clockwise, state->operation,
                                 state->strokeSquareEnds);
    }
    if (copies > 1) EndCopies(state);
    return result < 0 ? result : ResultSuccess;
}

/*
 * G02 or G03: sets the circular mode and its direction; unless the block
 * ends right after the code, reads and executes the rest of the block with
 * arcBlock set, so that a stroke only records its pen widths, then draws
 * the block's arc.  Returns 1, or the block's negative result (memory, or
 * a failing kernel), in which case no arc is drawn, or the arc's.
 */
static int32_t ReadCircularBlock(ParseContext* context, RegionContour* region, int32_t code) {
    GraphicsState* state = &context->state;
    state->clockwise = code == 2 ? 1 : 0;
    state->circularMode = 1;
    if (Advance(&context->reader) == '*') return ResultSuccess;
    /* The block draws its arc here, not at its end (circularMode 0). */
    state->circularMode = 0;
    state->arcBlock = 1;
    int32_t result = ParseCoordinateBlock(context, region);
    state->circularMode = 1;
    if (result < 0) {
        state->arcBlock = 0;
        return result;
    }
    result = DrawBlockArc(context, region);
    state->arcBlock = 0;
    return result;
}

/*
 * The end of a coordinate block without G02 or G03 of its own while the
 * circular mode holds: the operation executed with arcBlock set, then the
 * block's arc.  ExecuteOperation's result, or the arc's negative one; no
 * arc when the operation's is negative.
 */
int32_t ExecuteCircularBlock(ParseContext* context, RegionContour* region) {
    GraphicsState* state = &context->state;
    state->arcBlock = 1;
    int32_t result = ExecuteOperation(context->drawing, context->currentAperture, state, region);
    if (result >= 0) {
        int32_t arc = DrawBlockArc(context, region);
        if (arc < 0) result = arc;
    }
    state->arcBlock = 0;
    return result;
}

/*
 * Applies the G code read by the dispatcher (the reader on its last
 * digit).  Returns 1; 0 when a G54 selection fails; a negative result when
 * a circular block ran out of memory or a kernel call failed.
 */
int32_t ApplyGCode(ParseContext* context, RegionContour* region, int32_t code) {
    GraphicsState* state = &context->state;
    switch (code) {
        case 2:
        case 3: return ReadCircularBlock(context, region, code);
        case 4: SkipComment(context); return ResultSuccess;
        case 36: state->regionMode = 1; return ResultSuccess;
        case 37: return EndRegion(context->drawing, region, state);
        case 54: return SelectWithG54(context);
        case 70: SetUnit(state, FLT_UNIT_INCH); return ResultSuccess;
        case 71: SetUnit(state, FLT_UNIT_MILLIMETRE); return ResultSuccess;
        case 74: state->singleQuadrant = 1; return ResultSuccess;
        case 75: state->singleQuadrant = 0; return ResultSuccess;
        case 90: state->notation = 'A'; return ResultSuccess;
        case 91: state->notation = 'I'; return ResultSuccess;
        case 1: state->circularMode = 0; return ResultSuccess;
        case 10:
        case 11:
        case 12:
        default: return ResultSuccess;
    }
}
