/*
 * The host's filter interface: the records that a host passes to a file
 * filter's three exports, the row callback of raster loads, and the
 * exports themselves.  Fields are at fixed byte offsets (records packed to
 * 4 bytes); bytes that no field names are reserved and left as they are.
 * C linkage.
 */
#ifndef HOST_FILTERRECORDS_H
#define HOST_FILTERRECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define FR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define FR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Results of the three exports. */
#define FLT_SUCCESS 1
#define FLT_NOTHING 0 /* nothing drawable, or a malformed command */
#define FLT_NO_MEMORY -1
#define FLT_WRITE_FAILED -5
#define FLT_NOT_SUPPORTED -9 /* not Gerber text, or a mode not supported */
#define FLT_NO_DRAWING -13
#define FLT_OPEN_FAILED -14

#define FLT_FORMAT_GERBER 169
#define FLT_LOAD_RASTER 0
#define FLT_LOAD_VECTOR 1
#define FLT_SAVE_VECTOR 1

#pragma pack(push, 4)

/* A host record of which the filter copies the two integers at 4 and 8. */
typedef struct HostPairRecord {
    uint32_t reserved0; /* 0 */
    int32_t first;      /* 4 */
    int32_t second;     /* 8 */
} HostPairRecord;

typedef struct FileInfoRecord {
    uint32_t reserved0;       /* 0 */
    uint32_t format;          /* 4: 169 */
    uint8_t reserved8[1024];  /* 8 */
    int32_t width;            /* 1032 */
    int32_t height;           /* 1036 */
    int32_t bitsPerPixel;     /* 1040: 24 */
    uint8_t reserved1044[8];  /* 1044 */
    uint64_t imageSize;       /* 1052: height x bytes per line */
    uint16_t compression[20]; /* 1060: "None" */
    uint32_t flag1100;        /* 1100: 1 */
    uint32_t flag1104;        /* 1104: 1 */
    uint8_t reserved1108[8];  /* 1108 */
    int32_t hostFirst;        /* 1116 */
    int32_t hostSecond;       /* 1120 */
} FileInfoRecord;

typedef struct FilterInfoRecord {
    uint8_t reserved0[12];      /* 0 */
    int64_t fileHandle;         /* 12: open; read, never closed, by the filter */
    FileInfoRecord* info;       /* 20: filled by fltInfo */
    uint8_t reserved28[28];     /* 28 */
    const HostPairRecord* host; /* 56 */
    uint8_t reserved64[12];     /* 64 */
    int32_t width;              /* 76: requested, pixels */
    int32_t height;             /* 80 */
    int32_t sizeMode;           /* 84: other than 1 lets the kernel fit the size */
} FilterInfoRecord;

typedef struct LoadTargetRecord {
    uint8_t reserved0[68];  /* 0 */
    uint32_t field68;       /* 68: copied into the bitmap, then set to 1 */
    uint8_t reserved72[28]; /* 72 */
    int32_t hostFirst;      /* 100 */
    int32_t hostSecond;     /* 104 */
} LoadTargetRecord;

/* Receives one row of a raster load: flags 3, plus 4 on the first row and 8
 * on the last; returns 1 for the next row, anything else to stop. */
typedef int32_t (*RowCallback)(uint64_t hostValue, LoadTargetRecord* target, const uint8_t* row, int32_t flags,
                               int32_t rowNumber, int32_t rowCount, uint64_t userData);

typedef struct FilterLoadRecord {
    const char* fileName;       /* 0: UTF-8 path */
    LoadTargetRecord* target;   /* 8 */
    uint8_t reserved16[4];      /* 16 */
    RowCallback callback;       /* 20 */
    uint64_t userData;          /* 28 */
    uint8_t reserved36[28];     /* 36 */
    int32_t width;              /* 64: raster width, pixels */
    int32_t height;             /* 68 */
    uint64_t hostValue;         /* 72 */
    uint8_t reserved80[32];     /* 80 */
    int32_t renderOption;       /* 112: 1 asks for hard pixel edges */
    void* drawing;              /* 116: the caller's drawing (vector mode) */
    uint8_t reserved124[2076];  /* 124 */
    int32_t loadMode;           /* 2200: 0 raster, 1 vector */
    uint8_t reserved2204[12];   /* 2204 */
    const HostPairRecord* host; /* 2216 */
} FilterLoadRecord;

