/*
 * Graphics state and coordinate blocks.
 *
 * Accepted: coordinate blocks of X, Y, I and J words and a D word, in any
 * order and either case, ended by '*'; numbers of up to 20 characters with
 * an optional sign and decimal point, in the format of the last FS command
 * (leading zeros omitted: the digits are the trailing ones; trailing zeros
 * omitted: the number is padded with zeros on the right to the format's
 * digit count); absolute or incremental notation; an axis swap; offsets,
 * mirrors, scale factors and the drawing's magnification.  A D code of 10
 * or more inside a block selects that aperture and ends the block without
 * an operation; D01, D02 and D03 (and any other code below 10) become the
 * operation that the block's end executes.  A D word at the start of a
 * block selects (and binds a macro aperture) the same way, and only D03
 * executes.  After G02 or G03 every block ends with an arc, until G01.
 *
 * Arc centres: I and J are offsets from the start point of the block.  A
 * block with only one of them takes the other as 0, and a block that names
 * no X or Y starts its arc at the current point, so a full circle written
 * as "G02I0J100D01*" lies about the current point.  The offsets are scaled
 * like coordinates but the axis offsets of OF and IO, which already moved
 * the start point, are not added to them a second time.
 *
 * Where the reading follows the format (ReadingRules): a block's arc is
 * formed at its end from I and J as the format and its common readers
 * take them (FormArc), single-quadrant until G75 names the other mode, and
 * a block without radius is drawn straight; a bare D01 or D02 executes at
 * the current point (a dot of the aperture, a move).
 */
#include "state.h"

#include <math.h>
#include <string.h>

#include "../host/ImagingKernel.h"
#include "AD.h"
#include "G.h"
#include "file.h"
#include "numbers.h"
#include "parser.h"
#include "primitives.h"
#include "results.h"
#include "selection.h"

#define MODULE_TAG L"Common/state"

/* Longest number text that a coordinate word may have. */
enum { CoordinateChars = 20 };

/*
 * Sets every field to 0, then to the values a file starts with: format 3.3
 * with leading zeros omitted, absolute notation, inch units, operation 2
 * (move), no transforms, dark layer, positive image, multi-quadrant arcs.
 * The reading's rules are kept.
 */
void ResetGraphicsState(GraphicsState* state, int32_t buildObjects) {
    ReadingRules rules = state->rules;
    FillBytes(state, 0, sizeof(*state));
    state->rules = rules;
    state->operation = 2;
    state->zeroOmission = 'L';
    state->resolutionX = 0.001;
    state->resolutionY = 0.001;
    state->notation = 'A';
    state->integerDigitsX = 3;
    state->integerDigitsY = 3;
    state->decimalDigitsX = 3;
    state->decimalDigitsY = 3;
    state->mirrorA = 1;
    state->mirrorB = 1;
    state->unit = FLT_UNIT_INCH;
    state->pointsPerUnit = 72.0;
    state->unitScale = 1.0;
    state->scaleA = 1.0;
    state->scaleB = 1.0;
    state->magnification = rules.startMagnification > 0 ? rules.startMagnification : 1.0;
    /* a file that names neither G74 nor G75 draws single-quadrant arcs
     * where arcs are read as the format and its common readers do */
    state->singleQuadrant = rules.arcCentres ? 1 : 0;
    state->strokeWidthX = 1.0;
    state->strokeWidthY = 1.0;
    state->buildObjects = buildObjects;
}

void SetUnit(GraphicsState* state, int32_t unit) {
    double pointsPerUnit = unit == FLT_UNIT_MILLIMETRE ? 72.0 / 25.4 : 72.0;
    if (!state->rules.singleUnit) {
        state->unit = unit;
        state->pointsPerUnit = pointsPerUnit;
        return;
    }
    if (!state->unitFixed) {
        state->unitFixed = 1;
        state->unit = unit;
        state->pointsPerUnit = pointsPerUnit;
    }
    state->unitScale = pointsPerUnit / state->pointsPerUnit;
}

/*
 * A number of the file as a drawing coordinate: scaled by the resolution
 * into file units, moved by the axis offsets, then mirrored, scaled and
 * magnified.  Axis A gives x (y when the axes are swapped), B the other.
 */
