// STUB: replaced by the kernel implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "../../host/ImagingKernel.h"
// Gives the linker the imaging kernel's C interface without doing any work: each body ignores its
// arguments, keeps no state and returns null, 0 or nothing, so the order of calls makes no
// difference. Many of these C-linkage names are also defined in files.cpp and memory.cpp, and one
// program can link only one definition of each.
extern "C" void* AllocBlock(size_t a, size_t b, int32_t line, const wchar_t* module) {return nullptr;}
extern "C" void* ReallocBlock(void* block, size_t size, int32_t line, const wchar_t* module) {return nullptr;}
extern "C" void FreeBlock(void* block, int32_t line, const wchar_t* module) {}
extern "C" void FillBytes(void* target, int32_t value, size_t count) {}
extern "C" void CopyBytes(void* target, const void* source, size_t count) {}
// 0 is not the -1 that files.cpp returns for a failed open, so a caller testing for a negative
// handle carries on.
extern "C" int64_t FileOpen(const char* path, int32_t flags, int32_t mode) {return 0;}
extern "C" void FileClose(int64_t handle) {}
// 0 reads as the end of the file, so a loop that reads until 0 stops at once.
extern "C" int64_t FileRead(int64_t handle, void* buffer, size_t count) {return 0;}
extern "C" int64_t FileSeek(int64_t handle, int64_t offset, int32_t origin) {return 0;}
extern "C" int64_t FileWrite(int64_t handle, const void* buffer, size_t count) {return 0;}
extern "C" int32_t BitmapInit(void* bitmap, int32_t recordSize, int32_t width, int32_t height, int32_t bitsPerPixel) {return 0;}
extern "C" int32_t BitmapAllocate(void* bitmap, int32_t flags) {return 0;}
extern "C" void BitmapFree(void* bitmap) {}
extern "C" void* BitmapCreateDC(void* bitmap) {return nullptr;}
extern "C" void BitmapDeleteDC(void* deviceContext) {}
extern "C" int32_t BitmapFill(void* bitmap, uint32_t colour) {return 0;}
extern "C" int32_t BitmapAccess(void* bitmap) {return 0;}
extern "C" int32_t BitmapRelease(void* bitmap) {return 0;}
extern "C" int32_t BitmapGetRow(void* bitmap, void* buffer, int32_t row, int32_t count) {return 0;}
extern "C" void KernelTrackBlocks(int32_t on) {}
extern "C" int64_t KernelLiveBlockCount(void) {return 0;}
// out stays unwritten; the count of 0 tells the caller to read no entry.
extern "C" int64_t KernelLiveBlocks(KernelBlockInfo* out, int64_t max) {return 0;}
extern "C" void KernelFailAt(int32_t kind, int64_t n) {}
extern "C" int64_t KernelCallCount(int32_t kind) {return 0;}
extern "C" void KernelResetCounters(void) {}
extern "C" void KernelSetAllocationLimit(uint64_t bytes) {}
// Stays 0 whatever KernelSetAllocationLimit was given.
extern "C" uint64_t KernelGetAllocationLimit(void) {return 0;}
extern "C" uint64_t KernelPeakBytes(void) {return 0;}
