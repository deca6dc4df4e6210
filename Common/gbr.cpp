/*
 * The filter's entry points, fltInfo, fltLoad and fltSave, and the raster
 * delivery of a load.
 *
 * fltInfo describes a Gerber file as a 24-bit image: the same parse as a
 * load, with a drawing of its own and no objects built, only the note that
 * something drawable was met.  fltLoad reads a file into a drawing: the
 * caller's (vector mode), or one of the parse's own that is rendered into a
 * 24-bit bitmap whose rows go to the host's callback, last bitmap row first
 * (raster mode).  fltSave hands a drawing to the RS-274X writer.
 *
 * fltScale, fltLoadView and fltSaveView are this project's own exports,
 * which the host toolkit never calls.  fltScale runs the same parse as
 * fltInfo's, after which it reports the unit and magnification that the
 * reading ended with, so that a host can draw the drawing at its real size.
 * fltLoadView is fltLoad in a view of the caller's choice (the host's, or
 * the board as the format defines it) from a magnification of its choice,
 * and reports the same from that one reading.  fltSaveView is fltSave in
 * the drawing's real unit, by what fltLoadView reported.
 *
 * Only the exports are visible outside the library.  Everything a
 * call needs lives in its own frame; nothing is kept between calls.
 */
#include "gbr.h"

#include <stdint.h>

#include "../host/FilterRecords.h"
#include "../host/ImagingKernel.h"
#include "../host/VectorKernel.h"
#include "parser.h"
#include "results.h"
#include "rules.h"
#include "writer.h"

#define MODULE_TAG L"Common/gbr"

#define EXPORT extern "C" __attribute__((visibility("default")))

enum {
    DefaultImageSize = 400, /* a requested width or height of 0 or less */
    InfoBitsPerPixel = 24,
    BitmapRecordSize = 272,
    LoadOpenFlags = IK_OPEN_TEXT,
    LoadOpenMode = IK_MODE_READ,
    FirstRowFlag = 4,
    LastRowFlag = 8,
    EveryRowFlags = 3,
};

/* Bytes per line of a 24-bit image of the given width, rounded up to a
 * multiple of 4, computed on unsigned 32-bit values. */
static uint32_t BytesPerLine(int32_t width) {
    return ((static_cast<uint32_t>(width) * 24u + 31u) / 32u) * 4u;
}

/* Fills the host's description of the file from the final size. */
static void FillInfoRecord(FileInfoRecord* info, const HostPairRecord* host, int32_t width, int32_t height) {
    static const char compression[] = "None";
    info->format = FLT_FORMAT_GERBER;
    info->width = width;
    info->height = height;
    info->bitsPerPixel = InfoBitsPerPixel;
    info->imageSize = static_cast<uint64_t>(static_cast<uint32_t>(height)) * BytesPerLine(width);
    for (int32_t i = 0; i < 20; ++i) {
        info->compression[i] = i < 4 ? static_cast<uint16_t>(compression[i]) : 0;
    }
    info->flag1100 = 1;
    info->flag1104 = 1;
    if (host != nullptr) {
        info->hostFirst = host->first;
        info->hostSecond = host->second;
    }
}

/*
 * Describes the file on the host's open handle: parses it without building
 * objects (unless the size is to be fitted: the kernel can only fit the
 * size to a drawing that holds the artwork, so then the parse builds into
 * its own drawing, released at teardown) and, when it holds something
 * drawable, fills the FileInfoRecord
 * with a 24-bit image of the requested size (400 for a size not given,
 * handed to the kernel's FitSize unless the size mode is 1).  1, the
 * kernel's sizing result (the record is filled all the same), or the
 * parse's result (the record is left untouched).  The handle is read but
 * not closed; its position is put back as the caller had it.
 */
EXPORT int32_t fltInfo(FilterInfoRecord* record) {
    if (record == nullptr) return ResultNotGerber;
    int64_t handle = record->fileHandle;
    int64_t callerPosition = FileSeek(handle, 0, IK_SEEK_CURRENT);
    FileSeek(handle, 0, IK_SEEK_START);

    ParseContext context = {};
    context.ownsDrawing = 1;
    context.buildObjects = record->sizeMode != 1 ? 1 : 0;
    int32_t result = ParseGerber(&context, handle);
    if (result != ResultSuccess) {
        TearDownParse(&context);
        if (callerPosition >= 0) FileSeek(handle, callerPosition, IK_SEEK_START);
        return result;
    }

    int32_t width = record->width > 0 ? record->width : DefaultImageSize;
    int32_t height = record->height > 0 ? record->height : DefaultImageSize;
    if (record->sizeMode != 1) result = FitSize(context.drawing, record->sizeMode, &width, &height);
    TearDownParse(&context);
    if (callerPosition >= 0) FileSeek(handle, callerPosition, IK_SEEK_START);

    if (record->info != nullptr) FillInfoRecord(record->info, record->host, width, height);
    return result;
}

