// Fault sweeps: the 1st, 2nd, ... n-th allocation, read, open or write of a
// host call made to fail in turn, until the call runs untouched.  Every
// failed run gives its documented result, crashes nothing and holds no
// block afterwards:
//   - an allocation: -1, or the untouched run's result and objects where a
//     failure is not looked at;
//   - a read: the end of the input, so the result of the file cut where
//     the failed block starts, and its objects where that cut falls
//     between two commands;
//   - the open of a load or a save: -14, nothing read or written;
//   - a write of a save: -5, the fragments before it on disk, no trailer.
// The files are our fixtures, a generated board of 12 KB and a few corpus
// files that between them reach AD, AM with binding and arithmetic,
// regions, arcs, LP layers, the raster path and the writer.  Beyond the first few hundred fault points
// of a call, every k-th is taken.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/FilterRecords.h"
#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/host_calls.h"
#include "tools/filter_calls.h"

// The kernel's AllocBlock and ReallocBlock, seen through wrappers of the
// test's own that remember the tag of the last call on this thread that
// came back empty, so that a sweep can name the allocation it failed.
namespace {
thread_local const wchar_t* failedModule = nullptr;
thread_local int32_t failedLine = 0;

using AllocFunction = void* (*)(size_t, size_t, int32_t, const wchar_t*);
using ReallocFunction = void* (*)(void*, size_t, int32_t, const wchar_t*);
} // namespace

extern "C" void* AllocBlock(size_t a, size_t b, int32_t line, const wchar_t* module) {
    static const AllocFunction real = reinterpret_cast<AllocFunction>(dlsym(RTLD_NEXT, "AllocBlock"));
    void* block = real(a, b, line, module);
    if (block == nullptr) {
        failedModule = module;
        failedLine = line;
    }
    return block;
}

extern "C" void* ReallocBlock(void* old, size_t size, int32_t line, const wchar_t* module) {
    static const ReallocFunction real = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "ReallocBlock"));
    void* block = real(old, size, line, module);
    if (block == nullptr) {
        failedModule = module;
        failedLine = line;
    }
    return block;
}

