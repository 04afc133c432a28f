/*
 * Runs AtomicFileWriter against real files and checks what a folder holds after open(), write()
 * and commit(), or after one of them fails. Contents are read back through the test helpers, and
 * the number of directory entries shows whether a temporary file was left behind. Failures are
 * provoked with a closed descriptor, /dev/full, permission bits and a file that appears midway.
 * The cases about ownership need root and do their writing in a forked child that has given up its
 * privileges, while the parent inspects the result.
 */
#include "datafile/AtomicFileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::AtomicFileWriter;
using meniskor::test::readFile;
using meniskor::test::TempDir;

// Counts one level only, without "." and "..", so an empty folder gives 0 and a forgotten
// temporary adds one to the expected number.
long entries(const std::string& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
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
    ASSERT_TRUE(writer.commit()) << writer.status().reason();
    EXPECT_EQ(readFile(path), "line 1\nline 2\n");
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(AtomicFileWriter, ANewFileGetsThePermissionsOfANewFile) {
    TempDir dir;
    // The umask belongs to the whole process, so the old value is kept to be put back. It has to
    // be set before open(), which is where the temporary file is created.
    const mode_t mask = ::umask(022);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(dir.file("drop.txt")));
    ASSERT_TRUE(writer.commit());
    ::umask(mask);
    struct stat info;
    ASSERT_EQ(::stat(dir.file("drop.txt").c_str(), &info), 0);
    // 0666 less 022 is 0644. The target did not exist at open(), so commit() copies no older mode
    // over it.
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
    // The write gets EBADF, which fail() turns into the "Bad file descriptor" text looked for
    // below.
    EXPECT_FALSE(writer.write("line 2\n"));
    EXPECT_FALSE(writer.write("line 3\n"));  // refused after the first failure
    // With a failure recorded, commit() skips the sync and the rename and goes straight to
    // discard(), which unlinks the temporary file.
    EXPECT_FALSE(writer.commit());
    EXPECT_NE(writer.status().reason().find(path), std::string::npos) << writer.status().reason();
    EXPECT_NE(writer.status().reason().find("Bad file descriptor"), std::string::npos) << writer.status().reason();
    EXPECT_EQ(readFile(path), "old contents\n");
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(AtomicFileWriter, WritingToAFullDeviceFails) {
    // /dev/full answers every write with ENOSPC.
    AtomicFileWriter writer;
    TempDir dir;
    ASSERT_TRUE(writer.open(dir.file("drop.txt")));
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    // dup2 makes the writer's own descriptor number refer to /dev/full. The writer notices nothing
    // and its temporary file still has its name in the folder.
    ASSERT_GE(::dup2(full, writer.nativeHandle()), 0);
    ::close(full);
    EXPECT_FALSE(writer.write("line\n"));
    EXPECT_NE(writer.status().reason().find("No space left on device"), std::string::npos) << writer.status().reason();
    EXPECT_FALSE(writer.commit());
    EXPECT_FALSE(meniskor::test::fileExists(dir.file("drop.txt")));
}

TEST(AtomicFileWriter, AnUnwritableFolderFailsAtOnce) {
    // Root is not held back by the folder's permission bits, so open() would succeed and the test
    // would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    AtomicFileWriter writer;
    // No target exists here, so the EACCES cannot lead to writing in place and has to come back as
    // a failure.
    EXPECT_FALSE(writer.open(dir.file("drop.txt")));
    EXPECT_NE(writer.status().reason().find("Permission denied"), std::string::npos) << writer.status().reason();
}

TEST(AtomicFileWriter, AMissingFolderFailsAtOnce) {
    AtomicFileWriter writer;
    // ENOENT ends the search for a temporary name at the first attempt; EEXIST alone makes open()
    // try another.
    EXPECT_FALSE(writer.open("/nonexistent-folder/drop.txt"));
    EXPECT_NE(writer.status().reason().find("/nonexistent-folder/drop.txt"), std::string::npos);
    EXPECT_FALSE(writer.write("x"));
    EXPECT_FALSE(writer.commit());
}

TEST(AtomicFileWriter, DestroyedWithoutCommitRemovesItsTemporary) {
    TempDir dir;
    {
        // The inner scope ends the writer's life before the entries are counted, so that its
        // destructor has already run discard().
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(dir.file("drop.txt")));
        ASSERT_TRUE(writer.write("half"));
    }
    EXPECT_EQ(entries(dir.path()), 0);
}

