// The installed tree, as a user of it sees it: `cmake --install` of this
// build into a fresh prefix, a host program built against the installed
// headers and libraries with nothing but `pkg-config --cflags --libs
// gerbfilt`, and the installed gerbfilt finding its plug-in by itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/corpus.h"

namespace {

// A line from (0, 0) to (1, 0) and a flash at (0.5, 0.5): two objects.
const char kTypical[] = "%FSLAX24Y24*%%MOIN*%%ADD10C,0.010*%G54D10*X0Y0D02*X10000Y0D01*X5000Y5000D03*M02*";

// Compiler flags that the host program needs to link against libraries
// built like this test: a sanitizer build's libraries need its run-time.
#if defined(__SANITIZE_ADDRESS__)
const char kSanitizeFlags[] = " -fsanitize=address,undefined";
#elif defined(__SANITIZE_THREAD__)
const char kSanitizeFlags[] = " -fsanitize=thread";
#else
const char kSanitizeFlags[] = "";
#endif

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool HaveCommand(const std::string& name) {
    return testsupport::RunCommand("command -v " + name + " >/dev/null 2>&1", nullptr) == 0;
}

// Single quotes for the shell.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The build directory: the parent of its bin/.
std::string BuildDir() {
    std::string bin = testsupport::BinPath("gerbfilt");
    bin = bin.substr(0, bin.rfind('/'));
    return bin.substr(0, bin.rfind('/'));
}

// Runs a shell command with its standard error folded into *out.
int Shell(const std::string& command, std::string* out) {
    return testsupport::RunCommand("(" + command + ") 2>&1", out);
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveCommand("pkg-config") || !HaveCommand("cc") || !HaveCommand("cmake"))
            GTEST_SKIP() << "pkg-config, cc or cmake is missing (scripts/install-deps installs them)";
        char pattern[] = "/tmp/gerbfilt-install-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        work_ = dir;
        prefix_ = work_ + "/prefix";
        std::string out;
        ASSERT_EQ(Shell("cmake --install " + Quote(BuildDir()) + " --prefix " + Quote(prefix_), &out), 0) << out;
        // The .pc file lives in the library directory, lib or lib/<multiarch>.
        ASSERT_EQ(testsupport::RunCommand("find " + Quote(prefix_) + " -name gerbfilt.pc", &out), 0);
        std::string pc = Trim(out);
        ASSERT_FALSE(pc.empty()) << "no gerbfilt.pc installed";
        pkgConfig_ = "PKG_CONFIG_PATH=" + Quote(pc.substr(0, pc.rfind('/'))) + " pkg-config ";
    }

    void TearDown() override {
        if (!work_.empty()) testsupport::RunCommand("rm -rf " + Quote(work_), nullptr);
    }

    // pkg-config's answer for the installed tree, trimmed.
    std::string PkgConfig(const std::string& args) {
        std::string out;
        EXPECT_EQ(Shell(pkgConfig_ + args, &out), 0) << out;
        return Trim(out);
    }

    std::string work_;
    std::string prefix_;
    std::string pkgConfig_;
};

TEST_F(InstalledTree, PutsEveryPartWherePkgConfigSaysItIs) {
    std::string libdir = PkgConfig("--variable=libdir gerbfilt");
    std::string includedir = PkgConfig("--variable=includedir gerbfilt");
    EXPECT_EQ(libdir.rfind(prefix_ + "/lib", 0), 0u) << libdir;
    EXPECT_EQ(includedir, prefix_ + "/include");
    EXPECT_EQ(PkgConfig("--variable=plugin gerbfilt"), libdir + "/libgerbfilt.so");
    for (const std::string& path :
         {prefix_ + "/bin/gerbfilt", libdir + "/libgerbfilt.so", libdir + "/libimagingkernel.so",
          libdir + "/libvectorkernel.so", includedir + "/gerbfilt/FilterRecords.h",
          includedir + "/gerbfilt/ImagingKernel.h", includedir + "/gerbfilt/VectorKernel.h"})
        EXPECT_TRUE(Exists(path)) << path;
    EXPECT_NE(PkgConfig("--cflags gerbfilt").find("-I" + includedir + "/gerbfilt"), std::string::npos);
}

