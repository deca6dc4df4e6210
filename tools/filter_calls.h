// Calling the filter's exports as a host does: every record zeroed, then
// the fields the filter reads filled in.  The one place that fills the
// host's records, shared by gerbfilt, the tests and the fuzzers; each
// passes the export it calls, looked up in the plug-in (gerbfilt) or
// linked in (tests, fuzzers).
#ifndef TOOLS_FILTER_CALLS_H
#define TOOLS_FILTER_CALLS_H

#include <stdint.h>
#include <string.h>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"

namespace filtercalls {

// fltInfo on a file already open at width x height (0 or less: the
// filter's 400) in sizeMode (1 keeps the size, any other lets the kernel
// fit it), the host's pair of values to be copied into *out.  *out is
// zeroed first; the handle stays open.  fltInfo's result.
inline int32_t DescribeHandle(FltInfoFunction info, int64_t handle, int32_t width, int32_t height, int32_t sizeMode,
                              HostPairRecord host, FileInfoRecord* out) {
    memset(out, 0, sizeof *out);
    FilterInfoRecord record;
    memset(&record, 0, sizeof record);
    record.fileHandle = handle;
    record.info = out;
    record.host = &host;
    record.width = width;
    record.height = height;
    record.sizeMode = sizeMode;
    return info(&record);
}

// DescribeHandle on path, opened as a host opens it (text mode, read) and
// closed again; FLT_OPEN_FAILED, *out zeroed, when it does not open.
inline int32_t DescribeFile(FltInfoFunction info, const char* path, int32_t width, int32_t height, int32_t sizeMode,
                            HostPairRecord host, FileInfoRecord* out) {
    memset(out, 0, sizeof *out);
    int64_t handle = FileOpen(path, IK_OPEN_TEXT, IK_MODE_READ);
    if (handle == -1) return FLT_OPEN_FAILED;
    int32_t result = DescribeHandle(info, handle, width, height, sizeMode, host, out);
    FileClose(handle);
    return result;
}

// fltLoad of path in vector mode into the caller's drawing; its result.
inline int32_t LoadVector(FltLoadFunction load, const char* path, void* drawing) {
    FilterLoadRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = path;
    record.drawing = drawing;
    record.loadMode = FLT_LOAD_VECTOR;
    return load(&record);
}

// fltLoadView of path in vector mode into the caller's drawing, in the
// view and from the start magnification of *view, whose out fields are
// zeroed first and set by the load; its result.
inline int32_t LoadVectorView(FltLoadViewFunction load, const char* path, void* drawing, FilterViewRecord* view) {
    FilterLoadRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = path;
    record.drawing = drawing;
    record.loadMode = FLT_LOAD_VECTOR;
    view->unit = 0;
    view->magnification = 0;
    view->unitsPerInch = 0;
    return load(&record, view);
}

// fltLoad of path in raster mode at width x height into a zeroed target
// record that receives the host's pair of values; each row goes to
// callback with userData.  hardEdges asks for no anti-aliasing.
// fltLoad's result.
inline int32_t LoadRaster(FltLoadFunction load, const char* path, int32_t width, int32_t height, bool hardEdges,
                          RowCallback callback, uint64_t userData, HostPairRecord host) {
    LoadTargetRecord target;
    memset(&target, 0, sizeof target);
    FilterLoadRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = path;
    record.target = &target;
    record.callback = callback;
    record.userData = userData;
    record.width = width;
    record.height = height;
    record.renderOption = hardEdges ? 1 : 0;
    record.loadMode = FLT_LOAD_RASTER;
    record.host = &host;
    return load(&record);
}

// fltSave of the drawing to path as a vector drawing; its result.
inline int32_t SaveVector(FltSaveFunction save, const char* path, void* drawing) {
    FilterSaveRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = path;
    record.saveMode = FLT_SAVE_VECTOR;
    record.drawing = drawing;
    return save(&record);
}

// fltSaveCheck: how many objects of the drawing fltSave (view null) or
// fltSaveView (with view) passes over, into *passedOver; its result.
inline int32_t CheckSave(FltSaveCheckFunction check, void* drawing, const FilterViewRecord* view, int64_t* passedOver) {
    FilterSaveCheckRecord record;
    memset(&record, 0, sizeof record);
    record.drawing = drawing;
    record.view = view;
    int32_t result = check(&record);
    *passedOver = record.passedOver;
    return result;
}

// fltSaveView of the drawing to path in the unit and magnification of
// *view (as fltLoadView filled them); its result.
inline int32_t SaveVectorView(FltSaveViewFunction save, const char* path, void* drawing, const FilterViewRecord* view) {
    FilterSaveRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = path;
    record.saveMode = FLT_SAVE_VECTOR;
    record.drawing = drawing;
    return save(&record, view);
}

// fltScale of path into *out, zeroed first but for the file name; its
// result (the out fields are set only when it is 1).
inline int32_t LearnScale(FltScaleFunction scale, const char* path, FilterScaleRecord* out) {
    memset(out, 0, sizeof *out);
    out->fileName = path;
    return scale(out);
}

} // namespace filtercalls

#endif
