// The parse as a whole (text check, dispatcher, drawn flag, teardown) and
// the three exports through the host's records, with the raster delivery.
// Every test runs with block accounting on and ends with no block held.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/gbr.h"
#include "Common/parser.h"
#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/host_calls.h"
#include "support/parse_text.h"

namespace {

// A small board: a circle aperture, one move, one draw and one flash.
const char kBoard[] =
    "G04 one line and one flash*\n"
    "%FSLAX24Y24*%\n"
    "%MOIN*%\n"
    "%ADD10C,0.010*%\n"
    "G54D10*\n"
    "X0Y0D02*\n"
    "X10000Y0D01*\n"
    "X5000Y5000D03*\n"
    "M02*\n";

// Nothing drawable, and longer than 6 bytes.
const char kNothing[] = "%MOIN*%\n\n\n";

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        KernelFailAt(IK_FAULT_ALLOC, 0);
        KernelFailAt(IK_FAULT_OPEN, 0);
        KernelTrackBlocks(1);
        KernelResetCounters();
    }
    void TearDown() override {
        KernelFailAt(IK_FAULT_ALLOC, 0);
        KernelFailAt(IK_FAULT_OPEN, 0);
        EXPECT_EQ(KernelLiveBlockCount(), 0) << "a block is still held";
        KernelTrackBlocks(0);
        for (const std::string& path : paths_) remove(path.c_str());
    }

    std::string Temp(const std::string& bytes) {
        std::string path = testsupport::WriteTempFile(bytes);
        paths_.push_back(path);
        return path;
    }

    // ParseGerber on the bytes with a drawing of the parse's own, then the
    // teardown; the parse's result.
    int32_t Parse(const std::string& bytes, int32_t buildObjects = 0) {
        ParseContext context{};
        context.ownsDrawing = 1;
        context.buildObjects = buildObjects;
        int32_t result = testsupport::ParseText(&context, bytes);
        TearDownParse(&context);
        return result;
    }

    std::vector<std::string> paths_;
};

// ---- Text check and dispatcher ---------------------------------------------

TEST_F(EntryTest, TextCheck) {
    auto withByte = [](size_t size, size_t at, char byte) {
        std::string text = "%MOIN*%\n" + std::string(size - 8, '\n');
        text[at] = byte;
        return text;
    };
    struct Case {
        std::string name;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"empty file", "", -9},
        {"5 bytes", "G04*\n", -9},
        {"6 bytes", "G04**\n", -9},
        {"7 bytes of text, nothing drawable", "G04 x*\n", 0},
        // The check covers the first byte only; the comment is skipped to its
        // '*', then the NUL is the first unrecognised character.
        {"G04 x* and a NUL", std::string("G04 x*\0", 7), -9},
        // The line feed is counted first, so the NUL is merely counted.
        {"G04 x*, LF and a NUL", std::string("G04 x*\n\0", 8), 0},
        {"NUL in the checked part", withByte(100, 20, '\0'), -9},
        {"NUL in the unchecked tail", withByte(100, 97, '\0'), 0},
        {"byte 31 checked", withByte(100, 20, '\x1f'), -9},
        {"bytes 8, 30 and 127 pass", withByte(100, 20, '\x08').replace(21, 1, "\x1e").replace(22, 1, "\x7f"), 0},
        {"byte 128 checked", withByte(100, 20, '\x80'), -9},
        {"byte 200 at 500 of 2000", withByte(2000, 500, '\xc8'), -9},
        {"byte 200 at 600 of 2000", withByte(2000, 600, '\xc8'), 0},
        {"byte 200 at 523 of 1024", withByte(1024, 523, '\xc8'), -9},
        {"byte 200 at 524 of 1024", withByte(1024, 524, '\xc8'), 0},
        {"byte 200 at 1016 of 1023", withByte(1023, 1016, '\xc8'), -9},
        {"byte 200 at 1017 of 1023", withByte(1023, 1017, '\xc8'), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.bytes), c.result) << c.name;
        EXPECT_EQ(KernelLiveBlockCount(), 0) << c.name;
    }
}