/*
 * Copies the caller's drawing into kept, a handle of the load's own, so
 * that a load that fails can put it back.  1, or the kernel's result (kept
 * then holds nothing).
 */
static int32_t KeepDrawing(DrawingHandle* kept, DrawingHandle* drawing) {
    int32_t result = InitDrawing(kept);
    if (result == ResultSuccess) result = CopyDrawing(kept, drawing, 0);
    if (result != ResultSuccess) FreeDrawing(kept);
    return result;
}

/*
 * Puts back into the caller's drawing what it held before a failed load:
 * the load's objects are released first, so that the copy finds the memory
 * they held.  The handle's fields outside the kernel's own are not touched.
 */
static void RestoreDrawing(DrawingHandle* drawing, DrawingHandle* kept) {
    FreeDrawing(drawing);
    if (InitDrawing(drawing) == ResultSuccess) CopyDrawing(drawing, kept, 0);
}

/* The unit and magnification that the state holds at the file's end, and
 * drawing units per inch from them, into the record's out fields.  The
 * records are packed to 4 bytes, so their doubles are stored through the
 * record, never through a pointer of their own (which may be misaligned). */
template <typename Record>
static void NoteScale(const GraphicsState* state, Record* record) {
    int32_t inch = state->unit == FLT_UNIT_INCH;
    record->unit = state->unit;
    record->magnification = state->magnification;
    record->unitsPerInch = state->magnification * (inch ? 1.0 : 25.4);
}

/*
 * The one reading of a named file that every load shares: opens it as a
 * load opens it (text mode, read), runs the context's parse on it and
 * closes it.  *opened says whether it opened; the parse's result, or
 * ResultOpenFailed when it did not open.
 */
static int32_t ParseNamedFile(ParseContext* context, const char* fileName, int32_t* opened) {
    int64_t handle = fileName != nullptr ? FileOpen(fileName, LoadOpenFlags, LoadOpenMode) : -1;
    *opened = handle != -1;
    if (handle == -1) return ResultOpenFailed;
    int32_t result = ParseGerber(context, handle);
    FileClose(handle);
    return result;
}

/*
 * Loads the named file by the given rules: fltLoad and fltLoadView.
 * Vector mode (1) adds the file's objects to the caller's drawing, whose
 * word at 992 keeps its earlier value; raster mode (0) renders a drawing of
 * the load's own into a bitmap and hands its rows to the callback.  1 (or
 * the view reset's result, or the callback's last result); -9 for another
 * mode, or a raster load without a target record or callback; -13 for
 * vector mode without a drawing; -14 when the file does not open;
 * otherwise the parse's result.  When the parse succeeds and view is not
 * null, its out fields get the unit and magnification of the file's end
 * (before the rows of a raster load go out).
 *
 * A vector load that ends with a negative result (memory, the budget
 * included, or a kernel failure) leaves the caller's drawing as it was: it
 * is copied before the parse and put back after it.
 *
 * Raster mode does not call PrepareLoadTarget on its own drawing: the
 * drawing is fresh, released before the rows go out, and never seen by the
 * caller.
 */
static int32_t LoadFile(FilterLoadRecord* record, const ReadingRules* rules, FilterViewRecord* view) {
    ParseContext context = {};
    context.state.rules = *rules;
    DrawingHandle* drawing = nullptr;
    uint64_t savedWord = 0;
    switch (record->loadMode) {
        case FLT_LOAD_VECTOR:
            if (record->drawing == nullptr) return ResultNoDrawing;
            drawing = static_cast<DrawingHandle*>(record->drawing);
            savedWord = drawing->loadWord;
            context.ownsDrawing = 0;
            context.drawing = drawing;
            break;
        case FLT_LOAD_RASTER:
            if (record->target == nullptr || record->callback == nullptr) return ResultNotGerber;
            context.ownsDrawing = 1;
            break;
        default: return ResultNotGerber;
    }

    /* what the caller's drawing holds before the load, put back when the
     * load ends with a negative result */
    DrawingHandle before = {};
    if (drawing != nullptr) {
        PrepareLoadTarget(drawing, 0);
        int32_t kept = KeepDrawing(&before, drawing);
        if (kept != ResultSuccess) {
            drawing->loadWord = savedWord;
            return kept;
        }
    }
    context.buildObjects = 1;
    int32_t opened = 0;
    int32_t result = ParseNamedFile(&context, record->fileName, &opened);
    if (!opened) {
        if (drawing != nullptr) {
            drawing->loadWord = savedWord;
            FreeDrawing(&before);
        }
        return ResultOpenFailed;
    }

    if (result != ResultSuccess) {
        if (drawing != nullptr) {
            drawing->loadWord = savedWord;
            context.drawing = nullptr;
        }
        TearDownParse(&context);
        if (drawing != nullptr) {
            if (result < 0) RestoreDrawing(drawing, &before);
            FreeDrawing(&before);
        }
        return result;
    }
    if (view != nullptr) NoteScale(&context.state, view);
    if (drawing == nullptr) return RenderDrawing(record, &context);

    FreeDrawing(&before);
    drawing->loadWord = savedWord;
    ViewDefaultA(drawing, nullptr, 0);
    ViewDefaultB(drawing, 0);
    result = ViewDefaultC(drawing, 0);
    context.drawing = nullptr;
    TearDownParse(&context);
    return result;
}

