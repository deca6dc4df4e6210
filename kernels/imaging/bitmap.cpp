/*
 * 24-bit bitmaps of the stand-in imaging kernel and the device contexts
 * that the vector kernel paints into.
 *
 * Pixels are three bytes, blue, green, red, so that a colour word
 * 0x00BBGGRR lands with its low byte (red) last; each row is padded to a
 * multiple of four bytes and rows run bottom-up: row 0 is the bottom of
 * the picture.  A device context holds a cairo RGB24 surface of the same
 * size, top row first, whose pixels are a block of this kernel (so they
 * count against the allocation limit and under fault injection).  The
 * surface starts as a copy of the pixels; what is painted reaches the
 * pixels when row access begins and when the context is deleted.
 */
#include <stdint.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "../../host/ImagingKernel.h"
#include "../common/DeviceContext.h"

#define MODULE_TAG L"ImagingKernel/bitmap"
#define KERNEL_TAG __LINE__, MODULE_TAG

/* Asks the system to back a large block of pixels with huge pages where it
 * can: a 2000 x 2000 picture is thousands of page faults otherwise, each
 * costing more than filling its page.  Only the block's whole pages are
 * named; nothing changes for a system that declines. */
static void PreferLargePages(void* block, uint64_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t page = 4096;
    if (!block || size < (static_cast<uint64_t>(4) << 20)) return;
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

/* The description behind a pointer, or null when it is not a set-up
 * 24-bit one. */
static BitmapDescription* AsBitmap(void* record) {
    BitmapDescription* bitmap = static_cast<BitmapDescription*>(record);
    if (!bitmap || bitmap->recordSize != sizeof(BitmapDescription) || bitmap->bitsPerPixel != 24) return nullptr;
    return bitmap;
}

/* The 32-bit surface pixel of a colour word 0x00BBGGRR. */
static uint32_t SurfacePixel(uint32_t colour) {
    uint32_t red = colour & 0xff, green = (colour >> 8) & 0xff, blue = (colour >> 16) & 0xff;
    return 0xff000000u | (red << 16) | (green << 8) | blue;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define BITMAP_WORDS 1 /* four pixels at a time through three 32-bit words */
#else
#define BITMAP_WORDS 0
#endif

/* One row of `width` blue, green, red pixels as surface words 0xffRRGGBB. */
static void RowToSurface(const uint8_t* source, uint32_t* target, int32_t width) {
    int32_t x = 0;
#if BITMAP_WORDS
    /* the bytes B G R of each pixel are the low three bytes of its word */
    for (; x + 4 <= width; x += 4, source += 12) {
        uint32_t a, b, c;
        memcpy(&a, source, 4);
        memcpy(&b, source + 4, 4);
        memcpy(&c, source + 8, 4);
        target[x] = 0xff000000u | (a & 0xffffffu);
        target[x + 1] = 0xff000000u | (a >> 24) | ((b & 0xffffu) << 8);
        target[x + 2] = 0xff000000u | (b >> 16) | ((c & 0xffu) << 16);
        target[x + 3] = 0xff000000u | (c >> 8);
    }
#endif
    for (; x < width; ++x, source += 3) {
        target[x] = 0xff000000u | (uint32_t(source[2]) << 16) | (uint32_t(source[1]) << 8) | source[0];
    }
}

/* One row of surface words as `width` blue, green, red pixels. */
static void SurfaceToRow(const uint32_t* source, uint8_t* target, int32_t width) {
    int32_t x = 0;
#if BITMAP_WORDS
    for (; x + 4 <= width; x += 4, target += 12) {
        uint32_t p0 = source[x], p1 = source[x + 1], p2 = source[x + 2], p3 = source[x + 3];
        uint32_t a = (p0 & 0xffffffu) | (p1 << 24);
        uint32_t b = ((p1 >> 8) & 0xffffu) | (p2 << 16);
        uint32_t c = ((p2 >> 16) & 0xffu) | (p3 << 8);
        memcpy(target, &a, 4);
        memcpy(target + 4, &b, 4);
        memcpy(target + 8, &c, 4);
    }
#endif
    for (; x < width; ++x, target += 3) {
        uint32_t value = source[x];
        target[0] = static_cast<uint8_t>(value);
        target[1] = static_cast<uint8_t>(value >> 8);
        target[2] = static_cast<uint8_t>(value >> 16);
    }
}

/* Copies the bitmap's pixels into the context's surface (rows flipped). */
static void PixelsToSurface(DeviceContext* context) {
    BitmapDescription* bitmap = context->bitmap;
    cairo_surface_flush(context->surface);
    int stride = cairo_image_surface_get_stride(context->surface);
    for (int32_t y = 0; y < bitmap->height; ++y) {
        const uint8_t* source = bitmap->pixels + static_cast<uint64_t>(bitmap->height - 1 - y) * bitmap->bytesPerLine;
        RowToSurface(source, reinterpret_cast<uint32_t*>(context->data + static_cast<uint64_t>(y) * stride),
                     bitmap->width);
    }
    cairo_surface_mark_dirty(context->surface);
}

/* Copies what was painted on the surface into the bitmap's pixels. */
static void SurfaceToPixels(DeviceContext* context) {
    BitmapDescription* bitmap = context->bitmap;
    if (!bitmap->pixels) return;
    cairo_surface_flush(context->surface);
    int stride = cairo_image_surface_get_stride(context->surface);
    for (int32_t y = 0; y < bitmap->height; ++y) {
        uint8_t* target = bitmap->pixels + static_cast<uint64_t>(bitmap->height - 1 - y) * bitmap->bytesPerLine;
        SurfaceToRow(reinterpret_cast<const uint32_t*>(context->data + static_cast<uint64_t>(y) * stride), target,
                     bitmap->width);
    }
}

/* Releases a context and everything it owns, without copying back. */
static void DestroyContext(DeviceContext* context) {
    if (context->cairo) cairo_destroy(context->cairo);
    if (context->surface) cairo_surface_destroy(context->surface);
    FreeBlock(context->data, KERNEL_TAG);
    if (context->bitmap && context->bitmap->deviceContext == context) context->bitmap->deviceContext = nullptr;
    context->magic = 0;
    FreeBlock(context, KERNEL_TAG);
}

/* Sets up an empty description: 1, or 0 for a record size other than
 * 272, a depth other than 24, a negative size, or an image that could not
 * be allocated under the allocation limit.  The sizes are computed in 64
 * bits, so no width or height overflows them. */
extern "C" int32_t BitmapInit(void* record, int32_t recordSize, int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (!record || recordSize != static_cast<int32_t>(sizeof(BitmapDescription)) || bitsPerPixel != 24) return 0;
    if (width < 0 || height < 0) return 0;
    uint64_t bytesPerLine = ((static_cast<uint64_t>(width) * 24 + 31) / 32) * 4;
    if (bytesPerLine > 0x7fffffffu) return 0;
    uint64_t imageSize = bytesPerLine * static_cast<uint64_t>(height);
    if (imageSize > KernelGetAllocationLimit()) return 0;
    BitmapDescription* bitmap = static_cast<BitmapDescription*>(record);
    memset(bitmap, 0, sizeof(*bitmap));
    bitmap->recordSize = sizeof(BitmapDescription);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = 24;
    bitmap->bytesPerLine = static_cast<int32_t>(bytesPerLine);
    bitmap->imageSize = imageSize;
    return 1;
}

/* Allocates zeroed pixels: 1, -1 when memory is not available, 0 for a
 * record that is not a set-up description.  Pixels already there are
 * zeroed again. */
extern "C" int32_t BitmapAllocate(void* record, int32_t flags) {
    (void)flags;
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap) return 0;
    if (bitmap->pixels) {
        memset(bitmap->pixels, 0, bitmap->imageSize);
        return 1;
    }
    bitmap->pixels = static_cast<uint8_t*>(AllocBlock(1, bitmap->imageSize, KERNEL_TAG));
    PreferLargePages(bitmap->pixels, bitmap->imageSize);
    return bitmap->pixels ? 1 : -1;
}

/* Releases the pixels and a context still alive; the record stays. */
extern "C" void BitmapFree(void* record) {
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap) return;
    DeviceContext* context = AsDeviceContext(bitmap->deviceContext);
    if (context) DestroyContext(context);
    bitmap->deviceContext = nullptr;
    FreeBlock(bitmap->pixels, KERNEL_TAG);
    bitmap->pixels = nullptr;
    bitmap->accessCount = 0;
}