TEST_F(EntryTest, DrawnFlagAndCommandLetters) {
    struct Case {
        const char* name;
        std::string text;
        int32_t result;
    } cases[] = {
        {"a line and a flash", kBoard, 1},
        {"units only", kNothing, 0},
        {"lower-case commands", "%fslax24y24*%\n%mo in*%\n%adD10c,0.010*%\ng54d10*\ng01x100y100d01*\nm02*\n", 1},
        {"commands after M02 are read", "%FSLAX24Y24*%%ADD10C,0.010*%\nM02*\nG54D10*\nX5000Y5000D03*\n", 1},
        {"a truncated layer name ends the parse with 0", "%FSLAX24Y24*%%ADD10C,0.010*%\nG54D10*X5000Y5000D03*\n%LNTOP",
         0},
        {"whitespace to the end inside a two-letter command",
         "%FSLAX24Y24*%%ADD10C,0.010*%\nG54D10*X5000Y5000D03*\n%M  \n\n", 0},
        {"a region is drawn even without objects", "G36*\nX0Y0D02*\nX100Y0D01*\nX100Y100D01*\nG37*\nM02*\n", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.text, 0), c.result) << c.name << " (describe only)";
        EXPECT_EQ(Parse(c.text, 1), c.result) << c.name << " (objects built)";
        EXPECT_EQ(KernelLiveBlockCount(), 0) << c.name;
    }
}

TEST_F(EntryTest, TeardownReleasesAnOpenRegionContour) {
    // The contour is still open when the file ends.
    EXPECT_EQ(Parse("G36*\nX0Y0D02*\nX100Y0D01*\nX100Y100D01*\nX0Y100D01*\n", 1), 0);
}

// The parse marks a drawing lent to it with 8194 in its word at 992 (the
// caller puts its own value back afterwards) and leaves it to the caller.
TEST_F(EntryTest, TheParseMarksTheDrawingWhileItReads) {
    DrawingHandle drawing{};
    ASSERT_EQ(InitDrawing(&drawing), 1);
    drawing.loadWord = 3;
    ParseContext context{};
    context.ownsDrawing = 0;
    context.buildObjects = 1;
    context.drawing = &drawing;
    EXPECT_EQ(testsupport::ParseText(&context, kBoard), 1);
    EXPECT_EQ(drawing.loadWord, 8194u);
    context.drawing = nullptr;
    TearDownParse(&context);
    EXPECT_GE(GetObjectCount(&drawing), 2) << "the caller's drawing survives the teardown";
    FreeDrawing(&drawing);
}

TEST_F(EntryTest, TeardownIsSafeAfterAFailedSetUpAndTwice) {
    KernelFailAt(IK_FAULT_ALLOC, 1);
    ParseContext context{};
    context.ownsDrawing = 1;
    EXPECT_EQ(ParseGerber(&context, -1), -1);
    TearDownParse(&context);
    TearDownParse(&context);
}

// A step back over the start of the second block whose growth fails ends
// the parse with -1, and nothing stays held: whether the handler passes the
// failure on (the G code's number) or only stops early (the FS command that
// meets the N of "FSLAN").
TEST_F(EntryTest, FailedStepBackGrowthEndsTheParseWithNoMemory) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        // The '*' after the G code's digits is byte 1024, the second block's first.
        {"G code", std::string(1021, '\n') + "G01*\n%MOIN*%\n"},
        // The FS handler steps back over the Q at byte 1024 and returns 2.
        {"FS command", std::string(1019, '\n') + "%FSLAQ2X24Y24*%\n%MOIN*%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Parse(c.text), 0);

        // The growth is the only block of more than 1024 bytes this parse
        // asks for when the drawing is the test's own.
        std::string path = Temp(c.text);
        int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
        ASSERT_NE(handle, -1);
        DrawingHandle drawing{};
        InitDrawing(&drawing);
        uint64_t limit = KernelGetAllocationLimit();
        KernelSetAllocationLimit(1024);
        ParseContext context{};
        context.ownsDrawing = 0;
        context.drawing = &drawing;
        int32_t result = ParseGerber(&context, handle);
        KernelSetAllocationLimit(limit);
        EXPECT_EQ(context.reader.buffer, nullptr) << "the growth did fail";
        context.drawing = nullptr;
        TearDownParse(&context);
        FileClose(handle);
        FreeDrawing(&drawing);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(KernelLiveBlockCount(), 0);
    }
}

