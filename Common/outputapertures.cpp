/*
 * Output apertures and drawing state of the RS-274X writer.
 *
 * Every aperture written is a circle: "%ADDnnC,d*%" for a pen of width d
 * (a width of 0 is written as 1) or a solid disc of diameter d, and
 * "%ADDnnC,dXh*%" for a ring (a circle with a round hole h = d - pen width).
 * Keys are the size divided by 72, negated for a solid disc; D codes run
 * from 10 upwards in the order keys are first met, at most up to 999.  Once
 * 990 are declared, a new key is not declared: it takes the nearest key of
 * its kind (a solid disc, or a pen or ring; any key when none is of its
 * kind) instead.
 * Polarity is written as "%LPC*%" or "%LPD*%" only when it changes, and
 * "G54Dnn*" only when the selected D code changes.
 *
 * The standard form (gerberwriter.h) declares sizes in the file's unit (the
 * drawing's sizes divided by the magnification).  Its circles are what the
 * drawing paints: a circle with a fill a solid disc of its diameter (clear
 * when the fill is in the background colour), one without a fill the ring
 * its pen strokes, "%ADDnnC,oXh*%" with o = d + pen width and h = d - pen
 * width (a solid disc of o when h is not above 0).  Its keys carry the hole
 * beside the size, so that a ring never takes a pen's aperture.
 */
#include "outputapertures.h"

#include <math.h>

#include "../host/VectorKernel.h"
#include "results.h"

#define MODULE_TAG L"Common/outputapertures"

/*
 * Decides how the object is painted, from the PenInfo of its pen (null
 * when it has none).  With a brush: a hollow brush (style 1) or force gives
 * an outline with fillIsBackground 1, else a region whose fillIsBackground
 * says whether the brush colour is the background colour.  Without a
 * brush: an outline, fillIsBackground as it was.  The object is clear when
 * what it paints (its fill, or else its pen) has the background colour.
 * Returns 1.
 */
int32_t DecideFillAndPolarity(GerberWriter* writer, const PenInfo* penInfo, const BrushDescriptor* brush,
                              int32_t force) {
    BrushInfo brushInfo = {0, 0, 0};
    uint32_t background = 0;
    if (brush != nullptr) GetBrushInfo(brush, &brushInfo);
    background = GetBackgroundColor(&writer->drawing);

    if (brush != nullptr) {
        if (brushInfo.style == VK_BRUSH_NONE || force == 1) {
            writer->filled = 0;
            writer->fillIsBackground = 1;
        } else {
            writer->filled = 1;
            writer->fillIsBackground = brushInfo.colour == background ? 1 : 0;
        }
    } else {
        writer->filled = 0;
    }
    writer->penVisible = (penInfo != nullptr && penInfo->colour != background) ? 1 : 0;

    int32_t clear;
    if (writer->filled == 1) {
        clear = writer->fillIsBackground != 0 ? 1 : 0;
    } else {
        clear = writer->penVisible == 1 ? 0 : 1;
    }
    if (clear != writer->clear) {
        writer->clear = clear;
        writer->polarityChanged = 1;
    }
    return ResultSuccess;
}

/* A pen's width as the apertures take it: 0 counts as 1. */
static double PenOrOne(double penWidth) {
    return penWidth == 0.0 ? 1.0 : penWidth;
}

/* The ring that a pen of the width strokes around a circle of the
 * diameter: its outer diameter and its hole (0 when the pen covers the
 * circle's middle). */
static void StrokedRing(double diameter, double width, double* outer, double* hole) {
    *outer = diameter + width;
    *hole = diameter - width > 0.0 ? diameter - width : 0.0;
}

/* Keys are equal when they are the same double; two NaN keys count as the
 * same key, so that a NaN size does not add a key at every meeting. */
static bool SameKey(double a, double b) {
    return a == b || (isnan(a) && isnan(b));
}

/*
 * The index of the key nearest to k (smallest absolute difference), among
 * the keys of k's sign when there are any (a solid disc keeps a solid disc,
 * a pen or ring keeps a pen or ring), else among all keys.  The table holds
 * at least one key.
 */
