/*
 * Checks the data file's text byte by byte and the atomic writer against real files in temporary
 * folders. The writer tests provoke failures through its descriptor or the folder, then look at
 * three things: the reported error, the target's contents and whether a temporary file was left
 * behind. Tests whose locale, device or user rights are not available skip themselves, except for
 * the UTF-8 conversion, which requires its locale.
 */
#include "measurement/DataFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "support/TestSupport.h"

namespace {

using meniskor::AtomicFileWriter;
using meniskor::formatDataRow;
using meniskor::test::readFile;
using meniskor::test::TempDir;

struct RowCase {
    int frame;
    double left, right;
    // The complete expected line, including its line feed.
    const char* text;
};

class DataRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(DataRow, HasExactlyTheseBytes) {
    const RowCase& c = GetParam();
    EXPECT_EQ(formatDataRow(c.frame, c.left, c.right), c.text);
}

// The rows cover rounding to six decimals in both directions: 179.9999996 becomes 180.000000 and
// 0.0000004 becomes 0.000000. Negative and large values must appear without an exponent.
INSTANTIATE_TEST_SUITE_P(
    Table, DataRow,
    ::testing::Values(RowCase{7, 85.5, 92.25, "7, 85.500000, 92.250000\n"},
                      RowCase{1, 90.00000010000001, 0.0, "1, 90.000000, 0.000000\n"},
                      RowCase{12345, 179.9999996, 0.0000004, "12345, 180.000000, 0.000000\n"},
                      RowCase{3, -1.25, 1e7, "3, -1.250000, 10000000.000000\n"},
                      // A side that found no edge has no angle, and says so.
                      RowCase{2, std::numeric_limits<double>::quiet_NaN(), 45.0, "2, nan, 45.000000\n"}));

TEST(DataRow, UsesTheDecimalSeparatorOfTheProcessLocale) {
    meniskor::test::ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(formatDataRow(7, 85.5, 92.25), "7, 85,500000, 92,250000\n");
    EXPECT_EQ(formatDataRow(12345, 1.0, 2.0), "12345, 1,000000, 2,000000\n");  // no grouping
}

TEST(DataHeader, FiveLinesWithTheSettings) {
    // The name holds a non-ASCII letter and "%s" to show that it is copied and not treated as a
    // format. The base rows differ by one so that swapped fields would be noticed.
    const meniskor::DataFileHeader header{"dröp 50%s.avi", 110, 240, 241, 80};
    EXPECT_EQ(meniskor::formatDataHeader(header),
              "# contact angle data for file dröp 50%s.avi\n"
              "# thresh = 110\n"
              "# baseleft = 240\n"
              "# baseright = 241\n"
              "# numoffitpoints = 80\n");
}

TEST(DataFilePath, ReplacesTheLastExtension) {
    // Besides the plain case these cover a dot in a folder name, a name that starts with its only
    // dot, a path without a folder, and a name ending in a dot, whose empty extension is replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"/v/drop.avi", "/v/drop.txt"}, {"/v/movie", "/v/movie.txt"},     {"/v/a.b.avi", "/v/a.b.txt"},
        {"/v.d/movie", "/v.d/movie.txt"}, {"/v/.hidden", "/v/.hidden.txt"}, {"drop.avi", "drop.txt"},
        {"/v/movie.", "/v/movie.txt"},
    };
    for (const auto& [video, data] : cases) EXPECT_EQ(meniskor::dataFilePathFor(video), data) << video;
}

