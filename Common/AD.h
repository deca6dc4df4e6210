/*
 * Aperture definitions: the Aperture record, the table of one parse, the
 * AD command, redefinition, lookup by D code, and the drawing's
 * magnification rule.
 */
#ifndef COMMON_AD_H
#define COMMON_AD_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

struct ParseContext;
struct ApertureIndex;
struct SizeIndex;

/* Reserved values of the value readers; a real value equal to one of them
 * is raised by 0.0001. */
#define EndOfValues 100000.0
#define BadValue 100001.0
#define EndOfPrimitive 100002.0

struct Aperture {
    int32_t nameLength;     /* characters in macroName while the template is read */
    int32_t paramCount;     /* values in params */
    int32_t itemCount;      /* values in primitives */
    int32_t dCode;          /* 1 to 9999 */
    int32_t primitiveCount; /* end-of-primitive marks in primitives */
    char shape;             /* 'C', 'R', 'O', 'P' as written; 0 for a macro reference */
    char* macroName;        /* owned; the macro's name, none for a standard shape */
    double* params;         /* owned; file units, exactly as read; none when paramCount is 0 */
    double* primitives;     /* owned; the bound macro instance; none until bound */
    double unitScale;       /* one unit: the unit of the definition in the drawing's, for a macro's
                               lengths (0 or 1: none); a standard aperture's params are converted */
    Aperture* next;         /* following record, none for the last */
    Aperture* previous;     /* preceding record, none for the first */
};

struct ApertureTable {
    Aperture* first;
    Aperture* last;
    ApertureIndex* index; /* owned: the record of each D code (lookup.h); none until needed */
    SizeIndex* sizes;     /* owned: the sizes for the magnification rule (sizes.h); none until needed */
};

int32_t AppendAperture(ParseContext* context); /* ResultSuccess or ResultNoMemory */
int32_t DefineAperture(ParseContext* context); /* ResultSuccess, ResultNothing or ResultNoMemory */
int32_t AdjustMagnification(ParseContext* context, Aperture* defined); /* 1 or -1 */
/* The same rule as five plain walks of the table, without the size index
 * (what AdjustMagnification must equal). */
void AdjustMagnificationByWalk(ParseContext* context, Aperture* defined);
/* Releases a macro aperture's primitive list (unbinding it) and clears its
 * counts. */
void UnbindAperture(Aperture* aperture);
/* Releases a record's blocks and the record itself. */
void ReleaseAperture(Aperture* aperture);

#endif
