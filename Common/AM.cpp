/*
 * Aperture macros.
 *
 * Accepted: "%AM<name>*<statements>%".  The name runs up to the first '*'
 * (whitespace removed, case kept, an empty name allowed); a ',' or '%' in it
 * is an error.  The body is every character after that '*' up to the closing
 * '%', whitespace removed, stored as one text: statements are not looked at
 * here (comments, variable definitions and letters are kept as written and
 * only fail when an aperture is bound to the macro).  A second AM of a name
 * refills the first record in place and unbinds the aperture bound to it
 * last.
 */
#include "AM.h"

#include <stdint.h>

#include "../host/ImagingKernel.h"
#include "AD.h"
#include "file.h"
#include "lists.h"
#include "lookup.h"
#include "parser.h"
#include "results.h"

#define MODULE_TAG L"Common/AM"

static int32_t ReadMacroName(ParseContext* context, ApertureMacro* macro);
static int32_t ReadMacroBody(ParseContext* context, ApertureMacro* macro);

/*
 * Adds an empty record at the end of the list (the first call creates the
 * list).  1, or -1 when the record cannot be had; the list owns the record.
 */
int32_t AppendMacro(ParseContext* context) {
    return AppendRecord<ApertureMacro>(&context->macros, TAG_LINE) != nullptr ? ResultSuccess : ResultNoMemory;
}

/*
 * Reads one AM command, from the letter M of AM, into the last record of the
 * list, or, for a name already defined, into that earlier record (the fresh
 * last record is dropped, and the aperture bound to the macro last loses
 * its primitive list).  1; 0 for a bad name, a read failure, or a name that
 * cannot be stored; -1 when the body cannot be had or grown, or the index
 * of names cannot take the new one.
 */
int32_t DefineMacro(ParseContext* context) {
    MacroList* list = &context->macros;
    ApertureMacro* record = list->last;
    if (record == nullptr) {
        return ResultNothing;
    }
    if (ReadMacroName(context, record) != ResultSuccess) {
        return ResultNothing;
    }

    ApertureMacro* target = record;
    ApertureMacro* earlier = LookUpMacro(list, record->name, record->nameLength, record);
    if (earlier == nullptr && IndexMacro(list, record) != ResultSuccess) {
        return ResultNoMemory;
    }
    if (earlier != nullptr) {
        ApertureMacro* before = record->previous;
        before->next = nullptr;
        list->last = before;
        ReleaseMacro(record);

        FreeBlock(earlier->body, TAG_LINE);
        earlier->body = nullptr;
        earlier->bodyLength = 0;
        Aperture* bound = earlier->boundAperture;
        if (bound != nullptr) {
            UnbindAperture(bound);
        }
        earlier->position = 0;
        target = earlier;
    }
    return ReadMacroBody(context, target);
}

/*
 * Reads the name up to the '*' that ends it; the reader stays on the '*'.
 * 1; 0 for a ',' or '%' in the name, a read failure, or a text that cannot
 * be had or grown (released then).  The record owns the name.
 */
static int32_t ReadMacroName(ParseContext* context, ApertureMacro* macro) {
    FreeBlock(macro->name, TAG_LINE);
    macro->nameLength = 0;
    macro->name = StartText(TAG_LINE);
    if (macro->name == nullptr) {
        return ResultNothing;
    }
    int32_t capacity = ListStep;
    for (;;) {
        char c = Advance(&context->reader);
        if (InputEnded(&context->reader) || c == '*') {
            break;
        }
        if (c == ',' || c == '%') {
            return ResultNothing;
        }
        if (IsSignificant(context) == 0) {
            continue;
        }
        if (AppendCharacter(&macro->name, &macro->nameLength, &capacity, c, TAG_LINE) != ResultSuccess) {
            return ResultNothing;
        }
    }
    return InputEnded(&context->reader) ? ResultNothing : ResultSuccess;
}

/*
 * Reads the body, every character up to the closing '%' with whitespace
 * removed; the reader stays on the '%'.  1; 0 on a read failure (the end of
 * the input before the '%'); -1 when the text cannot be had or grown
 * (released then).  The record owns the body.
 */
static int32_t ReadMacroBody(ParseContext* context, ApertureMacro* macro) {
    FreeBlock(macro->body, TAG_LINE);
    macro->bodyLength = 0;
    macro->body = StartText(TAG_LINE);
    if (macro->body == nullptr) {
        return ResultNoMemory;
    }
    int32_t capacity = ListStep;
    for (;;) {
        char c = Advance(&context->reader);
        if (InputEnded(&context->reader) || c == '%') {
            break;
        }
        if (IsSignificant(context) == 0) {
            continue;
        }
        if (AppendCharacter(&macro->body, &macro->bodyLength, &capacity, c, TAG_LINE) != ResultSuccess) {
            return ResultNoMemory;
        }
    }
    return InputEnded(&context->reader) ? ResultNothing : ResultSuccess;
}

/* The first record whose name is byte for byte the given text, or none. */
ApertureMacro* FindMacro(const MacroList* list, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    int32_t length = 0;
    while (name[length] != 0 && length < INT32_MAX) {
        length++;
    }
    return LookUpMacro(list, name, length, nullptr);
}

/* Releases a record's name and body, then the record. */
void ReleaseMacro(ApertureMacro* macro) {
    if (macro == nullptr) {
        return;
    }
    FreeBlock(macro->name, TAG_LINE);
    FreeBlock(macro->body, TAG_LINE);
    FreeBlock(macro, TAG_LINE);
}
