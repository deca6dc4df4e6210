/*
 * ImagingKernel: the host toolkit's library for memory blocks, files and
 * bitmaps, as the filter and its hosts call it.
 *
 * Every memory call names its source module (a wide path such as
 * L"Common/AD") and line, so that the kernel can account for blocks.
 * Files are 64-bit handles; -1 is the failed open.  Bitmaps are described
 * by a 272-byte record that the caller owns and BitmapInit sets up.
 *
 * All functions have C linkage.
 */
#ifndef HOST_IMAGINGKERNEL_H
#define HOST_IMAGINGKERNEL_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
#define IK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define IK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- Memory --------------------------------------------------------- */

/* A zero-filled block of a x b bytes, or null when the product overflows,
 * exceeds the kernel's allocation limit, or memory is not available. */
void* AllocBlock(size_t a, size_t b, int32_t line, const wchar_t* module);

/* Grows or shrinks a block, keeping its contents; null on failure, in which
 * case the old block still belongs to the caller.  A null block allocates. */
void* ReallocBlock(void* block, size_t size, int32_t line, const wchar_t* module);

/* Releases a block; releasing null is a harmless no-op. */
void FreeBlock(void* block, int32_t line, const wchar_t* module);

void FillBytes(void* target, int32_t value, size_t count);
void CopyBytes(void* target, const void* source, size_t count);

/* ---- Files ---------------------------------------------------------- */

/* Host open flags and modes. */
#define IK_OPEN_TEXT 0x4000
#define IK_OPEN_READWRITE 0x2
#define IK_OPEN_CREATE 0x100
#define IK_OPEN_TRUNCATE 0x200
#define IK_MODE_READ 256
#define IK_MODE_WRITE 128

/* Opens a file by its UTF-8 path; -1 on failure.  A created file gets the
 * permissions 0644 before the umask. */
int64_t FileOpen(const char* path, int32_t flags, int32_t mode);
void FileClose(int64_t handle);
/* Bytes read; 0 at the end of the file or on failure. */
int64_t FileRead(int64_t handle, void* buffer, size_t count);
/* FileSeek's origins: the offset counts from the start of the file, the
 * current position or the end. */
#define IK_SEEK_START 0
#define IK_SEEK_CURRENT 1
#define IK_SEEK_END 2
/* Moves the position to offset from the origin; the new position, or -1. */
int64_t FileSeek(int64_t handle, int64_t offset, int32_t origin);
/* Bytes written; negative on failure.  A handle opened for writing holds
 * the bytes in a buffer of its own and hands them to the file when the
 * buffer is full, before a seek or read, and on FileFlush and FileClose; a
 * negative result can therefore also mean that held bytes of earlier calls
 * could not be written out.  Once held bytes are lost, every later
 * FileWrite and FileFlush of the handle is negative. */
int64_t FileWrite(int64_t handle, const void* buffer, size_t count);
/* Writes out what the kernel holds for the handle: the bytes written out
 * (0 or more), or negative when they could not all reach the file (or
 * earlier held bytes were lost).  FileClose flushes too but cannot report a
 * failure: a caller that must know calls FileFlush before it. */
int64_t FileFlush(int64_t handle);

/* ---- Bitmaps -------------------------------------------------------- */

/* The 272-byte bitmap description.  Pixels are 24-bit, stored blue, green,
 * red (a colour word 0x00BBGGRR lands as the bytes RR's channel last), rows
 * bottom-up: row 0 is the bottom row of the picture. */
#pragma pack(push, 4)
typedef struct BitmapDescription {
    uint32_t recordSize;     /* 0: 272 */
    int32_t width;           /* 4: pixels */
    int32_t bitsPerPixel;    /* 8: 24 */
    int32_t accessCount;     /* 12: open BitmapAccess brackets */
    uint64_t imageSize;      /* 16: height x bytesPerLine */
    int32_t height;          /* 24: pixels */
    int32_t reserved28;      /* 28 */
    int32_t bytesPerLine;    /* 32: ((width x 24 + 31) / 32) x 4 */
    int32_t reserved36;      /* 36 */
    uint8_t* pixels;         /* 40: owned by the kernel from BitmapAllocate to BitmapFree */
    void* deviceContext;     /* 48: the live device context, or null */
    uint8_t reserved56[12];  /* 56 */
    uint32_t hostField;      /* 68: copied in by the host's filter */
    uint8_t reserved72[200]; /* 72 */
} BitmapDescription;
#pragma pack(pop)

IK_STATIC_ASSERT(sizeof(void*) == 8, "the host records assume 64-bit pointers");
IK_STATIC_ASSERT(sizeof(BitmapDescription) == 272, "bitmap description size");
IK_STATIC_ASSERT(offsetof(BitmapDescription, height) == 24, "bitmap height offset");
IK_STATIC_ASSERT(offsetof(BitmapDescription, bytesPerLine) == 32, "bitmap bytes per line offset");
IK_STATIC_ASSERT(offsetof(BitmapDescription, hostField) == 68, "bitmap host field offset");

/* Sets up an empty description of width x height at the given depth (24).
 * 1, or 0 for a record size, depth or size it cannot describe. */
int32_t BitmapInit(void* bitmap, int32_t recordSize, int32_t width, int32_t height, int32_t bitsPerPixel);
/* Allocates the pixels (zeroed); 1, or -1 when memory is not available. */
int32_t BitmapAllocate(void* bitmap, int32_t flags);
void BitmapFree(void* bitmap);
/* A device context that PaintDrawing draws into, or null.  What is drawn
 * reaches the pixels by BitmapDeleteDC at the latest. */
void* BitmapCreateDC(void* bitmap);
void BitmapDeleteDC(void* deviceContext);
/* Sets every pixel to the colour word 0x00BBGGRR. */
int32_t BitmapFill(void* bitmap, uint32_t colour);
int32_t BitmapAccess(void* bitmap);
int32_t BitmapRelease(void* bitmap);
/* Copies count bytes of the row (0 = bottom) into buffer. */
int32_t BitmapGetRow(void* bitmap, void* buffer, int32_t row, int32_t count);

/* ---- Memory budget ---------------------------------------------------
 * Every thread has a budget: the most bytes that the blocks it holds
 * through AllocBlock and ReallocBlock may add up to (the stand-in vector
 * kernel keeps its drawings in such blocks too).  A request that would
 * take the thread past it fails like any allocation, so that one call of
 * the filter, which runs on the caller's thread, holds at most the budget.
 * 2 GiB unless the host sets another. */
void KernelSetAllocationLimit(uint64_t bytes);
uint64_t KernelGetAllocationLimit(void);

#ifdef __cplusplus
}
#endif

#endif
