/*
 * Aperture definitions: the Aperture record, the table of one parse, the
 * AD command, redefinition, lookup by D code, selection, and the drawing's
 * magnification rule; also the number runs and growing lists that the
 * macro modules use as well.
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
    Aperture* next;         /* following record, none for the last */
    Aperture* previous;     /* preceding record, none for the first */
};

struct ApertureTable {
    Aperture* first;
    Aperture* last;
    ApertureIndex* index;   /* owned: the record of each D code (lookup.h); none until needed */
    SizeIndex* sizes;       /* owned: the sizes for the magnification rule (sizes.h); none until needed */
};

int32_t AppendAperture(ParseContext* context);   /* ResultSuccess or ResultNoMemory */
int32_t DefineAperture(ParseContext* context);   /* ResultSuccess, ResultNothing or ResultNoMemory */
Aperture* FindAperture(const ApertureTable* table, int32_t dCode);
void SelectAperture(Aperture* aperture, ParseContext* context);
/* Releases the block a field holds and clears the field. */
void ReleaseBlock(void** field, int32_t line, const wchar_t* module);
int32_t ReadApertureTemplate(ParseContext* context, Aperture* aperture);
int32_t ReadApertureParameters(ParseContext* context, Aperture* aperture);
double ReadParameterValue(ParseContext* context);
int32_t AdjustMagnification(ParseContext* context, Aperture* defined); /* 1 or -1 */
/* The same rule as five plain walks of the table, without the size index
 * (what AdjustMagnification must equal). */
void AdjustMagnificationByWalk(ParseContext* context, Aperture* defined);
/* Releases a macro aperture's primitive list (unbinding it) and clears its
 * counts. */
void UnbindAperture(Aperture* aperture);
/* Releases a record's blocks and the record itself. */
void ReleaseAperture(Aperture* aperture);

/* A run of digits and decimal points, fed one character at a time and
 * converted as the longest prefix that forms a decimal number ("1.2.3" is
 * 1.2, "." is 0).  A run of any length is taken whole without a buffer of
 * its size: leading zeros only move the exponent, the first NumberRunDigits
 * significant digits are kept and any later non-zero digit only rounds. */
enum { NumberRunDigits = 64 };
struct NumberRun {
    char digits[NumberRunDigits]; /* significant digits kept, no leading zeros */
    int32_t digitCount;           /* digits in use */
    int32_t seenPoint;            /* 1 after the first decimal point */
    int32_t stopped;              /* 1 after a second point: the rest is ignored */
    int32_t sticky;               /* 1 when a dropped digit was not zero */
    int64_t exponent;             /* value = digits x 10^exponent */
};
void StartNumberRun(NumberRun* run);
void AddToNumberRun(NumberRun* run, char c);
double NumberRunValue(const NumberRun* run);

/* Growing lists of the aperture and macro records: a zero-filled block of
 * ListStep entries, grown by ListStep zero-filled entries whenever it
 * fills, so that a text stays terminated.  The caller's field owns the
 * block; every call is tagged with the caller's line and module.  The
 * appends give ResultSuccess, or ResultNoMemory when growing fails, the
 * block then released and the field and its count cleared. */
enum { ListStep = 20 };
char* StartText(int32_t line, const wchar_t* module);       /* none when it cannot be had */
int32_t AppendCharacter(char** text, int32_t* length, int32_t* capacity, char c, int32_t line,
                        const wchar_t* module);
double* StartValues(int32_t line, const wchar_t* module);   /* none when it cannot be had */
int32_t AppendValue(double** values, int32_t* count, int32_t* capacity, double value, int32_t line,
                    const wchar_t* module);

#endif
