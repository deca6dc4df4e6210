/*
 * Result codes of the filter's operations, named once.  Every operation
 * returns one of these (or a kernel result, passed up unchanged).
 */
#ifndef COMMON_RESULTS_H
#define COMMON_RESULTS_H

#include <stdint.h>

#include "../host/FilterRecords.h"

enum FilterResult : int32_t {
    ResultSuccess = 1,
    ResultGoOn = 2,    /* reader handlers: stopped early or skipped, the parse goes on */
    ResultNothing = 0, /* nothing drawable, or a malformed or truncated command */
    ResultNoMemory = -1,
    ResultWriteFailed = -5,
    ResultEndOfInput = -7, /* the lexical routines: nothing more to read */
    ResultNotGerber = -9,  /* not Gerber text, or a mode not supported */
    ResultNoNumber = -9,   /* ReadInteger: no digits where the number stands */
    ResultNoDrawing = -13,
    ResultOpenFailed = -14,
};

/* What the exports return is the host's result, so the names that the
 * host's header gives them hold the same values. */
static_assert(ResultSuccess == FLT_SUCCESS, "success");
static_assert(ResultNothing == FLT_NOTHING, "nothing drawable");
static_assert(ResultNoMemory == FLT_NO_MEMORY, "no memory");
static_assert(ResultWriteFailed == FLT_WRITE_FAILED, "write failed");
static_assert(ResultNotGerber == FLT_NOT_SUPPORTED, "not supported");
static_assert(ResultNoDrawing == FLT_NO_DRAWING, "no drawing");
static_assert(ResultOpenFailed == FLT_OPEN_FAILED, "open failed");

/* The allocation tag of each module: AllocBlock(1, n, TAG_LINE) etc. */
#define TAG_LINE __LINE__, MODULE_TAG

#endif