// Every allocation of a parse, made to fail in turn: the parse ends with
// -1 or with its normal result, and the teardown leaves nothing held.
TEST_F(EntryTest, EveryFailedAllocationOfAParse) {
    std::string text = std::string(kBoard) + std::string(1100, '\n') + "X0Y5000D03*\n";
    // Put a step back at the second block's start as well.
    text.replace(1021, 4, "G01*");
    const int32_t clean = Parse(text, 1);
    ASSERT_EQ(clean, 1);
    int64_t failures = 0;
    for (int64_t n = 1; n < 500; ++n) {
        KernelResetCounters();
        KernelFailAt(IK_FAULT_ALLOC, n);
        int32_t result = Parse(text, 1);
        int64_t calls = KernelCallCount(IK_FAULT_ALLOC);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        ASSERT_EQ(KernelLiveBlockCount(), 0) << "allocation " << n;
        if (calls < n) {
            EXPECT_EQ(result, clean) << "no allocation failed";
            break;
        }
        EXPECT_TRUE(result == -1 || result == clean) << "allocation " << n << " gave " << result;
        failures += result == -1 ? 1 : 0;
    }
    EXPECT_GE(failures, 5) << "the reader, the aperture, the G codes and the objects all allocate";
}

// ---- fltInfo -----------------------------------------------------------------

struct InfoRun {
    int32_t result = -100;
    FileInfoRecord info;
    int64_t positionAfter = -1;
};

class InfoTest : public EntryTest {
protected:
    InfoRun Describe(const std::string& bytes, int32_t width, int32_t height, int32_t sizeMode,
                     int64_t startPosition = 0) {
        InfoRun run;
        memset(&run.info, 0xAB, sizeof run.info);
        std::string path = Temp(bytes);
        int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
        if (handle == -1) return run;
        FileSeek(handle, startPosition, IK_SEEK_START);
        HostPairRecord host = {0, 1234, -5678};
        FilterInfoRecord record;
        memset(&record, 0, sizeof record);
        record.fileHandle = handle;
        record.info = &run.info;
        record.host = &host;
        record.width = width;
        record.height = height;
        record.sizeMode = sizeMode;
        run.result = fltInfo(&record);
        run.positionAfter = FileSeek(handle, 0, IK_SEEK_CURRENT);
        FileClose(handle);
        return run;
    }
};

std::u16string Compression(const FileInfoRecord& info) {
    std::u16string text;
    for (int i = 0; i < 20 && info.compression[i] != 0; ++i) text.push_back(static_cast<char16_t>(info.compression[i]));
    return text;
}

TEST_F(InfoTest, ReportsA24BitImageOfTheRequestedSize) {
    struct Case {
        int32_t width, height;
        int32_t expectWidth, expectHeight;
        uint64_t expectBytes;
    } cases[] = {
        {0, 0, 400, 400, 480000}, {-3, -1, 400, 400, 480000},
        {10, 5, 10, 5, 32 * 5}, // 30 bytes a line rounded up to 32
        {1, 1, 1, 1, 4},          {400, 0, 400, 400, 480000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        InfoRun run = Describe(kBoard, c.width, c.height, 1);
        ASSERT_EQ(run.result, 1);
        EXPECT_EQ(run.info.format, 169u);
        EXPECT_EQ(run.info.width, c.expectWidth);
        EXPECT_EQ(run.info.height, c.expectHeight);
        EXPECT_EQ(run.info.bitsPerPixel, 24);
        EXPECT_EQ(run.info.imageSize, c.expectBytes);
        EXPECT_EQ(Compression(run.info), u"None");
        for (int i = 4; i < 20; ++i) EXPECT_EQ(run.info.compression[i], 0) << "character " << i;
        EXPECT_EQ(run.info.flag1100, 1u);
        EXPECT_EQ(run.info.flag1104, 1u);
        EXPECT_EQ(run.info.hostFirst, 1234);
        EXPECT_EQ(run.info.hostSecond, -5678);
        EXPECT_EQ(run.info.reserved0, 0xABABABABu) << "fields not listed are left alone";
        EXPECT_EQ(run.info.reserved8[0], 0xAB);
        EXPECT_EQ(KernelLiveBlockCount(), 0);
    }
}

TEST_F(InfoTest, LeavesTheRecordUntouchedWhenTheParseFails) {
    FileInfoRecord untouched;
    memset(&untouched, 0xAB, sizeof untouched);
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"nothing drawable", kNothing, 0},
        {"not text", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), -9},
        {"too short", "X0Y0*", -9},
    };
    for (const Case& c : cases) {
        InfoRun run = Describe(c.bytes, 0, 0, 1);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(memcmp(&run.info, &untouched, sizeof untouched), 0) << c.name;
    }
}