namespace {

using testsupport::LiveBlockList;

// "module:line" of the allocation that failed last on this thread.
std::string FailedSite() {
    std::string site;
    for (const wchar_t* w = failedModule; w != nullptr && *w != 0; ++w) site.push_back(static_cast<char>(*w));
    return site + ":" + std::to_string(failedLine);
}

void ForgetFailedSite() {
    failedModule = nullptr;
    failedLine = 0;
}

// A macro name that cannot be stored ends the parse with 0, like a bad
// name, where the macro's body ends it with -1: the one allocation of a
// load that gives neither -1 nor the untouched result.
bool MacroNameFailure(int32_t result, const std::string& site) {
    return result == 0 && site.compare(0, 10, "Common/AM:") == 0;
}

const int32_t kRasterWidth = 40;
const int32_t kRasterHeight = 30;
const uint64_t kLoadWord = 0x5eed5eedull;

// Fault points of a call that makes `total` calls of the kind: all of the
// first `dense`, then about `sparse` more spread evenly, and the last two.
std::vector<int64_t> FaultPoints(int64_t total, int64_t dense = 300, int64_t sparse = 150) {
    std::vector<int64_t> points;
    for (int64_t n = 1; n <= total && n <= dense; ++n) points.push_back(n);
    if (total > dense) {
        int64_t step = (total - dense + sparse - 1) / sparse;
        if (step < 1) step = 1;
        for (int64_t n = dense + step; n < total - 1; n += step) points.push_back(n);
        if (total - 1 > dense) points.push_back(total - 1);
        points.push_back(total);
    }
    points.push_back(total + 1); // the untouched run
    return points;
}

// A board of some 12 KB of our own, so that the read sweeps cross many
// blocks without the corpus: flashes of standard and macro apertures,
// strokes, arcs and regions, with the polarity turning every 50 blocks.
std::string LongBoard() {
    std::string text =
        "G04 generated board for the fault sweeps*\n%FSLAX24Y24*%\n%MOIN*%\n"
        "%AMDOT*1,1,$1,0,0*21,1,$1x2,$2,0,0,$3*%\n%ADD10C,0.010*%\n%ADD11R,0.020X0.010*%\n"
        "%ADD12DOT,0.02X0.01X30*%\n";
    for (int i = 0; i < 400; ++i) {
        int x = (i * 737) % 20000, y = (i * 1291) % 20000;
        if (i % 50 == 0) text += i % 100 == 0 ? "%LPD*%\n" : "%LPC*%\n";
        switch (i % 5) {
            case 0: text += "G54D11*\nX" + std::to_string(x) + "Y" + std::to_string(y) + "D03*\n"; break;
            case 1: text += "G54D12*\nX" + std::to_string(x) + "Y" + std::to_string(y) + "D03*\n"; break;
            case 2:
                text += "G54D10*\nG01X" + std::to_string(x) + "Y" + std::to_string(y) + "D02*\nX" +
                        std::to_string(x + 500) + "Y" + std::to_string(y + 300) + "D01*\n";
                break;
            case 3:
                text +=
                    "G75*\nG03X" + std::to_string(x + 1000) + "Y" + std::to_string(y + 1000) + "I500J500D01*\nG01*\n";
                break;
            default:
                text += "G36*\nX" + std::to_string(x) + "Y" + std::to_string(y) + "D02*\nX" + std::to_string(x + 400) +
                        "Y" + std::to_string(y) + "D01*\nX" + std::to_string(x + 400) + "Y" + std::to_string(y + 400) +
                        "D01*\nX" + std::to_string(x) + "Y" + std::to_string(y) + "D01*\nG37*\n";
                break;
        }
    }
    return text + "M02*\n";
}

// The files of the sweeps: the fixtures and a long generated board always,
// some corpus files when the corpus is there.  `generated` receives the
// temporary file of the board, to be removed by the caller.
std::vector<std::string> SweepFiles(std::string* generated) {
    std::vector<std::string> files = testsupport::FixtureFiles();
    *generated = testsupport::WriteTempFile(LongBoard());
    files.push_back(*generated);
    std::string corpus = testsupport::CorpusDir();
    if (!corpus.empty()) {
        const char* chosen[] = {
            "gerbv/am-test.gbx",                 // macros of every primitive, arithmetic
            "gerbv/test-polygon-fill-1.gbx",     // regions with arcs
            "gerbv/test-merge-b.gbx",            // clear layers, R and O apertures
            "gerbv/top_sr.gbx",                  // thermal macro, holes, step and repeat
            "herovco/herovco_switch-CuTop.gtl",  // macros selected by bare D codes, mm
            "buspirate/BusPirate-v3.9-SSOP.GTS", // macro arithmetic
            "gerbv/EtchLayer2Bottom.gdo",        // 68 KB: arcs without a mode, many macros
        };
        for (const char* name : chosen) files.push_back(corpus + "/" + name);
    }
    return files;
}

std::string Base(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// What a vector load did to a fresh drawing.
struct VectorRun {
    int32_t result = -100;
    int64_t calls = 0;     // calls of the faulted kind
    std::string records;   // the drawing's layers and objects
    uint64_t loadWord = 0; // the word at 992 afterwards
    int64_t live = -1;     // blocks held once the drawing is freed
    std::string site;      // the allocation that failed
    std::string held;
};

// A vector load with the n-th call of the kind failing (0: none).
VectorRun VectorLoad(const std::string& path, int32_t kind, int64_t n) {
    VectorRun run;
    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    InitDrawing(&drawing);
    drawing.loadWord = kLoadWord;
    KernelResetCounters();
    ForgetFailedSite();
    KernelFailAt(kind, n);
    run.result = testsupport::LoadVector(path, &drawing);
    run.calls = KernelCallCount(kind);
    run.site = FailedSite();
    KernelFailAt(kind, 0);
    run.loadWord = drawing.loadWord;
    run.records = testsupport::ObjectRecords(&drawing);
    FreeDrawing(&drawing);
    run.live = KernelLiveBlockCount();
    if (run.live != 0) run.held = LiveBlockList();
    return run;
}

struct RasterRun {
    testsupport::RasterRun raster;
    int64_t calls = 0;
    std::string site;
    int64_t live = -1;
    std::string held;
};

RasterRun RasterLoad(const std::string& path, int32_t kind, int64_t n) {
    RasterRun run;
    KernelResetCounters();
    ForgetFailedSite();
    KernelFailAt(kind, n);
    run.raster = testsupport::LoadRaster(path, kRasterWidth, kRasterHeight);
    run.calls = KernelCallCount(kind);
    run.site = FailedSite();
    KernelFailAt(kind, 0);
    run.live = KernelLiveBlockCount();
    if (run.live != 0) run.held = LiveBlockList();
    return run;
}

struct InfoRun {
    testsupport::InfoRun info;
    int64_t calls = 0;
    std::string site;
    int64_t live = -1;
    std::string held;
};

// fltInfo with the size fitted by the kernel (size mode 0).
InfoRun Describe(const std::string& path, int32_t kind, int64_t n) {
    InfoRun run;
    int64_t handle = FileOpen(path.c_str(), IK_OPEN_TEXT, IK_MODE_READ);
    if (handle == -1) return run;
    FileInfoRecord info;
    KernelResetCounters();
    ForgetFailedSite();
    KernelFailAt(kind, n);
    run.info.result = filtercalls::DescribeHandle(fltInfo, handle, 0, 0, 0, HostPairRecord{0, 1, 2}, &info);
    run.calls = KernelCallCount(kind);
    run.site = FailedSite();
    KernelFailAt(kind, 0);
    FileClose(handle);
    run.info.width = info.width;
    run.info.height = info.height;
    run.live = KernelLiveBlockCount();
    if (run.live != 0) run.held = LiveBlockList();
    return run;
}

// A save of a drawing loaded from the file, with the n-th call of the kind
// failing during the save only: fltSave, or fltSaveView (standard) in
// inches at magnification 1.
struct SaveRun {
    int32_t result = -100;
    int64_t calls = 0;
    std::string site;
    bool exists = false;
    std::string bytes;
    int64_t live = -1;
    std::string held;
};

class SaveSource {
public:
    explicit SaveSource(const std::string& path) {
        memset(&drawing_, 0, sizeof drawing_);
        InitDrawing(&drawing_);
        loaded_ = testsupport::LoadVector(path, &drawing_);
        out_ = testsupport::WriteTempFile("", ".gbr");
    }
    // A drawing of a line and an arc so far out (1e297 inches) that the
    // arc's block is longer than the writer's buffer of 800 bytes: the
    // writer then formats it in a block of its own.
    SaveSource() {
        memset(&drawing_, 0, sizeof drawing_);
        InitDrawing(&drawing_);
        LayerDescriptor layer;
        memset(&layer, 0, sizeof layer);
        layer.recordSize = sizeof layer;
        layer.name[0] = 'L';
        void* layerHandle = nullptr;
        AddLayer(&drawing_, &layer, &layerHandle, 0);
        SetActiveLayer(&drawing_, layerHandle);
        PenDescriptor pen;
        memset(&pen, 0, sizeof pen);
        pen.recordSize = sizeof pen;
        pen.widthX = pen.widthY = 2;
        LineObject line;
        memset(&line, 0, sizeof line);
        line.recordSize = VK_SIZE_LINE;
        line.type = 2;
        line.second.x = 1;
        line.pen = pen;
        AddObject(&drawing_, nullptr, 2, &line, nullptr);
        ArcObject arc;
        memset(&arc, 0, sizeof arc);
        arc.recordSize = VK_SIZE_ARC;
        arc.type = 9;
        arc.centre.x = 1e297;
        arc.centre.y = -1e297;
        arc.radius = 3e296;
        arc.startAngle = 10;
        arc.sweepAngle = 100;
        arc.pen = pen;
        AddObject(&drawing_, nullptr, 9, &arc, nullptr);
        loaded_ = 1;
        out_ = testsupport::WriteTempFile("", ".gbr");
    }
    ~SaveSource() {
        FreeDrawing(&drawing_);
        unlink(out_.c_str());
    }
    int32_t loaded() const { return loaded_; }

    SaveRun Save(int32_t kind, int64_t n, bool standard = false) {
        FilterViewRecord view{};
        view.unit = FLT_UNIT_INCH;
        view.magnification = 1;
        SaveRun run;
        unlink(out_.c_str());
        int64_t before = KernelLiveBlockCount();
        KernelResetCounters();
        ForgetFailedSite();
        KernelFailAt(kind, n);
        run.result =
            standard ? testsupport::SaveVectorView(&drawing_, out_, view) : testsupport::SaveVector(&drawing_, out_);
        run.calls = KernelCallCount(kind);
        run.site = FailedSite();
        KernelFailAt(kind, 0);
        run.exists = access(out_.c_str(), F_OK) == 0;
        run.bytes = testsupport::ReadFileBytes(out_);
        run.live = KernelLiveBlockCount() - before;
        if (run.live != 0) run.held = LiveBlockList();
        return run;
    }

private:
    DrawingHandle drawing_;
    int32_t loaded_ = -100;
    std::string out_;
};

class FaultSweep : public ::testing::Test {
protected:
    void SetUp() override {
        for (int32_t kind = 0; kind < 4; ++kind) KernelFailAt(kind, 0);
        KernelTrackBlocks(1);
    }
    void TearDown() override {
        for (int32_t kind = 0; kind < 4; ++kind) KernelFailAt(kind, 0);
        EXPECT_EQ(KernelLiveBlockCount(), 0) << LiveBlockList();
        KernelTrackBlocks(0);
        for (const std::string& path : temps_) unlink(path.c_str());
        if (!generated_.empty()) unlink(generated_.c_str());
    }

    // Prints and records how many fault points a sweep drove.
    void Report(const char* what, int64_t points, size_t files) {
        std::cout << "[ sweep ] " << what << ": " << points << " fault points over " << files << " files\n";
        RecordProperty(what, static_cast<int>(points));
    }

    // The first `bytes` bytes of the file, as a temporary file.
    std::string Cut(const std::string& contents, size_t bytes) {
        std::string path = testsupport::WriteTempFile(contents.substr(0, bytes));
        temps_.push_back(path);
        return path;
    }

    std::vector<std::string> temps_;
    std::string generated_;
};

// ---- Allocations -------------------------------------------------------------

TEST_F(FaultSweep, EveryAllocationOfAVectorLoad) {
    std::vector<std::string> files = SweepFiles(&generated_);
    int64_t points = 0, macroNames = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        VectorRun clean = VectorLoad(file, IK_FAULT_ALLOC, 0);
        ASSERT_EQ(clean.live, 0) << clean.held;
        ASSERT_GT(clean.calls, 0);
        int64_t failed = 0;
        for (int64_t n : FaultPoints(clean.calls)) {
            VectorRun run = VectorLoad(file, IK_FAULT_ALLOC, n);
            ++points;
            ASSERT_EQ(run.live, 0) << "allocation " << n << " of " << clean.calls << " (" << run.site << ")"
                                   << "\n"
                                   << run.held;
            EXPECT_EQ(run.loadWord, kLoadWord) << "allocation " << n;
            if (n > clean.calls) {
                EXPECT_EQ(run.result, clean.result) << "untouched";
                EXPECT_TRUE(run.records == clean.records) << "untouched";
                continue;
            }
            if (run.result == -1) {
                ++failed;
                continue;
            }
            if (MacroNameFailure(run.result, run.site)) {
                ++macroNames;
                continue;
            }
            // A failure that is not looked at leaves the load as it was.
            EXPECT_EQ(run.result, clean.result)
                << "allocation " << n << " of " << clean.calls << " (" << run.site << ")";
            EXPECT_TRUE(run.records == clean.records)
                << "allocation " << n << " of " << clean.calls << " (" << run.site << ")";
        }
        EXPECT_GT(failed, 0);
    }
    Report("allocations of vector loads", points, files.size());
    std::cout << "[ sweep ] of which " << macroNames << " failed a macro name (result 0)\n";
}

TEST_F(FaultSweep, EveryAllocationOfARasterLoad) {
    std::vector<std::string> files = SweepFiles(&generated_);
    int64_t points = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        RasterRun clean = RasterLoad(file, IK_FAULT_ALLOC, 0);
        ASSERT_EQ(clean.live, 0) << clean.held;
        ASSERT_EQ(clean.raster.rows, clean.raster.result == 1 ? kRasterHeight : 0);
        for (int64_t n : FaultPoints(clean.calls)) {
            RasterRun run = RasterLoad(file, IK_FAULT_ALLOC, n);
            ++points;
            ASSERT_EQ(run.live, 0) << "allocation " << n << " of " << clean.calls << " (" << run.site << ")"
                                   << "\n"
                                   << run.held;
            if ((run.raster.result == -1 || MacroNameFailure(run.raster.result, run.site)) && n <= clean.calls) {
                EXPECT_EQ(run.raster.rows, 0) << "allocation " << n << ": no rows after a failure";
                continue;
            }
            EXPECT_EQ(run.raster.result, clean.raster.result)
                << "allocation " << n << " of " << clean.calls << " (" << run.site << ")";
            EXPECT_EQ(run.raster.rows, clean.raster.rows) << "allocation " << n;
            EXPECT_EQ(run.raster.checksum, clean.raster.checksum) << "allocation " << n;
        }
    }
    Report("allocations of raster loads", points, files.size());
}

