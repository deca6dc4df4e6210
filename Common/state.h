/*
 * Graphics state and coordinate blocks: the modal state of the reader (the
 * current point, the coordinate format, units, transforms, polarities, arc
 * and region modes), the format its numbers are read in, and coordinate
 * blocks.
 */
#ifndef COMMON_STATE_H
#define COMMON_STATE_H

#include <stdint.h>

#include "numbers.h"
#include "rules.h"

struct ParseContext;
struct RegionContour;
struct VectorPoint;

/* The largest vertex count of a regular polygon whose vertex angles are
 * kept (see BuilderMemo). */
enum { TurnTableSize = 16 };

/* An outline about a centre kept for the next one made of the same sizes
 * (see BuilderMemo): `key` holds what made it, `points` (a block) its
 * count points, relative to the centre. */
enum { KeptOutlineKeys = 6 };
struct KeptOutline {
    double key[KeptOutlineKeys];
    VectorPoint* points;
    int32_t count;    /* 0 when none is kept */
    int32_t capacity; /* points the block holds */
};

/*
 * What the object builders remember from one object to the next, so that
 * repeated shapes skip their trigonometry and divisions.  None of it is
 * modal state: every value is a function of the state and the object's
 * sizes, formed again when they change.  A reset state holds zeros, which
 * keep nothing (the slopes: the arctangent of 0, which is right).
 */
struct BuilderMemo {
    /* The cosines and sines of a regular polygon's vertex angles, kept for
     * the next polygon of the same vertex count (flashes repeat them): */
    int32_t turnVertices; /* vertex count of the table, 0 when none is held */
    double turnCos[TurnTableSize], turnSin[TurnTableSize];
    /* The last two slopes of arc ends and their reference angles in degrees
     * (the arctangent's), kept for the arcs that follow: */
    double slopes[2], slopeAngles[2];
    int32_t nextSlope; /* the entry the next new slope replaces */
    /* The integer widths of the last pen the builders filled, with the
     * widths in points, the magnification and the points per unit they
     * were formed with: */
    double penA, penB; /* widths asked for, 0 before the first pen */
    double penMagnification;
    double penPointsPerUnit;
    int32_t penWidthX, penWidthY; /* the pen's widths */
    /* The same for the one-point pen of every filled object, kept apart so
     * that flashes between strokes leave the strokes' pen in place: */
    double unitPenMagnification; /* 0 before the first such pen */
    double unitPenPointsPerUnit;
    int32_t unitPenWidthX, unitPenWidthY;
    /* The last outline of a kind that holes.cpp makes about a centre (the
     * ring quarters of a thermal, the circle of a round hole), as points
     * about the centre, with the sizes and the state it was made for, so
     * that the next flash of the same shape only moves it; and the block
     * the outlines are moved into and handed to the kernel in.  Blocks of
     * the parse, released by ReleaseBuilderMemo. */
    KeptOutline ring;
    KeptOutline hole;
    VectorPoint* scratch;
    int32_t scratchCapacity; /* points */
};

/*
 * The step and repeat in force (the true view's %SR): the block's elements
 * are drawn countX times along A, stepA apart, and countY times along B,
 * stepB apart (file units, as the command gives them); counts of 1 or less
 * draw once.
 */
struct RepeatBlock {
    int32_t countX, countY;
    double stepA, stepB;
};

/*
 * Where the builders put what they are given (Common/placement): a point p
 * of an element goes to image(pivot + shape (p - pivot) + offset).  The
 * offset is the place of a step-and-repeat copy (set for each copy of an
 * element, cleared after it); shape the true view's transform of an
 * aperture's own geometry about the flash point, while a flash is drawn;
 * image the true view's turn and move of the whole image (%IR, %IO).
 * active is 1 when any of the three applies.  Linear parts are row by
 * row: x' = m[0] x + m[1] y, y' = m[2] x + m[3] y; drawing units.
 */
struct Placement {
    int32_t active;
    int32_t copying;
    double offsetX, offsetY;
    int32_t shaping;
    double shape[4];
    double pivotX, pivotY;
    int32_t imaging;
    double image[4];
    double imageX, imageY;
};

/*
 * The true view's transforms of the apertures' own shapes, as the
 * parameter commands leave them: the load transforms (%LM mirror, %LR turn
 * in degrees, %LS scale) and the layer's mirroring, scale and axis swap
 * (%MI, %SF, %AS), which the coordinates take already.  active is 1 when
 * the shape map is not the identity.  The image's turn (%IR, degrees) and
 * offset (%IO, file units).
 */
struct ShapeTransforms {
    int32_t active;
    double map[4];
    int32_t loadMirrorX, loadMirrorY;
    double loadRotation, loadScale;
    double imageRotation;
    double imageOffsetA, imageOffsetB;
};

/*
 * The true view's negative image: the image is dark and its objects clear.
 * negative is 1 while %IPNEG is in force (the true view then folds it into
 * layerClear, so that the builders' dark flag inverts); the dark
 * background is added before the first object after it (wanted) and given
 * the drawing's extent when the parse ends.
 */
struct ImageBackground {
    int32_t negative;
    int32_t wanted;
    void* object; /* the background's object, once added */
};

/*
 * The true view's knockout (%KO) of a border about the objects that follow
 * (K): its rectangle is added before the first object after the command
 * (wanted) and given the box of the objects up to the next %KO, or the
 * file's end, grown by the border.  dark is the rectangle's flag.
 */
