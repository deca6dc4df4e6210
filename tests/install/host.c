/*
 * A tiny host of the installed filter, built only against what an install
 * provides: the headers in include/gerbfilt, the two kernel libraries and
 * the plug-in, found through pkg-config:
 *
 *   cc host.c $(pkg-config --cflags --libs gerbfilt) -o host
 *   ./host "$(pkg-config --variable=plugin gerbfilt)" board.gbr
 *
 * It loads the plug-in at run time, describes FILE with fltInfo, loads it
 * in vector mode into a drawing of its own and counts the objects, then
 * loads it in raster mode at 8 x 4 pixels and counts the rows handed to its
 * callback.  It prints
 *
 *   info 1 400x400 24
 *   vector 1 objects N
 *   raster 1 rows 4 flags 7 3 3 11
 *   own fltLoadView 1 fltSaveView 1 fltSaveCheck 1 fltScale 1
 *
 * the last line telling which of this project's own exports, which a host
 * may do without, the plug-in has.
 * and exits 0 when every call returned 1, else 1 (2 for bad usage).
 */
#include <FilterRecords.h>
#include <ImagingKernel.h>
#include <VectorKernel.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* What the row callback saw. */
typedef struct RowCount {
    int rows;     /* rows received */
    int flags[8]; /* flags of the first rows */
} RowCount;

static int32_t CountRow(uint64_t hostValue, LoadTargetRecord* target, const uint8_t* row, int32_t flags,
                        int32_t rowNumber, int32_t rowCount, uint64_t userData) {
    RowCount* count = (RowCount*)(uintptr_t)userData;
    (void)hostValue;
    (void)target;
    (void)row;
    (void)rowCount;
    if (rowNumber != count->rows) return 0;
    if (count->rows < 8) count->flags[count->rows] = flags;
    count->rows++;
    return 1;
}

/* Visitor of EnumerateObjects: one more object. */
static int32_t CountObject(void* unused, void* object, void* user) {
    (void)unused;
    (void)object;
    ++*(long*)user;
    return 1;
}

int main(int argc, char** argv) {
    void* plugin;
    FltInfoFunction info;
    FltLoadFunction load;
    FileInfoRecord fileInfo;
    FilterInfoRecord infoRecord;
    HostPairRecord hostPair;
    FilterLoadRecord loadRecord;
    LoadTargetRecord target;
    DrawingHandle drawing;
    RowCount count;
    long objects = 0;
    int64_t handle;
    int32_t result;
    int failed = 0;
    int i;

    if (argc != 3) {
        fprintf(stderr, "usage: host PLUGIN FILE\n");
        return 2;
    }
    plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        fprintf(stderr, "host: %s\n", dlerror());
        return 1;
    }
    /* A function pointer travels through dlsym's void pointer, as POSIX allows. */
    *(void**)&info = dlsym(plugin, "fltInfo");
    *(void**)&load = dlsym(plugin, "fltLoad");
    if (!info || !load) {
        fprintf(stderr, "host: the plug-in lacks fltInfo or fltLoad\n");
        dlclose(plugin);
        return 1;
    }

    /* fltInfo on a handle of our own, with the default size. */
    handle = FileOpen(argv[2], IK_OPEN_TEXT, IK_MODE_READ);
    if (handle == -1) {
        fprintf(stderr, "host: cannot open %s\n", argv[2]);
        dlclose(plugin);
        return 1;
    }
    memset(&fileInfo, 0, sizeof fileInfo);
    memset(&infoRecord, 0, sizeof infoRecord);
    memset(&hostPair, 0, sizeof hostPair);
    infoRecord.fileHandle = handle;
    infoRecord.info = &fileInfo;
    infoRecord.host = &hostPair;
    infoRecord.sizeMode = 1;
    result = info(&infoRecord);
    FileClose(handle);
    printf("info %d %dx%d %d\n", (int)result, (int)fileInfo.width, (int)fileInfo.height, (int)fileInfo.bitsPerPixel);
    failed |= result != FLT_SUCCESS;

    /* Vector mode: the objects land in our drawing. */
    memset(&drawing, 0, sizeof drawing);
    if (InitDrawing(&drawing) != VK_RESULT_OK) {
        fprintf(stderr, "host: InitDrawing failed\n");
        dlclose(plugin);
        return 1;
    }
    memset(&loadRecord, 0, sizeof loadRecord);
    loadRecord.fileName = argv[2];
    loadRecord.drawing = &drawing;
    loadRecord.loadMode = FLT_LOAD_VECTOR;
    result = load(&loadRecord);
    EnumerateObjects(&drawing, CountObject, &objects, 0);
    printf("vector %d objects %ld\n", (int)result, objects);
    failed |= result != FLT_SUCCESS || objects != GetObjectCount(&drawing);
    FreeDrawing(&drawing);

    /* Raster mode: 8 x 4 pixels, the rows through CountRow. */
    memset(&count, 0, sizeof count);
    memset(&target, 0, sizeof target);
    memset(&loadRecord, 0, sizeof loadRecord);
    loadRecord.fileName = argv[2];
    loadRecord.target = &target;
    loadRecord.callback = CountRow;
    loadRecord.userData = (uint64_t)(uintptr_t)&count;
    loadRecord.width = 8;
    loadRecord.height = 4;
    loadRecord.loadMode = FLT_LOAD_RASTER;
    loadRecord.host = &hostPair;
    result = load(&loadRecord);
    printf("raster %d rows %d flags", (int)result, count.rows);
    for (i = 0; i < count.rows && i < 8; ++i) printf(" %d", count.flags[i]);
    printf("\n");
    failed |= result != FLT_SUCCESS;

    /* This project's own exports: found, or not. */
    {
        static const char* const own[] = {"fltLoadView", "fltSaveView", "fltSaveCheck", "fltScale"};
        printf("own");
        for (i = 0; i < 4; ++i) printf(" %s %d", own[i], dlsym(plugin, own[i]) != NULL ? 1 : 0);
        printf("\n");
    }

    dlclose(plugin);
    return failed ? 1 : 0;
}