TEST_F(FaultSweep, EveryAllocationOfADescription) {
    std::vector<std::string> files = SweepFiles(&generated_);
    int64_t points = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        InfoRun clean = Describe(file, IK_FAULT_ALLOC, 0);
        ASSERT_EQ(clean.live, 0) << clean.held;
        for (int64_t n : FaultPoints(clean.calls)) {
            InfoRun run = Describe(file, IK_FAULT_ALLOC, n);
            ++points;
            ASSERT_EQ(run.live, 0) << "allocation " << n << " of " << clean.calls << " (" << run.site << ")"
                                   << "\n"
                                   << run.held;
            if ((run.info.result == -1 || MacroNameFailure(run.info.result, run.site)) && n <= clean.calls) {
                EXPECT_EQ(run.info.width, 0) << "allocation " << n << ": the record stays untouched";
                continue;
            }
            EXPECT_EQ(run.info.result, clean.info.result)
                << "allocation " << n << " of " << clean.calls << " (" << run.site << ")";
            EXPECT_EQ(run.info.width, clean.info.width) << "allocation " << n;
            EXPECT_EQ(run.info.height, clean.info.height) << "allocation " << n;
        }
    }
    Report("allocations of descriptions", points, files.size());
}

TEST_F(FaultSweep, EveryAllocationOfASave) {
    std::vector<std::string> files = SweepFiles(&generated_);
    int64_t points = 0;
    for (const std::string& file : files) {
        for (bool standard : {false, true}) {
            SCOPED_TRACE(Base(file) + (standard ? ", standard form" : ", host's form"));
            SaveSource source(file);
            SaveRun clean = source.Save(IK_FAULT_ALLOC, 0, standard);
            ASSERT_EQ(clean.result, 1);
            ASSERT_EQ(clean.live, 0) << clean.held;
            for (int64_t n : FaultPoints(clean.calls)) {
                SaveRun run = source.Save(IK_FAULT_ALLOC, n, standard);
                ++points;
                ASSERT_EQ(run.live, 0) << "allocation " << n << " of " << clean.calls << " (" << run.site << ")"
                                       << "\n"
                                       << run.held;
                if (run.result == -1 && n <= clean.calls) {
                    // Whatever was written is the start of the full file, without its trailer.
                    EXPECT_EQ(clean.bytes.compare(0, run.bytes.size(), run.bytes), 0) << "allocation " << n;
                    EXPECT_LT(run.bytes.size(), clean.bytes.size()) << "allocation " << n;
                    continue;
                }
                EXPECT_EQ(run.result, clean.result)
                    << "allocation " << n << " of " << clean.calls << " (" << run.site << ")";
                EXPECT_TRUE(run.bytes == clean.bytes) << "allocation " << n;
            }
        }
    }
    {
        SCOPED_TRACE("an arc whose block outgrows the buffer");
        SaveSource source;
        SaveRun clean = source.Save(IK_FAULT_ALLOC, 0);
        ASSERT_EQ(clean.result, 1);
        ASSERT_GT(clean.calls, 0) << "the long block is formatted in a block of its own";
        for (int64_t n : FaultPoints(clean.calls)) {
            SaveRun run = source.Save(IK_FAULT_ALLOC, n);
            ++points;
            ASSERT_EQ(run.live, 0) << "allocation " << n << "\n" << run.held;
            if (n > clean.calls) {
                EXPECT_EQ(run.result, 1);
                EXPECT_TRUE(run.bytes == clean.bytes);
                continue;
            }
            EXPECT_EQ(run.result, -1) << "allocation " << n << " (" << run.site << ")";
            EXPECT_EQ(clean.bytes.compare(0, run.bytes.size(), run.bytes), 0) << "allocation " << n;
            EXPECT_LT(run.bytes.size(), clean.bytes.size()) << "allocation " << n;
        }
    }
    Report("allocations of saves", points, 2 * files.size() + 1);
}

