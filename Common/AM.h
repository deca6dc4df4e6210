/*
 * Aperture macros: the ApertureMacro record, the list of one parse, the AM
 * command (name and whitespace-free body), redefinition and lookup by name.
 */
#ifndef COMMON_AM_H
#define COMMON_AM_H

#include <stdint.h>

struct ParseContext;
struct Aperture;

struct ApertureMacro {
    int32_t nameLength;      /* characters in name */
    int32_t bodyLength;      /* characters in body */
    int32_t position;        /* read position in body during a binding */
    char* name;              /* owned; exactly as written, whitespace removed */
    char* body;              /* owned; the statements, whitespace removed */
    Aperture* boundAperture; /* the aperture bound last; not owned */
    ApertureMacro* next;
    ApertureMacro* previous;
};

struct MacroIndex;

struct MacroList {
    ApertureMacro* first;
    ApertureMacro* last;
    MacroIndex* index; /* owned: the records by name (lookup.h); none until needed */
};

int32_t AppendMacro(ParseContext* context); /* ResultSuccess or ResultNoMemory */
int32_t DefineMacro(ParseContext* context); /* ResultSuccess, ResultNothing or ResultNoMemory */
ApertureMacro* FindMacro(const MacroList* list, const char* name);
/* Releases a record's texts and the record itself. */
void ReleaseMacro(ApertureMacro* macro);

#endif
