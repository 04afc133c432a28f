/*
 * Checks how data files are named, recognised and parsed, mostly by running tables of literal
 * inputs against exact expected results. The tests that touch the disk work in temporary
 * directories, while the parser's tables feed text straight to parseDataFile, so the file names
 * given there only appear in failure messages. One table of readable files serves three purposes:
 * the parameterised test, a second run under a German locale, and, through its first entry, a
 * check that an earlier file's columns are dropped. Failure texts are compared whole, so rewording
 * a message in the reader means changing it here too. Tests that need a German locale skip
 * themselves where it is not installed.
 */
#include "datafile/DataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "testing/support/TestSupport.h"

namespace {

TEST(HeaderVideoName, IsOneLineOfUtf8WhateverTheName) {
    // The locale decides which bytes count as valid, so it is set before any name is converted. In
    // UTF-8 the lone byte F6 is invalid, which forces the Latin-1 reading: F6 is U+00F6, written
    // as C3 B6.
    meniskor::test::ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // The "%s" in one name would come out changed if the name were ever used as a format string.
    // The expected "tab...and" text is split into two literals because a hex escape takes every
    // hex digit that follows: the "a" of "and" would otherwise be swallowed into \xbd.
    const std::pair<const char*, const char*> cases[] = {
        {"/videos/drop.avi", "drop.avi"},
        {"/videos/dr\xc3\xb6p 50%s.avi", "dr\xc3\xb6p 50%s.avi"},  // UTF-8 stays
        {"/videos/dr\xf6p.avi", "dr\xc3\xb6p.avi"},                // Latin-1 bytes become UTF-8
        {"/videos/two\nlines.avi", "two\xef\xbf\xbdlines.avi"},    // never a second line
        {"/videos/tab\tand\rreturn.avi",
         "tab\xef\xbf\xbd"
         "and\xef\xbf\xbdreturn.avi"},
        {"drop.avi", "drop.avi"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(meniskor::headerVideoName(path), name) << path;
}

TEST(HeaderVideoName, FollowsTheLocalesEncoding) {
    // In the C locale the two bytes of the name are not taken for separate characters, so valid
    // UTF-8 must come through unchanged instead of being encoded a second time.
    meniskor::test::ScopedLocale c("C");
    EXPECT_EQ(meniskor::headerVideoName("/videos/dr\xc3\xb6p.avi"), "dr\xc3\xb6p.avi");
    meniskor::test::ScopedLocale latin1("de_DE");
    // Skipping leaves the test here, after the C locale's expectation has already been checked, so
    // a machine without de_DE still runs the first half.
    if (!latin1.ok()) GTEST_SKIP() << "de_DE (ISO-8859-1) is not installed";
    // Here F6 is a valid character of the locale itself, so the result comes from the locale's
    // conversion. In the UTF-8 test the same bytes give the same name through the Latin-1
    // fallback.
    EXPECT_EQ(meniskor::headerVideoName("/videos/dr\xf6p.avi"), "dr\xc3\xb6p.avi");
}

using Kind = meniskor::DataFileContents::Kind;

// One file content and the complete result expected for it. For kinds other than Rows the table
// expects `rows` 0 and `cut` false, so a count left over from a partial comparison would be
// noticed.
struct ContentsCase {
    const char* name;
    std::string content;
    Kind kind;
    int rows;
    bool cut;
    const char* detail;
};

TEST(ExamineDataFile, TellsRowsOfThisRunFromOtherFiles) {
    meniskor::test::TempDir dir;
    // The three lines that the imagined run would write. The cases build on them: substr(0, 50)
    // keeps the first line, 39 characters with its line feed, and the 11 characters "# thresh = ",
    // so the header breaks off just before its value 110.
    const std::string header = "# contact angle data for file drop.avi\n# thresh = 110\n# baseleft = 240\n";
    // Used in both directions: first as the start of a file that the classic run must refuse, then
    // as the header of an automatic run that meets a classic file.
    const std::string autoHeader =
        "# contact angle data for file drop.avi\n# method = auto\n# columns = frame, left, right, ok, reason\n";
    // Counting stops at the first row that is not whole or not the next number: rows 1 and 3 give
    // `rows` 1 with `cut` set, and "1, " gives 0 with `cut` set. A file that ends exactly at a
    // line boundary is not `cut`, even with no rows or no content, so a caller must compare `rows`
    // with the expected number of frames to notice such a loss.
    const ContentsCase cases[] = {
        {"complete", header + "1, 80.000000, 81.000000\n2, nan, 82.000000\n", Kind::Rows, 2, false, ""},
        {"German locale", header + "1, 80,000000, 81,000000\n", Kind::Rows, 1, false, ""},
        {"cut at a line boundary", header + "1, 80.000000, 81.000000\n", Kind::Rows, 1, false, ""},
        {"cut in a line", header + "1, 80.000000, 81.000000\n2, 80.0", Kind::Rows, 1, true, ""},
        {"a row missing", header + "1, 80.000000, 81.000000\n3, 80.000000, 81.000000\n", Kind::Rows, 1, true, ""},
        {"an empty row", header + "1, \n", Kind::Rows, 0, true, ""},
        {"no row at all", header, Kind::Rows, 0, false, ""},
        {"cut in the header", header.substr(0, 50), Kind::Rows, 0, true, ""},
        {"empty", "", Kind::Rows, 0, false, ""},
        {"other settings",
         "# contact angle data for file drop.avi\n# thresh = 90\n# baseleft = 240\n1, 80.000000, 81.000000\n",
         Kind::OtherSettings, 0, false, "'# thresh = 90', this run '# thresh = 110'"},
        {"a header line less", "# contact angle data for file drop.avi\n# thresh = 110\n1, 80.000000, 81.000000\n",
         Kind::OtherSettings, 0, false, "it lacks '# baseleft = 240'"},
        {"a header line more", header + "# roi = 1,2,3,4\n1, 80.000000, 81.000000\n", Kind::OtherSettings, 0, false,
         "'# roi = 1,2,3,4', which this run does not write"},
        {"CR LF line ends",
         "# contact angle data for file drop.avi\r\n# thresh = 110\r\n# baseleft = 240\r\n1, 8, 8\r\n",
         Kind::OtherSettings, 0, false, "its lines end in a carriage return and a line feed"},
        {"the automatic method's", autoHeader + "1, 80.000000, 81.000000, 1, \n", Kind::OtherMethod, 0, false, "auto"},
        {"another video's", "# contact angle data for file other.avi\n# thresh = 110\n1, 80.000000, 81.000000\n",
         Kind::OtherVideo, 0, false, "other.avi"},
        {"a photograph", "\x89PNG\r\n\x1a\n", Kind::Unrecognised, 0, false, "is not a contact-angle data file"},
        {"notes", "measured by hand: 85 degrees\n", Kind::Unrecognised, 0, false, "is not a contact-angle data file"},
    };
    for (const ContentsCase& c : cases) {
        // The same path is used for every case, so each content has to replace the one before it.
        // The case name in the messages is what tells them apart.
        meniskor::test::writeFile(dir.file("drop.txt"), c.content);
        const meniskor::DataFileContents contents = meniskor::examineDataFile(dir.file("drop.txt"), header);
        EXPECT_EQ(contents.kind, c.kind) << c.name;
        EXPECT_EQ(contents.rows, c.rows) << c.name;
        EXPECT_EQ(contents.cut, c.cut) << c.name;
        EXPECT_EQ(contents.detail, c.detail) << c.name;
    }
    // The classic method's file, seen by the automatic method.
    meniskor::test::writeFile(dir.file("drop.txt"), header + "1, 80.000000, 81.000000\n");
    // examineDataFile gets no Method argument, so the run's method has to follow from the header
    // text: this one has a "# method = auto" line and the file has none, which makes the file
    // "classic".
    const meniskor::DataFileContents classic = meniskor::examineDataFile(dir.file("drop.txt"), autoHeader);
    EXPECT_EQ(classic.kind, Kind::OtherMethod);
    EXPECT_EQ(classic.detail, "classic");
    EXPECT_EQ(meniskor::examineDataFile(dir.file("missing.txt"), header).kind, Kind::Missing);
}

TEST(ExamineDataFile, AFileThatCannotBeReadIsNotTakenForOne) {
    meniskor::test::TempDir dir;
    // A directory stands where the data file is expected. It exists, so the answer must not be
    // Missing, which a caller could take as leave to create the file.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("drop.txt")));
    const meniskor::DataFileContents folder = meniskor::examineDataFile(dir.file("drop.txt"), "# header\n");
    EXPECT_EQ(folder.kind, Kind::Unrecognised);
    // The ending is the system's own text for the error, put after "cannot be read: " so that it
    // completes a sentence about the file.
    EXPECT_EQ(folder.detail, "cannot be read: Is a directory");
}

TEST(DataFilePath, ReplacesTheLastExtensionAndNamesTheAutomaticMethod) {
    // The dots are the delicate part. In "/v.d/movie" the dot belongs to the folder and must stay,
    // "/v/movie." has an empty extension that is replaced, and "/v/run.5/" keeps ".5" because a
    // trailing slash marks a folder. Both slashes of "frames//" are dropped, otherwise the data
    // file would land inside the folder.
    const struct {
        const char* video;
        const char* classic;
        const char* automatic;
        const char* automaticPartial;
    } cases[] = {
        {"/v/drop.avi", "/v/drop.txt", "/v/drop.auto.txt", "/v/drop.auto.partial.txt"},
        {"/v/movie", "/v/movie.txt", "/v/movie.auto.txt", "/v/movie.auto.partial.txt"},
        {"/v/a.b.avi", "/v/a.b.txt", "/v/a.b.auto.txt", "/v/a.b.auto.partial.txt"},
        {"/v.d/movie", "/v.d/movie.txt", "/v.d/movie.auto.txt", "/v.d/movie.auto.partial.txt"},
        {"/v/.hidden", "/v/.hidden.txt", "/v/.hidden.auto.txt", "/v/.hidden.auto.partial.txt"},
        {"drop.avi", "drop.txt", "drop.auto.txt", "drop.auto.partial.txt"},
        {"/v/movie.", "/v/movie.txt", "/v/movie.auto.txt", "/v/movie.auto.partial.txt"},
        // A folder of images: beside it, with its whole name.
        {"/v/frames/", "/v/frames.txt", "/v/frames.auto.txt", "/v/frames.auto.partial.txt"},
        {"/v/run.5/", "/v/run.5.txt", "/v/run.5.auto.txt", "/v/run.5.auto.partial.txt"},
        {"frames//", "frames.txt", "frames.auto.txt", "frames.auto.partial.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(meniskor::dataFilePathFor(c.video, meniskor::Method::Classic), c.classic) << c.video;
        EXPECT_EQ(meniskor::dataFilePathFor(c.video, meniskor::Method::Automatic), c.automatic) << c.video;
        EXPECT_EQ(meniskor::partialDataFilePathFor(c.video, meniskor::Method::Automatic), c.automaticPartial)
            << c.video;
    }
    // The table has no column for the classic method's partial file, so one path is checked here.
    // It must differ from the complete file's "/v/drop.txt".
    EXPECT_EQ(meniskor::partialDataFilePathFor("/v/drop.avi", meniskor::Method::Classic), "/v/drop.partial.txt");
}

// Reading data files.

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Whether two angles are the same, NaN equal to NaN.
bool sameAngle(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A readable file and the series expected from it. `frames`, `left` and `right` run in parallel,
// one element for each row, and a gap is written as kNaN.
struct ReadCase {
    const char* name;
    const char* text;
    const char* videoName;
    std::vector<int> frames;
    std::vector<double> left, right;
    std::vector<bool> ok;              // empty: the file has no judgement
    std::vector<std::string> reasons;  // empty: the file has no reasons
};

// Fields are separated by a comma and a blank, so "7, 85,500000, 92,250000" splits into 7,
// 85,500000 and 92,250000, and the commas that remain are decimal ones: 85.5 and 92.25. With eight
// columns named, the text after the seventh separator is the reason, commas included, and a row of
// seven fields is accepted with an empty reason. Keep a classic file as the first entry, since a
// later test reads it by index to check that size and motion columns are gone.
const ReadCase kReadCases[] = {
    {"classic, C locale",
     "# contact angle data for file sample.avi\n# thresh = 110\n# baseleft = 240\n# baseright = 240\n"
     "# numoffitpoints = 80\n1, 75.912394, 75.829002\n2, nan, 76.017858\n3, -1.250000, -nan\n"
     "10, 10000000.000000, inf\n",
     "sample.avi",
     {1, 2, 3, 10},
     {75.912394, kNaN, -1.25, 1e7},
     {75.829002, 76.017858, kNaN, std::numeric_limits<double>::infinity()},
     {},
     {}},
    {"classic, German locale: a decimal comma has no blank after it",
     "# contact angle data for file dröp, 2.avi\n# thresh = 110\n7, 85,500000, 92,250000\n8, nan, 1,000000\n"
     "9, -1,250000, 10000000,000000\n",
     "dröp, 2.avi",
     {7, 8, 9},
     {85.5, kNaN, -1.25},
     {92.25, 1.0, 1e7},
     {},
     {}},
    {"header only: a video without frames",
     "# contact angle data for file empty.avi\n# thresh = 110\n",
     "empty.avi",
     {},
     {},
     {},
     {},
     {}},
    {"CRLF line ends, blank lines and no final line feed",
     "# contact angle data for file a.avi\r\n\r\n1, 80.000000, 81.000000\r\n\n2, 82.000000, 83.000000",
     "a.avi",
     {1, 2},
     {80, 82},
     {81, 83},
     {},
     {}},
    {"automatic method: ok read, reason free text with commas, empty or left out",
     "# contact angle data for file drop.avi\n# method = auto\n# roi = 10,20,300,200\n"
     "# surface = 0,240,639,241\n# columns = frame, left, right, ok, rms, tilt, bond, reason\n"
     "12, 85.123456, 86.000000, 1, 0.123456, 0.500000, 0.812345, \n"
     "13, 85.5, nan, 0, 2.5, 0.5, 0.8, fit residual high, tilt 3.2 deg\n"
     "14, 85.25, 86.5, 1, 0.1, 0.5, 0.8\n",
     "drop.avi",
     {12, 13, 14},
     {85.123456, 85.5, 85.25},
     {86, kNaN, 86.5},
     {true, false, true},
     {"", "fit residual high, tilt 3.2 deg", ""}},
    {"automatic method: more columns before the reason, in another order",
     "# contact angle data for file drop.avi\n# method = auto\n"
     "# columns = frame, ok, right, left, rms, tilt, bond, volume, reason\n"
     "1, 0, 91.5, 89.5, 0.1, 0.2, 0.3, 12.5, edge lost\n",
     "drop.avi",
     {1},
     {89.5},
     {91.5},
     {false},
     {"edge lost"}},
};

// Adds nothing to the base class; it exists so that TEST_P can hand each test its ReadCase through
// GetParam().
class ReadDataFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDataFile, GivesTheRowsOfTheFile) {
    const ReadCase& c = GetParam();
    meniskor::AngleSeries series;
    series.append(99, 1, 2);  // replaced, not added to
    const meniskor::Status read = meniskor::parseDataFile(c.text, "/data/x.txt", series);
    ASSERT_TRUE(read.ok()) << read.reason();
    EXPECT_EQ(series.videoName, c.videoName);
    EXPECT_EQ(series.frames, c.frames);
    // The sizes are asserted, not just expected, because the loop below indexes the parsed vectors
    // by the expected length and would run past the end of a shorter one.
    ASSERT_EQ(series.left.size(), c.left.size());
    ASSERT_EQ(series.right.size(), c.right.size());
    for (size_t i = 0; i < c.left.size(); ++i) {
        // Compared one by one through sameAngle because NaN is unequal to itself: comparing whole
        // vectors would fail on every file with a gap.
        EXPECT_TRUE(sameAngle(series.left[i], c.left[i])) << "row " << i << ": " << series.left[i];
        EXPECT_TRUE(sameAngle(series.right[i], c.right[i])) << "row " << i << ": " << series.right[i];
    }
    // An empty vector means that the file gives no judgement, which is different from a vector of
    // true values; the classic cases expect it empty.
    EXPECT_EQ(series.ok, c.ok);
    EXPECT_EQ(series.reasons, c.reasons);
    EXPECT_EQ(series.framesPerSecond, 0.0);
}

// The prefix makes these tests the suite "Table/ReadDataFile", separate from the plain
// TEST(ReadDataFile, ...) cases, which is why the two kinds can share a name.
INSTANTIATE_TEST_SUITE_P(Table, ReadDataFile, ::testing::ValuesIn(kReadCases));

TEST(ReadDataFile, ReadsTheSameInEveryLocale) {
    // This locale has a decimal comma, so number parsing that follows the process locale, as
    // strtod does, would stop at the dot and read "75.912394" as 75.
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    for (const ReadCase& c : kReadCases) {
        meniskor::AngleSeries series;
        ASSERT_TRUE(meniskor::parseDataFile(c.text, "x.txt", series).ok()) << c.name;
        ASSERT_EQ(series.left.size(), c.left.size()) << c.name;
        for (size_t i = 0; i < c.left.size(); ++i) EXPECT_TRUE(sameAngle(series.left[i], c.left[i])) << c.name;
    }
}

// A text that must be refused and the complete reason, including the file name and the line
// number, where one applies.
struct BadCase {
    std::string text;
    std::string expected;  // the failure's reason
};

const char kHead[] = "# contact angle data for file a.avi\n";
const char kAutoHead[] = "# contact angle data for file a.avi\n# columns = frame, left, right, ok, rms, reason\n";
// Names a numeric column and a phase column besides the angles, so that bad values in them can be
// tested: "1.x" as the volume and "stuck" as the phase.
const char kMotionHead[] =
    "# contact angle data for file a.avi\n# columns = frame, left, right, ok, base, volume, right_phase, reason\n";

class ReadBadDataFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReadBadDataFile, FailsNamingTheFileAndTheLine) {
    // Only the status is checked afterwards, as the contents of the series are unspecified once
    // parsing has failed.
    meniskor::AngleSeries series;
    const meniskor::Status read = meniskor::parseDataFile(GetParam().text, "/data/a.txt", series);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.reason(), GetParam().expected);
}

// Lines are counted from 1 and "#" lines count too. "1,2.0,3.0" has no blank after its commas, so
// it is a single field, and "2,5.0" is one field that mixes a comma with a dot and is no number.
// Frame 3 after frame 3 is refused, so the order is strict. With six columns named, a row of four
// fields is too short, although leaving out just the reason is allowed. A columns line after the
// first row is refused because that row has already been read by another layout.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadBadDataFile,
    ::testing::Values(
        BadCase{"", "Cannot read data file '/data/a.txt': the file is empty"},
        BadCase{"1, 2.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 1: this is not a contact-angle data file (its first line "
                "must begin with '# contact angle data for file')"},
        BadCase{"# contact angle data for file a.avi\n1, 2.0\n",
                "Cannot read data file '/data/a.txt': line 2: expected 'frame, left angle, right angle', found "
                "'1, 2.0'"},
        BadCase{"# contact angle data for file a.avi\n# thresh = 1\n1, 2.0, 3.0, 4.0\n",
                "Cannot read data file '/data/a.txt': line 3: expected 'frame, left angle, right angle', found "
                "'1, 2.0, 3.0, 4.0'"},
        BadCase{"# contact angle data for file a.avi\n1,2.0,3.0\n",
                "Cannot read data file '/data/a.txt': line 2: expected 'frame, left angle, right angle', found "
                "'1,2.0,3.0'"},
        BadCase{"# contact angle data for file a.avi\n1.5, 2.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 2: the frame number '1.5' is not a whole number"},
        BadCase{"# contact angle data for file a.avi\n-1, 2.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 2: the frame number '-1' is not a whole number"},
        BadCase{"# contact angle data for file a.avi\n1, 2.0x, 3.0\n",
                "Cannot read data file '/data/a.txt': line 2: the left angle '2.0x' is not a number"},
        BadCase{"# contact angle data for file a.avi\n1, 2,5.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 2: the left angle '2,5.0' is not a number"},
        BadCase{"# contact angle data for file a.avi\n1, 2.0, \n",
                "Cannot read data file '/data/a.txt': line 2: the right angle '' is not a number"},
        BadCase{"# contact angle data for file a.avi\n1, 2.0, 3.0\n3, 2.0, 3.0\n3, 2.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 4: frame 3 follows frame 3"},
        BadCase{"# contact angle data for file a.avi\n2, 2.0, 3.0\n1, 2.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 3: frame 1 follows frame 2"},
        BadCase{"# contact angle data for file a.avi\n# columns = frame, left, ok\n",
                "Cannot read data file '/data/a.txt': line 2: the columns must include frame, left and right"},
        BadCase{"# contact angle data for file a.avi\n# columns = frame, left, right, reason, ok\n",
                "Cannot read data file '/data/a.txt': line 2: the column 'reason' must be the last"},
        BadCase{"# contact angle data for file a.avi\n# columns = frame, left, right, left\n",
                "Cannot read data file '/data/a.txt': line 2: the column 'left' is named twice"},
        BadCase{"# contact angle data for file a.avi\n1, 2.0, 3.0\n# columns = frame, left, right, ok\n",
                "Cannot read data file '/data/a.txt': line 3: the columns are named after the first row"},
        BadCase{std::string(kAutoHead) + "1, 2.0, 3.0, yes, 0.1, fine\n",
                "Cannot read data file '/data/a.txt': line 3: ok must be 1 or 0, not 'yes'"},
        BadCase{std::string(kAutoHead) + "1, 2.0, 3.0, 1\n",
                "Cannot read data file '/data/a.txt': line 3: expected 6 fields as the columns line says, found "
                "'1, 2.0, 3.0, 1'"},
        BadCase{std::string(kMotionHead) + "1, 2.0, 3.0, 1, 5.5, 1.x, pinned, fine\n",
                "Cannot read data file '/data/a.txt': line 3: the volume '1.x' is not a number"},
        BadCase{std::string(kMotionHead) + "1, 2.0, 3.0, 1, 5.5, 1.0, stuck, fine\n",
                "Cannot read data file '/data/a.txt': line 3: the phase 'stuck' is not advancing, receding, pinned "
                "or nan"},
        BadCase{std::string(kHead) + "1, 2.0, 3.0\nnan, 2.0, 3.0\n",
                "Cannot read data file '/data/a.txt': line 3: the frame number 'nan' is not a whole number"}));

// The automatic method's size and motion columns, wherever they stand, with the units and the scale of
// its header; a file without them has none.
TEST(ReadDataFile, ReadsTheDropsSizeAndMotion) {
    // The units go with the columns by position: the fifth is "mm" for base and the sixth "uL" for
    // volume. The right-hand position stands before the left-hand one while the phases stand the
    // other way round, so a reader that assumed a fixed order would swap values.
    const std::string text =
        "# contact angle data for file drop.avi\n# method = auto\n# scale = 52.3 px/mm (given)\n"
        "# units = -, deg, deg, -, mm, uL, mm, mm, -, -, -\n"
        "# columns = frame, left, right, ok, base, volume, right_position, left_position, left_phase, "
        "right_phase, reason\n"
        "1, 80.0, 81.0, 1, 4.25, 10.5, 7.5, 3.25, pinned, advancing, \n"
        "2, 80.0, 81.0, 0, nan, nan, nan, nan, nan, receding, no drop, or so\n";
    meniskor::AngleSeries series;
    ASSERT_TRUE(meniskor::parseDataFile(text, "d.txt", series).ok());
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series.base[0], 4.25);
    // A gap in a size column is kept as NaN in its row, so that index 1 still means the second row
    // in every vector.
    EXPECT_TRUE(std::isnan(series.base[1]));
    EXPECT_EQ(series.volume[0], 10.5);
    EXPECT_EQ(series.leftPosition[0], 3.25);
    EXPECT_EQ(series.rightPosition[0], 7.5);
    using meniskor::LinePhase;
    // "nan" as a phase becomes LinePhase::Unknown, separately for each side: the second row has no
    // left phase but still has Receding on the right.
    EXPECT_EQ(series.leftPhase, (std::vector<LinePhase>{LinePhase::Pinned, LinePhase::Unknown}));
    EXPECT_EQ(series.rightPhase, (std::vector<LinePhase>{LinePhase::Advancing, LinePhase::Receding}));
    EXPECT_EQ(series.lengthUnit, "mm");
    EXPECT_EQ(series.volumeUnit, "uL");
    EXPECT_EQ(series.scale, "52.3 px/mm (given)");
    EXPECT_EQ(series.reasons[1], "no drop, or so");

