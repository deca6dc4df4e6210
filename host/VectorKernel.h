/*
 * VectorKernel: the host toolkit's library of vector drawings, made of
 * layers of typed objects drawn with pens and brushes.
 *
 * A drawing is a 1036-byte handle record that the caller owns; InitDrawing
 * sets it up and FreeDrawing releases what it holds (not the record).  The
 * kernel keeps its own state behind the pointer at offset 0 and never uses
 * the bytes that a filter writes: the view rectangle at 16..31 (read when
 * rendering), the render flag at 532..535 and the word at 992..999.
 *
 * Objects are described by packed records that begin with their size and
 * type; AddObject copies a record in (arrays included), GetObjectData copies
 * it out again (arrays freshly allocated, released by FreeObjectData).
 * Angles are degrees from the positive x axis towards the positive y axis;
 * a sweep runs from the start angle towards larger angles.
 *
 * Results are 1 for success; other values are failures.  C linkage.
 */
#ifndef HOST_VECTORKERNEL_H
#define HOST_VECTORKERNEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define VK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define VK_RESULT_OK 1
#define VK_RESULT_FAILED 0 /* bad argument or unknown object */
#define VK_RESULT_NO_MEMORY -1

#pragma pack(push, 4)

/* ---- Drawing handle ------------------------------------------------- */

typedef struct DrawingHandle {
    void* state;              /* 0: the kernel's own state; null before InitDrawing */
    uint8_t reserved8[8];     /* 8 */
    int32_t viewLeft;         /* 16: view rectangle, pixels */
    int32_t viewTop;          /* 20 */
    int32_t viewRight;        /* 24 */
    int32_t viewBottom;       /* 28 */
    uint8_t reserved32[500];  /* 32 */
    uint32_t renderFlag;      /* 532: 1 turns anti-aliasing off */
    uint8_t reserved536[456]; /* 536 */
    uint64_t loadWord;        /* 992: the reader's word (8194 while a file is read) */
    uint8_t reserved1000[36]; /* 1000 */
} DrawingHandle;

/* ---- Points, layers, pens, brushes ------------------------------------ */

typedef struct VectorPoint {
    double x;          /* 0 */
    double y;          /* 8 */
    double z;          /* 16: 0, or an angle in degrees in a rotation record */
    uint32_t reserved; /* 24: 0 */
} VectorPoint;

typedef struct LayerDescriptor {
    uint32_t recordSize; /* 0: 144 */
    uint16_t name[64];   /* 4: 16-bit characters, zero-terminated */
    uint32_t flags0;     /* 132 */
    uint32_t flags1;     /* 136 */
    uint32_t flags2;     /* 140 */
} LayerDescriptor;

typedef struct PenDescriptor {
    uint32_t recordSize;    /* 0: 68 */
    uint32_t style;         /* 4 */
    int32_t widthX;         /* 8: drawing units */
    int32_t widthY;         /* 12 */
    uint32_t colour;        /* 16: 0x00BBGGRR */
    uint8_t reserved20[44]; /* 20 */
    uint32_t tail;          /* 64 */
} PenDescriptor;

#define VK_BRUSH_NONE 1 /* a brush of this style paints nothing */

typedef struct BrushDescriptor {
    uint32_t recordSize;     /* 0: 236 */
    uint32_t kind;           /* 4 */
    uint32_t style;          /* 8: 0 filled, 1 none */
    uint32_t colour;         /* 12: 0x00BBGGRR */
    uint64_t hatch;          /* 16 */
    uint8_t reserved24[212]; /* 24 */
} BrushDescriptor;

typedef struct PenInfo {
    uint32_t style;  /* 0 */
    int32_t widthX;  /* 4 */
    int32_t widthY;  /* 8 */
    uint32_t colour; /* 12 */
} PenInfo;

typedef struct BrushInfo {
    uint32_t style;  /* 0: 1 paints nothing */
    uint32_t colour; /* 4 */
    uint64_t hatch;  /* 8 */
} BrushInfo;

/* Point kinds of a path: 6 or 7 start a figure; 2 or 3 end a straight line
 * at the point; 4 or 5 make the point and the next two the controls and end
 * of a cubic Bezier segment from the previous point. */
