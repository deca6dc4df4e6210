// Test helpers that call the three exports as a host does and reduce what
// comes back to comparable values: the object records of a drawing, the
// rows of a raster load, the bytes of a saved file.  Used by the
// reliability tests (concurrency, fault sweeps, truncation).
#ifndef TESTS_SUPPORT_HOST_CALLS_H
#define TESTS_SUPPORT_HOST_CALLS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/VectorKernel.h"

namespace testsupport {

// 64-bit FNV-1a, continued from `hash`.
uint64_t Fnv1a(const void* bytes, size_t count, uint64_t hash = 0xcbf29ce484222325ull);

// Every object of the drawing, in enumeration order, as bytes: its layer
// index, its type, the record GetObjectData gives with the array pointers
// zeroed, and the contents of its point and kind arrays.  Two drawings
// with equal texts hold the same objects to the bit.  Layer names come
// first.
std::string ObjectRecords(void* drawing);
// The same, one text per object (layer names not included).
std::vector<std::string> ObjectRecordList(void* drawing);

// Every object handle of the drawing, in enumeration order.
std::vector<void*> ObjectHandles(void* drawing);

// fltLoad in vector mode into the caller's drawing.
int32_t LoadVector(const std::string& path, void* drawing);

// fltLoadView in vector mode into the caller's drawing, in the view and
// from the start magnification of *view; its out fields are set by the
// load.
int32_t LoadVectorView(const std::string& path, void* drawing, FilterViewRecord* view);

// fltLoad in raster mode at width x height, with zeroed target and the
// host's pair of values: each row goes to callback with userData.
// fltLoad's result.
int32_t LoadRows(const std::string& path, int32_t width, int32_t height, RowCallback callback, void* userData,
                 HostPairRecord host = {0, 0, 0});

// A raster load: fltLoad's result and what the row callback received.
struct RasterRun {
    int32_t result = -100;
    int32_t rows = 0;      // callback calls
    uint64_t checksum = 0; // FNV-1a of every row's bytes, flags and number
};
RasterRun LoadRaster(const std::string& path, int32_t width, int32_t height);

// fltSave of the drawing to path.
int32_t SaveVector(void* drawing, const std::string& path);
// fltSaveView of the drawing to path, in the unit and magnification of view.
int32_t SaveVectorView(void* drawing, const std::string& path, const FilterViewRecord& view);

// fltInfo on a handle of the file: result (FLT_OPEN_FAILED when it does not
// open), width, height.
struct InfoRun {
    int32_t result = -100;
    int32_t width = 0, height = 0;
};
InfoRun DescribeFile(const std::string& path, int32_t width, int32_t height, int32_t sizeMode);

// The bytes of a file, empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Our own Gerber fixtures (relative to the source tree), which reach every
// part of the reader and the writer.
std::vector<std::string> FixtureFiles();
// A path relative to the source tree made absolute.
std::string SourcePath(const std::string& relative);

// The live blocks of this thread as "module:line size" lines, for failure
// messages.
std::string LiveBlockList();
// The recorded live blocks of this thread that no drawing holds: those
// not made by the vector kernel (a caller's drawing keeps its blocks).
int64_t LiveBlocksOutsideDrawings();

} // namespace testsupport

#endif