// Each library is installed as libX.so.VERSION with its soname libX.so.MAJOR
// beside it, and libX.so, the name hosts link with, leads to the same file.
TEST_F(InstalledTree, InstallsEachLibraryWithItsVersionAndSoname) {
    std::string libdir = PkgConfig("--variable=libdir gerbfilt");
    std::string version = PkgConfig("--modversion gerbfilt");
    std::string major = version.substr(0, version.find('.'));
    ASSERT_FALSE(major.empty()) << version;
    char* resolved = realpath(libdir.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr) << libdir;
    std::string realLibdir = resolved;
    free(resolved);
    for (const char* name : {"libgerbfilt.so", "libimagingkernel.so", "libvectorkernel.so"}) {
        SCOPED_TRACE(name);
        std::string path = libdir + "/" + name;
        resolved = realpath(path.c_str(), nullptr);
        ASSERT_NE(resolved, nullptr) << path;
        EXPECT_EQ(std::string(resolved), realLibdir + "/" + name + "." + version);
        free(resolved);
        EXPECT_TRUE(Exists(path + "." + major));
        std::string out;
        ASSERT_EQ(Shell("readelf -d " + Quote(path), &out), 0) << out;
        EXPECT_NE(out.find("Library soname: [" + std::string(name) + "." + major + "]"), std::string::npos) << out;
    }
}

TEST_F(InstalledTree, AHostBuiltWithPkgConfigLoadsAFileThroughThePlugin) {
    std::string source = std::string(GERBFILT_SOURCE_DIR) + "/tests/install/host.c";
    std::string host = work_ + "/host";
    std::string out;
    // Built outside the source tree's include paths: only what pkg-config gives.
    ASSERT_EQ(Shell("cc -std=c11 -Wall -Wextra -Werror" + std::string(kSanitizeFlags) + " " + Quote(source) + " -o " +
                        Quote(host) + " $(" + pkgConfig_ + "--cflags --libs gerbfilt)",
                    &out),
              0)
        << out;
    std::string plugin = PkgConfig("--variable=plugin gerbfilt");
    std::string gerber = testsupport::WriteTempFile(kTypical);
    EXPECT_EQ(Shell(Quote(host) + " " + Quote(plugin) + " " + Quote(gerber), &out), 0) << out;
    EXPECT_EQ(out, "info 1 400x400 24\nvector 1 objects 2\nraster 1 rows 4 flags 7 3 3 11\n"
                   "own fltLoadView 1 fltSaveView 1 fltSaveCheck 1 fltScale 1\n");
    // A file that is not Gerber: the filter's result, and a failing exit.
    std::string text = testsupport::WriteTempFile("abcdef", ".txt");
    EXPECT_EQ(Shell(Quote(host) + " " + Quote(plugin) + " " + Quote(text), &out), 1) << out;
    EXPECT_NE(out.find("vector -9 objects 0"), std::string::npos) << out;
    std::remove(gerber.c_str());
    std::remove(text.c_str());
}

TEST_F(InstalledTree, TheInstalledGerbfiltFindsItsPluginInTheLibraryDirectory) {
    std::string gerber = testsupport::WriteTempFile(kTypical);
    std::string gerbfilt = Quote(prefix_ + "/bin/gerbfilt");
    std::string out;
    // Run from elsewhere, with no --plugin: the plug-in is not beside the
    // executable but in the library directory.
    EXPECT_FALSE(Exists(prefix_ + "/bin/libgerbfilt.so"));
    ASSERT_EQ(Shell("cd / && " + gerbfilt + " info " + Quote(gerber), &out), 0) << out;
    EXPECT_NE(out.find("width: 400\n"), std::string::npos) << out;
    ASSERT_EQ(Shell(gerbfilt + " stats " + Quote(gerber), &out), 0) << out;
    EXPECT_NE(out.find("objects: 2\n"), std::string::npos) << out;
    EXPECT_EQ(Shell(gerbfilt + " --version", &out), 0);
    // Without the plug-in it says where it looked.
    std::string libdir = PkgConfig("--variable=libdir gerbfilt");
    ASSERT_EQ(std::rename((libdir + "/libgerbfilt.so").c_str(), (libdir + "/moved.so").c_str()), 0);
    EXPECT_EQ(Shell(gerbfilt + " info " + Quote(gerber), &out), 1);
    EXPECT_NE(out.find("cannot find the plug-in libgerbfilt.so"), std::string::npos) << out;
    EXPECT_NE(out.find(prefix_ + "/bin/../lib/libgerbfilt.so"), std::string::npos) << out;
    EXPECT_EQ(Shell(gerbfilt + " --plugin " + Quote(libdir + "/moved.so") + " info " + Quote(gerber), &out), 0) << out;
    std::remove(gerber.c_str());
}

} // namespace
