/*
 * The sizes of the aperture table, indexed for the magnification rule of
 * AD (AdjustMagnification): for each of the first two parameters, the
 * values of every record, ordered, with the records' places in the table.
 *
 * A pass of the rule visits the records before the one just defined, D,
 * and raises the magnification tenfold for each record E whose parameter
 * e lies more than 0.1 above D's d but less than 0.1 point away from it at
 * the magnification m of that moment.  For a given d and m the values e
 * that raise form one range (both tests are monotone in e, rounding
 * included), which SizeRange finds by bisection over the doubles.  A pass
 * can raise only when some record before D has a value in the range at the
 * pass's start: the index answers that without a walk, and only a pass that
 * will raise is walked, exactly as before.  At an infinite magnification
 * nothing raises (every test meets an infinity or a NaN).  Every walked pass raises at
 * least once, and the magnification can be raised only a few hundred times
 * before it is infinite (when nothing raises any more), so the walks cost
 * at most a few hundred times the table in all.
 */
#ifndef COMMON_SIZES_H
#define COMMON_SIZES_H

#include <stdint.h>

struct Aperture;
struct ApertureTable;

/* Notes the values of a record just defined (first or again) in the
 * table's size index, making the index from the table when there is none.
 * 1, or -1 when the index cannot be had or grown (released then; the next
 * definition makes it again).  A table that the index cannot describe gets
 * none (1), and its passes walk. */
int32_t IndexSizes(ApertureTable* table, Aperture* defined);

/* Whether some record before `defined` may raise the magnification m in a
 * pass: 1 when one does or when the index cannot tell (none, or m not a
 * finite positive number), 0 when none can. */
int32_t SizesMayRaise(const ApertureTable* table, const Aperture* defined, double m);

void ReleaseSizeIndex(ApertureTable* table);

/* The rule's two tests for one parameter, e of the earlier record and d
 * of the new one, at magnification m: e lies more than 0.1 above d, and
 * less than 0.1 point away from it.  Both the passes and the index use
 * these, so that they round alike. */
static inline bool SizesFarApart(double e, double d) {
    return e - d > 0.1;
}
static inline bool SizesCloseAt(double e, double d, double m) {
    return e * m / 72.0 - d * m / 72.0 < 0.1;
}

#endif
