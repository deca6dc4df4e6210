/*
 * Lists of the aperture and macro records.
 *
 * The records themselves (the aperture table, the macro list) are doubly
 * linked: AppendRecord puts a new zeroed record at the end.
 *
 * Their texts and values grow: a zero-filled block of ListStep entries,
 * grown by half its entries (at least ListStep), zero-filled, whenever it
 * fills, so that a text stays terminated and no list is copied more than
 * a few times its final size in all.  The caller's field owns the block;
 * every call is tagged with the caller's line and module.  The appends
 * give ResultSuccess, or ResultNoMemory when growing fails, the block then
 * released and the field and its count cleared.
 */
#ifndef COMMON_LISTS_H
#define COMMON_LISTS_H

#include <stdint.h>
#include <wchar.h>

#include "../host/ImagingKernel.h"

/* A new record (zero-filled, as the kernel's blocks come) at the end of a
 * list of its first and last records, linked by each record's previous and
 * next; the list owns it.  The record, or none when it cannot be had. */
template <typename Record, typename List>
Record* AppendRecord(List* list, int32_t line, const wchar_t* module) {
    Record* record = static_cast<Record*>(AllocBlock(1, sizeof(Record), line, module));
    if (record == nullptr) return nullptr;
    record->previous = list->last;
    if (list->last != nullptr)
        list->last->next = record;
    else
        list->first = record;
    list->last = record;
    return record;
}

enum { ListStep = 20 };
char* StartText(int32_t line, const wchar_t* module); /* none when it cannot be had */
int32_t AppendCharacter(char** text, int32_t* length, int32_t* capacity, char c, int32_t line, const wchar_t* module);
double* StartValues(int32_t line, const wchar_t* module); /* none when it cannot be had */
int32_t AppendValue(double** values, int32_t* count, int32_t* capacity, double value, int32_t line,
                    const wchar_t* module);

#endif