/* Loads the named file in the host's view (see LoadFile). */
EXPORT int32_t fltLoad(FilterLoadRecord* record) {
    if (record == nullptr) return ResultNotGerber;
    ReadingRules rules = RulesOfView(FLT_VIEW_HOST, 1.0);
    return LoadFile(record, &rules, nullptr);
}

/*
 * Loads the named file in the view that the view record asks for, from its
 * start magnification, and fills the record's out fields from the same
 * reading (see LoadFile).  The host's view from 1 is exactly fltLoad.  -9
 * without either record.
 */
EXPORT int32_t fltLoadView(FilterLoadRecord* record, FilterViewRecord* view) {
    if (record == nullptr || view == nullptr) return ResultNotGerber;
    ReadingRules rules = RulesOfView(view->view, view->startMagnification);
    return LoadFile(record, &rules, view);
}

/*
 * The unit and magnification of the named file's reading in the host's
 * view, without objects: the reading of every load (ParseNamedFile), on a
 * drawing of its own that is only noted as drawn, as fltInfo's parse.
 * fltLoadView reports the same from the load itself; this is for hosts
 * that ask without loading.  1 with the record's out fields set; -9
 * without a record; -14 when the file does not open; otherwise the
 * parse's result, the out fields untouched.
 */
EXPORT int32_t fltScale(FilterScaleRecord* record) {
    if (record == nullptr) return ResultNotGerber;
    ParseContext context = {};
    context.state.rules = RulesOfView(FLT_VIEW_HOST, 1.0);
    context.ownsDrawing = 1;
    context.buildObjects = 0;
    int32_t opened = 0;
    int32_t result = ParseNamedFile(&context, record->fileName, &opened);
    if (result == ResultSuccess) NoteScale(&context.state, record);
    TearDownParse(&context);
    return result;
}

/* Writes the drawing as an RS-274X file: the writer's result; -9 for a save
 * mode other than 1, -13 without a drawing. */
EXPORT int32_t fltSave(FilterSaveRecord* record) {
    if (record == nullptr) return ResultNotGerber;
    if (record->saveMode != FLT_SAVE_VECTOR) return ResultNotGerber;
    if (record->drawing == nullptr) return ResultNoDrawing;
    return SaveDrawing(record->drawing, record->fileName);
}

/*
 * Writes the drawing as a standard RS-274X file in the real unit that the
 * view record gives (its unit and magnification, as fltLoadView filled
 * them): the writer's result; -9 without a view record, for a save mode
 * other than 1, a unit other than inch or millimetre or a magnification that
 * is not a finite number above 0; -13 without a drawing.
 */
EXPORT int32_t fltSaveView(FilterSaveRecord* record, const FilterViewRecord* view) {
    if (record == nullptr || view == nullptr) return ResultNotGerber;
    if (record->saveMode != FLT_SAVE_VECTOR) return ResultNotGerber;
    if (record->drawing == nullptr) return ResultNoDrawing;
    return SaveDrawingInUnit(record->drawing, record->fileName, view->unit, view->magnification);
}

/*
 * Counts the objects that fltSave (no view record) or fltSaveView (the view
 * record given) would pass over as not writable: 1; -13 without a drawing;
 * -9 without a record or for a view that fltSaveView refuses; the kernel's
 * result when an object's record cannot be had.
 */
EXPORT int32_t fltSaveCheck(FilterSaveCheckRecord* record) {
    if (record == nullptr) return ResultNotGerber;
    record->passedOver = 0;
    if (record->drawing == nullptr) return ResultNoDrawing;
    const FilterViewRecord* view = record->view;
    // counted into a local: the packed record's 64-bit field may be misaligned
    int64_t passedOver = 0;
    int32_t result = CountPassedOver(record->drawing, view != nullptr ? view->unit : 0,
                                     view != nullptr ? view->magnification : 0.0, &passedOver);
    record->passedOver = passedOver;
    return result;
}