    // The same series is filled again on purpose. It still holds the sizes, phases, scale and
    // units of the automatic file, so their being empty afterwards shows that parsing clears what
    // the new file does not have.
    ASSERT_TRUE(meniskor::parseDataFile(kReadCases[0].text, "d.txt", series).ok());
    EXPECT_TRUE(series.base.empty() && series.leftPhase.empty() && series.scale.empty() && series.lengthUnit.empty());
}

TEST(ReadDataFile, NamesAFileThatCannotBeRead) {
    meniskor::test::TempDir dir;
    meniskor::AngleSeries series;
    // Nothing is created in the directory, so the read fails on a missing file. The reason gives
    // the full path but no line number, because no content was reached.
    const meniskor::Status missing = meniskor::readDataFile(dir.file("missing.txt"), series);
    EXPECT_EQ(missing.reason(), "Cannot read data file '" + dir.file("missing.txt") + "': No such file or directory");
    // The temporary directory itself is passed as the file, which covers a path that exists but
    // has no bytes to read.
    const meniskor::Status folder = meniskor::readDataFile(dir.path(), series);
    EXPECT_EQ(folder.reason(), "Cannot read data file '" + dir.path() + "': Is a directory");
}

TEST(ReadDataFile, ReadsAFile) {
    meniskor::test::TempDir dir;
    // The one successful read here that goes through the disk. The angles 1.5 and 2.5 are exact in
    // binary, so the vectors can be compared directly.
    meniskor::test::writeFile(dir.file("d.txt"), "# contact angle data for file d.avi\n1, 1.500000, 2.500000\n");
    meniskor::AngleSeries series;
    ASSERT_TRUE(meniskor::readDataFile(dir.file("d.txt"), series).ok());
    EXPECT_EQ(series.videoName, "d.avi");
    EXPECT_EQ(series.frames, std::vector<int>{1});
    EXPECT_EQ(series.left, std::vector<double>{1.5});
    EXPECT_EQ(series.right, std::vector<double>{2.5});
}

TEST(DataFileBelongsTo, ComparesTheFirstLineWithTheVideosName) {
    meniskor::AngleSeries series;
    // The name is set by hand because the check needs no rows, only what the file's first line
    // gave.
    series.videoName = "drop 1.avi";
    EXPECT_TRUE(meniskor::checkDataFileBelongsTo(series, "/v/drop 1.txt", "/v/drop 1.avi").ok());
    // Neither the folders nor the data file's own name matter, so a renamed copy is still accepted
    // for its video.
    EXPECT_TRUE(meniskor::checkDataFileBelongsTo(series, "/w/copy.txt", "/elsewhere/drop 1.avi").ok());
    // "drop 1.avi" and "drop 1.mp4" share the data file path "drop 1.txt", as dataFilePathFor
    // replaces the extension. The path cannot tell the two videos apart, so the name is compared
    // with its extension.
    const meniskor::Status other = meniskor::checkDataFileBelongsTo(series, "/v/drop 1.txt", "/v/drop 1.mp4");
    EXPECT_EQ(other.reason(), "The data file '/v/drop 1.txt' is for the video 'drop 1.avi', not 'drop 1.mp4'");
}

}  // namespace