// ---- Reads -------------------------------------------------------------------

// A failed read ends the input where the block it should have filled
// starts: the load gives what the file cut there gives (raster and
// description included).
TEST_F(FaultSweep, EveryReadOfALoadIsTheEndOfTheInput) {
    std::vector<std::string> files = SweepFiles(&generated_);
    int64_t points = 0, exact = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        std::string contents = testsupport::ReadFileBytes(file);
        VectorRun clean = VectorLoad(file, IK_FAULT_READ, 0);
        ASSERT_EQ(clean.live, 0) << clean.held;
        ASSERT_GE(clean.calls, static_cast<int64_t>(contents.size() / 1024)) << "reads of 1024 bytes";
        for (int64_t n : FaultPoints(clean.calls, 60, 40)) {
            VectorRun run = VectorLoad(file, IK_FAULT_READ, n);
            ++points;
            ASSERT_EQ(run.live, 0) << "read " << n << "\n" << run.held;
            EXPECT_EQ(run.loadWord, kLoadWord) << "read " << n;
            size_t cut = std::min(contents.size(), static_cast<size_t>(n - 1) * 1024);
            std::string shortened = Cut(contents, cut);
            VectorRun truncated = VectorLoad(shortened, IK_FAULT_READ, 0);
            EXPECT_EQ(run.result, truncated.result) << "read " << n << " of " << clean.calls << ", cut at " << cut;
            // The last character before a failed read is not yet known to
            // be the last: a number that the cut leaves short of its '*' is
            // taken whole there and short by its last digit in the cut
            // file.  Where the cut follows the end of a command, the
            // objects are the same.
            bool betweenCommands = cut == 0 || cut == contents.size() || contents[cut - 1] == '*' ||
                                   contents[cut - 1] == '%' || contents[cut - 1] == '\n';
            if (betweenCommands) {
                ++exact;
                EXPECT_TRUE(run.records == truncated.records) << "read " << n << ", cut at " << cut;
            }
            RasterRun raster = RasterLoad(file, IK_FAULT_READ, n);
            RasterRun rasterCut = RasterLoad(shortened, IK_FAULT_READ, 0);
            ASSERT_EQ(raster.live, 0) << "read " << n << "\n" << raster.held;
            EXPECT_EQ(raster.raster.result, rasterCut.raster.result) << "raster, read " << n;
            EXPECT_EQ(raster.raster.rows, rasterCut.raster.rows) << "raster, read " << n;
            if (betweenCommands) {
                EXPECT_EQ(raster.raster.checksum, rasterCut.raster.checksum) << "raster, read " << n;
            }

            InfoRun info = Describe(file, IK_FAULT_READ, n);
            InfoRun infoCut = Describe(shortened, IK_FAULT_READ, 0);
            ASSERT_EQ(info.live, 0) << "read " << n << "\n" << info.held;
            EXPECT_EQ(info.info.result, infoCut.info.result) << "description, read " << n;
            points += 2;
        }
    }
    Report("reads of loads and descriptions", points, files.size());
    std::cout << "[ sweep ] of which " << exact << " cut between commands, the objects compared too\n";
}

