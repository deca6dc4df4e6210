// True scale: the unit and magnification that the filter's reading reports
// through fltScale, the board's real size in `gerbfilt stats`, and the
// pictures of `gerbfilt render` at their real size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/FilterRecords.h"
#include "support/corpus.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome Gerbfilt(const std::string& args) {
    Outcome run;
    run.status = testsupport::RunCommand(testsupport::BinPath("gerbfilt") + " " + args + " 2>&1", &run.out);
    return run;
}

}  // namespace

TEST(TrueScale, FltScaleReportsTheUnitAndMagnificationTheReadingEndsWith) {
    struct Case {
        const char* what;
        const char* text;
        int32_t unit;
        double magnification;
        double unitsPerInch;
    } cases[] = {
        {"MOIN", "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 1, 1},
        {"no unit: inch", "%FSLAX24Y24*%%ADD10C,0.01*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 1, 1},
        {"MOMM", "%FSLAX24Y24*%%MOMM*%%ADD10C,0.25*%D10*X0Y0D03*M02*", FLT_UNIT_MILLIMETRE, 1, 25.4},
        {"G71", "G71*%FSLAX24Y24*%%ADD10C,0.25*%D10*X0Y0D03*M02*", FLT_UNIT_MILLIMETRE, 1, 25.4},
        {"MOMM then G70", "%MOMM*%G70*%FSLAX24Y24*%%ADD10C,0.25*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 1, 1},
        // C,1 then C,0.5 raises the magnification to 100
        {"magnified inch", "%MOIN*%%FSLAX24Y24*%%ADD10C,1*%%ADD11C,0.5*%D10*X0Y0D03*M02*", FLT_UNIT_INCH, 100, 100},
        {"magnified mm", "%MOMM*%%FSLAX24Y24*%%ADD10C,1*%%ADD11C,0.5*%D10*X0Y0D03*M02*", FLT_UNIT_MILLIMETRE, 100,
         2540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = testsupport::WriteTempFile(c.text);
        FilterScaleRecord record;
        std::memset(&record, 0, sizeof record);
        record.fileName = path.c_str();
        ASSERT_EQ(fltScale(&record), FLT_SUCCESS);
        EXPECT_EQ(record.unit, c.unit);
        EXPECT_DOUBLE_EQ(record.magnification, c.magnification);
        EXPECT_DOUBLE_EQ(record.unitsPerInch, c.unitsPerInch);
        std::remove(path.c_str());
    }
}

TEST(TrueScale, FltScaleFailuresLeaveTheRecordAsItWas) {
    struct Case {
        const char* what;
        const char* text;  // null: no such file
        int32_t result;
    } cases[] = {
        {"missing file", nullptr, FLT_OPEN_FAILED},
        {"not Gerber", "\x01\x02\x03 binary", FLT_NOT_SUPPORTED},
        {"nothing drawable", "%MOMM*%%FSLAX24Y24*%M02*", FLT_NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.text ? testsupport::WriteTempFile(c.text) : std::string("/nonexistent/board.gbr");
        FilterScaleRecord record;
        std::memset(&record, 0x5A, sizeof record);
        record.fileName = path.c_str();
        FilterScaleRecord before = record;
        EXPECT_EQ(fltScale(&record), c.result);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
        if (c.text) std::remove(path.c_str());
    }
    EXPECT_EQ(fltScale(nullptr), FLT_NOT_SUPPORTED);
}

TEST(TrueScale, StatsPrintsTheSizeInTheFilesUnitAndInDrawingUnits) {
    struct Case {
        const char* what;
        const char* text;
        const char* unitLine;
        const char* sizeLine;
    } cases[] = {
        // a 2 x 1 inch frame of hairlines
        {"inch", "%FSLAX24Y24*%%MOIN*%%ADD10C,0.001*%D10*X0Y0D02*X20000Y0D01*X20000Y10000D01*X0Y10000D01*M02*",
         "unit: inch, magnification 1 (1 drawing units per inch)\n", "size: 2 x 1 in (2 x 1 drawing units)\n"},
        // a region of 50.8 x 25.4 mm, magnified 100 times
        {"magnified mm",
         "%FSLAX34Y34*%%MOMM*%%ADD10C,1*%%ADD11C,0.5*%G36*X0Y0D02*X508000Y0D01*X508000Y254000D01*X0Y254000D01*"
         "X0Y0D01*G37*M02*",
         "unit: millimetre, magnification 100 (2540 drawing units per inch)\n",
         "size: 50.8 x 25.4 mm (2 x 1 in; 5080 x 2540 drawing units)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = testsupport::WriteTempFile(c.text);
        Outcome run = Gerbfilt("stats -q " + path);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(c.unitLine), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.sizeLine), std::string::npos) << run.out;
        std::remove(path.c_str());
    }
}
