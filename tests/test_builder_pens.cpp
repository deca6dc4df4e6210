// The builders keep the widths of the last pen in the graphics state and
// take them again for the next pen of the same widths and magnification.
// These tests run one state through pens whose widths or magnification
// change, repeat and come back, and compare every object's pen with the
// one MakePen forms from scratch.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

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
    int32_t a, b;  // 0 counts as 1
    bool circle;   // a circle's pen is always 1 by 1
};

TEST(BuilderPens, KeptWidthsFollowEveryChangeOfWidthOrMagnification) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PenCase cases[] = {
        {1.0, 1, 1, false},   {1.0, 1, 1, true},    {1.0, 1, 1, false},   // the same pen again
        {1.0, 0, 0, false},   {1.0, 1, 0, false},                         // 0 is 1
        {1.0, 144, 36, false}, {1.0, 36, 144, false}, {1.0, 144, 36, true}, // widths change, back to 1 by 1
        {100.0, 1, 1, true},  {100.0, 1, 1, false}, {10.0, 1, 1, true},   // magnification changes
        {72.0, 1, 1, false},  {72.0000001, 1, 1, false}, {72.0, 1, 1, true},
        {-0.0, 7, 7, false},  {0.0, 7, 7, false},   {-0.0, 7, 7, false},  // equal values, other bits
        {nan, 1, 1, false},   {nan, 1, 1, true},    {1.0, 1, 1, false},   // NaN, and back
        {1e12, 1, 1, true},   {1e12, 2, 2, false},  {1.0, 2, 2, false},   // saturated widths
    };
    TestDrawing drawing;
    GraphicsState state = FreshState();
    std::vector<PenDescriptor> expected;
    for (const PenCase& row : cases) {
        state.magnification = row.magnification;
        int32_t result = row.circle ? AddCircleObject(drawing.get(), &state, 0, 0, 1, 1)
                                    : AddLineObject(drawing.get(), &state, 0, 0, 1, 1, row.a, row.b, 0.0, 1);
        ASSERT_EQ(result, 1);
        GraphicsState fresh = FreshState();
        fresh.magnification = row.magnification;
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

}  // namespace