#define VK_KIND_LINE 2
#define VK_KIND_LINE_CLOSE 3
#define VK_KIND_BEZIER 4
#define VK_KIND_BEZIER_CLOSE 5
#define VK_KIND_MOVE 6
#define VK_KIND_MOVE_ALT 7

typedef struct KernelPath {
    int32_t count;       /* 0: points */
    VectorPoint* points; /* 4 */
    uint8_t* kinds;      /* 12: one kind byte per point */
} KernelPath;

/* ---- Object records, types 1 to 19 ------------------------------------- */

/* The object types: the type word of every record and the type argument of
 * AddObject, GetObjectData, FreeObjectData and SetObjectData. */
typedef enum VectorObjectType {
    VK_OBJECT_POINT = 1,      /* PointObject */
    VK_OBJECT_LINE = 2,       /* LineObject */
    VK_OBJECT_RECTANGLE = 3,  /* RectangleObject */
    VK_OBJECT_POLYLINE = 4,   /* PolylineObject */
    VK_OBJECT_POLYBEZIER = 5, /* PolyBezierObject */
    VK_OBJECT_POLYGON = 6,    /* PolygonObject */
    VK_OBJECT_ELLIPSE = 7,    /* EllipseObject */
    VK_OBJECT_CIRCLE = 8,     /* CircleObject */
    VK_OBJECT_ARC = 9,        /* ArcObject */
    VK_OBJECT_FIGURE = 10,    /* FigureObject */
    VK_OBJECT_PIE = 11,       /* PieObject */
    VK_OBJECT_CHORD = 12,     /* ChordObject; fetched as a pie */
    VK_OBJECT_PATH = 13,      /* PathObject */
    VK_OBJECT_SYMBOL = 14,    /* SymbolObject */
    VK_OBJECT_GUIDE = 15,     /* MarkerObject: the three non-printing */
    VK_OBJECT_NOTE = 16,      /*   markers, never painted or written */
    VK_OBJECT_ANCHOR = 17,
    VK_OBJECT_CLOSED_POLYLINE = 18,    /* ClosedPolylineObject */
    VK_OBJECT_CLOSED_BEZIER = 19,      /* ClosedBezierObject */
    VK_OBJECT_FIRST = VK_OBJECT_POINT, /* every type lies in FIRST..LAST */
    VK_OBJECT_LAST = VK_OBJECT_CLOSED_BEZIER
} VectorObjectType;

#define VK_OBJECT_HEADER           \
    uint32_t recordSize;   /* 0 */ \
    uint32_t type;         /* 4 */ \
    uint8_t reserved8[24]; /* 8 */

/* The fields that every record starts with. */
typedef struct ObjectDescriptor {
    VK_OBJECT_HEADER
} ObjectDescriptor;

/* 1: a dot of the pen's size. */
typedef struct PointObject {
    VK_OBJECT_HEADER
    VectorPoint point; /* 32 */
    PenDescriptor pen; /* 60 */
} PointObject;

/* 2 */
typedef struct LineObject {
    VK_OBJECT_HEADER
    VectorPoint first;  /* 32 */
    VectorPoint second; /* 60 */
    PenDescriptor pen;  /* 88 */
} LineObject;

/* 3: axis-aligned, by two opposite corners. */
typedef struct RectangleObject {
    VK_OBJECT_HEADER
    VectorPoint first;     /* 32 */
    VectorPoint second;    /* 60 */
    PenDescriptor pen;     /* 88 */
    BrushDescriptor brush; /* 156 */
} RectangleObject;

/* 4: an open chain of straight lines. */
typedef struct PolylineObject {
    VK_OBJECT_HEADER
    VectorPoint* points; /* 32 */
    int32_t count;       /* 40 */
    PenDescriptor pen;   /* 44 */
} PolylineObject;

/* 5: cubic Bezier segments: point 0, then three points per segment. */
typedef struct PolyBezierObject {
    VK_OBJECT_HEADER
    VectorPoint* points; /* 32 */
    int32_t count;       /* 40 */
    PenDescriptor pen;   /* 44 */
} PolyBezierObject;

