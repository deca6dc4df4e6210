/*
 * The vector kernel's storage: what lies behind a drawing handle.
 *
 * A drawing keeps its layers in creation order; each layer keeps its
 * objects in a list of chunks, one object after the other in the order
 * added, so that enumeration is a walk through memory.  The chunks are cut
 * from the drawing's object blocks one after the other: the chunk cut last
 * holds the rest of its block and is cut back to what it uses when the next
 * one is cut, so that no chunk holds room it will never use.  An object is an
 * 8-byte head (the word the handle's caller may read: the type at offset 4)
 * followed by a small body that holds only what its type needs.  Slots are
 * 4-aligned and a multiple of 4 bytes long, with the bodies packed to 4
 * bytes like the records, so that the style word after the doubles of a
 * line, circle or arc adds no padding (x86 reads doubles at any address).
 * Points are kept as x and y, pens and brushes as an index into the drawing's table of
 * distinct styles, and arrays (polygon points, path kinds) in the drawing's
 * data arena.  Nothing is released before the drawing is freed, except the
 * outline paths cached for figures and symbols.
 *
 * These declarations are shared by the kernel's own files only.
 */
#ifndef KERNELS_VECTOR_STORE_H
#define KERNELS_VECTOR_STORE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../../host/ImagingKernel.h"
#include "../../host/VectorKernel.h"

/* The tag of the kernel's imaging-kernel blocks: the line and the module
 * of the file (each file defines MODULE_TAG). */
#define VK_TAG __LINE__, MODULE_TAG

#define VK_HIDDEN __attribute__((visibility("hidden")))

#define STORE_MAGIC 0x4B575244u    /* "DRWK" while a state is alive */
#define STORE_MAX_POINTS (1 << 26) /* largest array an object may hold */
#define STORE_MAX_LAYERS (1 << 24) /* layer indexes fit in 24 bits of an object head */
#define STORE_ABSURD 1e12          /* coordinates beyond this have no extent */

/* A block of a chunk list; its data follows the record, 8-aligned (a
 * chunk record cut from an object block is put 8-aligned too). */
struct Chunk {
    Chunk* next;     /* following chunk, or null; owned by the list */
    size_t used;     /* bytes handed out */
    size_t capacity; /* bytes of data */
};

static inline unsigned char* ChunkData(Chunk* chunk) {
    return reinterpret_cast<unsigned char*>(chunk + 1);
}

/* The head of every stored object; an object handle points here. */
struct ObjectHead {
    uint32_t word0; /* layer index << 8 | slot size in 4-byte units */
    uint32_t type;  /* object type 1..19 */
};
/* The head is the ObjectReference of the host's header. */
static_assert(sizeof(ObjectHead) == sizeof(ObjectReference) &&
                  offsetof(ObjectHead, type) == offsetof(ObjectReference, type),
              "an object handle is an ObjectReference");

static inline uint32_t HeadLayer(const ObjectHead* head) {
    return head->word0 >> 8;
}
static inline size_t HeadSlot(const ObjectHead* head) {
    return static_cast<size_t>(head->word0 & 0xFFu) * 4;
}
static inline uint32_t HeadWord(uint32_t layer, size_t slot) {
    return (layer << 8) | static_cast<uint32_t>(slot / 4);
}
static inline void* HeadBody(ObjectHead* head) {
    return head + 1;
}

/* Bodies are packed to 4 bytes (they lie behind 4-aligned heads). */
#define BODY_PACKED __attribute__((packed, aligned(4)))

/* Bodies by type; each follows its head.  `style` indexes the drawing's
 * style table.  Arrays live in the data arena; `capacity` is the number of
 * points that the array may hold when the object is given new points. */
struct BODY_PACKED PointBody { /* 1, 15, 16, 17 */
    double x, y;
    uint32_t style;
};
struct BODY_PACKED SegmentBody { /* 2: the ends; 3: two opposite corners */
    double x1, y1, x2, y2;
    uint32_t style;
};
struct BODY_PACKED ChainBody { /* 4, 5, 6, 18, 19 */
    double* xy;                /* count pairs; data arena */
    int32_t count;
    uint32_t capacity;
    uint32_t style;
    uint32_t fillFlag; /* 6 only */
};
struct BODY_PACKED EllipseBody { /* 7 */
    double cx, cy, rx, ry;
    uint32_t style;
};
struct BODY_PACKED CircleBody { /* 8 */
    double cx, cy, r;
    uint32_t style;
};
struct BODY_PACKED ArcBody { /* 9, 11, 12 */
    double cx, cy, r, start, sweep;
    uint32_t style;
};
struct BODY_PACKED FigureBody { /* 10, 13 */
    double* xy;                 /* count pairs; data arena */
    uint8_t* kinds;             /* count bytes; data arena */
    int32_t count;
    uint32_t capacity;
    uint32_t style;
    unsigned char outline[12]; /* 10: cached path from GetObjectPath, a kernel block, or null; see OutlineOf */
};
struct BODY_PACKED SymbolBody { /* 14 */
    double cx, cy, size;
    int32_t sides;
    uint32_t flags;
    uint32_t style;
    unsigned char outline[12]; /* cached outline, a kernel block, or null; see OutlineOf */
};

