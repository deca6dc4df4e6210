/*
 * The RS-274X writer's state record, shared by its modules: the driver
 * (writer), the output apertures (outputapertures), the object conversion
 * (convert) and the geometry emitters (emit); and the output stream that
 * they all write through (gerberwriter.cpp), the bottom of the writer.
 * One GerberWriter lives on the stack of one SaveDrawing call; nothing in
 * it outlives the call.
 */
#ifndef COMMON_GERBERWRITER_H
#define COMMON_GERBERWRITER_H

#include <stddef.h>
#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "../host/VectorKernel.h"
#include "results.h"

/* The output aperture table holds at most this many keys: D10 to D999. */
#define OUTPUT_APERTURE_LIMIT 990
/* The first D code of the output aperture table. */
#define OUTPUT_FIRST_DCODE 10
/* Bytes of the formatting buffer of one fragment, terminator included. */
#define WRITE_BUFFER_SIZE 800

/* Output units per drawing unit of the host's form: thousandths of an
 * inch, the drawing unit taken as an inch. */
#define HOST_OUTPUT_SCALE 1000.0
/* Output units per file unit of the standard form: millionths, format x.6. */
#define STANDARD_OUTPUT_SCALE 1000000.0

/*
 * What a save writes.  The host's form (standard 0, what fltSave writes,
 * byte for byte): drawing units taken as inches, format 4.3, the host's
 * writer rules.  The standard form (standard 1, fltSaveView): a file in the
 * drawing's real unit, as the reading of the file found it (coordinates and
 * sizes divided back by the magnification, %MOIN or %MOMM, six decimals),
 * that draws what the drawing paints, each module keeping the rules of the
 * form where its work is done:
 *   - the driver: the header of the unit, G01 at the start, no current
 *     point before the first coordinates (both words are written), and
 *     the standard "M02*" end;
 *   - the output apertures: sizes in the unit; a circle with a fill is a
 *     solid disc in the fill's polarity (a clear disc stays a disc), one
 *     without a ring of the pen's stroke around it (outer diameter plus the
 *     pen, hole minus it), told from a pen by its hole;
 *   - the emitters: G01 before a straight draw that follows an arc, a
 *     zero-length line as a draw to its point (a dot of the aperture), an
 *     arc of no sweep as such a dot, closed polygon contours.
 * The driver fills the form before anything is written.
 */
typedef struct WriterForm {
    int32_t standard;     /* 0: the host's form; 1: the standard form */
    int32_t unit;         /* standard form: FLT_UNIT_INCH or FLT_UNIT_MILLIMETRE */
    double magnification; /* standard form: drawing units per file unit (sizes are divided by it) */
    double outputScale;   /* output units per drawing unit: HOST_OUTPUT_SCALE, or 10^6 / magnification */
} WriterForm;

typedef struct GerberWriter {
    int64_t fileHandle;        /* the open output file; closed by SaveDrawing */
    int32_t apertureCount;     /* keys in apertureKeys */
    int32_t selectedDCode;     /* D code selected last by G54 in the second pass; 0 when it begins */
    uint32_t pass;             /* 0: declarations, 1: geometry */
    uint32_t fillIsBackground; /* the object has no fill, or one in the background colour */
    uint32_t filled;           /* the object is written as a region (G36/G37) */
    int32_t clear;             /* 1: the object is written with clear polarity */
    uint32_t penVisible;       /* the pen colour differs from the background colour */
    int32_t apertureChanged;   /* first pass: key is new; second pass: the selection changes */
    uint32_t polarityChanged;  /* an LP command is due */
    uint32_t ringAperture;     /* 1 while a CircleObject is converted */
    double outputX;            /* current output point, output units, unrounded (NaN: none yet) */
    double outputY;
    double apertureKeys[OUTPUT_APERTURE_LIMIT];  /* key i has D code i + 10 */
    double apertureHoles[OUTPUT_APERTURE_LIMIT]; /* standard form: the hole of key i (0 but for rings) */
    DrawingHandle drawing;                       /* the writer's own copy of the drawing; freed by SaveDrawing */
    WriterForm form;                             /* what the save writes */
    uint32_t circular;                           /* standard form: the last interpolation written was an arc */
} GerberWriter;