/* 6: a closed chain, filled with the non-zero winding rule. */
typedef struct PolygonObject {
    VK_OBJECT_HEADER
    VectorPoint* points;   /* 32 */
    int32_t count;         /* 40 */
    PenDescriptor pen;     /* 44 */
    BrushDescriptor brush; /* 112 */
    uint32_t fillFlag;     /* 348 */
} PolygonObject;

/* 7: axis-aligned. */
typedef struct EllipseObject {
    VK_OBJECT_HEADER
    VectorPoint centre;    /* 32 */
    PenDescriptor pen;     /* 60 */
    BrushDescriptor brush; /* 128 */
    double radiusX;        /* 364 */
    double radiusY;        /* 372 */
} EllipseObject;

/* 8 */
typedef struct CircleObject {
    VK_OBJECT_HEADER
    VectorPoint centre;    /* 32 */
    PenDescriptor pen;     /* 60 */
    BrushDescriptor brush; /* 128 */
    double radius;         /* 364 */
} CircleObject;

/* 9: an open circular arc. */
typedef struct ArcObject {
    VK_OBJECT_HEADER
    VectorPoint centre; /* 32 */
    PenDescriptor pen;  /* 60 */
    double radius;      /* 128 */
    double startAngle;  /* 136 */
    double sweepAngle;  /* 144 */
} ArcObject;

/* 10: a free-form figure given as a path (points and kinds as in a
 * KernelPath); GetObjectPath hands the same path back. */
typedef struct FigureObject {
    VK_OBJECT_HEADER
    VectorPoint* points;   /* 32 */
    int32_t count;         /* 40 */
    uint8_t* kinds;        /* 44: one byte per point */
    uint8_t reserved52[8]; /* 52 */
    PenDescriptor pen;     /* 60 */
} FigureObject;

/* 11: an arc closed through its centre.  12: an arc closed by the straight
 * line between its ends (a circular segment). */
typedef struct PieObject {
    VK_OBJECT_HEADER
    VectorPoint centre;    /* 32 */
    PenDescriptor pen;     /* 60 */
    BrushDescriptor brush; /* 128 */
    double radius;         /* 364 */
    double startAngle;     /* 372 */
    double sweepAngle;     /* 380 */
} PieObject;
typedef PieObject ChordObject;

/* 13: figures of lines and Bezier segments; kinds 3 and 5 also close the
 * figure back to its start. */
typedef struct PathObject {
    VK_OBJECT_HEADER
    VectorPoint* points; /* 32 */
    int32_t count;       /* 40 */
    uint8_t* kinds;      /* 44 */
    PenDescriptor pen;   /* 52 */
} PathObject;

/* 14: a regular polygon symbol of `sides` corners (3 to 360) and circum-
 * radius `size` about `centre`, first corner towards positive x.
 * GetObjectPath gives its closed outline only when bit 0x20 of `flags` is
 * set and `size` is not negative. */
#define VK_SYMBOL_OUTLINE 0x20
typedef struct SymbolObject {
    VK_OBJECT_HEADER
    VectorPoint centre;    /* 32 */
    int32_t sides;         /* 60 */
    uint32_t reserved64;   /* 64 */
    uint32_t flags;        /* 68 */
    double size;           /* 72 */
    uint8_t reserved80[8]; /* 80 */
    PenDescriptor pen;     /* 88 */
} SymbolObject;

/* 15, 16, 17: non-printing markers (guides, notes, anchors): kept, copied
 * and enumerated, never painted or written. */
typedef struct MarkerObject {
    VK_OBJECT_HEADER
    VectorPoint point; /* 32 */
    PenDescriptor pen; /* 60 */
} MarkerObject;

/* 18: a closed chain of straight lines; 19: a closed chain of cubic Bezier
 * segments (point 0, then three points per segment).  BuildPath makes the
 * figure, closing line included. */
typedef struct ClosedPolylineObject {
    VK_OBJECT_HEADER
    VectorPoint* points; /* 32 */
    int32_t count;       /* 40 */
    PenDescriptor pen;   /* 44 */
} ClosedPolylineObject;
typedef ClosedPolylineObject ClosedBezierObject;

#pragma pack(pop)