// ---- Opens -------------------------------------------------------------------

TEST_F(FaultSweep, AFailedOpenOfALoadOrASave) {
    std::vector<std::string> files = SweepFiles(&generated_);
    int64_t points = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        VectorRun clean = VectorLoad(file, IK_FAULT_OPEN, 0);
        ASSERT_EQ(clean.calls, 1) << "a load opens its file once";
        VectorRun run = VectorLoad(file, IK_FAULT_OPEN, 1);
        EXPECT_EQ(run.result, -14);
        EXPECT_EQ(run.loadWord, kLoadWord) << "the word at 992 is put back";
        EXPECT_TRUE(run.records == VectorLoad("/nonexistent/board.gbr", IK_FAULT_OPEN, 0).records) << "no objects";
        EXPECT_EQ(run.live, 0) << run.held;

        RasterRun raster = RasterLoad(file, IK_FAULT_OPEN, 1);
        EXPECT_EQ(raster.raster.result, -14);
        EXPECT_EQ(raster.raster.rows, 0);
        EXPECT_EQ(raster.live, 0) << raster.held;

        SaveSource source(file);
        SaveRun saveClean = source.Save(IK_FAULT_OPEN, 0);
        ASSERT_EQ(saveClean.calls, 1) << "a save opens its file once";
        SaveRun save = source.Save(IK_FAULT_OPEN, 1);
        EXPECT_EQ(save.result, -14);
        EXPECT_FALSE(save.exists) << "nothing written";
        EXPECT_EQ(save.live, 0) << save.held;
        points += 3;
    }
    Report("opens of loads and saves", points, files.size());
}