static int32_t NearestKey(const GerberWriter* writer, double k) {
    int32_t best = -1;
    double bestDistance = 0.0;
    for (int32_t sameSign = 1; sameSign >= 0 && best < 0; --sameSign) {
        for (int32_t i = 0; i < writer->apertureCount; ++i) {
            double key = writer->apertureKeys[i];
            if (sameSign == 1 && (key < 0.0) != (k < 0.0)) continue;
            double distance = fabs(key - k);
            if (isnan(distance)) distance = INFINITY;
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
    }
    return best < 0 ? 0 : best;
}

/*
 * Finds the key size / 72 (negated when a CircleObject is written as a solid
 * disc; in the standard form a ring's key is its outer diameter with its
 * hole, from the pen's width) and returns its D code.  In the
 * second pass a found key that differs from the selected D code selects it
 * and sets apertureChanged (else clears it).  A new key is appended with
 * apertureChanged 1.  When the table is full, a new key takes the nearest
 * key already declared instead, so that no D code above 999 is produced and
 * every selected D code is declared.
 */
int32_t LookUpAperture(GerberWriter* writer, double size, int32_t penWidth) {
    double hole = 0.0;
    if (writer->form.standard && writer->ringAperture == 1 && writer->filled == 0)
        StrokedRing(size, PenOrOne(penWidth), &size, &hole);
    double k = size / 72.0;
    if (writer->filled == 1 && writer->ringAperture == 1) k = -k;

    int32_t found = -1;
    if (!writer->form.standard) {
        for (int32_t i = 0; i < writer->apertureCount; ++i) {
            if (SameKey(writer->apertureKeys[i], k)) {
                found = i;
                break;
            }
        }
    } else {
        for (int32_t i = 0; i < writer->apertureCount; ++i) {
            if (SameKey(writer->apertureKeys[i], k) && SameKey(writer->apertureHoles[i], hole)) {
                found = i;
                break;
            }
        }
    }
    if (found < 0 && writer->apertureCount >= OUTPUT_APERTURE_LIMIT) found = NearestKey(writer, k);
    if (found >= 0) {
        int32_t dCode = found + OUTPUT_FIRST_DCODE;
        if (writer->pass == 1) {
            if (writer->selectedDCode != dCode) {
                writer->selectedDCode = dCode;
                writer->apertureChanged = 1;
            } else {
                writer->apertureChanged = 0;
            }
        }
        return dCode;
    }
    writer->apertureKeys[writer->apertureCount] = k;
    writer->apertureHoles[writer->apertureCount] = hole;
    writer->apertureCount += 1;
    writer->apertureChanged = 1;
    return writer->apertureCount - 1 + OUTPUT_FIRST_DCODE;
}

/*
 * DeclareAperture in the standard form: sizes in the file's unit; a ring
 * the pen's stroke around the circle, a solid disc when it has no hole.
 * The two texts are the caller's (FIXED_TEXT_SIZE bytes each).  1 or -5.
 */
static int32_t DeclareStandardAperture(GerberWriter* writer, int32_t dCode, double width, double diameter, char* first,
                                       char* second) {
    if (writer->ringAperture != 1) {
        return WriteText(writer, "\r\n%%ADD%dC,%s*%%", dCode, FormatFixed(DeclaredSize(writer, width), first));
    }
    writer->ringAperture = 0;
    double outer = diameter, hole = 0.0;
    if (writer->filled == 0) StrokedRing(diameter, width, &outer, &hole);
    if (hole > 0.0) {
        return WriteText(writer, "\r\n%%ADD%dC,%sX%s*%%", dCode, FormatFixed(DeclaredSize(writer, outer), first),
                         FormatFixed(DeclaredSize(writer, hole), second));
    }
    return WriteText(writer, "\r\n%%ADD%dC,%s*%%", dCode, FormatFixed(DeclaredSize(writer, outer), first));
}

/*
 * Declares D code dCode as a circle: for a CircleObject a ring (outer
 * diameter, hole diameter minus the pen width, pen width 0 taken as 1) or a
 * solid disc; otherwise a circle of the pen's width (0 taken as 1).  Clears
 * ringAperture and apertureChanged.  1 or -5.
 */
static int32_t DeclareAperture(GerberWriter* writer, int32_t dCode, double penWidth, double diameter) {
    double width = PenOrOne(penWidth);
    char first[FIXED_TEXT_SIZE];
    char second[FIXED_TEXT_SIZE];
    int32_t result;
    if (writer->form.standard) {
        result = DeclareStandardAperture(writer, dCode, width, diameter, first, second);
    } else if (writer->ringAperture == 1) {
        writer->ringAperture = 0;
        if (writer->filled == 0) {
            result = WriteText(writer, "\r\n%%ADD%dC,%sX%s*%%", dCode, FormatFixed(diameter, first),
                               FormatFixed(diameter - width, second));
        } else {
            result = WriteText(writer, "\r\n%%ADD%dC,%s*%%", dCode, FormatFixed(diameter, first));
        }
    } else {
        result = WriteText(writer, "\r\n%%ADD%dC,%s*%%", dCode, FormatFixed(width, first));
    }
    writer->apertureChanged = 0;
    return result;
}

/* Writes "%LPC*%" or "%LPD*%" when an LP command is due and clears the
 * request (also when the write fails).  1 or -5. */
static int32_t WritePolarity(GerberWriter* writer) {
    if (writer->polarityChanged != 1) return ResultSuccess;
    int32_t result = writer->clear == 1 ? WRITE_LITERAL(writer, "\r\n%LPC*%") : WRITE_LITERAL(writer, "\r\n%LPD*%");
    writer->polarityChanged = 0;
    return result;
}

/* Selects the aperture: "G54D<n>*" on a line of its own.  1 or -5. */
static int32_t WriteApertureSelect(int32_t dCode, GerberWriter* writer) {
    double code = dCode;
    return WriteWords(writer, WordSelect, &code);
}

/*
 * Writes what the object needs before its geometry.  First pass: the %ADD
 * declaration when the key was new.  Second pass: the LP command when the
 * polarity changed, then G54 when the selection changed (not after a failed
 * LP).  1 or -5.
 */
int32_t PrepareAperture(GerberWriter* writer, int32_t dCode, int32_t penWidth, double diameter) {
    int32_t result = ResultSuccess;
    if (writer->pass == 0) {
        if (writer->apertureChanged == 1) {
            result = DeclareAperture(writer, dCode, static_cast<double>(penWidth), diameter);
            writer->apertureChanged = 0;
        }
        return result;
    }
    result = WritePolarity(writer);
    if (writer->apertureChanged == 1 && result == ResultSuccess) result = WriteApertureSelect(dCode, writer);
    return result;
}
