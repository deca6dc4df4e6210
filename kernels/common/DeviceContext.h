/*
 * The device context that the imaging kernel hands out for a bitmap and
 * the vector kernel's painter draws into.  Shared by the two stand-in
 * kernels only; hosts and the filter see an opaque pointer.
 */
#ifndef KERNELS_COMMON_DEVICECONTEXT_H
#define KERNELS_COMMON_DEVICECONTEXT_H

#include <cairo.h>
#include <stdint.h>

#include "../../host/ImagingKernel.h"

#define DEVICE_CONTEXT_MAGIC 0x43444647u /* "GFDC" */

struct DeviceContext {
    uint32_t magic;            /* DEVICE_CONTEXT_MAGIC while alive */
    BitmapDescription* bitmap; /* the bitmap drawn into; not owned */
    cairo_surface_t* surface;  /* owned: RGB24 image, top row first, bitmap's size */
    uint8_t* data;             /* owned: the surface's pixels (imaging kernel block) */
    cairo_t* cairo;            /* owned: drawing state on surface */
};

/* The context behind an opaque pointer, or null when it is not one. */
static inline DeviceContext* AsDeviceContext(void* dc) {
    DeviceContext* context = static_cast<DeviceContext*>(dc);
    return (context && context->magic == DEVICE_CONTEXT_MAGIC) ? context : nullptr;
}

#endif
