/*
 * The indexes of the aperture table and the macro list (see lookup.h).
 *
 * Apertures: the table keeps at most one record per D code, and D codes
 * run from 1 to 9999, so the index holds one record reference per code, in
 * pages of CodesPerPage codes made when a code of theirs is first defined
 * (files use a few dozen codes close together).  Macros: the list keeps at most one record per name; the index is
 * an open-addressing hash table of record references, kept at most half
 * full, keyed by the name's bytes.
 */
#include "lookup.h"

#include <stddef.h>
#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "AD.h"
#include "AM.h"
#include "results.h"
#include "sizes.h"

#define MODULE_TAG L"Common/lookup"
#define TAG_LINE __LINE__, MODULE_TAG

enum { CodesPerPage = 100, CodePages = HighestDCode / CodesPerPage + 1 };

/* The record of each D code, or none. */
struct CodePage {
    Aperture* byCode[CodesPerPage];
};
struct ApertureIndex {
    CodePage* pages[CodePages]; /* owned; none for a page without a defined code */
};

/* The index's slot of a D code from 1 to HighestDCode; none when its page
 * is not there and cannot be made (made only when `make` is 1). */
static Aperture** CodeSlot(ApertureIndex* index, int32_t code, int32_t make) {
    CodePage** page = &index->pages[code / CodesPerPage];
    if (*page == nullptr) {
        if (!make) return nullptr;
        *page = static_cast<CodePage*>(AllocBlock(1, sizeof(CodePage), TAG_LINE));
        if (*page == nullptr) return nullptr;
    }
    return &(*page)->byCode[code % CodesPerPage];
}

/* Open addressing over slotCount (a power of two) record references. */
struct MacroIndex {
    ApertureMacro** slots; /* owned block of slotCount references, none in a free slot */
    uint32_t slotCount;
    uint32_t used; /* references held */
};

/* ---- Apertures ------------------------------------------------------------ */

Aperture* FindAperture(const ApertureTable* table, int32_t dCode) {
    ApertureIndex* index = table->index;
    if (index != nullptr && dCode >= 1 && dCode <= HighestDCode) {
        Aperture** slot = CodeSlot(index, dCode, 0);
        return slot != nullptr ? *slot : nullptr;
    }
    for (Aperture* record = table->first; record != nullptr; record = record->next) {
        if (record->dCode == dCode) return record;
    }
    return nullptr;
}

int32_t IndexAperture(ApertureTable* table, Aperture* record) {
    if (record->dCode < 1 || record->dCode > HighestDCode) return ResultSuccess;
    if (table->index == nullptr) {
        ApertureIndex* index = static_cast<ApertureIndex*>(AllocBlock(1, sizeof(ApertureIndex), TAG_LINE));
        if (index == nullptr) return ResultNoMemory;
        table->index = index;
        /* the records already there, the first of each code */
        for (Aperture* earlier = table->first; earlier != nullptr; earlier = earlier->next) {
            int32_t code = earlier->dCode;
            if (earlier == record || code < 1 || code > HighestDCode) continue;
            Aperture** slot = CodeSlot(index, code, 1);
            if (slot == nullptr) {
                ReleaseApertureIndex(table);
                return ResultNoMemory;
            }
            if (*slot == nullptr) *slot = earlier;
        }
    }
    Aperture** slot = CodeSlot(table->index, record->dCode, 1);
    if (slot == nullptr) return ResultNoMemory;
    if (*slot == nullptr) *slot = record;
    return ResultSuccess;
}

/* Releases the size index too: both are the table's indexes. */
void ReleaseApertureIndex(ApertureTable* table) {
    ReleaseSizeIndex(table);
    if (table->index != nullptr) {
        for (int32_t i = 0; i < CodePages; ++i) FreeBlock(table->index->pages[i], TAG_LINE);
    }
    FreeBlock(table->index, TAG_LINE);
    table->index = nullptr;
}

/* ---- Macros --------------------------------------------------------------- */