/* The cached outline pointer of a figure or symbol body: it lies at the
 * 8-aligned address among the 12 bytes of room (a body is only 4-aligned),
 * so that painting threads may read and set it atomically.  Zeroed room
 * holds a null pointer. */
static inline KernelPath** OutlineOf(unsigned char* room) {
    return reinterpret_cast<KernelPath**>((reinterpret_cast<uintptr_t>(room) + 7) & ~static_cast<uintptr_t>(7));
}

/* A pen and a brush as kept: the pen's words as they lie in its record
 * from its style on, then the brush's from its kind on.  Pen-only objects
 * keep a zero brush. */
struct Style {
    uint32_t penStyle;
    int32_t penWidthX, penWidthY; /* drawing units */
    uint32_t penColour;
    uint32_t brushKind;
    uint32_t brushStyle; /* VK_BRUSH_NONE paints nothing */
    uint32_t brushColour;
    uint32_t brushHatchLow, brushHatchHigh;
};
/* The words of a style, for comparing and hashing it whole. */
enum { StyleWords = 9 };
static_assert(sizeof(Style) == StyleWords * sizeof(uint32_t), "a style is its words");
static_assert(offsetof(Style, penColour) - offsetof(Style, penStyle) ==
                  offsetof(PenDescriptor, colour) - offsetof(PenDescriptor, style),
              "the pen's words as in its record");
static_assert(offsetof(Style, brushHatchLow) - offsetof(Style, brushKind) ==
                  offsetof(BrushDescriptor, hatch) - offsetof(BrushDescriptor, kind),
              "the brush's words as in its record");

struct StyleTable {
    Style* items; /* count styles; a kernel block */
    uint32_t count;
    uint32_t capacity;
    uint32_t* slots;   /* open addressing: index + 1, 0 free; a kernel block */
    uint32_t slotMask; /* slot count - 1, or 0 before the first style */
    uint32_t lastHit;  /* index of the style found or added last */
    uint32_t otherHit; /* the one before it (0 at first) */
};

/* Bump allocation from a chunk list; order does not matter. */
struct Arena {
    Chunk* first;         /* every chunk; owned */
    Chunk* current;       /* the chunk allocations come from, or null */
    unsigned char* ready; /* the current chunk's pages are mapped up to here */
    size_t nextSize;      /* data size of the next ordinary chunk */
    size_t pageSize;      /* the system's */
};

/* The blocks that layers' object chunks are cut from. */
struct ObjectBlocks {
    Chunk* first;         /* every block, as a chunk whose data holds layer chunks; owned */
    Chunk* tail;          /* the layer chunk cut last (it holds the rest of its block), or null */
    unsigned char* free;  /* the first byte of the current block after the tail, or null */
    unsigned char* end;   /* the end of the current block */
    unsigned char* ready; /* the current block's pages are mapped up to here (null: none yet) */
    size_t nextSize;      /* data size of the next block */
    size_t pageSize;      /* the system's */
};

/* A layer record and its name lie in the drawing's data arena: a file
 * may have thousands of layers (one per polarity change), each a few
 * words. */
struct Layer {
    uint32_t index;       /* position in the drawing */
    uint32_t flags[3];    /* as given */
    const uint16_t* name; /* at most 63 characters, zero-terminated; data arena */
    Chunk* first;         /* object chunks in order, cut from the drawing's object blocks */
    Chunk* last;
    int64_t objectCount;
};

struct DrawingState {
    uint32_t magic;      /* STORE_MAGIC */
    uint32_t background; /* 0x00BBGGRR */
    Layer** layers;      /* layerCount layers (in the data arena); the array a kernel block */
    int32_t layerCount;
    int32_t layerCapacity;
    Layer* active; /* or null */
    int64_t objectCount;
    int64_t outlineCount; /* cached outlines alive */
    StyleTable styles;
    ObjectBlocks objects; /* storage of the layers' object chunks */
    Arena data;           /* arrays of objects */
    double turnAngle;     /* the angle RotateObject turned by last (its bits), */
    double turnCos;       /* its cosine and sine, */
    double turnSin;
    int32_t turnQuarter; /* its quarter turns or -1, */
    int32_t turnKnown;   /* and 1 once there is one: files turn by few angles */
};

/* Walks every object, layers in order. */
struct ObjectCursor {
    DrawingState* state;
    int32_t layer;
    Chunk* chunk;
    size_t offset;
};

