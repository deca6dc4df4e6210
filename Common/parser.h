/*
 * Parse context and command dispatcher: the record that holds everything
 * one reading of a file needs, its set-up and teardown, and the loop that
 * hands each command letter to its handler.
 */
#ifndef COMMON_PARSER_H
#define COMMON_PARSER_H

#include <stdint.h>

#include "AD.h"
#include "AM.h"
#include "file.h"
#include "shape.h"
#include "state.h"

struct ParseContext {
    int32_t ownsDrawing;       /* 1: the parse makes its own drawing and releases it at teardown */
    int32_t buildObjects;      /* 1: objects are added (load); 0: only their presence is noted (info) */
    void* drawing;             /* the drawing handle that receives the objects */
    SourceReader reader;       /* the input */
    Aperture* currentAperture; /* the aperture selected last; owned by the table */
    GraphicsState state;
    RegionContour region;    /* the region contour being collected */
    MacroList macros;        /* owned */
    ApertureTable apertures; /* owned */
};

/* ResultSuccess when the file was read to its end and holds something
 * drawable; ResultNothing, ResultNotGerber, ResultNoMemory or a kernel
 * result otherwise. */
int32_t ParseGerber(ParseContext* context, int64_t handle);
/* Releases what the context holds; safe after any result. */
void TearDownParse(ParseContext* context);

#endif
