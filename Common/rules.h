/*
 * How a reading draws.  The host's view keeps the rules of the host
 * toolkit's readers (whole-unit pens at the magnification the reading
 * settles on, step and repeat, knockouts, the negative image, image
 * rotation and the load transforms passed over, macro primitives turned
 * about their own middle, and the rest that docs/host-interface.md lists);
 * the true view draws the board as the RS-274X format defines it.  Each
 * rule that differs is one flag here, read only by the module that owns
 * the rule.  A record of zeros is the host's view.
 */
#ifndef COMMON_RULES_H
#define COMMON_RULES_H

#include <stdint.h>

#include "../host/FilterRecords.h"

/*
 * The true view starts at this magnification, so that a pen of whole
 * drawing units is the aperture's width to a quarter of a micrometre in an
 * inch file (a hundredth in a millimetre file).  At any start above 72 the
 * magnification rule of AD cannot fire (two sizes more than 0.1 apart are
 * then more than 0.1 point apart), so it never rises mid-file.  The
 * painter's coordinates reach 1e9 units: 10,000 inches, or 10 metres, from
 * the origin; int32 pens 21 km (inch) or 21 m (millimetre).
 */
constexpr double TrueViewStartMagnification = 1e5;

struct ReadingRules {
    int32_t view;              /* FLT_VIEW_HOST or FLT_VIEW_TRUE */
    double startMagnification; /* the magnification the reading starts at; 0 or less: 1 */
    int32_t realPens;          /* 1: a pen is the aperture's width, a width of 0 a hairline (not one point) */
    int32_t stepAndRepeat;     /* 1: %SR blocks are repeated */
    int32_t negativeImage;     /* 1: %IPNEG draws the image dark and its objects clear */
    int32_t knockout;          /* 1: %KO clears (or darkens) its area */
    int32_t loadTransforms;    /* 1: %LM, %LR and %LS apply to what follows */
    int32_t imageRotation;     /* 1: %IR turns the image about its origin, and %IO moves it after the turn */
    int32_t shapeTransforms;   /* 1: %MI, %SF and %AS mirror, scale and swap the apertures' shapes too */
    int32_t singleUnit;        /* 1: the whole file in one unit, the first that MO, G70 or G71 sets */
    int32_t macroOrigin;       /* 1: macro primitives turn about the macro's origin; vector lines end square */
    int32_t moireRings;        /* 1: moirés are rings and a crosshair, not discs */
    int32_t thermalGaps;       /* 1: thermals are rings cut by their gaps */
    int32_t sweptRectangles;   /* 1: a rectangle's stroke is the rectangle swept along it */
    int32_t openHoles;         /* 1: a flashed aperture's hole shows what lies under it */
    int32_t arcCentres;        /* 1: arcs from their I/J centre, single-quadrant unless named; no radius: straight */
    int32_t dotStrokes;        /* 1: a bare D01 draws a dot of the aperture (a bare D02 moves) */
    int32_t exactNumbers;      /* 1: numbers as written (no in-band lowering of -1 and -9) */
};

/* The rules of a view: zeros for the host's view, every rule of the format
 * for the true view (any other view is taken as the host's), reading from
 * the given magnification; 0 or less is the view's own start (1 for the
 * host's view, TrueViewStartMagnification for the true view). */
static inline ReadingRules RulesOfView(int32_t view, double startMagnification) {
    ReadingRules rules = {};
    int32_t isTrue = view == FLT_VIEW_TRUE;
    rules.startMagnification = startMagnification > 0 ? startMagnification : isTrue ? TrueViewStartMagnification : 1.0;
    if (!isTrue) return rules;
    rules.view = FLT_VIEW_TRUE;
    rules.realPens = 1;
    rules.stepAndRepeat = 1;
    rules.negativeImage = 1;
    rules.knockout = 1;
    rules.loadTransforms = 1;
    rules.imageRotation = 1;
    rules.shapeTransforms = 1;
    rules.singleUnit = 1;
    rules.macroOrigin = 1;
    rules.moireRings = 1;
    rules.thermalGaps = 1;
    rules.sweptRectangles = 1;
    rules.openHoles = 1;
    rules.arcCentres = 1;
    rules.dotStrokes = 1;
    rules.exactNumbers = 1;
    return rules;
}

#endif