typedef struct FilterSaveRecord {
    const char* fileName;    /* 0 */
    uint8_t reserved8[88];   /* 8 */
    int32_t saveMode;        /* 96: only 1 */
    uint8_t reserved100[16]; /* 100 */
    void* drawing;           /* 116 */
} FilterSaveRecord;

/* Not part of the host toolkit's interface: the record of fltScale, a
 * fourth export that this project's own command-line host calls and the
 * toolkit never does.  It tells in what real unit a file's drawing
 * coordinates are, as the filter's reading of the file found them. */
#define FLT_UNIT_INCH 1
#define FLT_UNIT_MILLIMETRE 2

typedef struct FilterScaleRecord {
    const char* fileName; /* 0: the file's path, opened as fltLoad opens it */
    int32_t unit;         /* 8: out: FLT_UNIT_INCH or FLT_UNIT_MILLIMETRE, the unit in force at the file's end */
    int32_t reserved12;   /* 12 */
    double magnification; /* 16: out: the drawing's magnification at the file's end (1, 10, 100, ...) */
    double unitsPerInch;  /* 24: out: drawing units per inch, magnification x 1 or x 25.4 */
} FilterScaleRecord;

/* Not part of the host toolkit's interface either: the record of fltLoadView,
 * the load of this project's own.  It reads a file as fltLoad does, in one
 * of two views, and tells from the same reading in what real unit the
 * drawing's coordinates are.  The host's view is exactly what fltLoad
 * gives; the true view draws the board as the RS-274X format defines it. */
#define FLT_VIEW_HOST 0
#define FLT_VIEW_TRUE 1

typedef struct FilterViewRecord {
    int32_t view;              /* 0: in: FLT_VIEW_HOST or FLT_VIEW_TRUE */
    int32_t unit;              /* 4: out: FLT_UNIT_INCH or FLT_UNIT_MILLIMETRE, the unit in force at the file's end */
    double startMagnification; /* 8: in: the magnification the reading starts at; 0 or less: the view's own */
    double magnification;      /* 16: out: the drawing's magnification at the file's end */
    double unitsPerInch;       /* 24: out: drawing units per inch, magnification x 1 or x 25.4 */
} FilterViewRecord;

/* Not part of the host toolkit's interface either: the record of
 * fltSaveCheck, which tells how many objects of a drawing a save passes
 * over because a coordinate, size, radius or angle of theirs would not be
 * a finite number in the file (not finite in the drawing, or beyond what
 * the file's scale can hold).  fltSave and fltSaveView write the drawing
 * without them. */
typedef struct FilterSaveCheckRecord {
    void* drawing;                /* 0: in: the drawing to be saved */
    const FilterViewRecord* view; /* 8: in: null for fltSave's file; the view record of fltSaveView's */
    int64_t passedOver;           /* 16: out: objects the save passes over */
} FilterSaveCheckRecord;

#pragma pack(pop)