/* The state behind a drawing handle, or null for a handle without a live
 * one.  Inline: every kernel call starts with it. */
static inline DrawingState* StateOf(const void* drawing) {
    if (!drawing) return nullptr;
    const DrawingHandle* handle = static_cast<const DrawingHandle*>(drawing);
    DrawingState* state = static_cast<DrawingState*>(handle->state);
    if (!state || state->magic != STORE_MAGIC) return nullptr;
    return state;
}

VK_HIDDEN DrawingState* NewState(void);
VK_HIDDEN void ReleaseState(DrawingState* state);

VK_HIDDEN void* ArenaAlloc(Arena* arena, size_t bytes);

/* Adds a layer (name and flags from the descriptor, or empty); null when
 * memory is not available. */
VK_HIDDEN Layer* AppendLayer(DrawingState* state, const uint16_t* name, const uint32_t* flags);
/* A slot of `slot` bytes (a multiple of 4, at most 1020) at the layer's
 * end, its head filled in; null when memory is not available. */
VK_HIDDEN ObjectHead* AppendObject(DrawingState* state, Layer* layer, uint32_t type, size_t slot);

/* Room for `bytes` of whole slots (objects of them, filled in by the
 * caller) at the layer's end, in one chunk; null when memory is not
 * available. */
VK_HIDDEN unsigned char* AppendSlots(DrawingState* state, Layer* layer, size_t bytes, int64_t objects);

/* FindObject for an object outside its layer's last chunk. */
VK_HIDDEN ObjectHead* FindObjectInChunks(DrawingState* state, const void* object);

/* The head of an object of this drawing, or null: the object must lie in
 * a chunk of the layer its head names.  Inline for an object in the
 * layer's last chunk, where most of a file's objects are. */
static inline ObjectHead* FindObject(DrawingState* state, const void* object) {
    if (!state || !object) return nullptr;
    uintptr_t at = reinterpret_cast<uintptr_t>(object);
    if (at & 3) return nullptr;
    ObjectHead* head = static_cast<ObjectHead*>(const_cast<void*>(object));
    uint32_t index = HeadLayer(head);
    if (index >= static_cast<uint32_t>(state->layerCount)) return nullptr;
    Chunk* last = state->layers[index]->last;
    if (last) {
        uintptr_t base = reinterpret_cast<uintptr_t>(ChunkData(last));
        if (at >= base && at < base + last->used) return head;
    }
    return FindObjectInChunks(state, object);
}
VK_HIDDEN void StartCursor(ObjectCursor* cursor, DrawingState* state);
VK_HIDDEN ObjectHead* NextObject(ObjectCursor* cursor);

/* The style of a pen and a brush (or none, a zero brush).  The pen's
 * style, widths and colour lie one after the other in its record, as do
 * the brush's kind, style, colour and hatch (low word first): the style's
 * words are those bytes. */
static inline Style MakeStyle(const PenDescriptor* pen, const BrushDescriptor* brush) {
    static_assert(offsetof(PenDescriptor, colour) == offsetof(PenDescriptor, style) + 12, "pen words in a row");
    static_assert(offsetof(BrushDescriptor, hatch) == offsetof(BrushDescriptor, kind) + 12, "brush words in a row");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the hatch's low word first");
    Style style;
    if (pen)
        memcpy(&style.penStyle, &pen->style, 16);
    else
        memset(&style.penStyle, 0, 16);
    if (brush)
        memcpy(&style.brushKind, &brush->kind, 20);
    else
        memset(&style.brushKind, 0, 20);
    return style;
}

static inline bool SameStyle(const Style* a, const Style* b) {
    return memcmp(a, b, sizeof *a) == 0;
}

/* 1 and the index of the style, or -1 when memory is not available. */
VK_HIDDEN int32_t InternStyle(StyleTable* table, const Style* style, uint32_t* index);

/* InternStyle with its common case inline: objects come in runs of the
 * same one or two styles (a pad and its hole, dark and clear). */
static inline int32_t FindStyle(StyleTable* table, const Style* style, uint32_t* index) {
    if (table->count > 0) {
        if (SameStyle(&table->items[table->lastHit], style)) {
            *index = table->lastHit;
            return VK_RESULT_OK;
        }
        if (SameStyle(&table->items[table->otherHit], style)) {
            uint32_t other = table->otherHit;
            table->otherHit = table->lastHit;
            table->lastHit = other;
            *index = other;
            return VK_RESULT_OK;
        }
    }
    return InternStyle(table, style, index);
}
VK_HIDDEN int32_t CopyStyleTable(StyleTable* target, const StyleTable* source);

/* Size of the body slot (head included) and of the record of a type; 0 for
 * a type the kernel does not know.  RecordSize(11) is the pie's. */
static inline size_t Slot(size_t body) {
    return (sizeof(ObjectHead) + body + 3) & ~static_cast<size_t>(3);
}

