/*
 * Storage of the vector kernel: drawing states, chunk lists, the data
 * arena, layers with their object slots, the style table and the walk over
 * all objects.  Memory comes in blocks of the imaging kernel (VK_TAG), so
 * that a drawing counts against the thread's budget; every failure is
 * reported as a null result or -1, never thrown.
 */
#include "store.h"

#define MODULE_TAG L"VectorKernel/store"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define FIRST_OBJECT_BLOCK 65536u               /* bytes of the first object block */
#define LARGEST_OBJECT_BLOCK (8u * 1024 * 1024) /* object blocks grow by doubling up to this */
#define FIRST_DATA_CHUNK 4096u                  /* bytes of the data arena's first chunk */
#define LARGEST_CHUNK (4u * 1024 * 1024)        /* chunks grow by doubling up to this */
#define MAP_AHEAD (64u * 1024)                  /* bytes of an object block mapped at a time */

static void ReleaseChunks(Chunk* chunk);
static void ReleaseStyleTable(StyleTable* table);
/* Maps the pages from the one `ready` lies in up to `end` and at least
 * `ahead` bytes beyond `ready`, never past `limit`; the new `ready`. */
static unsigned char* MapPages(unsigned char* ready, const unsigned char* end, const unsigned char* limit, size_t ahead,
                               size_t page);

/* A zeroed state with no layers, or null. */
DrawingState* NewState(void) {
    DrawingState* state = static_cast<DrawingState*>(AllocBlock(1, sizeof(DrawingState), VK_TAG));
    if (!state) return nullptr;
    state->magic = STORE_MAGIC;
    state->data.nextSize = FIRST_DATA_CHUNK;
    state->objects.nextSize = FIRST_OBJECT_BLOCK;
    long page = sysconf(_SC_PAGESIZE);
    state->objects.pageSize = state->data.pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    return state;
}

/* Releases a state and everything it holds (outline caches included). */
void ReleaseState(DrawingState* state) {
    if (!state) return;
    if (state->outlineCount > 0) {
        ObjectCursor cursor;
        StartCursor(&cursor, state);
        for (ObjectHead* head = NextObject(&cursor); head; head = NextObject(&cursor)) DropOutline(state, head);
    }
    FreeBlock(state->layers, VK_TAG);
    ReleaseChunks(state->objects.first);
    ReleaseChunks(state->data.first);
    ReleaseStyleTable(&state->styles);
    state->magic = 0;
    FreeBlock(state, VK_TAG);
}

static void ReleaseChunks(Chunk* chunk) {
    while (chunk) {
        Chunk* next = chunk->next;
        FreeBlock(chunk, VK_TAG);
        chunk = next;
    }
}

/* A chunk with room for `capacity` bytes, or null. */
static Chunk* NewChunk(size_t capacity) {
    if (capacity > SIZE_MAX - sizeof(Chunk)) return nullptr;
    Chunk* chunk = static_cast<Chunk*>(AllocBlock(1, sizeof(Chunk) + capacity, VK_TAG));
    if (!chunk) return nullptr;
    chunk->next = nullptr;
    chunk->used = 0;
    chunk->capacity = capacity;
    return chunk;
}

/* bytes (rounded up to 8) from the arena, or null.  A request larger than
 * half the next chunk gets a chunk of its own, so that the current chunk
 * keeps serving small ones. */