/*
 * Renders the parsed drawing into a 24-bit bitmap of the record's size,
 * tears the parse down, and delivers the rows.  The context is torn down on
 * every path; the bitmap, its description and device context are released
 * before returning.  DeliverRows' result; -1 without memory for the
 * description or without a device context; the kernel's result when the
 * pixels cannot be allocated, or a negative result of the painting (an
 * object the kernel had no memory for; no rows go out then).
 */
int32_t RenderDrawing(FilterLoadRecord* record, ParseContext* context) {
    int32_t width = record->width;
    int32_t height = record->height;
    LoadTargetRecord* target = record->target;

    BitmapDescription* bitmap = static_cast<BitmapDescription*>(AllocBlock(1, BitmapRecordSize, TAG_LINE));
    if (bitmap == nullptr) {
        TearDownParse(context);
        return ResultNoMemory;
    }
    BitmapInit(bitmap, BitmapRecordSize, width, height, InfoBitsPerPixel);
    bitmap->hostField = target->field68;
    int32_t result = BitmapAllocate(bitmap, 1);
    if (result != ResultSuccess) {
        TearDownParse(context);
        FreeBlock(bitmap, TAG_LINE);
        return result;
    }
    void* deviceContext = BitmapCreateDC(bitmap);
    if (deviceContext == nullptr) {
        TearDownParse(context);
        BitmapFree(bitmap);
        FreeBlock(bitmap, TAG_LINE);
        return ResultNoMemory;
    }
    BitmapFill(bitmap, 0);

    DrawingHandle* drawing = static_cast<DrawingHandle*>(context->drawing);
    ViewDefaultA(drawing, nullptr, 0);
    ViewDefaultB(drawing, 0);
    ViewDefaultC(drawing, 0);
    drawing->viewLeft = 0;
    drawing->viewTop = 0;
    drawing->viewRight = width;
    drawing->viewBottom = height;
    const int32_t origin[2] = {0, 0};
    SetViewPoint(drawing, origin);
    if (record->renderOption == 1) drawing->renderFlag = 1;
    int32_t painted = PaintDrawing(deviceContext, drawing, 1);
    BitmapDeleteDC(deviceContext);
    TearDownParse(context);
    if (painted < 0) {
        /* the picture lacks what the kernel had no memory for */
        BitmapFree(bitmap);
        FreeBlock(bitmap, TAG_LINE);
        return painted;
    }

    if (record->host != nullptr) {
        target->hostFirst = record->host->first;
        target->hostSecond = record->host->second;
    }
    target->field68 = 1;
    result = DeliverRows(record->hostValue, target, bitmap, record->callback, record->userData);
    BitmapFree(bitmap);
    FreeBlock(bitmap, TAG_LINE);
    return result;
}

/*
 * Hands the bitmap's rows to the callback one at a time, from the bitmap's
 * last row to its first, numbered 0, 1, 2, ... in that order, with flags 3,
 * plus 4 on the first row delivered and 8 on the last.  The row buffer is
 * the function's own.  1 when every row was taken (and for a bitmap without
 * rows), the callback's result when it stopped the delivery, -1 without
 * memory for the row buffer.
 */
int32_t DeliverRows(uint64_t hostValue, LoadTargetRecord* target, void* bitmap, RowCallback callback,
                    uint64_t userData) {
    const BitmapDescription* description = static_cast<const BitmapDescription*>(bitmap);
    int32_t bytesPerLine = description->bytesPerLine;
    int32_t height = description->height;
    if (bytesPerLine < 0) bytesPerLine = 0;
    size_t rowSize = bytesPerLine > 0 ? static_cast<size_t>(bytesPerLine) : 1;
    uint8_t* row = static_cast<uint8_t*>(AllocBlock(1, rowSize, TAG_LINE));
    if (row == nullptr) return ResultNoMemory;
    if (callback == nullptr) height = 0;

    BitmapAccess(bitmap);
    int32_t result = ResultSuccess;
    for (int32_t i = 0; i < height; ++i) {
        BitmapGetRow(bitmap, row, height - 1 - i, bytesPerLine);
        int32_t flags = EveryRowFlags;
        if (i == 0) flags |= FirstRowFlag;
        if (i == height - 1) flags |= LastRowFlag;
        result = callback(hostValue, target, row, flags, i, 1, userData);
        if (result != ResultSuccess) break;
    }
    BitmapRelease(bitmap);
    FreeBlock(row, TAG_LINE);
    return result;
}