// ---- Writes ------------------------------------------------------------------

// Each write of a save is one fragment.  Failing the n-th gives -5 with
// exactly the first n - 1 fragments on disk: every such file is a start of
// the full one, longer with each n, and none has the trailer.
TEST_F(FaultSweep, EveryWriteOfASave) {
    std::vector<std::string> files = SweepFiles(&generated_);
    const std::string trailer = "\r\n%M02*%\r\n";
    int64_t points = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(Base(file));
        SaveSource source(file);
        SaveRun clean = source.Save(IK_FAULT_WRITE, 0);
        ASSERT_EQ(clean.result, 1);
        ASSERT_GE(clean.bytes.size(), trailer.size());
        ASSERT_EQ(clean.bytes.substr(clean.bytes.size() - trailer.size()), trailer);
        size_t previous = 0;
        int64_t previousN = 0;
        for (int64_t n : FaultPoints(clean.calls)) {
            SaveRun run = source.Save(IK_FAULT_WRITE, n);
            ++points;
            ASSERT_EQ(run.live, 0) << "write " << n << "\n" << run.held;
            if (n > clean.calls) {
                EXPECT_EQ(run.result, 1);
                EXPECT_TRUE(run.bytes == clean.bytes);
                continue;
            }
            EXPECT_EQ(run.result, -5) << "write " << n << " of " << clean.calls;
            EXPECT_EQ(run.calls, n) << "nothing is written after the failed fragment";
            ASSERT_TRUE(run.exists) << "write " << n;
            EXPECT_EQ(clean.bytes.compare(0, run.bytes.size(), run.bytes), 0)
                << "write " << n << ": the fragments before it, as they are in the full file";
            EXPECT_LE(run.bytes.size() + trailer.size(), clean.bytes.size()) << "write " << n << ": no trailer";
            if (n == 1) {
                EXPECT_EQ(run.bytes.size(), 0u) << "the header is the first fragment";
            }
            if (n == clean.calls) {
                EXPECT_EQ(run.bytes.size() + trailer.size(), clean.bytes.size()) << "all but the trailer";
            }
            if (n == previousN + 1 && n > 1) {
                EXPECT_GT(run.bytes.size(), previous) << "write " << n;
            }
            previousN = n;
            previous = run.bytes.size();
        }
    }
    Report("writes of saves", points, files.size());
}

} // namespace