static double ConvertCoordinate(const GraphicsState* state, double value, int32_t axis) {
    double c;
    if (axis == AxisA)
        c = (value * state->resolutionX + state->offsetA + state->inputOffsetA) *
            (static_cast<double>(state->mirrorA) * state->scaleA * state->magnification);
    else
        c = (value * state->resolutionY + state->offsetB + state->inputOffsetB) *
            (static_cast<double>(state->mirrorB) * state->scaleB * state->magnification);
    /* one unit: a number of another unit converted into the drawing's (a
     * factor of 1 otherwise, which changes no value) */
    return c * state->unitScale;
}

/*
 * An I or J offset as a distance in drawing units: scaled, mirrored and
 * magnified like a coordinate, without the axis offsets (the start point
 * it is added to already carries them).
 */
static double ConvertArcOffset(const GraphicsState* state, double value, int32_t axis) {
    double c;
    if (axis == AxisA)
        c = value * state->resolutionX * (static_cast<double>(state->mirrorA) * state->scaleA * state->magnification);
    else
        c = value * state->resolutionY * (static_cast<double>(state->mirrorB) * state->scaleB * state->magnification);
    return c * state->unitScale;
}

/*
 * Forms one component of the absolute arc centre from a converted I or J
 * offset c.  In multi-quadrant mode c is a signed offset from the start
 * point; in single-quadrant mode its sign follows the motion along the
 * same axis.  The comparisons use the current point as read so far (before
 * the axis swap and the incremental addition of the block's end).
 */
static void SetArcCentre(GraphicsState* state, double c, int32_t which) {
    if (state->axisSwap == 0) {
        if (which == OffsetI) {
            if (state->currentX > state->previousX || state->singleQuadrant == 0)
                state->arcCentreX = state->previousX + c;
            else
                state->arcCentreX = state->previousX - c;
            state->arcCentreY = state->previousY;
        } else {
            if (state->currentY > state->previousY || state->singleQuadrant == 0)
                state->arcCentreY = state->previousY + c;
            else
                state->arcCentreY = state->previousY - c;
        }
        return;
    }
    double magnitude = c < 0 ? -c : c;
    if (which == OffsetI) {
        if (state->currentX > state->previousX)
            state->arcCentreY = state->previousX + magnitude;
        else
            state->arcCentreY = state->previousX - magnitude;
    } else {
        if (state->currentY > state->previousY)
            state->arcCentreX = state->previousY + magnitude;
        else
            state->arcCentreX = state->previousY - magnitude;
    }
}

/*
 * A block that named only one axis runs parallel to the other: the start
 * of the unnamed axis is its current value.  A block that named neither
 * keeps both start values.
 */
static void SyncUnchangedAxis(GraphicsState* state, int32_t xSeen, int32_t ySeen) {
    if (xSeen && !ySeen)
        state->previousY = state->currentY;
    else if (ySeen && !xSeen)
        state->previousX = state->currentX;
}

/*
 * Completes the end point of a block: the axis swap, then in incremental
 * notation the addition of the start point to each axis that was named.
 */
static void FinishCoordinates(GraphicsState* state, int32_t xSeen, int32_t ySeen) {
    if (state->axisSwap == 1) {
        double x = state->currentX;
        state->currentX = state->currentY;
        state->currentY = x;
    }
    if (state->notation == 'I') {
        if (xSeen) state->currentX += state->previousX;
        if (ySeen) state->currentY += state->previousY;
    }
}

/* What one coordinate block has named so far. */
struct BlockWords {
    int32_t xSeen, ySeen; /* an X or Y word was read */
    int32_t iSeen, jSeen; /* an I or J word was read */
};

/*
 * Before an I or J offset is applied: a block without X and Y starts (and
 * ends) at the current point; a block with one axis runs parallel to the
 * other.
 */
static void PrepareArcStart(GraphicsState* state, const BlockWords* words) {
    if (!words->xSeen && !words->ySeen) {
        state->previousX = state->currentX;
        state->previousY = state->currentY;
    } else {
        SyncUnchangedAxis(state, words->xSeen, words->ySeen);
    }
}