/* Record sizes. */
#define VK_SIZE_POINT 128
#define VK_SIZE_LINE 156
#define VK_SIZE_RECTANGLE 392
#define VK_SIZE_POLYLINE 112
#define VK_SIZE_POLYBEZIER 112
#define VK_SIZE_POLYGON 352
#define VK_SIZE_ELLIPSE 380
#define VK_SIZE_CIRCLE 372
#define VK_SIZE_ARC 152
#define VK_SIZE_FIGURE 128
#define VK_SIZE_PIE 388
#define VK_SIZE_CHORD 388
#define VK_SIZE_PATH 120
#define VK_SIZE_SYMBOL 156
#define VK_SIZE_MARKER 128
#define VK_SIZE_CLOSEDPOLYLINE 112
#define VK_SIZE_CLOSEDBEZIER 112
/* Large enough for any object record. */
#define VK_MAX_RECORD 392

/* ---- Object references -------------------------------------------------
 * The object pointer that AddObject and the EnumerateObjects visitor hand
 * out, and that GetObjectData, SetObjectData, RotateObject and
 * GetObjectPath take back, points at a head of the kernel's: its 4 bytes
 * at offset 0 are the kernel's own, the uint32 at offset 4 is the object's
 * type (VectorObjectType).  A caller may read the type there (the writer
 * and the tools tell objects apart by it before they fetch the record);
 * nothing else of the head is the caller's, and none of it is to be
 * written.  The head is 4-aligned. */
typedef struct ObjectReference {
    uint32_t kernelWord; /* 0: the kernel's */
    uint32_t type;       /* 4: the object's type, VK_OBJECT_FIRST to VK_OBJECT_LAST */
} ObjectReference;

/* The type of the object an object pointer of the kernel refers to. */
static inline uint32_t ObjectTypeOf(const void* object) {
    return ((const ObjectReference*)object)->type;
}

/* Room for the record of any object type, as GetObjectData fills it; the
 * member to read is the one of the record's type. */
typedef union ObjectRecord {
    ObjectDescriptor header;      /* size and type of every record */
    PointObject point;            /* VK_OBJECT_POINT */
    LineObject line;              /* VK_OBJECT_LINE */
    RectangleObject rectangle;    /* VK_OBJECT_RECTANGLE */
    PolylineObject polyline;      /* VK_OBJECT_POLYLINE */
    PolyBezierObject polyBezier;  /* VK_OBJECT_POLYBEZIER */
    PolygonObject polygon;        /* VK_OBJECT_POLYGON */
    EllipseObject ellipse;        /* VK_OBJECT_ELLIPSE */
    CircleObject circle;          /* VK_OBJECT_CIRCLE */
    ArcObject arc;                /* VK_OBJECT_ARC */
    FigureObject figure;          /* VK_OBJECT_FIGURE */
    PieObject pie;                /* VK_OBJECT_PIE and VK_OBJECT_CHORD */
    PathObject path;              /* VK_OBJECT_PATH */
    SymbolObject symbol;          /* VK_OBJECT_SYMBOL */
    MarkerObject marker;          /* VK_OBJECT_GUIDE, _NOTE and _ANCHOR */
    ClosedPolylineObject closed;  /* VK_OBJECT_CLOSED_POLYLINE and _BEZIER */
    uint8_t bytes[VK_MAX_RECORD]; /* the largest record */
} ObjectRecord;

