// Holes and slots into the kernel's drawing, one object as each is read.
#include "drill.h"

#include <cmath>
#include <cstring>

#include "host/VectorKernel.h"
#include "plugin.h"

namespace gerbfilt {

namespace {

// The filter's dark colour: what its own drawings paint the artwork in.
constexpr uint32_t kDark = 200;

// Receives holes, slots and arcs from ReadExcellon and turns each into a kernel object straight
// away. Every override clears a record with Start, scales the lengths by kDrillMagnification and
// passes the record to Add. A false return stops the reader, which then puts the text of Reason
// into its own message.
class DrawingSink : public DrillSink {
public:
    explicit DrawingSink(void* drawing) : drawing_(drawing) {}

    bool Hole(double x, double y, const DrillTool& tool) override {
        ObjectRecord record;
        CircleObject* o = Start<CircleObject>(&record, VK_SIZE_CIRCLE, VK_OBJECT_CIRCLE);
        o->centre = Point(x, y);
        // A tool of 0.8 in the file's unit gives 0.8 * 10000 / 2, a radius of 4000 drawing units.
        o->radius = tool.diameter * kDrillMagnification / 2;
        // Width 0 is always in Pen's range, so the result needs no test here.
        Pen(&o->pen, 0);
        o->brush.recordSize = sizeof(BrushDescriptor);
        o->brush.colour = kDark;
        return Add(VK_OBJECT_CIRCLE, &record);
    }

    bool Slot(double x0, double y0, double x1, double y1, const DrillTool& tool) override {
        ObjectRecord record;
        LineObject* o = Start<LineObject>(&record, VK_SIZE_LINE, VK_OBJECT_LINE);
        o->first = Point(x0, y0);
        o->second = Point(x1, y1);
        // The tool's size lives in the stroke's width, so a width that Pen refuses ends the call
        // before anything is added, with reason_ already set.
        if (!Pen(&o->pen, tool.diameter)) return false;
        return Add(VK_OBJECT_LINE, &record);
    }

    bool Arc(double cx, double cy, double radius, double start, double sweep, const DrillTool& tool) override {
        ObjectRecord record;
        ArcObject* o = Start<ArcObject>(&record, VK_SIZE_ARC, VK_OBJECT_ARC);
        o->centre = Point(cx, cy);
        o->radius = radius * kDrillMagnification;
        // Only lengths are scaled: the angles stay in the reader's degrees, and a clockwise arc
        // keeps its negative sweep.
        o->startAngle = start;
        o->sweepAngle = sweep;
        if (!Pen(&o->pen, tool.diameter)) return false;
        return Add(VK_OBJECT_ARC, &record);
    }

    std::string Reason() const override { return reason_; }

private:
    // The returned pointer is the caller's record seen as a T, so it lives no longer than that
    // record. Clearing comes first, so a field the caller leaves alone is not stack garbage, and
    // size and type are set last so that they stand whatever the initialiser wrote.
    template <typename T>
    static T* Start(ObjectRecord* record, uint32_t size, uint32_t type) {
        std::memset(record, 0, sizeof *record);
        InitObjectDescriptor(record);
        T* o = reinterpret_cast<T*>(record);
        o->recordSize = size;
        o->type = type;
        return o;
    }
    static VectorPoint Point(double x, double y) {
        VectorPoint p;
        std::memset(&p, 0, sizeof p);
        p.x = x * kDrillMagnification;
        p.y = y * kDrillMagnification;
        return p;
    }
    // A pen of the tool's width, in whole drawing units.
    bool Pen(PenDescriptor* pen, double diameter) {
        pen->recordSize = sizeof(PenDescriptor);
        pen->colour = kDark;
        double width = std::round(diameter * kDrillMagnification);
        // Written as a negated range test so that NaN fails too; the limit of 2e9 keeps the cast
        // below the int32_t maximum of 2147483647.
        if (!(width >= 0 && width <= 2e9)) {
            reason_ = "a tool too wide to draw";
            return false;
        }
        pen->widthX = pen->widthY = static_cast<int32_t>(width);
        return true;
    }
    bool Add(int32_t type, ObjectRecord* record) {
        // Out of memory is reported under the filter's own code, FLT_NO_MEMORY; any other failure
        // keeps the kernel's number in the text.
        int32_t result = AddObject(drawing_, nullptr, type, record, nullptr);
        if (result == VK_RESULT_OK) return true;
        if (result == VK_RESULT_NO_MEMORY)
            reason_ = ResultMessage(FLT_NO_MEMORY) + " (result " + std::to_string(FLT_NO_MEMORY) + ")";
        else
            reason_ = "the kernel refused a hole (result " + std::to_string(result) + ")";
        return false;
    }

    void* drawing_;
    std::string reason_;
};

} // namespace

bool LoadDrill(const std::string& name, const std::string& path, void* drawing, DrawingScale* scale,
               DrillSummary* summary, std::string* message) {
    LayerDescriptor layer;
    std::memset(&layer, 0, sizeof layer);
    layer.recordSize = sizeof layer;
    static const char kName[] = "Drill";
    // The loop stops before the literal's final zero; the cleared layer record already supplies
    // the terminator.
    for (size_t i = 0; i + 1 < sizeof kName; ++i) layer.name[i] = static_cast<uint16_t>(kName[i]);
    layer.flags0 = 1;
    void* handle = nullptr;
    int32_t result = SetBackgroundColor(drawing, 0);
    // Each step runs only if the one before gave 1, so result keeps the first failure, and
    // SetActiveLayer is reached only with the handle of an added layer.
    if (result == 1) result = AddLayer(drawing, &layer, &handle, 4);
    if (result == 1) result = SetActiveLayer(drawing, handle);
    if (result != VK_RESULT_OK) {
        *message = FailureText(name, result == VK_RESULT_NO_MEMORY ? FLT_NO_MEMORY : result);
        return false;
    }
    DrawingSink sink(drawing);
    bool read = ReadExcellon(path, &sink, summary);
    *scale = DrawingScale();
    // Filled in after the read because the unit is known only then, and before the failure return
    // because a partly read drawing still needs its scale.
    scale->known = true;
    scale->millimetres = summary->millimetres;
    scale->magnification = kDrillMagnification;
    // Millimetres give 10000 * 25.4 = 254000 units per inch, inches give 10000.
    scale->unitsPerInch = kDrillMagnification * (summary->millimetres ? 25.4 : 1);
    if (!read) {
        *message = "gerbfilt: " + name + ": an Excellon drill file that cannot be read: " + summary->message;
        return false;
    }
    return true;
}

} // namespace gerbfilt