struct Knockout {
    int32_t wanted;
    int32_t measuring;
    int32_t dark;
    double border; /* drawing units */
    void* object;
    int32_t haveBox;
    double box[4]; /* min x, min y, max x, max y */
};

struct GraphicsState {
    double previousX, previousY; /* start of the current segment, drawing units */
    double currentX, currentY;   /* current point, drawing units */
    int32_t operation;           /* 1 draw, 2 move, 3 flash */
    int32_t axisSwap;            /* 1: file axis A is Y, B is X */
    char zeroOmission;           /* 'L' or 'T' */
    double resolutionX, resolutionY;
    int32_t trailingZeros; /* 1: numbers padded with zeros on the right */
    char notation;         /* 'A' absolute, 'I' incremental */
    int32_t integerDigitsX, integerDigitsY;
    int32_t decimalDigitsX, decimalDigitsY;
    int32_t mirrorA, mirrorB; /* 1, or -1 when mirrored */
    int32_t unit;             /* FLT_UNIT_INCH or FLT_UNIT_MILLIMETRE; with one unit, the drawing's */
    double pointsPerUnit;     /* of the unit: 72 inch, 72/25.4 millimetre */
    double offsetA, offsetB;  /* file units */
    double scaleA, scaleB;
    double magnification;  /* drawing scale factor, raised tenfold by AdjustMagnification */
    int32_t layerClear;    /* 1 while the layer polarity is clear */
    int32_t imageNegative; /* 1 while the image polarity is negative */
    double inputOffsetA, inputOffsetB;
    int32_t singleQuadrant;            /* 1 after G74 */
    int32_t clockwise;                 /* 1 after G02, 0 after G03 */
    int32_t circularMode;              /* 1 from G02 or G03 to G01: D01 draws arcs */
    int32_t arcBlock;                  /* 1 while a block of the circular mode is executed */
    int32_t regionMode;                /* 1 between G36 and G37 */
    double arcCentreX, arcCentreY;     /* absolute arc centre, drawing units */
    double arcFileI, arcFileJ;         /* the block's I and J as written, file units; 0 when not given */
    int32_t arcFormed;                 /* 1: the block's arc is arcRadius, arcStart, arcSweep */
    int32_t arcStraight;               /* 1: the block draws no arc (a straight segment when it has no radius) */
    double arcRadius;                  /* drawing units */
    double arcStart, arcSweep;         /* degrees, the sweep towards larger angles */
    int32_t arcReversed;               /* 1: the block runs from arcStart + arcSweep back to arcStart */
    double strokeWidthX, strokeWidthY; /* pen widths (points) of the last stroke */
    int32_t strokeSquareEnds;          /* 1: the last stroke's arcs end square (a rectangle's sweep) */
    int32_t drawn;                     /* 1 once an element that yields an object was met */
    int32_t buildObjects;              /* 1 when objects are added to the drawing */
    RepeatBlock repeat;                /* the step and repeat in force (true view) */
    ImageBackground background;        /* the negative image (true view) */
    Knockout knockout;                 /* the knockout being measured (true view) */
    /* One unit (the true view): the drawing's unit is the first that a unit
     * command sets (unitFixed), and numbers read under another are
     * multiplied by unitScale, the unit in force in the drawing's. */
    int32_t unitFixed;
    double unitScale;
    Placement placement;    /* the copy being drawn, the shape and image transforms */
    ShapeTransforms shapes; /* the true view's shape and image transforms */
    int64_t objectsAdded;   /* objects the builders added to the drawing */
    ReadingRules rules;     /* how the reading draws: set by the caller, kept by the reset */
    BuilderMemo memo;       /* not modal: what the object builders keep for the next object */
};

enum NumberAxis { AxisX = 0, AxisY = 1, AxisOther = 2 };
enum CoordinateAxis { AxisA = 0, AxisB = 1 };
enum ArcOffset { OffsetI = 0, OffsetJ = 1 };

/* Sets the state a file starts with; the rules stay as the caller set them,
 * and the magnification starts where they say. */
void ResetGraphicsState(GraphicsState* state, int32_t buildObjects);
/* The unit of what follows, FLT_UNIT_INCH or FLT_UNIT_MILLIMETRE (MO,
 * G70, G71): the host's view reads each number in the unit in force; with
 * one unit, the first sets the drawing's and later ones how numbers are
 * converted into it. */
void SetUnit(GraphicsState* state, int32_t unit);
/* How the numbers of an axis (AxisX, AxisY, AxisOther) are read in the
 * format in force: X and Y numbers padded on the right to the format's
 * digit count under trailing-zero omission; -1 and -9 as written where
 * the reading takes numbers exactly, lowered in the host's view. */
inline NumberFormat AxisNumberFormat(const GraphicsState* state, int32_t axis) {
    NumberFormat format = {0, state->rules.exactNumbers ? 1 : 0};
    if (state->trailingZeros == 1 && axis != AxisOther)
        format.padTo = axis == AxisX ? state->integerDigitsX + state->decimalDigitsX
                                     : state->integerDigitsY + state->decimalDigitsY;
    return format;
}
/* From the letter that began the block to its '*': ExecuteOperation's
 * result, ResultSuccess, ResultGoOn (a word without a number) or
 * ResultNoMemory. */
int32_t ParseCoordinateBlock(ParseContext* context, RegionContour* region);

#endif