FR_STATIC_ASSERT(sizeof(void*) == 8, "the host records assume 64-bit pointers");
FR_STATIC_ASSERT(offsetof(HostPairRecord, first) == 4 && offsetof(HostPairRecord, second) == 8, "host pair");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, format) == 4, "info format");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, width) == 1032, "info width");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, height) == 1036, "info height");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, bitsPerPixel) == 1040, "info bits");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, imageSize) == 1052, "info size");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, compression) == 1060, "info compression");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, flag1100) == 1100, "info flag 1100");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, flag1104) == 1104, "info flag 1104");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, hostFirst) == 1116, "info host first");
FR_STATIC_ASSERT(offsetof(FileInfoRecord, hostSecond) == 1120, "info host second");
FR_STATIC_ASSERT(sizeof(FileInfoRecord) == 1124, "info record size");
FR_STATIC_ASSERT(offsetof(FilterInfoRecord, fileHandle) == 12, "info handle");
FR_STATIC_ASSERT(offsetof(FilterInfoRecord, info) == 20, "info record pointer");
FR_STATIC_ASSERT(offsetof(FilterInfoRecord, host) == 56, "info host record");
FR_STATIC_ASSERT(offsetof(FilterInfoRecord, width) == 76, "info requested width");
FR_STATIC_ASSERT(offsetof(FilterInfoRecord, height) == 80, "info requested height");
FR_STATIC_ASSERT(offsetof(FilterInfoRecord, sizeMode) == 84, "info size mode");
FR_STATIC_ASSERT(offsetof(LoadTargetRecord, field68) == 68, "target field 68");
FR_STATIC_ASSERT(offsetof(LoadTargetRecord, hostFirst) == 100, "target host first");
FR_STATIC_ASSERT(offsetof(LoadTargetRecord, hostSecond) == 104, "target host second");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, fileName) == 0, "load file name");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, target) == 8, "load target");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, callback) == 20, "load callback");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, userData) == 28, "load user data");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, width) == 64, "load width");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, height) == 68, "load height");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, hostValue) == 72, "load host value");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, renderOption) == 112, "load render option");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, drawing) == 116, "load drawing");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, loadMode) == 2200, "load mode");
FR_STATIC_ASSERT(offsetof(FilterLoadRecord, host) == 2216, "load host record");
FR_STATIC_ASSERT(offsetof(FilterSaveRecord, fileName) == 0, "save file name");
FR_STATIC_ASSERT(offsetof(FilterSaveRecord, saveMode) == 96, "save mode");
FR_STATIC_ASSERT(offsetof(FilterSaveRecord, drawing) == 116, "save drawing");
FR_STATIC_ASSERT(offsetof(FilterScaleRecord, unit) == 8, "scale unit");
FR_STATIC_ASSERT(offsetof(FilterScaleRecord, magnification) == 16, "scale magnification");
FR_STATIC_ASSERT(offsetof(FilterScaleRecord, unitsPerInch) == 24 && sizeof(FilterScaleRecord) == 32, "scale record");
FR_STATIC_ASSERT(offsetof(FilterViewRecord, view) == 0 && offsetof(FilterViewRecord, unit) == 4, "view in and unit");
FR_STATIC_ASSERT(offsetof(FilterViewRecord, startMagnification) == 8, "view start");
FR_STATIC_ASSERT(offsetof(FilterViewRecord, magnification) == 16, "view magnification");
FR_STATIC_ASSERT(offsetof(FilterViewRecord, unitsPerInch) == 24 && sizeof(FilterViewRecord) == 32, "view record");
FR_STATIC_ASSERT(offsetof(FilterSaveCheckRecord, view) == 8, "save check view");
FR_STATIC_ASSERT(offsetof(FilterSaveCheckRecord, passedOver) == 16 && sizeof(FilterSaveCheckRecord) == 24,
                 "save check record");

/* The filter's exports. */
int32_t fltInfo(FilterInfoRecord* record);
int32_t fltLoad(FilterLoadRecord* record);
int32_t fltSave(FilterSaveRecord* record);

typedef int32_t (*FltInfoFunction)(FilterInfoRecord*);
typedef int32_t (*FltLoadFunction)(FilterLoadRecord*);
typedef int32_t (*FltSaveFunction)(FilterSaveRecord*);

/* This project's extra export (see FilterScaleRecord); a host may do
 * without it. */
int32_t fltScale(FilterScaleRecord* record);
typedef int32_t (*FltScaleFunction)(FilterScaleRecord*);

/* This project's own load (see FilterViewRecord); a host may do without
 * it. */
int32_t fltLoadView(FilterLoadRecord* record, FilterViewRecord* view);
typedef int32_t (*FltLoadViewFunction)(FilterLoadRecord*, FilterViewRecord*);

/* This project's own save: the drawing as a standard RS-274X file in its
 * real unit, read from the unit and magnification of the view record (as
 * fltLoadView filled them); a host may do without it. */
int32_t fltSaveView(FilterSaveRecord* record, const FilterViewRecord* view);
typedef int32_t (*FltSaveViewFunction)(FilterSaveRecord*, const FilterViewRecord*);

/* This project's own check of a save (see FilterSaveCheckRecord); a host
 * may do without it. */
int32_t fltSaveCheck(FilterSaveCheckRecord* record);
typedef int32_t (*FltSaveCheckFunction)(FilterSaveCheckRecord*);

#ifdef __cplusplus
}
#endif

#endif
