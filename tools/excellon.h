// Reading Excellon drill files, as the CAD tools write them for a fab:
// the M48 header (METRIC or INCH, with LZ or TZ and a digit pattern such
// as 000.000, FMAT, KiCad's FORMAT comment and attributes, Altium's
// FILE_FORMAT and TYPE comments), tool tables (T01C0.800), tool changes,
// drill hits (absolute or incremental, decimal or with implied digits,
// repeated with R), G85 slots, and routed slots: G00 to a point, M15 the
// tool down, G01 (or G02/G03 arcs) along, M16/M17 up again.
//
// The reader streams: each hole and slot goes to a sink as it is read, so
// a file of any size takes no memory of the reader's own beyond its tools.
// It needs no kernel, so that the tests can compare it with other readers.
#ifndef TOOLS_EXCELLON_H
#define TOOLS_EXCELLON_H

#include <cstdint>
#include <string>
#include <vector>

namespace gerbfilt {

enum class Plating { Unknown, Plated, NonPlated, Mixed };

// "plated", "non-plated", "plated and non-plated", "" for Unknown.
const char* PlatingText(Plating plating);

struct DrillTool {
    int32_t number = 0;
    double diameter = 0; // in the file's unit
    Plating plating = Plating::Unknown;
};

// What the reader finds, in the unit of the file (DrillHeader): every
// coordinate and diameter in millimetres or in inches.  Each returns true
// to read on; false stops the reading (the sink's own failure, such as
// memory it could not have), which ReadExcellon reports with the sink's
// reason.
class DrillSink {
public:
    virtual ~DrillSink() = default;
    // A drill hit at (x, y).
    virtual bool Hole(double x, double y, const DrillTool& tool) = 0;
    // A straight slot from (x0, y0) to (x1, y1): G85, or a routed G01.
    virtual bool Slot(double x0, double y0, double x1, double y1, const DrillTool& tool) = 0;
    // A routed arc about (cx, cy): degrees from +x towards +y, from start
    // through sweep (positive counter-clockwise).
    virtual bool Arc(double cx, double cy, double radius, double start, double sweep, const DrillTool& tool) = 0;
    // Why the sink stopped the reading.
    virtual std::string Reason() const = 0;
};

// What the whole file said and held.
struct DrillSummary {
    bool read = false;                  // true: the whole file was read
    std::string message;                // when not: "line N: WHAT"
    bool millimetres = false;           // the unit of every coordinate given to the sink
    bool unitStated = false;            // METRIC, INCH, M71 or M72 was written (else inches are taken)
    std::string fileFunction;           // KiCad's TF.FileFunction attribute, as written ("Plated,1,2,PTH")
    Plating plating = Plating::Unknown; // of the tools that drilled, or the file's attribute
    std::vector<DrillTool> tools;       // in the order defined
    int64_t holes = 0;
    int64_t slots = 0; // straight and arc slots
};

// Reads the Excellon file at path into the sink.  true when the whole file
// was read (a file without a single hole included); false with
// summary->message when it cannot be opened, a line is malformed (a number
// without digits, a hole before any tool, a tool without a size, a line
// longer than 64 KiB), it holds more than 10,000,000 holes and slots, or
// the sink stopped.
bool ReadExcellon(const std::string& path, DrillSink* sink, DrillSummary* summary);

} // namespace gerbfilt

#endif
