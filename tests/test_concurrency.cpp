// Calls on different files from many threads at once share nothing: 16
// threads that load (vector and raster), describe and save files side by
// side get exactly what one thread alone gets (object records, raster rows,
// saved bytes) and end holding no block.  And the thread's locale has no
// say in the numbers the filter reads or writes.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/ImagingKernel.h"
#include "host/VectorKernel.h"
#include "kernels/testing.h"
#include "support/corpus.h"
#include "support/drawing_objects.h"
#include "support/host_calls.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using testsupport::Fnv1a;

// glibc keeps, for good, the list of directories it split LOCPATH into
// when it loads a locale from there; the leak checker is paused around
// those loads.
struct LocaleLoad {
#if defined(__SANITIZE_ADDRESS__)
    LocaleLoad() {
        __lsan_disable();
    }
    ~LocaleLoad() {
        __lsan_enable();
    }
#else
    LocaleLoad() {}
#endif
};

const int kThreads = 16;
const int32_t kRasterWidth = 96;
const int32_t kRasterHeight = 64;

// Everything one file gives: each field is compared between runs.
struct Outcome {
    int32_t vectorResult = -100;
    size_t recordsSize = 0;
    uint64_t recordsHash = 0;
    int32_t saveResult = -100;
    size_t savedSize = 0;
    uint64_t savedHash = 0;
    testsupport::RasterRun raster;
    testsupport::InfoRun info;
    int64_t liveBlocks = -1;
    std::string held; // the held blocks, when there are any
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.vectorResult == b.vectorResult && a.recordsSize == b.recordsSize && a.recordsHash == b.recordsHash &&
           a.saveResult == b.saveResult && a.savedSize == b.savedSize && a.savedHash == b.savedHash &&
           a.raster.result == b.raster.result && a.raster.rows == b.raster.rows &&
           a.raster.checksum == b.raster.checksum && a.info.result == b.info.result && a.info.width == b.info.width &&
           a.info.height == b.info.height && a.liveBlocks == b.liveBlocks;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "vector " << o.vectorResult << " records " << o.recordsSize << "/" << std::hex << o.recordsHash
               << std::dec << ", save " << o.saveResult << " bytes " << o.savedSize << "/" << std::hex << o.savedHash
               << std::dec << ", raster " << o.raster.result << " rows " << o.raster.rows << "/" << std::hex
               << o.raster.checksum << std::dec << ", info " << o.info.result << " " << o.info.width << "x"
               << o.info.height << ", live blocks " << o.liveBlocks << "\n"
               << o.held;
}

// One file through every call a host makes, with this thread's block
// accounting on.  The saved file goes to a fresh temporary path.
Outcome RunFile(const std::string& path) {
    Outcome o;
    KernelTrackBlocks(1);
    DrawingHandle drawing;
    memset(&drawing, 0, sizeof drawing);
    InitDrawing(&drawing);
    o.vectorResult = testsupport::LoadVector(path, &drawing);
    std::string records = testsupport::ObjectRecords(&drawing);
    o.recordsSize = records.size();
    o.recordsHash = Fnv1a(records.data(), records.size());
    std::string out = testsupport::WriteTempFile("", ".gbr");
    o.saveResult = testsupport::SaveVector(&drawing, out);
    std::string saved = testsupport::ReadFileBytes(out);
    unlink(out.c_str());
    o.savedSize = saved.size();
    o.savedHash = Fnv1a(saved.data(), saved.size());
    FreeDrawing(&drawing);
    o.raster = testsupport::LoadRaster(path, kRasterWidth, kRasterHeight);
    o.info = testsupport::DescribeFile(path, 0, 0, 0);
    o.liveBlocks = KernelLiveBlockCount();
    if (o.liveBlocks != 0) o.held = testsupport::LiveBlockList();
    KernelTrackBlocks(0);
    return o;
}

// Runs every file once on this thread for the reference, then spreads the
// files over 16 threads that start together; thread t takes files t,
// t + 16, ..., and every thread also runs the first file, so that one file
// is read by all of them at the same time.  Every outcome must equal the
// reference.  Returns the number of concurrent runs.
int RunSideBySide(const std::vector<std::string>& files) {
    std::vector<Outcome> reference;
    for (const std::string& file : files) {
        reference.push_back(RunFile(file));
        EXPECT_EQ(reference.back().liveBlocks, 0) << file << "\n" << reference.back().held;
    }

    struct Job {
        size_t file;
        Outcome outcome;
    };
    std::vector<std::vector<Job>> jobs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (size_t f = static_cast<size_t>(t); f < files.size(); f += kThreads) jobs[t].push_back(Job{f, {}});
        jobs[t].push_back(Job{0, {}});
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (Job& job : jobs[t]) job.outcome = RunFile(files[job.file]);
        });
    }
    for (std::thread& thread : threads) thread.join();

    int runs = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (const Job& job : jobs[t]) {
            EXPECT_EQ(job.outcome, reference[job.file]) << files[job.file] << " on thread " << t;
            ++runs;
        }
    }
    return runs;
}

TEST(Concurrency, SixteenThreadsOnOurFixturesMatchOneThread) {
    std::vector<std::string> files = testsupport::FixtureFiles();
    // Repeat the fixtures so that every thread has work of its own.
    std::vector<std::string> many;
    for (int i = 0; i < kThreads; ++i) many.push_back(files[static_cast<size_t>(i) % files.size()]);
    int runs = RunSideBySide(many);
    std::cout << "[ concurrency ] " << runs << " fixture runs on " << kThreads << " threads\n";
    RecordProperty("concurrent_runs", runs);
}