/* A context on the bitmap's pixels, or null: no pixels, a context already
 * alive, a size beyond the surface's reach, or no memory.  A bitmap of no
 * width or height gets a 1 x 1 surface that never reaches its pixels. */
extern "C" void* BitmapCreateDC(void* record) {
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap || !bitmap->pixels || bitmap->deviceContext) return nullptr;
    int32_t width = bitmap->width > 0 ? bitmap->width : 1;
    int32_t height = bitmap->height > 0 ? bitmap->height : 1;
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0 || height > 32767) return nullptr;
    DeviceContext* context = static_cast<DeviceContext*>(AllocBlock(1, sizeof(DeviceContext), KERNEL_TAG));
    if (!context) return nullptr;
    context->magic = DEVICE_CONTEXT_MAGIC;
    context->bitmap = bitmap;
    context->data =
        static_cast<uint8_t*>(AllocBlock(static_cast<size_t>(stride), static_cast<size_t>(height), KERNEL_TAG));
    if (!context->data) {
        DestroyContext(context);
        return nullptr;
    }
    PreferLargePages(context->data, static_cast<uint64_t>(stride) * static_cast<uint64_t>(height));
    context->surface = cairo_image_surface_create_for_data(context->data, CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(context->surface) != CAIRO_STATUS_SUCCESS) {
        DestroyContext(context);
        return nullptr;
    }
    context->cairo = cairo_create(context->surface);
    if (cairo_status(context->cairo) != CAIRO_STATUS_SUCCESS) {
        DestroyContext(context);
        return nullptr;
    }
    PixelsToSurface(context);
    bitmap->deviceContext = context;
    return context;
}