VK_STATIC_ASSERT(sizeof(DrawingHandle) == 1036, "drawing handle size");
VK_STATIC_ASSERT(offsetof(DrawingHandle, viewLeft) == 16, "view rectangle");
VK_STATIC_ASSERT(offsetof(DrawingHandle, renderFlag) == 532, "render flag");
VK_STATIC_ASSERT(offsetof(DrawingHandle, loadWord) == 992, "load word");
VK_STATIC_ASSERT(sizeof(VectorPoint) == 28, "point size");
VK_STATIC_ASSERT(offsetof(VectorPoint, z) == 16, "point z");
VK_STATIC_ASSERT(offsetof(VectorPoint, reserved) == 24, "point tail");
VK_STATIC_ASSERT(sizeof(LayerDescriptor) == 144, "layer size");
VK_STATIC_ASSERT(offsetof(LayerDescriptor, name) == 4, "layer name");
VK_STATIC_ASSERT(offsetof(LayerDescriptor, flags0) == 132, "layer flags");
VK_STATIC_ASSERT(offsetof(LayerDescriptor, flags1) == 136, "layer flags");
VK_STATIC_ASSERT(offsetof(LayerDescriptor, flags2) == 140, "layer flags");
VK_STATIC_ASSERT(sizeof(PenDescriptor) == 68, "pen size");
VK_STATIC_ASSERT(offsetof(PenDescriptor, style) == 4, "pen style");
VK_STATIC_ASSERT(offsetof(PenDescriptor, widthX) == 8, "pen width x");
VK_STATIC_ASSERT(offsetof(PenDescriptor, widthY) == 12, "pen width y");
VK_STATIC_ASSERT(offsetof(PenDescriptor, colour) == 16, "pen colour");
VK_STATIC_ASSERT(offsetof(PenDescriptor, tail) == 64, "pen tail");
VK_STATIC_ASSERT(sizeof(BrushDescriptor) == 236, "brush size");
VK_STATIC_ASSERT(offsetof(BrushDescriptor, kind) == 4, "brush kind");
VK_STATIC_ASSERT(offsetof(BrushDescriptor, style) == 8, "brush style");
VK_STATIC_ASSERT(offsetof(BrushDescriptor, colour) == 12, "brush colour");
VK_STATIC_ASSERT(offsetof(BrushDescriptor, hatch) == 16, "brush hatch");
VK_STATIC_ASSERT(sizeof(PenInfo) == 16, "pen info");
VK_STATIC_ASSERT(offsetof(PenInfo, widthX) == 4, "pen info width x");
VK_STATIC_ASSERT(offsetof(PenInfo, colour) == 12, "pen info colour");
VK_STATIC_ASSERT(sizeof(BrushInfo) == 16, "brush info");
VK_STATIC_ASSERT(offsetof(BrushInfo, colour) == 4, "brush info colour");
VK_STATIC_ASSERT(offsetof(BrushInfo, hatch) == 8, "brush info hatch");
VK_STATIC_ASSERT(sizeof(KernelPath) == 20, "path size");
VK_STATIC_ASSERT(offsetof(KernelPath, points) == 4, "path points");
VK_STATIC_ASSERT(offsetof(KernelPath, kinds) == 12, "path kinds");

VK_STATIC_ASSERT(offsetof(ObjectDescriptor, type) == 4, "object type");
VK_STATIC_ASSERT(sizeof(ObjectReference) == 8 && offsetof(ObjectReference, type) == 4, "object reference");
VK_STATIC_ASSERT(sizeof(ObjectRecord) == VK_MAX_RECORD, "any object record");
VK_STATIC_ASSERT(sizeof(PointObject) == VK_SIZE_POINT, "point object");
VK_STATIC_ASSERT(offsetof(PointObject, point) == 32 && offsetof(PointObject, pen) == 60, "point object fields");
VK_STATIC_ASSERT(sizeof(LineObject) == VK_SIZE_LINE, "line object");
VK_STATIC_ASSERT(offsetof(LineObject, first) == 32 && offsetof(LineObject, second) == 60 &&
                     offsetof(LineObject, pen) == 88,
                 "line fields");
VK_STATIC_ASSERT(sizeof(RectangleObject) == VK_SIZE_RECTANGLE, "rectangle object");
VK_STATIC_ASSERT(offsetof(RectangleObject, first) == 32 && offsetof(RectangleObject, second) == 60,
                 "rectangle corners");
VK_STATIC_ASSERT(offsetof(RectangleObject, pen) == 88 && offsetof(RectangleObject, brush) == 156,
                 "rectangle pen and brush");
VK_STATIC_ASSERT(sizeof(PolylineObject) == VK_SIZE_POLYLINE, "polyline object");
VK_STATIC_ASSERT(offsetof(PolylineObject, points) == 32 && offsetof(PolylineObject, count) == 40 &&
                     offsetof(PolylineObject, pen) == 44,
                 "polyline fields");