TEST(AtomicFileWriter, CommitWritesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("drop.txt");
    meniskor::test::writeFile(path, "old contents\n");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("line 1\n"));
    ASSERT_TRUE(writer.write("line 2\n"));
    EXPECT_EQ(readFile(path), "old contents\n");  // untouched until the commit
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(readFile(path), "line 1\nline 2\n");
    // Counts the folder's entries: one means that the target is there and the temporary file is
    // not.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFileWriter, ANewFileGetsThePermissionsOfANewFile) {
    TempDir dir;
    // Fixes the mask so that the result is known: 0666 without the bits of 022 is 0644. The
    // previous mask is put back after the commit.
    const mode_t mask = ::umask(022);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(dir.file("drop.txt")));
    ASSERT_TRUE(writer.commit());
    ::umask(mask);
    struct stat info;
    ASSERT_EQ(::stat(dir.file("drop.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicFileWriter, AFailedWriteKeepsTheOldFileAndReportsTheSystemError) {
    TempDir dir;
    const std::string path = dir.file("drop.txt");
    meniskor::test::writeFile(path, "old contents\n");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("line 1\n"));
    // What a full disk does to the next write, simulated by a descriptor that no longer works.
    ::close(writer.nativeHandle());
    // The closed descriptor makes the system call fail with EBADF, whose message is expected
    // below.
    EXPECT_FALSE(writer.write("line 2\n"));
    EXPECT_FALSE(writer.write("line 3\n"));  // refused after the first failure
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.commit());
    // The error must still name the target after the refused write and the failed commit, as the
    // first error is the one kept.
    EXPECT_NE(writer.error().find(path), std::string::npos) << writer.error();
    EXPECT_NE(writer.error().find("Bad file descriptor"), std::string::npos) << writer.error();
    EXPECT_EQ(readFile(path), "old contents\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFileWriter, WritingToAFullDeviceFails) {
    // /dev/full answers every write with ENOSPC.
    AtomicFileWriter writer;
    TempDir dir;
    ASSERT_TRUE(writer.open(dir.file("drop.txt")));
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    // dup2 puts the device behind the writer's own descriptor number, so the writer goes on using
    // it unaware and meets a genuine ENOSPC.
    ASSERT_GE(::dup2(full, writer.nativeHandle()), 0);
    ::close(full);
    EXPECT_FALSE(writer.write("line\n"));
    EXPECT_NE(writer.error().find("No space left on device"), std::string::npos) << writer.error();
    EXPECT_FALSE(writer.commit());
    // There was no target before, so a failed commit must not create one.
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("drop.txt")));
}

TEST(AtomicFileWriter, AnUnwritableFolderFailsAtOnce) {
    // Permission bits do not stop root, so opening would succeed and the test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    // Without write permission on the folder mkstemp cannot create its file, so the failure comes
    // from open() and not only from commit().
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.open(dir.file("drop.txt")));
    EXPECT_NE(writer.error().find("Permission denied"), std::string::npos) << writer.error();
}

TEST(AtomicFileWriter, AMissingFolderFailsAtOnce) {
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.open("/nonexistent-folder/drop.txt"));
    EXPECT_NE(writer.error().find("/nonexistent-folder/drop.txt"), std::string::npos);
    // After a failed open() there is no descriptor, so writing and committing are both refused.
    EXPECT_FALSE(writer.write("x"));
    EXPECT_FALSE(writer.commit());
}

TEST(AtomicFileWriter, DestroyedWithoutCommitRemovesItsTemporary) {
    TempDir dir;
    {
        // The inner scope ends the writer's life before the folder is counted; its destructor does
        // the removal.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(dir.file("drop.txt")));
        writer.write("half");
    }
    // Zero entries: the temporary file is gone and no target was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST(LocaleToUtf8, ConvertsFromTheLocaleEncoding) {
    // The conversion reads its input in the process locale, so a UTF-8 one must be active for the
    // bytes below to be understood.
    meniskor::test::ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // The bytes C3 B6 are decoded to one wide character, U+00F6, and encoded again to the same two
    // bytes.
    EXPECT_EQ(meniskor::localeToUtf8("dr\xc3\xb6p.avi"), "dr\xc3\xb6p.avi");
    EXPECT_EQ(meniskor::localeToUtf8("plain.avi"), "plain.avi");
    // The byte FF never occurs in UTF-8, so the first counting pass fails and the input comes back
    // as it was.
    EXPECT_EQ(meniskor::localeToUtf8("bad\xff.avi"), "bad\xff.avi");  // not convertible: unchanged
}

}  // namespace