void* ArenaAlloc(Arena* arena, size_t bytes) {
    if (bytes > SIZE_MAX - 8) return nullptr;
    bytes = (bytes + 7) & ~static_cast<size_t>(7);
    if (bytes == 0) bytes = 8;
    size_t page = arena->pageSize ? arena->pageSize : 4096;
    Chunk* current = arena->current;
    if (current && current->capacity - current->used >= bytes) {
        unsigned char* result = ChunkData(current) + current->used;
        current->used += bytes;
        if (result + bytes > arena->ready) {
            arena->ready =
                MapPages(arena->ready, result + bytes, ChunkData(current) + current->capacity, MAP_AHEAD, page);
        }
        return result;
    }
    if (arena->nextSize == 0) arena->nextSize = FIRST_DATA_CHUNK;
    if (bytes > arena->nextSize / 2) {
        /* written whole by the caller: mapped whole */
        Chunk* own = NewChunk(bytes);
        if (!own) return nullptr;
        own->used = bytes;
        own->next = arena->first;
        arena->first = own;
        MapPages(ChunkData(own), ChunkData(own) + bytes, ChunkData(own) + bytes, 0, page);
        return ChunkData(own);
    }
    Chunk* chunk = NewChunk(arena->nextSize);
    if (!chunk) return nullptr;
    if (arena->nextSize < LARGEST_CHUNK) arena->nextSize *= 2;
    chunk->next = arena->first;
    arena->first = chunk;
    arena->current = chunk;
    chunk->used = bytes;
    arena->ready =
        MapPages(ChunkData(chunk), ChunkData(chunk) + bytes, ChunkData(chunk) + chunk->capacity, MAP_AHEAD, page);
    return ChunkData(chunk);
}

Layer* AppendLayer(DrawingState* state, const uint16_t* name, const uint32_t* flags) {
    if (state->layerCount >= STORE_MAX_LAYERS) return nullptr;
    if (state->layerCount == state->layerCapacity) {
        int32_t capacity = state->layerCapacity ? state->layerCapacity * 2 : 4;
        Layer** grown =
            static_cast<Layer**>(ReallocBlock(state->layers, sizeof(Layer*) * static_cast<size_t>(capacity), VK_TAG));
        if (!grown) return nullptr;
        state->layers = grown;
        state->layerCapacity = capacity;
    }
    int32_t length = 0;
    while (name && length < 63 && name[length]) ++length;
    Layer* layer = static_cast<Layer*>(ArenaAlloc(&state->data, sizeof(Layer)));
    uint16_t* kept = static_cast<uint16_t*>(ArenaAlloc(&state->data, sizeof(uint16_t) * (length + 1)));
    if (!layer || !kept) return nullptr;
    memset(layer, 0, sizeof *layer);
    for (int32_t i = 0; i < length; ++i) kept[i] = name[i];
    kept[length] = 0;
    layer->name = kept;
    layer->index = static_cast<uint32_t>(state->layerCount);
    if (flags) memcpy(layer->flags, flags, sizeof layer->flags);
    state->layers[state->layerCount++] = layer;
    return layer;
}

/*
 * Cuts a chunk with room for at least `bytes` from the object blocks: the
 * chunk cut before is first cut back to the bytes it uses, then the new one
 * takes the rest of the current block, or of a new block when too little is
 * left.  Null when memory is not available (nothing is changed then but the
 * cut-back).
 */
static Chunk* CutChunk(ObjectBlocks* blocks, size_t bytes) {
    if (blocks->tail) {
        blocks->tail->capacity = blocks->tail->used;
        /* slots end 4-aligned; the next chunk record starts 8-aligned */
        blocks->free = ChunkData(blocks->tail) + ((blocks->tail->used + 7) & ~static_cast<size_t>(7));
        blocks->tail = nullptr;
    }
    size_t need = sizeof(Chunk) + bytes;
    if (!blocks->free || static_cast<size_t>(blocks->end - blocks->free) < need) {
        size_t size = blocks->nextSize ? blocks->nextSize : FIRST_OBJECT_BLOCK;
        if (size < need) size = (need + 7) & ~static_cast<size_t>(7); /* blocks end 8-aligned */
        Chunk* block = NewChunk(size);
        if (!block) return nullptr;
        if (blocks->nextSize < LARGEST_OBJECT_BLOCK) blocks->nextSize *= 2;
        block->used = size;
        block->next = blocks->first;
        blocks->first = block;
        blocks->free = ChunkData(block);
        blocks->end = ChunkData(block) + size;
        blocks->ready = blocks->free;
    }
    Chunk* chunk = reinterpret_cast<Chunk*>(blocks->free);
    chunk->next = nullptr;
    chunk->used = 0;
    chunk->capacity = static_cast<size_t>(blocks->end - blocks->free) - sizeof(Chunk);
    blocks->tail = chunk;
    blocks->free = blocks->end;
    return chunk;
}