VK_STATIC_ASSERT(sizeof(PolyBezierObject) == VK_SIZE_POLYBEZIER, "bezier object");
VK_STATIC_ASSERT(offsetof(PolyBezierObject, points) == 32 && offsetof(PolyBezierObject, count) == 40 &&
                     offsetof(PolyBezierObject, pen) == 44,
                 "bezier fields");
VK_STATIC_ASSERT(sizeof(PolygonObject) == VK_SIZE_POLYGON, "polygon object");
VK_STATIC_ASSERT(offsetof(PolygonObject, points) == 32 && offsetof(PolygonObject, count) == 40, "polygon points");
VK_STATIC_ASSERT(offsetof(PolygonObject, pen) == 44 && offsetof(PolygonObject, brush) == 112 &&
                     offsetof(PolygonObject, fillFlag) == 348,
                 "polygon fields");
VK_STATIC_ASSERT(sizeof(EllipseObject) == VK_SIZE_ELLIPSE, "ellipse object");
VK_STATIC_ASSERT(offsetof(EllipseObject, centre) == 32 && offsetof(EllipseObject, pen) == 60 &&
                     offsetof(EllipseObject, brush) == 128,
                 "ellipse fields");
VK_STATIC_ASSERT(offsetof(EllipseObject, radiusX) == 364 && offsetof(EllipseObject, radiusY) == 372, "ellipse radii");
VK_STATIC_ASSERT(sizeof(CircleObject) == VK_SIZE_CIRCLE, "circle object");
VK_STATIC_ASSERT(offsetof(CircleObject, centre) == 32 && offsetof(CircleObject, pen) == 60 &&
                     offsetof(CircleObject, brush) == 128 && offsetof(CircleObject, radius) == 364,
                 "circle fields");
VK_STATIC_ASSERT(sizeof(ArcObject) == VK_SIZE_ARC, "arc object");
VK_STATIC_ASSERT(offsetof(ArcObject, centre) == 32 && offsetof(ArcObject, pen) == 60 &&
                     offsetof(ArcObject, radius) == 128,
                 "arc fields");
VK_STATIC_ASSERT(offsetof(ArcObject, startAngle) == 136 && offsetof(ArcObject, sweepAngle) == 144, "arc angles");
VK_STATIC_ASSERT(sizeof(FigureObject) == VK_SIZE_FIGURE, "figure object");
VK_STATIC_ASSERT(offsetof(FigureObject, points) == 32 && offsetof(FigureObject, count) == 40 &&
                     offsetof(FigureObject, kinds) == 44 && offsetof(FigureObject, pen) == 60,
                 "figure fields");
VK_STATIC_ASSERT(sizeof(PieObject) == VK_SIZE_PIE, "pie object");
VK_STATIC_ASSERT(offsetof(PieObject, centre) == 32 && offsetof(PieObject, pen) == 60 &&
                     offsetof(PieObject, brush) == 128,
                 "pie fields");
VK_STATIC_ASSERT(offsetof(PieObject, radius) == 364 && offsetof(PieObject, startAngle) == 372 &&
                     offsetof(PieObject, sweepAngle) == 380,
                 "pie angles");
VK_STATIC_ASSERT(sizeof(PathObject) == VK_SIZE_PATH, "path object");
VK_STATIC_ASSERT(offsetof(PathObject, points) == 32 && offsetof(PathObject, count) == 40 &&
                     offsetof(PathObject, kinds) == 44 && offsetof(PathObject, pen) == 52,
                 "path fields");
VK_STATIC_ASSERT(sizeof(SymbolObject) == VK_SIZE_SYMBOL, "symbol object");
VK_STATIC_ASSERT(offsetof(SymbolObject, flags) == 68 && offsetof(SymbolObject, size) == 72 &&
                     offsetof(SymbolObject, pen) == 88,
                 "symbol fields");
VK_STATIC_ASSERT(sizeof(MarkerObject) == VK_SIZE_MARKER, "marker object");
VK_STATIC_ASSERT(sizeof(ClosedPolylineObject) == VK_SIZE_CLOSEDPOLYLINE, "closed polyline object");
VK_STATIC_ASSERT(offsetof(ClosedPolylineObject, points) == 32 && offsetof(ClosedPolylineObject, count) == 40 &&
                     offsetof(ClosedPolylineObject, pen) == 44,
                 "closed polyline fields");