static_assert(sizeof(SegmentBody) == 36 && sizeof(CircleBody) == 28 && sizeof(ArcBody) == 44, "no padding");
static_assert(sizeof(FigureBody) <= 64 && sizeof(SymbolBody) <= 64, "bodies fit a 64-byte copy");

static inline size_t SlotSize(uint32_t type) {
    switch (type) {
        case VK_OBJECT_POINT:
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: return Slot(sizeof(PointBody));
        case VK_OBJECT_LINE:
        case VK_OBJECT_RECTANGLE: return Slot(sizeof(SegmentBody));
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: return Slot(sizeof(ChainBody));
        case VK_OBJECT_ELLIPSE: return Slot(sizeof(EllipseBody));
        case VK_OBJECT_CIRCLE: return Slot(sizeof(CircleBody));
        case VK_OBJECT_ARC:
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: return Slot(sizeof(ArcBody));
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: return Slot(sizeof(FigureBody));
        case VK_OBJECT_SYMBOL: return Slot(sizeof(SymbolBody));
        default: return 0;
    }
}

static inline size_t RecordSize(uint32_t type) {
    switch (type) {
        case VK_OBJECT_POINT: return VK_SIZE_POINT;
        case VK_OBJECT_LINE: return VK_SIZE_LINE;
        case VK_OBJECT_RECTANGLE: return VK_SIZE_RECTANGLE;
        case VK_OBJECT_POLYLINE: return VK_SIZE_POLYLINE;
        case VK_OBJECT_POLYBEZIER: return VK_SIZE_POLYBEZIER;
        case VK_OBJECT_POLYGON: return VK_SIZE_POLYGON;
        case VK_OBJECT_ELLIPSE: return VK_SIZE_ELLIPSE;
        case VK_OBJECT_CIRCLE: return VK_SIZE_CIRCLE;
        case VK_OBJECT_ARC: return VK_SIZE_ARC;
        case VK_OBJECT_FIGURE: return VK_SIZE_FIGURE;
        case VK_OBJECT_PIE: return VK_SIZE_PIE;
        case VK_OBJECT_CHORD: return VK_SIZE_CHORD;
        case VK_OBJECT_PATH: return VK_SIZE_PATH;
        case VK_OBJECT_SYMBOL: return VK_SIZE_SYMBOL;
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: return VK_SIZE_MARKER;
        case VK_OBJECT_CLOSED_POLYLINE: return VK_SIZE_CLOSEDPOLYLINE;
        case VK_OBJECT_CLOSED_BEZIER: return VK_SIZE_CLOSEDBEZIER;
        default: return 0;
    }
}

/* Maps the pages of the current object block up to `end` and some way
 * beyond in one system call (objects are written one after the other at
 * the tail, and a fault per page cost more than the writes). */
VK_HIDDEN void MapAhead(ObjectBlocks* blocks, const unsigned char* end);

/* Before a slot that ends at `end` is written: only the tail chunk has
 * room, so that every slot written lies at the front of the current
 * block. */
static inline void ReadyFor(ObjectBlocks* blocks, const unsigned char* end) {
    if (__builtin_expect(end > blocks->ready, 0)) MapAhead(blocks, end);
}

/* AppendObject with the body given: the common case, a chunk with room,
 * inline.  body holds 64 bytes, of which the first slot - 8 are copied
 * behind the head.  Null when memory is not available. */
static inline ObjectHead* AppendObjectWith(DrawingState* state, Layer* layer, uint32_t type, size_t slot,
                                           const void* body) {
    Chunk* last = layer->last;
    ObjectHead* head;
    if (last && last->capacity - last->used >= slot) {
        head = reinterpret_cast<ObjectHead*>(ChunkData(last) + last->used);
        ReadyFor(&state->objects, reinterpret_cast<unsigned char*>(head) + slot);
        head->word0 = HeadWord(layer->index, slot);
        head->type = type;
        /* with room for the largest body the copy has a fixed size; what
         * lands past a smaller slot is unused space of the chunk */
        bool room = last->capacity - last->used >= sizeof(ObjectHead) + 64 && slot <= sizeof(ObjectHead) + 64;
        last->used += slot;
        layer->objectCount++;
        state->objectCount++;
        if (room) {
            memcpy(HeadBody(head), body, 64);
            return head;
        }
    } else {
        head = AppendObject(state, layer, type, slot);
        if (!head) return nullptr;
    }
    memcpy(HeadBody(head), body, slot - sizeof(ObjectHead));
    return head;
}

/* The style index of an object's body, or null for an unknown type. */
VK_HIDDEN uint32_t* StyleWord(ObjectHead* head);

/* Drops the cached outline of a figure or symbol. */
VK_HIDDEN void DropOutline(DrawingState* state, ObjectHead* head);

#endif