/*
 * An offset of (a, b) file units along the file's A and B axes (I and J)
 * in drawing units: mirrored, scaled and magnified as coordinates are,
 * the axes swapped when they are.  The linear part of the map from the
 * file's coordinates to the drawing's, which the format's arcs are
 * carried through.
 */
static void OffsetInDrawing(const GraphicsState* state, double a, double b, double* x, double* y) {
    double da = a * (static_cast<double>(state->mirrorA) * state->scaleA * state->magnification);
    double db = b * (static_cast<double>(state->mirrorB) * state->scaleB * state->magnification);
    *x = state->axisSwap ? db : da;
    *y = state->axisSwap ? da : db;
}

/* Twice pi, and the smallest step of a double at 1: the limits of the arc
 * arithmetic below. */
static const double FullTurnRadians = 6.283185307179586;
static const double DoubleStep = 2.220446049250313e-16;

/*
 * A multi-quadrant arc in the file's frame (before mirrors, scales and the
 * axis swap), the start at the origin, the end at (fx, fy): the centre is
 * the offset (i, j) from the start; the start and end angles (radians) are
 * those of the two points about it, the end angle moved a turn on or back
 * so that the arc runs the block's way, a full turn when they meet.
 */
static void MultiQuadrantArc(double fx, double fy, double i, double j, int32_t clockwise, double* cx, double* cy,
                             double* first, double* last) {
    *cx = i;
    *cy = j;
    double d1x = -i, d1y = -j, d2x = fx - i, d2y = fy - j;
    if (fabs(d1x) < DoubleStep) d1x = 0.0;
    if (fabs(d1y) < DoubleStep) d1y = 0.0;
    if (fabs(d2x) < DoubleStep) d2x = 0.0;
    if (fabs(d2y) < DoubleStep) d2y = 0.0;
    double alpha = atan2(d1y, d1x), beta = atan2(d2y, d2x);
    if (alpha < 0.0) {
        alpha += FullTurnRadians;
        beta += FullTurnRadians;
    }
    if (beta < 0.0) beta += FullTurnRadians;
    if (clockwise) {
        if (alpha - beta < DoubleStep) beta -= FullTurnRadians;
    } else {
        if (beta - alpha < DoubleStep) beta += FullTurnRadians;
    }
    *first = alpha;
    *last = beta;
}

/*
 * A single-quadrant arc in the file's frame, the start at the origin, the
 * end at (fx, fy), I and J taken as written: the quadrant that the motion
 * and the direction pick puts the centre at the start less or plus each
 * offset, and each point's angle is its reference angle placed in that
 * quadrant.
 */
static void SingleQuadrantArc(double fx, double fy, double i, double j, int32_t clockwise, double* cx, double* cy,
                              double* first, double* last) {
    int32_t quadrant;
    if (fx < 0.0)
        quadrant = fy > 0.0 ? 1 : 2;
    else
        quadrant = fy < 0.0 ? 3 : 4;
    if (clockwise) quadrant = (quadrant + 1) % 4 + 1; /* 1 and 3, 2 and 4 swap */
    /* each quadrant's signs of the offsets from the start to the centre,
     * and its angles: base + sense x the reference angle */
    static const double Quadrants[4][4] = {{-1.0, -1.0, 0.0, 1.0},
                                           {1.0, -1.0, FullTurnRadians / 2.0, -1.0},
                                           {1.0, 1.0, FullTurnRadians / 2.0, 1.0},
                                           {-1.0, 1.0, FullTurnRadians, -1.0}};
    const double* q = Quadrants[quadrant - 1];
    *cx = q[0] * i;
    *cy = q[1] * j;
    *first = q[2] + q[3] * atan2(fabs(*cy), fabs(*cx));
    *last = q[2] + q[3] * atan2(fabs(fy - *cy), fabs(fx - *cx));
}