/* The layer's last chunk when it has room for `bytes` more, else a new
 * chunk cut for them and linked in as the layer's last; null when none can
 * be had. */
static inline Chunk* ChunkWithRoom(DrawingState* state, Layer* layer, size_t bytes) {
    Chunk* last = layer->last;
    if (last && last->capacity - last->used >= bytes) return last;
    Chunk* chunk = CutChunk(&state->objects, bytes);
    if (!chunk) return nullptr;
    if (last)
        last->next = chunk;
    else
        layer->first = chunk;
    layer->last = chunk;
    return chunk;
}

ObjectHead* AppendObject(DrawingState* state, Layer* layer, uint32_t type, size_t slot) {
    Chunk* last = ChunkWithRoom(state, layer, slot);
    if (!last) return nullptr;
    ObjectHead* head = reinterpret_cast<ObjectHead*>(ChunkData(last) + last->used);
    ReadyFor(&state->objects, reinterpret_cast<unsigned char*>(head) + slot);
    memset(head, 0, slot);
    head->word0 = HeadWord(layer->index, slot);
    head->type = type;
    last->used += slot;
    layer->objectCount++;
    state->objectCount++;
    return head;
}

/*
 * Maps pages as writes to them would (MADV_POPULATE_WRITE; on a system
 * without it they fault in one by one as before), so that the pages of a
 * block written front to back cost one system call per `ahead` bytes
 * instead of a fault each.  At most `ahead` bytes of mapped pages wait
 * for use.
 */
static unsigned char* MapPages(unsigned char* ready, const unsigned char* end, const unsigned char* limit, size_t ahead,
                               size_t page) {
    uintptr_t from = reinterpret_cast<uintptr_t>(ready) & ~(page - 1);
    uintptr_t to = reinterpret_cast<uintptr_t>(ready) + ahead;
    if (to < reinterpret_cast<uintptr_t>(end)) to = reinterpret_cast<uintptr_t>(end);
    to = (to + page - 1) & ~(page - 1);
    if (to > reinterpret_cast<uintptr_t>(limit)) to = reinterpret_cast<uintptr_t>(limit);
#ifdef MADV_POPULATE_WRITE
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    return reinterpret_cast<unsigned char*>(to);
}

void MapAhead(ObjectBlocks* blocks, const unsigned char* end) {
    if (!blocks->ready || end > blocks->end) return;
    blocks->ready = MapPages(blocks->ready, end, blocks->end, MAP_AHEAD, blocks->pageSize);
}

unsigned char* AppendSlots(DrawingState* state, Layer* layer, size_t bytes, int64_t objects) {
    Chunk* last = ChunkWithRoom(state, layer, bytes);
    if (!last) return nullptr;
    unsigned char* at = ChunkData(last) + last->used;
    ReadyFor(&state->objects, at + bytes);
    last->used += bytes;
    layer->objectCount += objects;
    state->objectCount += objects;
    return at;
}

/* The head of an object that lies in one of the chunks before its layer's
 * last (FindObject has looked at the last), or null. */
ObjectHead* FindObjectInChunks(DrawingState* state, const void* object) {
    uintptr_t at = reinterpret_cast<uintptr_t>(object);
    ObjectHead* head = static_cast<ObjectHead*>(const_cast<void*>(object));
    Layer* layer = state->layers[HeadLayer(head)];
    for (Chunk* chunk = layer->first; chunk && chunk != layer->last; chunk = chunk->next) {
        uintptr_t base = reinterpret_cast<uintptr_t>(ChunkData(chunk));
        if (at >= base && at < base + chunk->used) return head;
    }
    return nullptr;
}