TEST(AtomicFileWriter, AReplacedFileKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.file("drop.txt");
    meniskor::test::writeFile(path, "old\n");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a mode that
    // was not carried over would show.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("new\n"));
    ASSERT_TRUE(writer.commit());
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), "new\n");
}

TEST(AtomicFileWriter, ALinkStaysALinkAndItsFileIsReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("results"));
    meniskor::test::writeFile(dir.file("results/drop.txt"), "old\n");
    // The link's text is relative, so followLinks() must join it to the link's own folder, not to
    // the working directory.
    std::filesystem::create_symlink("results/drop.txt", dir.file("drop.txt"));
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(dir.file("drop.txt")));
    EXPECT_EQ(writer.resolvedTarget(), dir.file("results/drop.txt"));
    ASSERT_TRUE(writer.write("new\n"));
    ASSERT_TRUE(writer.commit());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("drop.txt")));
    EXPECT_EQ(readFile(dir.file("results/drop.txt")), "new\n");
    // The link and the "results" folder. The temporary file was made inside "results", beside the
    // file that the link names.
    EXPECT_EQ(entries(dir.path()), 2);
    EXPECT_EQ(entries(dir.file("results")), 1);
}

TEST(AtomicFileWriter, AWriteProtectedFileIsNeverReplaced) {
    TempDir dir;
    const std::string path = dir.file("drop.txt");
    meniskor::test::writeFile(path, "keep\n");
    // open() looks at the mode bits themselves instead of asking the system for access, so the
    // refusal holds for root too.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    AtomicFileWriter writer;
    const meniskor::Status opened = writer.open(path);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.reason().find("Permission denied"), std::string::npos) << opened.reason();
    EXPECT_EQ(readFile(path), "keep\n");
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(AtomicFileWriter, WithoutLeaveToReplaceAFileThatAppearedStays) {
    TempDir dir;
    const std::string path = dir.file("drop.txt");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("mine\n"));
    // The target was absent at open(), so nothing but the no-replace rename inside commit(false)
    // can notice this file.
    meniskor::test::writeFile(path, "another program's\n");  // appears while this one writes
    const meniskor::Status committed = writer.commit(false);
    EXPECT_FALSE(committed);
    EXPECT_NE(committed.reason().find("appeared"), std::string::npos) << committed.reason();
    EXPECT_EQ(readFile(path), "another program's\n");
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(AtomicFileWriter, ANameThatFillsTheFileSystemsLimitWorks) {
    TempDir dir;
    // 251 + 4 = 255 bytes, the longest name allowed. The temporary suffix takes 11 bytes, so
    // temporaryName() cuts the name to 244 before adding it.
    const std::string path = dir.file(std::string(251, 'd') + ".txt");  // 255 bytes
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(path)) << writer.status().reason();
    ASSERT_TRUE(writer.write("row\n"));
    ASSERT_TRUE(writer.commit()) << writer.status().reason();
    EXPECT_EQ(readFile(path), "row\n");
    EXPECT_EQ(entries(dir.path()), 1);
}

/// Runs `body` in a child process as the user "nobody" (the test runs as root); returns its exit status.
int asNobody(const std::function<int()>& body) {
    // The privileges are dropped in a child because the parent must stay root for the checks and
    // the tests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is changed the process may no longer change its
        // group. 99 reports that the switch failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 98 stands for a child that did not exit by itself, for example one killed by a signal. The
    // bodies return 0 to 3, so the codes do not collide.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(AtomicFileWriter, InAFolderThatCannotBeWrittenAWritableFileIsReplacedInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up a folder that another user cannot write";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("drop.txt");
    meniskor::test::writeFile(path, "old contents\n");
    // With the file owned by the child's user, ownership is no reason to write in place; the
    // refused creation in root's 0755 folder is what leads there.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const int status = asNobody([&] {
        AtomicFileWriter writer;
        if (!writer.open(path) || !writer.write("line 1\n") || !writer.write("line 2\n")) return 1;
        if (readFile(path) != "old contents\n") return 2;  // untouched until the commit
        return writer.commit() ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), "line 1\nline 2\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Writing over the same file keeps its owner without any chown.
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(AtomicFileWriter, AnotherUsersFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    TempDir dir;
    // The folder takes new files from everyone, so the file's owner is the one reason left for
    // writing in place.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("drop.txt");
    meniskor::test::writeFile(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // root's file, writable by all
    const int status = asNobody([&] {
        AtomicFileWriter writer;
        return writer.open(path) && writer.write("new\n") && writer.commit() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // A renamed temporary file would belong to 65534, the child's user.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    EXPECT_EQ(readFile(path), "new\n");
}

}  // namespace
