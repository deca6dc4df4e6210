/*
 * The filter's entry points and raster delivery.
 */
#ifndef COMMON_GBR_H
#define COMMON_GBR_H

#include <stdint.h>

#include "../host/FilterRecords.h"

struct ParseContext;

/* Renders the parsed drawing into a bitmap of the record's size, tears the
 * parse down and delivers the rows; the callback's last result. */
int32_t RenderDrawing(FilterLoadRecord* record, ParseContext* context);
int32_t DeliverRows(uint64_t hostValue, LoadTargetRecord* target, void* bitmap, RowCallback callback,
                    uint64_t userData);

#endif