void StartCursor(ObjectCursor* cursor, DrawingState* state) {
    cursor->state = state;
    cursor->layer = 0;
    cursor->chunk = (state && state->layerCount > 0) ? state->layers[0]->first : nullptr;
    cursor->offset = 0;
}

/* The next object, or null after the last. */
ObjectHead* NextObject(ObjectCursor* cursor) {
    DrawingState* state = cursor->state;
    if (!state) return nullptr;
    for (;;) {
        Chunk* chunk = cursor->chunk;
        if (chunk && cursor->offset < chunk->used) {
            ObjectHead* head = reinterpret_cast<ObjectHead*>(ChunkData(chunk) + cursor->offset);
            size_t slot = HeadSlot(head);
            cursor->offset += slot ? slot : chunk->used;
            return head;
        }
        if (chunk && chunk->next) {
            cursor->chunk = chunk->next;
            cursor->offset = 0;
            continue;
        }
        if (cursor->layer + 1 >= state->layerCount) {
            cursor->chunk = nullptr;
            return nullptr;
        }
        cursor->layer++;
        cursor->chunk = state->layers[cursor->layer]->first;
        cursor->offset = 0;
    }
}

static uint32_t HashStyle(const Style* style) {
    uint32_t words[StyleWords];
    memcpy(words, style, sizeof words);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < StyleWords; ++i) {
        hash ^= words[i];
        hash *= 16777619u;
        hash ^= hash >> 15;
    }
    return hash;
}

/* Rebuilds the slots with `slotCount` (a power of two) entries; 1 or -1. */
static int32_t Rehash(StyleTable* table, uint32_t slotCount) {
    uint32_t* slots = static_cast<uint32_t*>(AllocBlock(slotCount, sizeof(uint32_t), VK_TAG));
    if (!slots) return VK_RESULT_NO_MEMORY;
    uint32_t mask = slotCount - 1;
    for (uint32_t i = 0; i < table->count; ++i) {
        uint32_t at = HashStyle(&table->items[i]) & mask;
        while (slots[at]) at = (at + 1) & mask;
        slots[at] = i + 1;
    }
    FreeBlock(table->slots, VK_TAG);
    table->slots = slots;
    table->slotMask = mask;
    return VK_RESULT_OK;
}

/* Remembers the style just found or added as the last one, the previous
 * last as the other. */
static void NoteHit(StyleTable* table, uint32_t found) {
    if (found != table->lastHit) {
        table->otherHit = table->lastHit;
        table->lastHit = found;
    }
}

int32_t InternStyle(StyleTable* table, const Style* style, uint32_t* index) {
    if (table->count > 0 && memcmp(&table->items[table->lastHit], style, sizeof *style) == 0) {
        *index = table->lastHit;
        return VK_RESULT_OK;
    }
    uint32_t hash = HashStyle(style);
    if (table->slots) {
        for (uint32_t at = hash & table->slotMask; table->slots[at]; at = (at + 1) & table->slotMask) {
            uint32_t found = table->slots[at] - 1;
            if (memcmp(&table->items[found], style, sizeof *style) == 0) {
                NoteHit(table, found);
                *index = found;
                return VK_RESULT_OK;
            }
        }
    }
    if (table->count >= 0x7FFFFFFFu) return VK_RESULT_NO_MEMORY;
    if (table->count == table->capacity) {
        uint32_t capacity = table->capacity ? table->capacity * 2 : 16;
        Style* grown = static_cast<Style*>(ReallocBlock(table->items, sizeof(Style) * capacity, VK_TAG));
        if (!grown) return VK_RESULT_NO_MEMORY;
        table->items = grown;
        table->capacity = capacity;
    }
    uint32_t slotCount = table->slots ? table->slotMask + 1 : 0;
    if ((table->count + 1) * 2 > slotCount) {
        if (Rehash(table, slotCount ? slotCount * 2 : 32) != VK_RESULT_OK) return VK_RESULT_NO_MEMORY;
    }
    uint32_t added = table->count++;
    table->items[added] = *style;
    uint32_t at = hash & table->slotMask;
    while (table->slots[at]) at = (at + 1) & table->slotMask;
    table->slots[at] = added + 1;
    if (added == 0)
        table->lastHit = table->otherHit = 0;
    else
        NoteHit(table, added);
    *index = added;
    return VK_RESULT_OK;
}