TEST_F(InfoTest, ASizeModeOtherThan1HandsTheSizeToTheKernel) {
    // To be fitted, the artwork must be in the parse's drawing: a 4 x 1
    // inch board asked for at 400 x 300 comes back 400 x 100 (the outline
    // pens are of width 0 in drawing units).
    const char wide[] =
        "%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%\nG54D10*\nX0Y0D02*\nX40000Y0D01*\nX40000Y10000D01*\nM02*\n";
    InfoRun run = Describe(wide, 0, 300, 0);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.info.format, 169u);
    EXPECT_EQ(run.info.width, 400);
    EXPECT_EQ(run.info.height, 100);
    InfoRun unfitted = Describe(wide, 0, 300, 1);
    EXPECT_EQ(unfitted.info.width, 400);
    EXPECT_EQ(unfitted.info.height, 300);
    EXPECT_EQ(run.info.imageSize,
              static_cast<uint64_t>(run.info.height) * (((static_cast<uint32_t>(run.info.width) * 24 + 31) / 32) * 4));
}

TEST_F(InfoTest, PutsTheCallersPositionBack) {
    InfoRun run = Describe(kBoard, 0, 0, 1, 5);
    EXPECT_EQ(run.result, 1) << "the file is read from its start, wherever the handle stood";
    EXPECT_EQ(run.positionAfter, 5);
}

// ---- fltLoad ------------------------------------------------------------------

// What a row callback saw.
struct Delivery {
    struct Row {
        uint64_t hostValue;
        LoadTargetRecord* target;
        std::vector<uint8_t> bytes;
        int32_t flags, number, count;
        uint64_t userData;
    };
    std::vector<Row> rows;
    int32_t bytesPerLine = 0;
    int32_t stopAtCall = 0; // 0: never
    int32_t stopResult = 0;
};

int32_t RecordRow(uint64_t hostValue, LoadTargetRecord* target, const uint8_t* row, int32_t flags, int32_t number,
                  int32_t count, uint64_t userData) {
    Delivery* delivery = reinterpret_cast<Delivery*>(userData);
    delivery->rows.push_back(Delivery::Row{hostValue, target, std::vector<uint8_t>(row, row + delivery->bytesPerLine),
                                           flags, number, count, userData});
    if (delivery->stopAtCall != 0 && static_cast<int32_t>(delivery->rows.size()) == delivery->stopAtCall)
        return delivery->stopResult;
    return 1;
}

class LoadTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        memset(&record_, 0, sizeof record_);
        memset(&target_, 0, sizeof target_);
        target_.field68 = 77;
        record_.target = &target_;
        record_.callback = RecordRow;
        record_.userData = reinterpret_cast<uint64_t>(&delivery_);
        record_.hostValue = 0x1122334455667788ull;
        record_.host = &host_;
    }

    // Makes the record a raster load of a temporary file of the bytes at
    // width x height.
    void RasterLoad(const std::string& bytes, int32_t width, int32_t height) {
        path_ = Temp(bytes);
        record_.fileName = path_.c_str();
        record_.loadMode = FLT_LOAD_RASTER;
        record_.width = width;
        record_.height = height;
    }

    std::string path_;
    FilterLoadRecord record_;
    LoadTargetRecord target_;
    HostPairRecord host_ = {0, 42, -42};
    Delivery delivery_;
};

TEST_F(LoadTest, ModeAndDrawingChecksComeBeforeTheFileIsOpened) {
    record_.fileName = "/nonexistent/board.gbr";
    record_.loadMode = 2;
    EXPECT_EQ(fltLoad(&record_), -9);
    record_.loadMode = -1;
    EXPECT_EQ(fltLoad(&record_), -9);
    record_.loadMode = FLT_LOAD_VECTOR;
    record_.drawing = nullptr;
    EXPECT_EQ(fltLoad(&record_), -13);
    EXPECT_EQ(KernelCallCount(IK_FAULT_OPEN), 0) << "no file was opened";
    EXPECT_EQ(fltLoad(nullptr), -9);
}

TEST_F(LoadTest, AMissingFile) {
    record_.fileName = "/nonexistent/board.gbr";
    record_.loadMode = FLT_LOAD_RASTER;
    record_.width = 4;
    record_.height = 4;
    EXPECT_EQ(fltLoad(&record_), -14);
    EXPECT_TRUE(delivery_.rows.empty());

    DrawingHandle drawing{};
    ASSERT_EQ(InitDrawing(&drawing), 1);
    drawing.loadWord = 0x5151;
    record_.loadMode = FLT_LOAD_VECTOR;
    record_.drawing = &drawing;
    EXPECT_EQ(fltLoad(&record_), -14);
    EXPECT_EQ(drawing.loadWord, 0x5151u) << "the word at 992 is put back";
    EXPECT_EQ(GetObjectCount(&drawing), 0);
    FreeDrawing(&drawing);
}