/*
 * The arc of a block of the circular mode as the format defines it: the
 * centre from I and J, its radius the start point's distance from it, the
 * way round as the quadrant mode gives it (single-quadrant: the quadrant
 * picked as the common readers pick it), drawn from the start angle to the
 * end angle the short way in single-quadrant mode.  The arithmetic is done
 * in the file's frame and the result carried into the drawing's through
 * the mirrors, scales, magnification and axis swap.  A block whose I and
 * J are both 0 (or absent) has no arc: it is drawn straight.
 */
static void FormArc(GraphicsState* state) {
    state->arcFormed = 0;
    state->arcStraight = 1;
    if (state->arcFileI == 0.0 && state->arcFileJ == 0.0) return;
    /* the map of a length along the file's axes into the drawing's (the
     * columns of what an offset along A and along B become) and its
     * inverse */
    double ax, ay, bx, by;
    OffsetInDrawing(state, 1.0, 0.0, &ax, &ay);
    OffsetInDrawing(state, 0.0, 1.0, &bx, &by);
    double det = ax * by - bx * ay;
    if (!(det != 0.0)) return;
    double dx = state->currentX - state->previousX, dy = state->currentY - state->previousY;
    double fx = (by * dx - bx * dy) / det, fy = (ax * dy - ay * dx) / det;
    double cx, cy, first, last;
    if (state->singleQuadrant == 1)
        SingleQuadrantArc(fx, fy, state->arcFileI, state->arcFileJ, state->clockwise, &cx, &cy, &first, &last);
    else
        MultiQuadrantArc(fx, fy, state->arcFileI, state->arcFileJ, state->clockwise, &cx, &cy, &first, &last);
    /* into the drawing's frame: the centre's offset and the start angle's
     * direction; a map that mirrors turns the sweep the other way */
    double ox = cx * ax + cy * bx, oy = cx * ay + cy * by;
    double ux = cos(first) * ax + sin(first) * bx, uy = cos(first) * ay + sin(first) * by;
    double sweep = (last - first) * (360.0 / FullTurnRadians);
    if (det < 0.0) sweep = -sweep;
    double start = atan2(uy, ux) * (360.0 / FullTurnRadians);
    state->arcReversed = sweep < 0.0 ? 1 : 0;
    if (sweep < 0.0) {
        start += sweep;
        sweep = -sweep;
    }
    start = fmod(start, 360.0);
    if (start < 0.0) start += 360.0;
    state->arcCentreX = state->previousX + ox;
    state->arcCentreY = state->previousY + oy;
    state->arcRadius = sqrt(ox * ox + oy * oy);
    state->arcStart = start;
    state->arcSweep = sweep;
    state->arcFormed = 1;
    state->arcStraight = 0;
}

/*
 * The end of a block's words: the unnamed axis synchronised, an arc offset
 * that was left out taken as 0, the end point completed.  A reading of the
 * format's arcs forms the arc of a block of the circular mode here; one
 * that draws a bare D01 as a dot starts a block without X and Y at the
 * current point.
 */
static inline void FinishBlock(GraphicsState* state, const BlockWords* words) {
    if (state->rules.dotStrokes && !words->xSeen && !words->ySeen) {
        state->previousX = state->currentX;
        state->previousY = state->currentY;
    }
    SyncUnchangedAxis(state, words->xSeen, words->ySeen);
    if (words->jSeen && !words->iSeen) {
        if (state->axisSwap == 0)
            state->arcCentreX = state->previousX;
        else
            state->arcCentreY = state->previousX;
    } else if (words->iSeen && !words->jSeen && state->axisSwap == 1) {
        state->arcCentreX = state->previousY;
    }
    FinishCoordinates(state, words->xSeen, words->ySeen);
    if (state->rules.arcCentres && (state->circularMode || state->arcBlock)) FormArc(state);
}

/*
 * Reads the words of a coordinate block from the current character (the
 * letter that began it, or the last digit of the G or D code that called
 * it) to its '*', then executes the block's operation with the current
 * aperture.  Returns ExecuteOperation's result; 1 when a D code of 10 or
 * more selected an aperture (the block ends there, without an operation);
 * 2 when a word had no number; -1 when memory ran out.
 */
