// The builders keep the widths of the last pen in the graphics state, and
// those of the filled objects' one-point pen apart, and take them again for
// the next pen of the same widths, magnification and unit.  These tests run
// one state through pens whose widths, magnification or unit change, repeat
// and come back, and compare every object's pen with the one MakePen forms
// from scratch.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <cmath>

#include <limits>
#include <vector>

#include "Common/shape.h"
#include "Common/state.h"
#include "host/VectorKernel.h"
#include "support/drawing_objects.h"

using testsupport::CollectObjects;
using testsupport::DrawnObject;
using testsupport::FreshState;
using testsupport::TestDrawing;

namespace {

struct PenCase {
    double magnification;
    double pointsPerUnit;
    double a, b; // 0 counts as 1
    bool circle; // a circle's pen is always 1 by 1
};

TEST(BuilderPens, KeptWidthsFollowEveryChangeOfWidthOrMagnification) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double mm = 72 / 25.4;
    const PenCase cases[] = {
        {1.0, 72, 1, 1, false},
        {1.0, 72, 1, 1, true},
        {1.0, 72, 1, 1, false}, // the same pen again
        {1.0, 72, 0, 0, false},
        {1.0, 72, 1, 0, false}, // 0 is 1
        {1.0, 72, 144, 36, false},
        {1.0, 72, 36, 144, false},
        {1.0, 72, 144, 36, true},  // widths change, back to 1 by 1
        {1.0, 72, 144, 36, false}, // a flash between leaves the stroke's pen
        {100.0, 72, 1, 1, true},
        {100.0, 72, 1, 1, false},
        {10.0, 72, 1, 1, true}, // magnification changes
        {72.0, 72, 1, 1, false},
        {72.0000001, 72, 1, 1, false},
        {72.0, 72, 1, 1, true},
        {-0.0, 72, 7, 7, false},
        {0.0, 72, 7, 7, false},
        {-0.0, 72, 7, 7, false}, // equal values, other bits
        {nan, 72, 1, 1, false},
        {nan, 72, 1, 1, true},
        {1.0, 72, 1, 1, false}, // NaN, and back
        {1.0, 72, nan, 7.2, false},
        {1.0, 72, 7.2, 7.2, false},
        {1.0, 72, nan, 7.2, false}, // a NaN width
        {1e12, 72, 1, 1, true},
        {1e12, 72, 2, 2, false},
        {1.0, 72, 2, 2, false}, // saturated widths
        // The unit changes (G70, G71, MO) with the same widths in points.
        {10.0, 72, 7.2, 7.2, false},
        {10.0, mm, 7.2, 7.2, false},
        {10.0, mm, 7.2, 7.2, true},
        {10.0, 72, 7.2, 7.2, true},
        {10.0, mm, 0.29 * mm, 0.29 * mm, false},
        {100.0, mm, 0.29 * mm, 0.29 * mm, false},
    };
    TestDrawing drawing;
    GraphicsState state = FreshState();
    std::vector<PenDescriptor> expected;
    for (const PenCase& row : cases) {
        state.magnification = row.magnification;
        state.pointsPerUnit = row.pointsPerUnit;
        int32_t result = row.circle ? AddCircleObject(drawing.get(), &state, 0, 0, 1, 1)
                                    : AddLineObject(drawing.get(), &state, 0, 0, 1, 1, row.a, row.b, 0.0, 1);
        // a circle's radius times a magnification that is not a number is
        // no size: the circle is passed over (2)
        bool passedOver = row.circle && !std::isfinite(row.magnification);
        ASSERT_EQ(result, passedOver ? 2 : 1);
        if (passedOver) continue;
        GraphicsState fresh = FreshState();
        fresh.magnification = row.magnification;
        fresh.pointsPerUnit = row.pointsPerUnit;
        PenDescriptor pen;
        MakePen(drawing.get(), &fresh, row.circle ? 1 : row.a, row.circle ? 1 : row.b, 1, &pen);
        expected.push_back(pen);
    }
    std::vector<DrawnObject> objects = CollectObjects(drawing.get());
    ASSERT_EQ(objects.size(), expected.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].penWidthX, expected[i].widthX) << "pen " << i;
        EXPECT_EQ(objects[i].penWidthY, expected[i].widthY) << "pen " << i;
    }
}

} // namespace