TEST_F(LoadTest, VectorModeAddsToTheCallersDrawing) {
    std::string path = Temp(kBoard);
    record_.fileName = path.c_str();
    DrawingHandle drawing{};
    ASSERT_EQ(InitDrawing(&drawing), 1);
    drawing.loadWord = 7;
    record_.loadMode = FLT_LOAD_VECTOR;
    record_.drawing = &drawing;
    EXPECT_EQ(fltLoad(&record_), 1);
    EXPECT_EQ(drawing.loadWord, 7u);
    int64_t once = GetObjectCount(&drawing);
    EXPECT_GE(once, 2) << "the line and the flash";
    // A second load adds after what the drawing holds.
    EXPECT_EQ(fltLoad(&record_), 1);
    EXPECT_EQ(GetObjectCount(&drawing), 2 * once);
    EXPECT_TRUE(delivery_.rows.empty()) << "no rows in vector mode";
    FreeDrawing(&drawing);
}

// fltLoadView in the host's view from 1 is fltLoad, object for object, and
// reports what fltScale's separate reading does; a raster load through it
// delivers the same rows.  Every fixture and corpus file.
TEST_F(LoadTest, TheHostViewFromOneIsFltLoad) {
    std::vector<std::string> files = testsupport::FixtureFiles();
    for (const std::string& f : testsupport::CorpusFiles()) files.push_back(f);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        DrawingHandle plain{}, viewed{};
        ASSERT_EQ(InitDrawing(&plain), 1);
        ASSERT_EQ(InitDrawing(&viewed), 1);
        FilterViewRecord view{};
        view.view = FLT_VIEW_HOST;
        view.startMagnification = 1;
        int32_t expected = testsupport::LoadVector(path, &plain);
        EXPECT_EQ(testsupport::LoadVectorView(path, &viewed, &view), expected);
        EXPECT_EQ(testsupport::ObjectRecords(&viewed), testsupport::ObjectRecords(&plain));
        FreeDrawing(&plain);
        FreeDrawing(&viewed);

        FilterScaleRecord scale{};
        scale.fileName = path.c_str();
        if (fltScale(&scale) == FLT_SUCCESS && expected == FLT_SUCCESS) {
            EXPECT_EQ(view.unit, scale.unit);
            EXPECT_EQ(view.magnification, scale.magnification);
            EXPECT_EQ(view.unitsPerInch, scale.unitsPerInch);
        }
    }
    EXPECT_EQ(fltLoadView(nullptr, nullptr), -9);
    EXPECT_EQ(fltLoadView(&record_, nullptr), -9);
}

TEST_F(LoadTest, RasterRowsThroughTheHostView) {
    RasterLoad(kBoard, 40, 30);
    delivery_.bytesPerLine = 120;
    ASSERT_EQ(fltLoad(&record_), 1);
    std::vector<Delivery::Row> rows = delivery_.rows;
    delivery_.rows.clear();
    FilterViewRecord view{};
    view.startMagnification = 1;
    ASSERT_EQ(fltLoadView(&record_, &view), 1);
    ASSERT_EQ(delivery_.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(delivery_.rows[i].bytes, rows[i].bytes);
        EXPECT_EQ(delivery_.rows[i].flags, rows[i].flags);
    }
    EXPECT_EQ(view.unit, FLT_UNIT_INCH);
    EXPECT_EQ(view.unitsPerInch, 1.0);
}

TEST_F(LoadTest, VectorModeFailuresKeepTheCallersDrawing) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"not text", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), -9},
        {"nothing drawable", kNothing, 0},
    };
    for (const Case& c : cases) {
        std::string path = Temp(c.bytes);
        record_.fileName = path.c_str();
        DrawingHandle drawing{};
        ASSERT_EQ(InitDrawing(&drawing), 1);
        drawing.loadWord = 99;
        record_.loadMode = FLT_LOAD_VECTOR;
        record_.drawing = &drawing;
        EXPECT_EQ(fltLoad(&record_), c.result) << c.name;
        EXPECT_EQ(drawing.loadWord, 99u) << c.name;
        EXPECT_NE(drawing.state, nullptr) << c.name << ": the drawing was not released";
        FreeDrawing(&drawing);
    }
}