/* Copies what was painted into the pixels and releases the context. */
extern "C" void BitmapDeleteDC(void* deviceContext) {
    DeviceContext* context = AsDeviceContext(deviceContext);
    if (!context) return;
    if (context->bitmap && context->bitmap->deviceContext == context) SurfaceToPixels(context);
    DestroyContext(context);
}

/* Sets every pixel, and every pixel of a live context, to the colour;
 * row padding stays 0.  1, or 0 without pixels. */
extern "C" int32_t BitmapFill(void* record, uint32_t colour) {
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap || !bitmap->pixels) return 0;
    uint8_t blue = static_cast<uint8_t>(colour >> 16), green = static_cast<uint8_t>(colour >> 8);
    uint8_t red = static_cast<uint8_t>(colour);
    /* the first row is filled pixel by pixel, the others copied from it */
    size_t rowBytes = 3 * static_cast<size_t>(bitmap->width);
    for (int32_t row = 0; row < bitmap->height; ++row) {
        uint8_t* pixel = bitmap->pixels + static_cast<uint64_t>(row) * bitmap->bytesPerLine;
        if (row > 0) {
            memcpy(pixel, bitmap->pixels, rowBytes);
        } else if (blue == green && green == red) {
            memset(pixel, blue, rowBytes);
        } else {
            for (int32_t x = 0; x < bitmap->width; ++x, pixel += 3) {
                pixel[0] = blue;
                pixel[1] = green;
                pixel[2] = red;
            }
        }
    }
    DeviceContext* context = AsDeviceContext(bitmap->deviceContext);
    if (context) {
        cairo_surface_flush(context->surface);
        int stride = cairo_image_surface_get_stride(context->surface);
        int width = cairo_image_surface_get_width(context->surface);
        int height = cairo_image_surface_get_height(context->surface);
        uint32_t value = SurfacePixel(colour);
        for (int y = 0; y < height; ++y) {
            uint32_t* target = reinterpret_cast<uint32_t*>(context->data + static_cast<uint64_t>(y) * stride);
            for (int x = 0; x < width; ++x) target[x] = value;
        }
        cairo_surface_mark_dirty(context->surface);
    }
    return 1;
}

/* Begins row reads; what a live context painted so far is copied into the
 * pixels first.  1, or 0 without pixels. */
extern "C" int32_t BitmapAccess(void* record) {
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap || !bitmap->pixels) return 0;
    DeviceContext* context = AsDeviceContext(bitmap->deviceContext);
    if (context) SurfaceToPixels(context);
    bitmap->accessCount += 1;
    return 1;
}

extern "C" int32_t BitmapRelease(void* record) {
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap) return 0;
    if (bitmap->accessCount > 0) bitmap->accessCount -= 1;
    return 1;
}

/* Copies min(count, bytes per line) bytes of the row (0 = bottom): 1, or 0
 * for a row outside the bitmap, no pixels or no buffer. */
extern "C" int32_t BitmapGetRow(void* record, void* buffer, int32_t row, int32_t count) {
    BitmapDescription* bitmap = AsBitmap(record);
    if (!bitmap || !bitmap->pixels || !buffer || row < 0 || row >= bitmap->height || count < 0) return 0;
    int32_t bytes = count < bitmap->bytesPerLine ? count : bitmap->bytesPerLine;
    memcpy(buffer, bitmap->pixels + static_cast<uint64_t>(row) * bitmap->bytesPerLine, static_cast<size_t>(bytes));
    return 1;
}