/* Output units per drawing unit of the writer's form. */
static inline double OutputScale(const GerberWriter* writer) {
    return writer->form.outputScale;
}

/* A size in drawing units (a pen's width, a circle's diameter) in the unit
 * that the form's apertures are declared in: the drawing unit itself in the
 * host's form, the file's unit in the standard form. */
static inline double DeclaredSize(const GerberWriter* writer, double size) {
    return writer->form.standard ? size / writer->form.magnification : size;
}

/* Formats one fragment (printf conversions; "%%" is one "%") and writes it
 * with one FileWrite.  ResultSuccess, ResultWriteFailed when the write
 * failed, ResultNoMemory when a fragment too long for the buffer finds no
 * memory for a larger one.  A null format writes an empty text. */
int32_t WriteText(GerberWriter* writer, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Writes the length bytes at text, as they are, with one FileWrite: the
 * funnel of every fragment, inline so that a constant fragment costs the
 * write call only.  ResultSuccess, or ResultWriteFailed when FileWrite is
 * negative (a short count is not a failure). */
static inline int32_t WriteFragment(GerberWriter* writer, const char* text, size_t length) {
    return FileWrite(writer->fileHandle, text, length) < 0 ? ResultWriteFailed : ResultSuccess;
}

/* WriteFragment of a string literal (its terminator left out). */
#define WRITE_LITERAL(writer, literal) WriteFragment((writer), (literal), sizeof(literal) - 1)

/* The fragments written per point and per selection, built by the word
 * writer: a lead, words of a letter and a whole number ("%.0f" of a
 * double), and a tail. */
typedef enum WordFragment {
    WordX,                   /* "X%.0f" */
    WordY,                   /* "Y%.0f" */
    WordOperation,           /* "D0%.0f*": D01, D02 or D03 of a code 1 to 3 */
    WordFlash,               /* "\r\nX%.0fY%.0fD03*" */
    WordArc,                 /* "X%.0fY%.0fI%.0fJ%.0fD01*", after a G02 or G03 */
    WordArcClockwise,        /* "\r\nG75*\r\nG02" and the arc words */
    WordArcCounterclockwise, /* "\r\nG75*\r\nG03" and the arc words */
    WordSelect,              /* "\r\nG54D%.0f*" */
    WordFragmentCount
} WordFragment;

/* The word writer of one fragment; gerberwriter.cpp makes one for each. */
template <WordFragment F>
int32_t WriteFragmentWords(GerberWriter* writer, const double* values);

/* Writes the fragment with its values, one per word, as WriteText writes
 * the fragment's format (values "%.0f" cannot build directly, huge,
 * infinite or NaN, go to that very call).  ResultSuccess,
 * ResultWriteFailed, or WriteText's ResultNoMemory; ResultNothing for a
 * fragment that is none of WordFragment's.  Inline, so that a call with a
 * constant fragment goes straight to its writer. */
static inline int32_t WriteWords(GerberWriter* writer, WordFragment fragment, const double* values) {
    switch (fragment) {
        case WordX: return WriteFragmentWords<WordX>(writer, values);
        case WordY: return WriteFragmentWords<WordY>(writer, values);
        case WordOperation: return WriteFragmentWords<WordOperation>(writer, values);
        case WordFlash: return WriteFragmentWords<WordFlash>(writer, values);
        case WordArc: return WriteFragmentWords<WordArc>(writer, values);
        case WordArcClockwise: return WriteFragmentWords<WordArcClockwise>(writer, values);
        case WordArcCounterclockwise: return WriteFragmentWords<WordArcCounterclockwise>(writer, values);
        case WordSelect: return WriteFragmentWords<WordSelect>(writer, values);
        default: return ResultNothing;
    }
}

/* Bytes of FormatFixed's text, terminator included: room for any double. */
#define FIXED_TEXT_SIZE 400

/* The value as "%f" writes it in the "C" locale, six decimals after a '.'
 * whatever the locale of the thread, into text (FIXED_TEXT_SIZE bytes, the
 * caller's); returns text. */
const char* FormatFixed(double value, char* text);

#endif