static uint32_t HashName(const char* name, int32_t length) {
    uint64_t hash = 1469598103934665603ull;
    for (int32_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 1099511628211ull;
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

static int32_t SameBytes(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    if (aLength != bLength || a == nullptr || b == nullptr) return 0;
    for (int32_t i = 0; i < aLength; ++i) {
        if (a[i] != b[i]) return 0;
    }
    return 1;
}

/* Puts a reference into the first free slot of its probe sequence. */
static void PlaceMacro(MacroIndex* index, ApertureMacro* record) {
    uint32_t mask = index->slotCount - 1;
    uint32_t at = HashName(record->name, record->nameLength) & mask;
    while (index->slots[at] != nullptr) at = (at + 1) & mask;
    index->slots[at] = record;
    index->used++;
}

/* Moves the references into a table of slotCount slots; 1 or -1 (the old
 * table kept then). */
static int32_t Regrow(MacroIndex* index, uint32_t slotCount) {
    ApertureMacro** slots = static_cast<ApertureMacro**>(AllocBlock(slotCount, sizeof(ApertureMacro*), TAG_LINE));
    if (slots == nullptr) return ResultNoMemory;
    ApertureMacro** old = index->slots;
    uint32_t oldCount = index->slotCount;
    index->slots = slots;
    index->slotCount = slotCount;
    index->used = 0;
    for (uint32_t i = 0; i < oldCount; ++i) {
        if (old[i] != nullptr) PlaceMacro(index, old[i]);
    }
    FreeBlock(old, TAG_LINE);
    return ResultSuccess;
}

ApertureMacro* LookUpMacro(const MacroList* list, const char* name, int32_t length, const ApertureMacro* except) {
    const MacroIndex* index = list->index;
    if (index == nullptr) {
        for (ApertureMacro* record = list->first; record != nullptr; record = record->next) {
            if (record != except && SameBytes(record->name, record->nameLength, name, length)) return record;
        }
        return nullptr;
    }
    uint32_t mask = index->slotCount - 1;
    for (uint32_t at = HashName(name, length) & mask; index->slots[at] != nullptr; at = (at + 1) & mask) {
        ApertureMacro* record = index->slots[at];
        if (record != except && SameBytes(record->name, record->nameLength, name, length)) return record;
    }
    return nullptr;
}

int32_t IndexMacro(MacroList* list, ApertureMacro* record) {
    if (list->index == nullptr) {
        MacroIndex* index = static_cast<MacroIndex*>(AllocBlock(1, sizeof(MacroIndex), TAG_LINE));
        if (index == nullptr) return ResultNoMemory;
        if (Regrow(index, 64) != ResultSuccess) {
            FreeBlock(index, TAG_LINE);
            return ResultNoMemory;
        }
        /* the records already there, the first of each name */
        for (ApertureMacro* earlier = list->first; earlier != nullptr; earlier = earlier->next) {
            if (earlier == record) continue;
            list->index = index;
            int32_t known = LookUpMacro(list, earlier->name, earlier->nameLength, nullptr) != nullptr;
            list->index = nullptr;
            if (known) continue;
            if ((index->used + 1) * 2 > index->slotCount && Regrow(index, index->slotCount * 2) != ResultSuccess) {
                FreeBlock(index->slots, TAG_LINE);
                FreeBlock(index, TAG_LINE);
                return ResultNoMemory;
            }
            PlaceMacro(index, earlier);
        }
        list->index = index;
    }
    MacroIndex* index = list->index;
    if ((index->used + 1) * 2 > index->slotCount) {
        if (index->slotCount > UINT32_MAX / 2) return ResultNoMemory;
        if (Regrow(index, index->slotCount * 2) != ResultSuccess) return ResultNoMemory;
    }
    PlaceMacro(index, record);
    return ResultSuccess;
}

void ReleaseMacroIndex(MacroList* list) {
    if (list->index != nullptr) FreeBlock(list->index->slots, TAG_LINE);
    FreeBlock(list->index, TAG_LINE);
    list->index = nullptr;
}
