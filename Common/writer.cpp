/*
 * The RS-274X writer's driver: SaveDrawing copies the drawing, opens the
 * file, writes the header, two passes over the objects (object conversion,
 * convert.cpp) and the trailer; every byte through the output stream
 * (gerberwriter.cpp).
 *
 * What a saved file holds, from its first byte to its last:
 *   - the header.  The host's form: a G04 comment, FSLAX43Y43 (omitted
 *     leading zeros, absolute, four integer and three decimal digits),
 *     MOIN, ASAXBY, SFA1B1 and IPPOS.  The standard form: a G04 comment,
 *     FSLAX36Y36 with MOIN or FSLAX46Y46 with MOMM (six decimals of the
 *     file's unit, room for 1000 inches or 10 metres), and G01;
 *   - one %ADD circle declaration per distinct pen width or circle size, in
 *     the order first met (first pass over the objects);
 *   - per object, LPC/LPD when the polarity changes, G54 when the aperture
 *     changes, then its geometry: D01/D02/D03 blocks with modal
 *     coordinates (thousandths of an inch, or millionths of the file's
 *     unit), G75 arcs with G02/G03, G36/G37 regions (second pass);
 *   - the trailer, only when both passes succeeded: "%M02*%" in the host's
 *     form, the standard "M02*" in the other.
 * Every command begins with CR LF.  Nothing else is written: no G74,
 * step-and-repeat, macros or layer names.
 */
#include "writer.h"

#include <math.h>
#include <string.h>

#include "../host/FilterRecords.h"
#include "../host/ImagingKernel.h"
#include "../host/VectorKernel.h"
#include "convert.h"
#include "gerberwriter.h"
#include "results.h"

#define MODULE_TAG L"Common/writer"

/* Host open flags of the output file: read-write, create, truncate, text. */
#define OUTPUT_OPEN_FLAGS (IK_OPEN_TEXT | IK_OPEN_TRUNCATE | IK_OPEN_CREATE | IK_OPEN_READWRITE)

/* Writes the header of the writer's form as one fragment; WriteText's
 * result. */
static int32_t WriteHeader(GerberWriter* writer) {
    if (!writer->form.standard) {
        return WriteText(writer,
                         "G04 Vexmor Products RS-274X Output*\r\n\r\n%%FSLAX43Y43*%%\r\n%%MOIN*%%\r\n"
                         "%%ASAXBY*%%\r\n%%SFA1.000000B1.000000*%%\r\n%%IPPOS*%%\r\n");
    }
    if (writer->form.unit == FLT_UNIT_MILLIMETRE) {
        return WriteText(writer,
                         "G04 RS-274X written by gerbfilt, in millimetres*\r\n%%FSLAX46Y46*%%\r\n"
                         "%%MOMM*%%\r\nG01*\r\n");
    }
    return WriteText(writer,
                     "G04 RS-274X written by gerbfilt, in inches*\r\n%%FSLAX36Y36*%%\r\n%%MOIN*%%\r\n"
                     "G01*\r\n");
}

/* Writes the trailer of the writer's form; WriteText's result. */
static int32_t WriteTrailer(GerberWriter* writer) {
    if (!writer->form.standard) return WriteText(writer, "\r\n%%M02*%%\r\n");
    return WriteText(writer, "\r\nM02*\r\n");
}

/* The enumeration's callback: converts one object in the current pass. */
static int32_t VisitObject(void* unused, void* object, void* user) {
    (void)unused;
    return ConvertObject(static_cast<GerberWriter*>(user), object);
}

/* One pass over every object of the writer's copy; the enumeration's result
 * (1 when every visit gave 1). */
static int32_t RunPass(GerberWriter* writer) {
    return EnumerateObjects(&writer->drawing, VisitObject, writer, 0);
}

/*
 * Saves the drawing as an RS-274X file of the form.
 * Works on a copy of the drawing, released before returning; the caller's
 * drawing is only read.  Returns 1, the copy's result when it fails (no
 * file is made), -14 when the file cannot be opened, -5 when a write fails
 * (the last write-out of the bytes the kernel holds, before the file is
 * closed, included), or the first failing conversion's result.  A file
 * once opened stays, holding what was written before the failure; the
 * trailer is written only after both passes succeeded.
 */
