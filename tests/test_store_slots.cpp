// Object slots are 4-aligned and as long as their bodies need, so that an
// object may start at either half of an 8-byte word.  Objects of every type
// after every run of odd-length slots, in layers whose chunks end at either
// half and in a layer larger than a first block, keep their records in the
// drawing and in a copy of it; the outlines kept for figures and symbols
// are one per object in both.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "host/VectorKernel.h"
#include "support/drawing_objects.h"

namespace {

using testsupport::AddActiveLayer;
using testsupport::AskedType;
using testsupport::HasKindArray;
using testsupport::HasPointArray;
using testsupport::PatternRecord;
using testsupport::RecordSize;
using testsupport::TestDrawing;

// The object's record with its array pointers cleared (they are fresh
// copies) and its arrays' bytes appended.
std::vector<unsigned char> RecordOf(void* drawing, void* object) {
    uint32_t type = 0;
    memcpy(&type, static_cast<unsigned char*>(object) + 4, 4);
    alignas(8) unsigned char record[VK_MAX_RECORD];
    EXPECT_EQ(GetObjectData(drawing, object, AskedType(static_cast<int>(type)), record), 1);
    size_t size = RecordSize(type);
    std::vector<unsigned char> bytes(record, record + size);
    if (HasPointArray(static_cast<int>(type))) {
        const unsigned char* xy;
        int32_t count;
        memcpy(&xy, record + 32, sizeof xy);
        memcpy(&count, record + 40, sizeof count);
        bytes.insert(bytes.end(), xy, xy + sizeof(VectorPoint) * static_cast<size_t>(count));
        memset(bytes.data() + 32, 0, 8);
    }
    if (HasKindArray(static_cast<int>(type))) {
        const unsigned char* kinds;
        int32_t count;
        memcpy(&kinds, record + 44, sizeof kinds);
        memcpy(&count, record + 40, sizeof count);
        bytes.insert(bytes.end(), kinds, kinds + count);
        memset(bytes.data() + 44, 0, 8);
    }
    EXPECT_EQ(FreeObjectData(AskedType(static_cast<int>(type)), record), 1);
    return bytes;
}

int32_t Collect(void*, void* object, void* user) {
    static_cast<std::vector<void*>*>(user)->push_back(object);
    return 1;
}

std::vector<void*> Objects(void* drawing) {
    std::vector<void*> objects;
    EXPECT_EQ(EnumerateObjects(drawing, Collect, &objects, 0), 1);
    return objects;
}

// The outline of each figure and symbol, asked twice: the kept one both times.
void ExpectOneOutlineEach(void* drawing, const std::vector<void*>& objects) {
    for (void* object : objects) {
        uint32_t type = 0;
        memcpy(&type, static_cast<unsigned char*>(object) + 4, 4);
        if (type != 10 && type != 14) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) & 3, 0u);
        KernelPath* first = GetObjectPath(drawing, object);
        EXPECT_EQ(GetObjectPath(drawing, object), first);
    }
}

TEST(StoreSlots, EveryTypeAtEitherHalfOfAWordKeepsItsRecordInTheDrawingAndItsCopy) {
    // a line more or less at the end of the large layer ends it at the other
    // half of a word: the copy takes that layer in a block of its own size
    for (int extra = 0; extra < 2; ++extra) {
        SCOPED_TRACE(extra);
        TestDrawing source;
        VectorPoint points[3];
        memset(points, 0, sizeof points);
        for (int i = 0; i < 3; ++i) {
            points[i].x = i + 0.25;
            points[i].y = -i * 3.0;
        }
        uint8_t kinds[3] = {6, 2, 3};
        std::vector<std::vector<unsigned char>> added;
        int seed = 0;
        // layers of few objects (their chunks are cut back at either half of
        // a word), one of more than the first object blocks, and a few more
        for (int layerIndex = 0; layerIndex < 15; ++layerIndex) {
            ASSERT_TRUE(AddActiveLayer(source.get()));
            int rounds = layerIndex == 11 ? 400 : 1 + layerIndex % 3;
            for (int round = 0; round < rounds; ++round) {
                for (int type = 1; type <= 19; ++type) {
                    // a run of 0, 1 or 2 lines first puts the object at either half
                    for (int run = 0; run < (type + layerIndex + round) % 3; ++run) {
                        alignas(8) unsigned char line[VK_MAX_RECORD];
                        PatternRecord(2, ++seed, line, points, kinds);
                        void* object = nullptr;
                        ASSERT_EQ(AddObject(source.get(), nullptr, 2, line, &object), 1);
                        added.push_back(RecordOf(source.get(), object));
                    }
                    alignas(8) unsigned char record[VK_MAX_RECORD];
                    PatternRecord(type, ++seed, record, points, kinds);
                    void* object = nullptr;
                    ASSERT_EQ(AddObject(source.get(), nullptr, type, record, &object), 1) << type;
                    added.push_back(RecordOf(source.get(), object));
                }
            }
            for (int run = 0; layerIndex == 11 && run < extra; ++run) {
                alignas(8) unsigned char line[VK_MAX_RECORD];
                PatternRecord(2, ++seed, line, points, kinds);
                void* object = nullptr;
                ASSERT_EQ(AddObject(source.get(), nullptr, 2, line, &object), 1);
                added.push_back(RecordOf(source.get(), object));
            }
        }
        std::vector<void*> objects = Objects(source.get());
        ASSERT_EQ(objects.size(), added.size());
        ExpectOneOutlineEach(source.get(), objects);
        for (size_t i = 0; i < objects.size(); ++i) {
            ASSERT_EQ(RecordOf(source.get(), objects[i]), added[i]) << "object " << i << " after the drawing grew";
        }

        TestDrawing copy;
        ASSERT_EQ(CopyDrawing(copy.get(), source.get(), 0), 1);
        std::vector<void*> copied = Objects(copy.get());
        ASSERT_EQ(copied.size(), added.size());
        for (size_t i = 0; i < copied.size(); ++i) {
            ASSERT_EQ(RecordOf(copy.get(), copied[i]), added[i]) << "object " << i << " of the copy";
        }
        ExpectOneOutlineEach(copy.get(), copied);
    }
}

} // namespace
