/*
 * Gets a drawing's scale from the plug-in and turns drawing lengths into real ones by dividing by
 * it.
 */
#include "scale.h"

#include "filter_calls.h"

namespace gerbfilt {

int32_t LearnScale(const Plugin& plugin, const std::string& path, DrawingScale* scale) {
    *scale = DrawingScale();
    if (!plugin.scale) return FLT_SUCCESS;
    FilterScaleRecord record;
    int32_t result = filtercalls::LearnScale(plugin.scale, path.c_str(), &record);
    if (result != FLT_SUCCESS) return result;
    // a record the plug-in left without a usable scale keeps the inch default
    if (!(record.magnification > 0) || !(record.unitsPerInch > 0)) return FLT_SUCCESS;
    // Reached only with both numbers above zero: the negated tests also turn away a NaN, so the
    // divisors used below stay positive.
    scale->known = true;
    scale->millimetres = record.unit == FLT_UNIT_MILLIMETRE;
    scale->magnification = record.magnification;
    scale->unitsPerInch = record.unitsPerInch;
    return FLT_SUCCESS;
}

const char* UnitName(const DrawingScale& scale) {
    return scale.millimetres ? "mm" : "in";
}

double InFileUnits(double drawingUnits, const DrawingScale& scale) {
    return drawingUnits / scale.magnification;
}

// For a millimetre file at magnification 1000, unitsPerInch is 25400: 50800 drawing units are 2
// inches here and 50.8 from InFileUnits.
double InInches(double drawingUnits, const DrawingScale& scale) {
    return drawingUnits / scale.unitsPerInch;
}

} // namespace gerbfilt