static int32_t SaveDrawingInForm(void* drawing, const char* fileName, const WriterForm* form) {
    GerberWriter writer;
    memset(&writer, 0, sizeof writer);
    writer.form = *form;
    if (writer.form.standard) {
        // no current point until the first coordinates are written
        writer.outputX = NAN;
        writer.outputY = NAN;
    }

    int32_t result = InitDrawing(&writer.drawing);
    if (result != ResultSuccess) return result;
    result = CopyDrawing(&writer.drawing, drawing, 0);
    if (result != ResultSuccess) {
        // Whatever the failed copy holds (and the initialised state) goes.
        FreeDrawing(&writer.drawing);
        return result;
    }
    ViewDefaultA(&writer.drawing, nullptr, 0);
    ViewDefaultB(&writer.drawing, 0);

    writer.fileHandle = fileName != nullptr ? FileOpen(fileName, OUTPUT_OPEN_FLAGS, IK_MODE_WRITE) : -1;
    if (writer.fileHandle < 0) {
        FreeDrawing(&writer.drawing);
        return ResultOpenFailed;
    }

    result = WriteHeader(&writer);
    if (result == ResultSuccess) {
        writer.pass = 0;
        result = RunPass(&writer);
    }
    if (result == ResultSuccess) {
        writer.pass = 1;
        writer.selectedDCode = 0;
        result = RunPass(&writer);
        if (result == ResultSuccess) result = WriteTrailer(&writer);
    }

    // The kernel may still hold the last fragments; a save whose trailer
    // never reached the file is not a success.
    if (FileFlush(writer.fileHandle) < 0 && result == ResultSuccess) result = ResultWriteFailed;
    FileClose(writer.fileHandle);
    FreeDrawing(&writer.drawing);
    return result;
}

/* The form of a save: unit 0 for the host's, else the standard form in
 * that unit and magnification.  ResultSuccess, or ResultNotGerber for a
 * unit other than inch or millimetre or a magnification that is not a
 * finite number above 0. */
static int32_t MakeForm(int32_t unit, double magnification, WriterForm* form) {
    memset(form, 0, sizeof *form);
    if (unit == 0) {
        form->magnification = 1.0;
        form->outputScale = HOST_OUTPUT_SCALE;
        return ResultSuccess;
    }
    if (unit != FLT_UNIT_INCH && unit != FLT_UNIT_MILLIMETRE) return ResultNotGerber;
    if (!(magnification > 0.0) || !isfinite(magnification)) return ResultNotGerber;
    form->standard = 1;
    form->unit = unit;
    form->magnification = magnification;
    form->outputScale = STANDARD_OUTPUT_SCALE / magnification;
    return ResultSuccess;
}

int32_t SaveDrawing(void* drawing, const char* fileName) {
    WriterForm form;
    MakeForm(0, 0.0, &form);
    return SaveDrawingInForm(drawing, fileName, &form);
}

int32_t SaveDrawingInUnit(void* drawing, const char* fileName, int32_t unit, double magnification) {
    if (unit == 0) return ResultNotGerber;
    WriterForm form;
    int32_t result = MakeForm(unit, magnification, &form);
    if (result != ResultSuccess) return result;
    return SaveDrawingInForm(drawing, fileName, &form);
}

/* The count of CountPassedOver and the drawing it walks. */
struct PassedOverCount {
    void* drawing;
    double scale;
    int64_t count;
};

static int32_t CountObject(void* unused, void* object, void* user) {
    (void)unused;
    PassedOverCount* counting = static_cast<PassedOverCount*>(user);
    int32_t passedOver = 0;
    int32_t result = IsPassedOver(counting->drawing, object, counting->scale, &passedOver);
    counting->count += passedOver;
    return result;
}

int32_t CountPassedOver(void* drawing, int32_t unit, double magnification, int64_t* count) {
    *count = 0;
    WriterForm form;
    int32_t result = MakeForm(unit, magnification, &form);
    if (result != ResultSuccess) return result;
    PassedOverCount counting = {drawing, form.outputScale, 0};
    result = EnumerateObjects(drawing, CountObject, &counting, 0);
    *count = counting.count;
    return result;
}
