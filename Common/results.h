/*
 * Result codes of the filter's operations, named once.  Every operation
 * returns one of these (or a kernel result, passed up unchanged).
 */
#ifndef COMMON_RESULTS_H
#define COMMON_RESULTS_H

#include <stdint.h>

enum FilterResult : int32_t {
    ResultSuccess = 1,
    ResultGoOn = 2,          /* reader handlers: stopped early or skipped, the parse goes on */
    ResultNothing = 0,       /* nothing drawable, or a malformed or truncated command */
    ResultNoMemory = -1,
    ResultWriteFailed = -5,
    ResultEndOfInput = -7,   /* FillBlock: nothing more to read */
    ResultNotGerber = -9,    /* not Gerber text, or a mode not supported */
    ResultNoDrawing = -13,
    ResultOpenFailed = -14,
};

/* The allocation tag of each module: AllocBlock(1, n, TAG_LINE) etc. */
#define TAG_LINE __LINE__, MODULE_TAG

#endif