int32_t CopyStyleTable(StyleTable* target, const StyleTable* source) {
    memset(target, 0, sizeof *target);
    if (source->count == 0) return VK_RESULT_OK;
    target->items = static_cast<Style*>(AllocBlock(sizeof(Style), source->capacity, VK_TAG));
    target->slots = static_cast<uint32_t*>(AllocBlock(sizeof(uint32_t), source->slotMask + 1u, VK_TAG));
    if (!target->items || !target->slots) {
        ReleaseStyleTable(target);
        return VK_RESULT_NO_MEMORY;
    }
    memcpy(target->items, source->items, sizeof(Style) * source->count);
    memcpy(target->slots, source->slots, sizeof(uint32_t) * (source->slotMask + 1));
    target->count = source->count;
    target->capacity = source->capacity;
    target->slotMask = source->slotMask;
    target->lastHit = source->lastHit;
    target->otherHit = source->otherHit;
    return VK_RESULT_OK;
}

static void ReleaseStyleTable(StyleTable* table) {
    FreeBlock(table->items, VK_TAG);
    FreeBlock(table->slots, VK_TAG);
    memset(table, 0, sizeof *table);
}

uint32_t* StyleWord(ObjectHead* head) {
    void* body = HeadBody(head);
    switch (head->type) {
        case VK_OBJECT_POINT:
        case VK_OBJECT_GUIDE:
        case VK_OBJECT_NOTE:
        case VK_OBJECT_ANCHOR: return &static_cast<PointBody*>(body)->style;
        case VK_OBJECT_LINE:
        case VK_OBJECT_RECTANGLE: return &static_cast<SegmentBody*>(body)->style;
        case VK_OBJECT_POLYLINE:
        case VK_OBJECT_POLYBEZIER:
        case VK_OBJECT_POLYGON:
        case VK_OBJECT_CLOSED_POLYLINE:
        case VK_OBJECT_CLOSED_BEZIER: return &static_cast<ChainBody*>(body)->style;
        case VK_OBJECT_ELLIPSE: return &static_cast<EllipseBody*>(body)->style;
        case VK_OBJECT_CIRCLE: return &static_cast<CircleBody*>(body)->style;
        case VK_OBJECT_ARC:
        case VK_OBJECT_PIE:
        case VK_OBJECT_CHORD: return &static_cast<ArcBody*>(body)->style;
        case VK_OBJECT_FIGURE:
        case VK_OBJECT_PATH: return &static_cast<FigureBody*>(body)->style;
        case VK_OBJECT_SYMBOL: return &static_cast<SymbolBody*>(body)->style;
        default: return nullptr;
    }
}

void DropOutline(DrawingState* state, ObjectHead* head) {
    KernelPath** slot = nullptr;
    if (head->type == VK_OBJECT_FIGURE)
        slot = OutlineOf(static_cast<FigureBody*>(HeadBody(head))->outline);
    else if (head->type == VK_OBJECT_SYMBOL)
        slot = OutlineOf(static_cast<SymbolBody*>(HeadBody(head))->outline);
    if (!slot || !*slot) return;
    FreeBlock(*slot, VK_TAG);
    *slot = nullptr;
    state->outlineCount--;
}
