/*
 * Routes each view to the plug-in's plain exports or its view-aware ones, and carries a drawing's
 * scale from load to save. LoadInView fills the scale from the record the load hands back, and
 * SaveRecord turns it into a record again. SavesInUnit decides for both the save and its check, so
 * the two agree on the kind of save. PluginHasView belongs before a true-view call, because
 * without the needed export the load and save fall back to the plain ones and report no error.
 */
#include "view.h"

#include <cstring>

#include "filter_calls.h"

namespace gerbfilt {

const char* ViewName(View view) {
    return view == View::True ? "true" : "host";
}

bool PluginHasView(const Plugin& plugin, View view, bool save, std::string* message) {
    if (view == View::Host) return true;
    // A missing fltLoadView is reported first, even when fltSaveView is missing too.
    if (plugin.loadView && (!save || plugin.saveView)) return true;
    *message = std::string("gerbfilt: the plug-in has no ") + (plugin.loadView ? "fltSaveView" : "fltLoadView") +
               ", so it reads and writes only the host's view (--host-view)";
    return false;
}

int32_t LoadInView(const Plugin& plugin, const std::string& path, View view, void* drawing, DrawingScale* scale) {
    // Reset before loading, so a failed load can't leave an earlier file's scale behind.
    if (scale) *scale = DrawingScale();
    if (!plugin.loadView) {
        int32_t result = filtercalls::LoadVector(plugin.load, path.c_str(), drawing);
        // LearnScale's result replaces the load's, so its failure is returned although the drawing
        // loaded.
        if (result == FLT_SUCCESS && scale) result = LearnScale(plugin, path, scale);
        return result;
    }
    FilterViewRecord record;
    // Zeroed so that a magnification or unitsPerInch the plug-in leaves unset fails the test after
    // the load; the load still succeeds, with the default scale.
    std::memset(&record, 0, sizeof record);
    // the true view from its own fine start; the host's view from 1
    record.view = view == View::True ? FLT_VIEW_TRUE : FLT_VIEW_HOST;
    record.startMagnification = view == View::True ? 0 : 1;
    int32_t result = filtercalls::LoadVectorView(plugin.loadView, path.c_str(), drawing, &record);
    if (result == FLT_SUCCESS && scale && record.magnification > 0 && record.unitsPerInch > 0) {
        scale->known = true;
        scale->millimetres = record.unit == FLT_UNIT_MILLIMETRE;
        scale->magnification = record.magnification;
        scale->unitsPerInch = record.unitsPerInch;
    }
    return result;
}

// The view record that a save in the true view writes by: the unit and
// magnification of the drawing's scale.
static FilterViewRecord SaveRecord(const DrawingScale& scale) {
    FilterViewRecord record;
    std::memset(&record, 0, sizeof record);
    record.view = FLT_VIEW_TRUE;
    record.unit = scale.millimetres ? FLT_UNIT_MILLIMETRE : FLT_UNIT_INCH;
    record.magnification = scale.magnification;
    record.unitsPerInch = scale.unitsPerInch;
    return record;
}

// Whether a save in the view is fltSaveView's.
static bool SavesInUnit(const Plugin& plugin, View view) {
    return view == View::True && plugin.saveView;
}

int32_t SaveInView(const Plugin& plugin, const std::string& path, View view, void* drawing, const DrawingScale& scale) {
    if (!SavesInUnit(plugin, view)) return filtercalls::SaveVector(plugin.save, path.c_str(), drawing);
    FilterViewRecord record = SaveRecord(scale);
    return filtercalls::SaveVectorView(plugin.saveView, path.c_str(), drawing, &record);
}

int64_t PassedOverInView(const Plugin& plugin, void* drawing, View view, const DrawingScale& scale) {
    if (!plugin.saveCheck) return 0;
    FilterViewRecord record = SaveRecord(scale);
    int64_t passedOver = 0;
    // A null record stands for the plain save. A failed check returns 0, the same as nothing
    // passed over.
    if (filtercalls::CheckSave(plugin.saveCheck, drawing, SavesInUnit(plugin, view) ? &record : nullptr, &passedOver) !=
        FLT_SUCCESS)
        return 0;
    return passedOver;
}

} // namespace gerbfilt