/* ---- Operations --------------------------------------------------------- */

typedef int32_t (*ObjectVisitor)(void* unused, void* object, void* user);

int32_t InitDrawing(void* drawing);
int32_t PrepareDrawing(void* drawing);
/* Releases layers, objects and state; the handle record stays the caller's. */
int32_t FreeDrawing(void* drawing);
/* A full copy of source into target, which must have been initialised. */
int32_t CopyDrawing(void* target, const void* source, int32_t flags);
int32_t PrepareLoadTarget(void* drawing, int32_t flags);

/* View resets and the view origin, read when the drawing is painted. */
int32_t ViewDefaultA(void* drawing, void* unused, int32_t flags);
int32_t ViewDefaultB(void* drawing, int32_t flags);
int32_t ViewDefaultC(void* drawing, int32_t flags);
int32_t SetViewPoint(void* drawing, const int32_t* point);
/* Paints the drawing into the device context, fitted into the drawing's
 * view rectangle: aspect kept, centred, y upwards. */
int32_t PaintDrawing(void* deviceContext, void* drawing, int32_t flags);
/* With a mode other than 1, shrinks *width or *height so that the picture
 * has the drawing's aspect ratio (at least 1 pixel each). */
int32_t FitSize(void* drawing, int32_t mode, int32_t* width, int32_t* height);

int32_t AddLayer(void* drawing, const LayerDescriptor* layer, void** layerOut, int32_t flags);
int32_t SetActiveLayer(void* drawing, void* layer);
/* 1 and the active layer when there is one, else 0. */
int32_t GetActiveLayer(void* drawing, void** layerOut);

int32_t InitObjectDescriptor(void* descriptor);
/* Adds a copy of the record to the layer (null: the active one). */
int32_t AddObject(void* drawing, void* layer, int32_t type, const void* descriptor, void** objectOut);
/* Turns the object by rotation->z degrees about the mean of its defining
 * points.  A rectangle turned by other than a multiple of 90 degrees
 * becomes a PolygonObject of its four corners. */
int32_t RotateObject(void* drawing, const VectorPoint* rotation, void* object, int32_t flags, int32_t mode);
uint32_t GetBackgroundColor(void* drawing);
int32_t SetBackgroundColor(void* drawing, uint32_t colour);

/* Visits every object, layers in creation order and objects in the order
 * added; 1 when every visit returned 1, else the first other result. */
int32_t EnumerateObjects(void* drawing, ObjectVisitor visit, void* user, int32_t flags);
/* Fills a record of the object's type (the object's own type, or 11 for a
 * chord); arrays in it are fresh copies that FreeObjectData releases. */
int32_t GetObjectData(void* drawing, void* object, int32_t type, void* record);
int32_t FreeObjectData(int32_t type, void* record);
int32_t SetObjectData(void* drawing, void* object, int32_t type, const void* record);
int32_t GetPenInfo(const PenDescriptor* pen, PenInfo* info);
int32_t GetBrushInfo(const BrushDescriptor* brush, BrushInfo* info);
/* The outline of a type 10 or 14 object, owned by the kernel (valid until
 * the object changes or the drawing is freed), or null. */
KernelPath* GetObjectPath(void* drawing, void* object);
/* Fills a new path from a type 18 or 19 record; FreePath releases it. */
int32_t BuildPath(const void* record, KernelPath* path);
int32_t FreePath(KernelPath* path);
int32_t CopyPoint(VectorPoint* target, const VectorPoint* source);

/* Inspection, for hosts and tools. */
int32_t GetLayerCount(void* drawing);
/* Copies the layer's name (zero-terminated, at most capacity characters). */
int32_t GetLayerName(void* drawing, int32_t index, uint16_t* name, int32_t capacity);
/* The index of the object's layer, or -1. */
int32_t GetObjectLayer(void* drawing, void* object);
int64_t GetObjectCount(void* drawing);
/* Bounding box of every object, pen widths included: minX, minY, maxX,
 * maxY.  1, or 0 when the drawing has no extent. */
int32_t GetDrawingExtent(void* drawing, double* box);

#ifdef __cplusplus
}
#endif

#endif
