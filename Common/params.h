/*
 * Parameter commands: each handler starts with the reader on the second
 * letter of its command and returns ResultNothing when the input ended
 * inside it, ResultNoMemory when memory ran out, otherwise ResultSuccess or
 * ResultGoOn.
 */
#ifndef COMMON_PARAMS_H
#define COMMON_PARAMS_H

#include <stdint.h>

struct ParseContext;

int32_t ReadAxisSelect(ParseContext* context);      /* AS */
int32_t ReadFormatStatement(ParseContext* context); /* FS */
int32_t ReadInputOffset(ParseContext* context);     /* IO */
int32_t ReadImagePolarity(ParseContext* context);   /* IP */
int32_t ReadImageRotation(ParseContext* context);   /* IR: read, no effect */
int32_t ReadLayerPolarity(ParseContext* context);   /* LP */
int32_t ReadMirrorImage(ParseContext* context);     /* MI */
int32_t ReadUnitMode(ParseContext* context);        /* MO */
int32_t ReadOffset(ParseContext* context);          /* OF */
int32_t ReadScaleFactor(ParseContext* context);     /* SF */
int32_t ReadStepAndRepeat(ParseContext* context);   /* SR: applied in the true view, else skipped */
int32_t ReadLoadTransform(ParseContext* context);   /* LM, LR, LS: applied in the true view, else skipped */
int32_t ReadKnockout(ParseContext* context);        /* KO: applied in the true view, else skipped */
int32_t SkipParameter(ParseContext* context);       /* IJ, IN, KO, LN, PF, SR, TF, TA, TO, TD, LM, LR, LS */

#endif
