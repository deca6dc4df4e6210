/*
 * Drives the filter's load, save and info entry points through the filtercalls helpers and turns
 * the results into values that tests can compare. ObjectHandles feeds ObjectRecordList, which
 * writes each object as bytes with its pointers cleared, and ObjectRecords joins those with the
 * layer names. For raster loads, LoadRaster hands a RowSink through the callback's user data and
 * TakeRow hashes the rows into it. The last two functions report kernel blocks that are still
 * live.
 */
#include "support/host_calls.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "tools/filter_calls.h"

namespace testsupport {

// The hash passed in is the running state, so data can be hashed in pieces: feeding the result for
// "a" into a call for "b" equals hashing "ab" at once.
uint64_t Fnv1a(const void* bytes, size_t count, uint64_t hash) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

static void Append(std::string* out, const void* bytes, size_t count) {
    out->append(static_cast<const char*>(bytes), count);
}

template <typename T>
static void AppendValue(std::string* out, T value) {
    // The value goes in as raw bytes in the machine's own order, so these strings suit comparison
    // on one kind of machine, not storage or exchange.
    Append(out, &value, sizeof value);
}

// Record size, and whether (and where) the record holds a point array and
// a kind array, by the type GetObjectData fills.
struct RecordShape {
    size_t size;
    bool points; // points at 32, count at 40
    bool kinds;  // kinds at 44
};

// A size of 0 marks a type with no known record, and ObjectRecordList then skips the fetch.
static RecordShape ShapeOf(int32_t type) {
    switch (type) {
        case 1: return {VK_SIZE_POINT, false, false};
        case 2: return {VK_SIZE_LINE, false, false};
        case 3: return {VK_SIZE_RECTANGLE, false, false};
        case 4: return {VK_SIZE_POLYLINE, true, false};
        case 5: return {VK_SIZE_POLYBEZIER, true, false};
        case 6: return {VK_SIZE_POLYGON, true, false};
        case 7: return {VK_SIZE_ELLIPSE, false, false};
        case 8: return {VK_SIZE_CIRCLE, false, false};
        case 9: return {VK_SIZE_ARC, false, false};
        case 10: return {VK_SIZE_FIGURE, true, true};
        case 11:
        case 12: return {VK_SIZE_PIE, false, false};
        case 13: return {VK_SIZE_PATH, true, true};
        case 14: return {VK_SIZE_SYMBOL, false, false};
        case 15:
        case 16:
        case 17: return {VK_SIZE_MARKER, false, false};
        case 18:
        case 19: return {VK_SIZE_CLOSEDPOLYLINE, true, false};
        default: return {0, false, false};
    }
}

// Each string holds the layer, the type and the fetch result, then for a fetched object the
// points, the kinds and finally the record itself. An object that cannot be fetched still yields
// the first three, so a failure shows up as a difference.
std::vector<std::string> ObjectRecordList(void* drawing) {
    std::vector<std::string> list;
    for (void* object : ObjectHandles(drawing)) {
        std::string out;
        uint32_t type;
        memcpy(&type, static_cast<const char*>(object) + 4, sizeof type);
        int32_t fetch = type == 12 ? 11 : static_cast<int32_t>(type);
        AppendValue(&out, GetObjectLayer(drawing, object));
        AppendValue(&out, type);
        RecordShape shape = ShapeOf(fetch);
        alignas(8) unsigned char record[VK_MAX_RECORD * 2];
        memset(record, 0, sizeof record);
        int32_t got = shape.size == 0 ? 0 : GetObjectData(drawing, object, fetch, record);
        AppendValue(&out, got);
        if (got == 1) {
            // Array addresses can change from run to run, so they are zeroed in this copy before
            // it is appended, and the arrays' contents are appended in their place. The original
            // record keeps its pointers, which FreeObjectData is given below.
            unsigned char copy[VK_MAX_RECORD * 2];
            memcpy(copy, record, shape.size);
            if (shape.points) {
                VectorPoint* points;
                int32_t count;
                memcpy(&points, record + 32, sizeof points);
                memcpy(&count, record + 40, sizeof count);
                memset(copy + 32, 0, sizeof points);
                // The array is appended only when it has an address and a positive count; a
                // negative count cast to size_t would become a huge length.
                if (points != nullptr && count > 0)
                    Append(&out, points, sizeof(VectorPoint) * static_cast<size_t>(count));
                if (shape.kinds) {
                    uint8_t* kinds;
                    // The kinds pointer starts at byte 44, off an 8-byte boundary, so it is read
                    // with memcpy. It shares the count of the points, one byte per point.
                    memcpy(&kinds, record + 44, sizeof kinds);
                    memset(copy + 44, 0, sizeof kinds);
                    if (kinds != nullptr && count > 0) Append(&out, kinds, static_cast<size_t>(count));
                }
            }
            Append(&out, copy, shape.size);
            // This comes after the appends, as the points and kinds are read through the record's
            // own pointers until then.
            FreeObjectData(fetch, record);
        }
        list.push_back(out);
    }
    return list;
}

std::string ObjectRecords(void* drawing) {
    std::string out;
    int32_t layers = GetLayerCount(drawing);
    AppendValue(&out, layers);
    for (int32_t i = 0; i < layers; ++i) {
        uint16_t name[65];
        // The whole 130-byte buffer is appended, not just the name, so it is cleared first to keep
        // leftover stack bytes out of the comparison.
        memset(name, 0, sizeof name);
        GetLayerName(drawing, i, name, 64);
        Append(&out, name, sizeof name);
    }
    std::vector<std::string> list = ObjectRecordList(drawing);
    AppendValue(&out, static_cast<uint64_t>(list.size()));
    for (const std::string& object : list) {
        // The length in front of each object keeps the borders visible: without it, bytes moved
        // from one object to the next could give the same joined string.
        AppendValue(&out, static_cast<uint64_t>(object.size()));
        out += object;
    }
    return out;
}

// The user pointer is the address of the vector in ObjectHandles, so this cast and that call must
// agree on the type.
static int32_t KeepObject(void*, void* object, void* user) {
    static_cast<std::vector<void*>*>(user)->push_back(object);
    return 1;
}

std::vector<void*> ObjectHandles(void* drawing) {
    std::vector<void*> handles;
    EnumerateObjects(drawing, KeepObject, &handles, 0);
    return handles;
}

int32_t LoadVector(const std::string& path, void* drawing) {
    return filtercalls::LoadVector(fltLoad, path.c_str(), drawing);
}

int32_t LoadVectorView(const std::string& path, void* drawing, FilterViewRecord* view) {
    return filtercalls::LoadVectorView(fltLoadView, path.c_str(), drawing, view);
}

namespace {
// Lives on the stack of LoadRaster, so it serves only callbacks made before the load returns. The
// line length must be set beforehand, as TakeRow reads that many bytes from each row.
struct RowSink {
    int32_t bytesPerLine;
    int32_t rows;
    uint64_t checksum;
};
} // namespace

static int32_t TakeRow(uint64_t, LoadTargetRecord*, const uint8_t* row, int32_t flags, int32_t number, int32_t,
                       uint64_t userData) {
    RowSink* sink = reinterpret_cast<RowSink*>(userData);
    sink->checksum = Fnv1a(row, static_cast<size_t>(sink->bytesPerLine), sink->checksum);
    // Flags and row number go into the hash along with the pixels, so rows that arrive in another
    // order or with other numbers change the checksum too.
    sink->checksum = Fnv1a(&flags, sizeof flags, sink->checksum);
    sink->checksum = Fnv1a(&number, sizeof number, sink->checksum);
    sink->rows += 1;
    return 1;
}

int32_t LoadRows(const std::string& path, int32_t width, int32_t height, RowCallback callback, void* userData,
                 HostPairRecord host) {
    return filtercalls::LoadRaster(fltLoad, path.c_str(), width, height, false, callback,
                                   reinterpret_cast<uint64_t>(userData), host);
}

RasterRun LoadRaster(const std::string& path, int32_t width, int32_t height) {
    // The row length is 24 bits per pixel rounded up to a multiple of 4 bytes: a width of 5 gives
    // (120 + 31) / 32 = 4 words, or 16 bytes for 15 bytes of pixels. The checksum starts from the
    // standard FNV offset basis.
    RowSink sink{static_cast<int32_t>(((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4), 0, 0xcbf29ce484222325ull};
    RasterRun run;
    run.result = LoadRows(path, width, height, TakeRow, &sink, HostPairRecord{0, 3, 4});
    run.rows = sink.rows;
    run.checksum = sink.checksum;
    return run;
}

int32_t SaveVector(void* drawing, const std::string& path) {
    return filtercalls::SaveVector(fltSave, path.c_str(), drawing);
}

int32_t SaveVectorView(void* drawing, const std::string& path, const FilterViewRecord& view) {
    return filtercalls::SaveVectorView(fltSaveView, path.c_str(), drawing, &view);
}

InfoRun DescribeFile(const std::string& path, int32_t width, int32_t height, int32_t sizeMode) {
    InfoRun run;
    FileInfoRecord info;
    run.result =
        filtercalls::DescribeFile(fltInfo, path.c_str(), width, height, sizeMode, HostPairRecord{0, 1, 2}, &info);
    run.width = info.width;
    run.height = info.height;
    return run;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// must tell them apart needs PathExists.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FixtureFiles() {
    return {SourcePath("examples/board.gbr"), SourcePath("tests/fixtures/every-module.gbr"),
            SourcePath("tests/fixtures/macro-every-primitive.gbr")};
}

// The argument is simply appended to the source folder, so an absolute path would not work here.
std::string SourcePath(const std::string& relative) {
    return std::string(GERBFILT_SOURCE_DIR) + "/" + relative;
}

std::string LiveBlockList() {
    KernelBlockInfo blocks[16];
    int64_t count = KernelLiveBlocks(blocks, 16);
    std::string text;
    // The count can exceed the 16 entries offered, so the loop is bounded by both; anything beyond
    // is shown as a closing "..." line.
    for (int64_t i = 0; i < count && i < 16; ++i) {
        char line[160];
        std::string module;
        // Module names are wide strings narrowed one character at a time, which suits ASCII; a
        // null module leaves the name empty.
        for (const wchar_t* w = blocks[i].module; w != nullptr && *w != 0; ++w) module.push_back(static_cast<char>(*w));
        snprintf(line, sizeof line, "%s:%d %llu\n", module.c_str(), static_cast<int>(blocks[i].line),
                 static_cast<unsigned long long>(blocks[i].size));
        text += line;
    }
    if (count > 16) text += "...\n";
    return text;
}

int64_t LiveBlocksOutsideDrawings() {
    // The first call only asks for the number of blocks, to size the vector. Allocating it may
    // itself change the count, so the second call counts again and the loop stops at the smaller
    // of count and vector size.
    int64_t count = KernelLiveBlocks(nullptr, 0);
    std::vector<KernelBlockInfo> blocks(static_cast<size_t>(count));
    count = KernelLiveBlocks(blocks.data(), count);
    int64_t outside = 0;
    for (int64_t i = 0; i < count && i < static_cast<int64_t>(blocks.size()); ++i) {
        const wchar_t* module = blocks[static_cast<size_t>(i)].module;
        // The 13 is the length of the prefix "VectorKernel/", slash included, and must change with
        // it. A block without a module name counts as outside.
        if (module == nullptr || wcsncmp(module, L"VectorKernel/", 13) != 0) ++outside;
    }
    return outside;
}

} // namespace testsupport
