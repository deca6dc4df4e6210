// The vector kernel's record fetch fills a 4-aligned record in place and
// any other through a buffer of its own: both must give the same bytes,
// and neither may write outside the record.  Readers on several threads
// that ask for the same kept outline all get the one the drawing keeps.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <thread>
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

TEST(StoreFetch, EveryAlignmentGivesTheBytesOfTheAlignedFetch) {
    TestDrawing drawing;
    ASSERT_TRUE(AddActiveLayer(drawing.get()));
    VectorPoint points[3];
    memset(points, 0, sizeof points);
    for (int i = 0; i < 3; ++i) {
        points[i].x = i + 0.5;
        points[i].y = -i * 2.0;
    }
    uint8_t kinds[3] = {6, 2, 3};
    for (int type = 1; type <= 19; ++type) {
        SCOPED_TRACE(type);
        alignas(8) unsigned char record[VK_MAX_RECORD];
        PatternRecord(type, 0, record, points, kinds);
        void* object = nullptr;
        ASSERT_EQ(AddObject(drawing.get(), nullptr, type, record, &object), 1);
        int asked = AskedType(type);
        size_t size = RecordSize(type);

        alignas(8) unsigned char aligned[VK_MAX_RECORD];
        memset(aligned, 0x5A, sizeof aligned);
        ASSERT_EQ(GetObjectData(drawing.get(), object, asked, aligned), 1);
        for (int offset = 1; offset < 8; ++offset) {
            SCOPED_TRACE(offset);
            alignas(8) unsigned char buffer[VK_MAX_RECORD + 16];
            memset(buffer, 0x5A, sizeof buffer);
            ASSERT_EQ(GetObjectData(drawing.get(), object, asked, buffer + offset), 1);
            for (int i = 0; i < offset; ++i) ASSERT_EQ(buffer[i], 0x5A) << "written before the record";
            for (size_t i = offset + size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5A) << "written past it";
            unsigned char* got = buffer + offset;
            if (HasPointArray(type)) {
                VectorPoint* copy;
                memcpy(&copy, got + 32, sizeof copy);
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(memcmp(copy, points, sizeof points), 0);
            }
            if (HasKindArray(type)) {
                uint8_t* copy;
                memcpy(&copy, got + 44, sizeof copy);
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(memcmp(copy, kinds, sizeof kinds), 0);
            }
            // the arrays are fresh copies in each record; the rest is equal
            alignas(8) unsigned char left[VK_MAX_RECORD], right[VK_MAX_RECORD];
            memcpy(left, aligned, size);
            memcpy(right, got, size);
            if (HasPointArray(type)) memset(left + 32, 0, 8), memset(right + 32, 0, 8);
            if (HasKindArray(type)) memset(left + 44, 0, 8), memset(right + 44, 0, 8);
            EXPECT_EQ(memcmp(left, right, size), 0);
            alignas(8) unsigned char release[VK_MAX_RECORD];
            memcpy(release, got, size);
            EXPECT_EQ(FreeObjectData(asked, release), 1);
        }
        for (size_t i = size; i < sizeof aligned; ++i) ASSERT_EQ(aligned[i], 0x5A) << "written past the record";
        EXPECT_EQ(FreeObjectData(asked, aligned), 1);
    }
}

// Threads that race for the outlines of the same figures and symbols get
// one kept path per object (a copy made by the loser of a race is
// released; the sanitizer build sees a leak otherwise).
TEST(StoreOutline, ReadersOnSeveralThreadsShareTheKeptOutline) {
    TestDrawing drawing;
    ASSERT_TRUE(AddActiveLayer(drawing.get()));
    VectorPoint points[3];
    memset(points, 0, sizeof points);
    uint8_t kinds[3] = {6, 2, 2};
    std::vector<void*> objects;
    for (int i = 0; i < 200; ++i) {
        int type = i % 2 ? 14 : 10;
        alignas(8) unsigned char record[VK_MAX_RECORD];
        PatternRecord(type, 0, record, points, kinds);
        if (type == 14) {
            SymbolObject symbol;
            memcpy(&symbol, record, sizeof symbol);
            symbol.flags = VK_SYMBOL_OUTLINE;
            symbol.size = 1 + i;
            symbol.sides = 6;
            memcpy(record, &symbol, sizeof symbol);
        }
        void* object = nullptr;
        ASSERT_EQ(AddObject(drawing.get(), nullptr, type, record, &object), 1);
        objects.push_back(object);
    }
    const int kThreads = 8;
    std::vector<std::vector<KernelPath*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (void* object : objects) seen[t].push_back(GetObjectPath(drawing.get(), object));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_NE(seen[0][i], nullptr) << i;
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << "object " << i << " thread " << t;
        EXPECT_EQ(GetObjectPath(drawing.get(), objects[i]), seen[0][i]);
    }
}

} // namespace