TEST(Concurrency, SixteenThreadsOnTheCorpusMatchOneThread) {
    std::vector<std::string> files = testsupport::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    int runs = RunSideBySide(files);
    std::cout << "[ concurrency ] " << runs << " corpus runs on " << kThreads << " threads\n";
    RecordProperty("concurrent_runs", runs);
}

// ---- Locale ----------------------------------------------------------------

// A locale whose decimal separator is a comma: de_DE.UTF-8 as installed,
// or compiled into a temporary directory (LOCPATH) when the system has
// localedef and the locale sources.  Empty when there is none.
std::string CommaLocale() {
    const char* name = "de_DE.UTF-8";
    LocaleLoad pause;
    locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) {
        char dir[] = "/tmp/gerbfilt-locale-XXXXXX";
        if (mkdtemp(dir) == nullptr) return std::string();
        std::string out;
        std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/" + name + " >/dev/null 2>&1";
        testsupport::RunCommand(command, &out);
        setenv("LOCPATH", dir, 1);
        probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        if (probe == static_cast<locale_t>(0)) return std::string();
    }
    locale_t old = uselocale(probe);
    char text[16];
    snprintf(text, sizeof text, "%.1f", 0.5);
    uselocale(old);
    freelocale(probe);
    return strcmp(text, "0,5") == 0 ? std::string(name) : std::string();
}

TEST(Concurrency, ACommaLocaleChangesNoNumberReadOrWritten) {
    // Numbers of more significant digits than a double's exact range, in a
    // coordinate and in an offset, and apertures and arcs of every kind.
    std::string longDigits = testsupport::WriteTempFile(
        "%FSLAX24Y24*%%MOIN*%\n%OFA0.12345678901234567B0.5000000000000000001*%\n"
        "%ADD10C,0.0100000000000000001*%\nG54D10*\n"
        "X1.23456789012345678Y2.5000000000000000001D03*\n"
        "X0.99999999999999999999Y0D02*\nX1.5000000000000000000001Y1D01*\nM02*\n");
    std::vector<std::string> files = testsupport::FixtureFiles();
    files.push_back(longDigits);

    std::vector<Outcome> reference;
    for (const std::string& file : files) reference.push_back(RunFile(file));
    ASSERT_EQ(reference.back().vectorResult, 1);

    std::string name = CommaLocale();
    if (name.empty()) {
        unlink(longDigits.c_str());
        GTEST_SKIP() << "no locale with a decimal comma (de_DE.UTF-8) is installed or can be built";
    }

    // The whole process in the comma locale.
    std::string before = setlocale(LC_ALL, nullptr);
    {
        LocaleLoad pause;
        ASSERT_NE(setlocale(LC_ALL, name.c_str()), nullptr);
    }
    std::vector<Outcome> global;
    for (const std::string& file : files) global.push_back(RunFile(file));
    setlocale(LC_ALL, before.c_str());

    // One thread in the comma locale beside one in "C".
    std::vector<Outcome> threadLocal(files.size()), plain(files.size());
    std::thread comma([&] {
        locale_t de;
        {
            LocaleLoad pause;
            de = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
        }
        ASSERT_NE(de, static_cast<locale_t>(0));
        locale_t old = uselocale(de);
        for (size_t i = 0; i < files.size(); ++i) threadLocal[i] = RunFile(files[i]);
        uselocale(old);
        freelocale(de);
    });
    std::thread c([&] {
        for (size_t i = 0; i < files.size(); ++i) plain[i] = RunFile(files[i]);
    });
    comma.join();
    c.join();

    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(global[i], reference[i]) << files[i] << " with setlocale(" << name << ")";
        EXPECT_EQ(threadLocal[i], reference[i]) << files[i] << " with uselocale(" << name << ")";
        EXPECT_EQ(plain[i], reference[i]) << files[i] << " beside a thread in " << name;
    }
    unlink(longDigits.c_str());
}

// Coordinates of more significant digits than one exact division covers
// read as strtod reads them in the "C" locale, to the bit.
TEST(LocaleFreeNumbers, LongCoordinatesReadAsStrtodReadsThem) {
    const char* numbers[] = {
        "1234567890123456",      "-1234567890123456",      "99999999999999999999",  "0.1234567890123456789",
        "-1.234567890123456789", "123456789.0123456789",   "1.5000000000000000001", "+0.10000000000000001",
        "0.000000000000000123",  "-0.00000000000000000",   "00000000001234567890",  "12345678901234567.89",
        "9007199254740993",      "0.30000000000000004441",
    };
    ASSERT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        std::string text = std::string("%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%\nG54D10*\nX") + number + "Y0D03*\nM02*\n";
        testsupport::TestDrawing drawing;
        ASSERT_EQ(testsupport::LoadGerberText(text, drawing.get()), 1);
        std::vector<testsupport::DrawnObject> objects = testsupport::CollectObjects(drawing.get());
        ASSERT_EQ(objects.size(), 1u);
        ASSERT_EQ(objects[0].xs.size(), 1u);
        // At most 20 characters of a number are read.
        std::string read = std::string(number).substr(0, 20);
        // The coordinate is the number at the resolution plus the offsets (0).
        double expected = (strtod(read.c_str(), nullptr) * 1e-4 + 0.0 + 0.0) * 1.0;
        double x = objects[0].xs[0];
        EXPECT_EQ(memcmp(&x, &expected, sizeof x), 0) << x << " against " << expected;
    }
}

} // namespace
