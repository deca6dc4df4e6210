// Test helpers for geometry: the objects of a VectorKernel drawing as plain
// values, and a vector-mode load of Gerber text into a drawing of the
// test's own.
#ifndef TESTS_SUPPORT_DRAWING_OBJECTS_H
#define TESTS_SUPPORT_DRAWING_OBJECTS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "Common/state.h"
#include "host/VectorKernel.h"

namespace testsupport {

// One object as the kernel gives it back.
struct DrawnObject {
    int32_t layer = -1;          // index of the object's layer
    uint32_t type = 0;           // 1..19
    std::vector<double> xs, ys;  // line ends, rectangle corners, polygon points, or the centre
    double radius = 0;           // circle, arc, chord
    double start = 0, sweep = 0; // arc, chord
    int32_t penWidthX = 0, penWidthY = 0;
    uint32_t penColour = 0;
    bool hasBrush = false;
    uint32_t brushColour = 0;
    uint32_t brushStyle = 0;
    uint32_t fillFlag = 0; // polygon
};

// A drawing handle set up by InitDrawing and released on destruction.
struct TestDrawing {
    DrawingHandle handle;
    TestDrawing();
    ~TestDrawing();
    TestDrawing(const TestDrawing&) = delete;
    TestDrawing& operator=(const TestDrawing&) = delete;
    void* get() { return &handle; }
};

// The start values of a parse that builds objects, without the reader,
// for calling the geometry builders directly.
GraphicsState FreshState(int32_t operation = 1);

// Every object in enumeration order.
std::vector<DrawnObject> CollectObjects(void* drawing);
// Loads text (written to a temporary file) with fltLoad in vector mode into
// drawing; returns fltLoad's result.
int32_t LoadGerberText(const std::string& text, void* drawing);
// Loads a file (a path relative to the source tree) the same way.
int32_t LoadGerberFile(const std::string& path, void* drawing);
// The names of the drawing's layers in creation order (ASCII).
std::vector<std::string> LayerNames(void* drawing);

// Adds a layer with an empty descriptor and makes it the active one; false
// when either step fails.
bool AddActiveLayer(void* drawing);
// The type to ask GetObjectData for an object of `type` (a chord is
// fetched as a pie, whose record it shares).
inline int AskedType(int type) {
    return type == 12 ? 11 : type;
}
// The record size of an object type 1..19 (0 for any other).
size_t RecordSize(int type);
// Whether records of the type carry a point array (at 32, count at 40),
// and a kinds array (at 44).
bool HasPointArray(int type);
bool HasKindArray(int type);
// Fills a whole VK_MAX_RECORD-byte record of `type`: its header, then bytes
// that differ with `seed` (the kernel keeps what the type needs), with the
// three points and kinds given where the type has arrays.
void PatternRecord(int type, int seed, unsigned char* record, VectorPoint* points, uint8_t* kinds);

} // namespace testsupport

#endif