TEST_F(LoadTest, RasterModeDeliversEveryRowBottomRowFirst) {
    RasterLoad(kBoard, 10, 6);
    delivery_.bytesPerLine = 32;
    EXPECT_EQ(fltLoad(&record_), 1);
    ASSERT_EQ(delivery_.rows.size(), 6u);
    for (int32_t i = 0; i < 6; ++i) {
        const Delivery::Row& row = delivery_.rows[static_cast<size_t>(i)];
        EXPECT_EQ(row.number, i);
        EXPECT_EQ(row.count, 1);
        EXPECT_EQ(row.flags, i == 0 ? 7 : i == 5 ? 11 : 3);
        EXPECT_EQ(row.hostValue, uint64_t{record_.hostValue});
        EXPECT_EQ(row.target, &target_);
        EXPECT_EQ(row.userData, uint64_t{record_.userData});
    }
    EXPECT_EQ(target_.hostFirst, 42);
    EXPECT_EQ(target_.hostSecond, -42);
    EXPECT_EQ(target_.field68, 1u);
    // Something was painted on a background of colour 0.
    bool painted = false;
    for (const Delivery::Row& row : delivery_.rows)
        for (int32_t b = 0; b < 30; ++b) painted = painted || row.bytes[static_cast<size_t>(b)] != 0;
    EXPECT_TRUE(painted);
}

TEST_F(LoadTest, RasterModeStopsWhenTheCallbackSaysSo) {
    RasterLoad(kBoard, 8, 8);
    delivery_.bytesPerLine = 24;
    delivery_.stopAtCall = 2;
    delivery_.stopResult = 0;
    EXPECT_EQ(fltLoad(&record_), 0);
    EXPECT_EQ(delivery_.rows.size(), 2u);
}

TEST_F(LoadTest, RasterModeWithoutATargetOrCallback) {
    RasterLoad(kBoard, 8, 8);
    record_.callback = nullptr;
    EXPECT_EQ(fltLoad(&record_), -9);
    record_.callback = RecordRow;
    record_.target = nullptr;
    EXPECT_EQ(fltLoad(&record_), -9);
    EXPECT_EQ(KernelCallCount(IK_FAULT_OPEN), 0);
}

// Dark discs of diameter 0.3 at (0.25, 0.75) and 0.25 at (0.75, 0.25), a
// clear disc of 0.1 over the second; two dots at (0, 0) and (1, 1) fix the
// extent to -0.005 .. 1.005 on both axes.  The apertures grow in size, so
// the magnification stays 1.
const char kPlaced[] =
    "%FSLAX24Y24*%%MOIN*%\n"
    "%ADD10C,0.01*%%ADD11C,0.1*%%ADD12C,0.25*%%ADD13C,0.3*%\n"
    "G54D10*X0Y0D03*X10000Y10000D03*\n"
    "G54D13*X2500Y7500D03*\n"
    "G54D12*X7500Y2500D03*\n"
    "%LPC*%G54D11*X7500Y2500D03*\n"
    "M02*\n";

// The rows arrive top first, 3 bytes per pixel in the order blue, green,
// red: a flash lands on its pixel in the dark colour (red 200), not
// mirrored, and the clear flash leaves colour 0 inside the dark one.
TEST_F(LoadTest, RasterModePlacesFlashesAndClearHoles) {
    RasterLoad(kPlaced, 100, 100);
    delivery_.bytesPerLine = 300;
    ASSERT_EQ(fltLoad(&record_), 1);
    ASSERT_EQ(delivery_.rows.size(), 100u);
    // 100 / 1.01 pixels per inch; the disc centres land near pixels 25 and 74.
    auto pixel = [&](int x, int yFromTop) {
        const std::vector<uint8_t>& row = delivery_.rows[static_cast<size_t>(yFromTop)].bytes;
        const uint8_t* p = &row[static_cast<size_t>(3 * x)];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(25, 25), 200u) << "dark disc at the top left";
    EXPECT_EQ(pixel(25, 74), 0u) << "not mirrored top to bottom";
    EXPECT_EQ(pixel(74, 25), 0u) << "not mirrored left to right";
    EXPECT_EQ(pixel(74, 74), 0u) << "the clear disc over the dark one";
    EXPECT_EQ(pixel(74 + 8, 74), 200u) << "the dark ring around the hole";
    EXPECT_EQ(pixel(74, 74 - 8), 200u);
    EXPECT_EQ(pixel(50, 50), 0u);
}