int32_t ParseCoordinateBlock(ParseContext* context, RegionContour* region) {
    SourceReader* reader = &context->reader;
    GraphicsState* state = &context->state;
    BlockWords words = {0, 0, 0, 0};
    if (state->rules.arcCentres) {
        /* a block of the circular mode draws no arc of the format's
         * unless its end forms one */
        state->arcFileI = 0.0;
        state->arcFileJ = 0.0;
        state->arcFormed = 0;
        state->arcStraight = 1;
    }
    /* the format cannot change inside a block */
    const NumberFormat formats[2] = {AxisNumberFormat(state, AxisX), AxisNumberFormat(state, AxisY)};
    char c = CurrentChar(reader);
    while (c != '*' && reader->remaining >= 0) {
        /* X and I numbers take the X format, Y and J the Y format */
        int32_t axis = -1;
        switch (c) {
            case 'X':
            case 'x':
            case 'I':
            case 'i': axis = AxisX; break;
            case 'Y':
            case 'y':
            case 'J':
            case 'j': axis = AxisY; break;
            default: break;
        }
        if (axis >= 0) {
            char letter = c;
            double v = 0;
            int32_t read = ReadWordNumber(reader, &formats[axis], CoordinateChars, &c, &v);
            if (read == ResultNoMemory) return ResultNoMemory;
            if (read != ResultSuccess) return ResultGoOn;
            switch (letter) {
                case 'X':
                case 'x':
                    state->previousX = state->currentX;
                    state->currentX = ConvertCoordinate(state, v, AxisA);
                    words.xSeen = 1;
                    break;
                case 'Y':
                case 'y':
                    state->previousY = state->currentY;
                    state->currentY = ConvertCoordinate(state, v, AxisB);
                    words.ySeen = 1;
                    break;
                case 'I':
                case 'i':
                    PrepareArcStart(state, &words);
                    SetArcCentre(state, ConvertArcOffset(state, v, AxisA), OffsetI);
                    state->arcFileI = v * state->resolutionX;
                    words.iSeen = 1;
                    break;
                default: /* 'J', 'j' */
                    PrepareArcStart(state, &words);
                    SetArcCentre(state, ConvertArcOffset(state, v, AxisB), OffsetJ);
                    state->arcFileJ = v * state->resolutionY;
                    words.jSeen = 1;
                    break;
            }
            continue; /* c is the character after the number */
        }
        switch (c) {
            case 'D':
            case 'd': {
                int32_t stepped = 0;
                /* an operation code steps on while its digits are at hand */
                int32_t code = ReadCode(reader, 10, 1, &c, &stepped);
                if (code == ResultNoMemory) return ResultNoMemory;
                if (code < 0) return ResultGoOn;
                if (code >= 10) {
                    /* The point read so far is completed; the selection ends
                 * the block and the dispatcher reads on. */
                    FinishBlock(state, &words);
                    int32_t selected = SelectAperture(context, code);
                    return selected < 0 ? selected : ResultSuccess;
                }
                state->operation = code;
                if (stepped) continue; /* c is the character after the code */
                break;
            }
            default: break;
        }
        c = Advance(reader);
    }
    FinishBlock(state, &words);
    /* In the circular mode a block draws an arc (a block that begins with
     * G02 or G03 draws its own, the mode cleared meanwhile).  Offsets are
     * not modal: a block without I and J has its centre on its start. */
    if (state->circularMode) {
        if (!words.iSeen && !words.jSeen && !state->arcFormed) {
            state->arcCentreX = state->previousX;
            state->arcCentreY = state->previousY;
        }
        if (state->rules.arcCentres && state->arcStraight)
            return ExecuteOperation(context->drawing, context->currentAperture, state, region);
        return ExecuteCircularBlock(context, region);
    }
    if (state->arcBlock == 1 && state->rules.arcCentres && state->arcStraight) {
        /* a G02 or G03 block without radius: its stroke is drawn straight */
        state->arcBlock = 0;
        int32_t result = ExecuteOperation(context->drawing, context->currentAperture, state, region);
        state->arcBlock = 1;
        return result;
    }
    return ExecuteOperation(context->drawing, context->currentAperture, state, region);
}