// Heights 0, 1 and 3 through the whole raster load.
TEST_F(LoadTest, RasterModeHeights) {
    RasterLoad(kBoard, 4, 0);
    delivery_.bytesPerLine = 12;
    struct Case {
        int32_t height;
        std::vector<int32_t> flags;
    } cases[] = {{0, {}}, {1, {15}}, {3, {7, 3, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        delivery_.rows.clear();
        record_.height = c.height;
        EXPECT_EQ(fltLoad(&record_), 1);
        ASSERT_EQ(delivery_.rows.size(), c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i) {
            EXPECT_EQ(delivery_.rows[i].flags, c.flags[i]);
            EXPECT_EQ(delivery_.rows[i].number, static_cast<int32_t>(i));
        }
    }
}

TEST_F(LoadTest, RasterParseFailureDeliversNothing) {
    RasterLoad(kNothing, 8, 8);
    EXPECT_EQ(fltLoad(&record_), 0);
    EXPECT_TRUE(delivery_.rows.empty());
    EXPECT_EQ(target_.field68, 77u);
}

// ---- RenderDrawing and DeliverRows ----------------------------------------------

class RenderTest : public LoadTest {
protected:
    // A parse of the board left open for RenderDrawing; false on failure.
    bool Parsed(ParseContext* context) {
        *context = ParseContext{};
        context->ownsDrawing = 1;
        context->buildObjects = 1;
        int32_t result = testsupport::ParseText(context, kBoard);
        if (result != 1) TearDownParse(context);
        return result == 1;
    }
};

TEST_F(RenderTest, NoMemoryForTheDescription) {
    ParseContext context;
    ASSERT_TRUE(Parsed(&context));
    record_.width = 4;
    record_.height = 4;
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(RenderDrawing(&record_, &context), -1);
    EXPECT_EQ(context.drawing, nullptr) << "the parse was torn down";
    EXPECT_TRUE(delivery_.rows.empty());
}

TEST_F(RenderTest, NoMemoryForThePixels) {
    ParseContext context;
    ASSERT_TRUE(Parsed(&context));
    record_.width = 4;
    record_.height = 4;
    KernelFailAt(IK_FAULT_ALLOC, 2);
    EXPECT_EQ(RenderDrawing(&record_, &context), -1);
    EXPECT_TRUE(delivery_.rows.empty());
}

TEST_F(RenderTest, NoDeviceContext) {
    // The stand-in has no device context for a bitmap higher than 32767.
    ParseContext context;
    ASSERT_TRUE(Parsed(&context));
    record_.width = 1;
    record_.height = 40000;
    EXPECT_EQ(RenderDrawing(&record_, &context), -1);
    EXPECT_EQ(context.drawing, nullptr);
    EXPECT_TRUE(delivery_.rows.empty());
}

TEST_F(RenderTest, EveryFailedAllocationLeavesNothingHeld) {
    record_.width = 5;
    record_.height = 3;
    delivery_.bytesPerLine = 16;
    int64_t failures = 0;
    for (int64_t n = 1; n < 200; ++n) {
        ParseContext context;
        ASSERT_TRUE(Parsed(&context));
        delivery_.rows.clear();
        KernelResetCounters();
        KernelFailAt(IK_FAULT_ALLOC, n);
        int32_t result = RenderDrawing(&record_, &context);
        int64_t calls = KernelCallCount(IK_FAULT_ALLOC);
        KernelFailAt(IK_FAULT_ALLOC, 0);
        ASSERT_EQ(KernelLiveBlockCount(), 0) << "allocation " << n;
        if (calls < n) {
            EXPECT_EQ(result, 1);
            break;
        }
        EXPECT_TRUE(result == -1 || result == 1) << "allocation " << n << " gave " << result;
        if (result == -1) {
            EXPECT_TRUE(delivery_.rows.empty()) << "allocation " << n;
            ++failures;
        }
    }
    EXPECT_GE(failures, 3) << "the description, the pixels and the row buffer";
}

// A bitmap of the kernel's whose row r holds the byte r + 1 throughout.
struct NumberedBitmap {
    BitmapDescription description;
    bool Make(int32_t width, int32_t height) {
        memset(&description, 0, sizeof description);
        if (BitmapInit(&description, 272, width, height, 24) != 1) return false;
        if (BitmapAllocate(&description, 1) != 1) return false;
        for (int32_t r = 0; r < height; ++r)
            memset(description.pixels + static_cast<size_t>(r) * description.bytesPerLine, r + 1,
                   static_cast<size_t>(description.bytesPerLine));
        return true;
    }
    ~NumberedBitmap() { BitmapFree(&description); }
};

TEST_F(RenderTest, DeliverRowsCases) {
    struct Case {
        const char* name;
        int32_t height;
        int32_t stopAtCall, stopResult;
        int32_t result;
        std::vector<int32_t> flags; // one per call
    } cases[] = {
        {"no rows", 0, 0, 0, 1, {}},
        {"one row", 1, 0, 0, 1, {15}},
        {"three rows", 3, 0, 0, 1, {7, 3, 11}},
        {"five rows", 5, 0, 0, 1, {7, 3, 3, 3, 11}},
        {"stopped with 0 on the second row", 5, 2, 0, 0, {7, 3}},
        {"stopped with -3 on the first row", 5, 1, -3, -3, {7}},
        {"stopped with 2 on the last row", 3, 3, 2, 2, {7, 3, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberedBitmap bitmap;
        ASSERT_TRUE(bitmap.Make(2, c.height));
        Delivery delivery;
        delivery.bytesPerLine = bitmap.description.bytesPerLine;
        delivery.stopAtCall = c.stopAtCall;
        delivery.stopResult = c.stopResult;
        EXPECT_EQ(DeliverRows(5, &target_, &bitmap.description, RecordRow, reinterpret_cast<uint64_t>(&delivery)),
                  c.result);
        ASSERT_EQ(delivery.rows.size(), c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i) {
            const Delivery::Row& row = delivery.rows[i];
            EXPECT_EQ(row.flags, c.flags[i]) << "call " << i;
            EXPECT_EQ(row.number, static_cast<int32_t>(i));
            EXPECT_EQ(row.count, 1);
            EXPECT_EQ(row.hostValue, 5u);
            EXPECT_EQ(row.target, &target_);
            // Bitmap row H - 1 - i holds the byte H - i.
            EXPECT_EQ(row.bytes[0], static_cast<uint8_t>(c.height - static_cast<int32_t>(i))) << "call " << i;
        }
        EXPECT_EQ(bitmap.description.accessCount, 0) << "row access ended";
    }
}

TEST_F(RenderTest, DeliverRowsWithoutMemoryForTheRow) {
    NumberedBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(2, 3));
    Delivery delivery;
    KernelFailAt(IK_FAULT_ALLOC, 1);
    EXPECT_EQ(DeliverRows(5, &target_, &bitmap.description, RecordRow, reinterpret_cast<uint64_t>(&delivery)), -1);
    EXPECT_TRUE(delivery.rows.empty());
}

// ---- fltSave and fltSaveView --------------------------------------------------------

// Both saves check their records before anything is opened, and pass the
// writer's own result back unchanged; fltSaveView also checks the unit and
// magnification it writes by.
TEST_F(EntryTest, SaveChecksItsRecord) {
    FilterViewRecord view{};
    view.unit = FLT_UNIT_MILLIMETRE;
    view.magnification = 1000;
    const struct {
        const char* name;
        std::function<int32_t(FilterSaveRecord*)> save;
    } kSaves[] = {
        {"fltSave", [](FilterSaveRecord* r) { return fltSave(r); }},
        {"fltSaveView", [&view](FilterSaveRecord* r) { return fltSaveView(r, &view); }},
    };
    DrawingHandle drawing{};
    ASSERT_EQ(InitDrawing(&drawing), 1);
    FilterSaveRecord record;
    memset(&record, 0, sizeof record);
    record.fileName = "/nonexistent/dir/out.gbr";
    for (const auto& save : kSaves) {
        SCOPED_TRACE(save.name);
        KernelResetCounters();
        record.drawing = &drawing;
        record.saveMode = 0;
        EXPECT_EQ(save.save(&record), -9);
        record.saveMode = 2;
        EXPECT_EQ(save.save(&record), -9);
        record.saveMode = FLT_SAVE_VECTOR;
        record.drawing = nullptr;
        EXPECT_EQ(save.save(&record), -13);
        EXPECT_EQ(KernelCallCount(IK_FAULT_OPEN), 0);
        // The writer's own result comes back unchanged.
        record.drawing = &drawing;
        EXPECT_EQ(save.save(&record), -14);
        EXPECT_EQ(save.save(nullptr), -9);
    }

    KernelResetCounters();
    EXPECT_EQ(fltSaveView(&record, nullptr), -9);
    view.unit = 0;
    EXPECT_EQ(fltSaveView(&record, &view), -9);
    view.unit = FLT_UNIT_INCH;
    view.magnification = 0;
    EXPECT_EQ(fltSaveView(&record, &view), -9);
    EXPECT_EQ(KernelCallCount(IK_FAULT_OPEN), 0);
    FreeDrawing(&drawing);
}

} // namespace
