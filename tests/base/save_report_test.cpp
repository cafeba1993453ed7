// A save that fails is said on the console and in the log, with the file and
// the reason, once per file and reason; the old file stays as it was. Fixed
// names never block or write into something that is not a regular file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/descriptors.h"
#include "base/file_handle.h"
#include "base/log.h"
#include "base/save_report.h"
#include "frontend/frontend_helpers.h"
#include "support/full_disk.h"
#include "support/process.h"
#include "support/state.h"

using namespace fe_test;
using proc::slurp;

namespace {

// The fixture gives each test a scratch folder, cleared state and an open log, since a failure is
// reported both to stderr and to that log. Tests put something unwritable or irregular at a name,
// call the save, open or log function, and compare the captured console text exactly. What has
// already been reported is remembered between calls, so the order of calls within a test decides
// which lines appear.
struct SaveReport : testing::Test {
    ScratchDir dir;
    void SetUp() override {
        // Failures remembered from an earlier test would silence the same file and reason here, so
        // the state is cleared before the log opens.
        support::reset_all_state();
        ASSERT_EQ(log_open("error.log"), 0);
    }
    void TearDown() override {
        // The scratch folder is a member and outlives this call, so the log is closed while its
        // folder still exists.
        log_close();
        support::reset_all_state();
    }
    // Saves "new" three times; returns what the console got.
    std::string save_thrice(const char* path) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) EXPECT_NE(save_whole_file("tape", path, "new", 3), 0);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SaveReport, EachFailureIsOneLineWithTheFileAndTheReasonAndTheOldFileStays) {
    write_file("old.T01", std::vector<uint8_t>{'o', 'l', 'd'});
    ASSERT_EQ(mkdir("folder.T01", 0700), 0);
    ASSERT_EQ(mkfifo("pipe.T01", 0600), 0);
    ASSERT_EQ(symlink("/dev/full", "full.T01"), 0);
    ASSERT_EQ(symlink("loop.T01", "loop.T01"), 0);
    struct Case {
        const char* path;
        const char* line;
    };
    // Each path fails for its own reason: a directory, a FIFO, a link to a device, a link to
    // itself, and a parent folder that does not exist.
    const Case cases[] = {
        {"folder.T01", "unable to write the tape folder.T01: Is a directory\n"},
        {"pipe.T01", "unable to write the tape pipe.T01: not a regular file\n"},
        {"full.T01", "unable to write the tape full.T01: not a regular file\n"},
        {"loop.T01", "unable to write the tape loop.T01: Too many levels of symbolic links\n"},
        {"gone/x.T01", "unable to write the tape gone/x.T01: No such file or directory\n"},
    };
    // Collects the expected lines in the order they are reported, to be compared with the whole
    // log at the end.
    std::string all;
    for (const Case& c : cases) {
        EXPECT_EQ(save_thrice(c.path), c.line) << "once per file and reason, not once per save";
        all += c.line;
    }
    {
        FileSizeLimit full(2048);  // room for the captured console and the log
        testing::internal::CaptureStderr();
        // 8192 bytes pass the 2048 limit, so the write fails partway, after the save has begun;
        // old.T01 must still hold its old text.
        std::string big(8192, 'x');
        EXPECT_NE(save_whole_file("learner file", "old.T01", big.data(), big.size()), 0);
        EXPECT_NE(save_whole_file("learner file", "old.T01", big.data(), big.size()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "unable to write the learner file old.T01: File too large\n");
        all += "unable to write the learner file old.T01: File too large\n";
    }
    EXPECT_EQ(slurp("old.T01"), "old");
    struct stat st {};
    EXPECT_EQ(stat("pipe.T01", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is never replaced";
    // Silent repeats count too: five paths saved three times make 15, and the two oversized saves
    // make 17.
    EXPECT_EQ(save_report_state.failures, 17);
    log_close();
    EXPECT_EQ(slurp("error.log"), all) << "the log has the same lines";

    // Another reason for the same file is said again.
    testing::internal::CaptureStderr();
    // The path stays the same while a FIFO takes the directory's place, so only the reason is new.
    // The log is closed by now, and the console still gets the line.
    ASSERT_EQ(rmdir("folder.T01"), 0);
    ASSERT_EQ(mkfifo("folder.T01", 0600), 0);
    EXPECT_NE(save_whole_file("tape", "folder.T01", "new", 3), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unable to write the tape folder.T01: not a regular file\n");
}

// As root the folder is only read-only to a user without privileges: the
// save then runs in a child that has given them up.
TEST_F(SaveReport, AReadOnlyFolderIsSaid) {
    ASSERT_EQ(mkdir("ro", 0700), 0);
    write_file("ro/pacman.hi", std::vector<uint8_t>{'o', 'l', 'd'});
    const bool root = geteuid() == 0;
    if (root) {
        // The child without privileges must be able to pass through the scratch folder to reach
        // ro.
        ASSERT_EQ(chmod(".", 0755), 0);
        ASSERT_EQ(chown("ro", 65534, 65534), 0);
        ASSERT_EQ(chown("ro/pacman.hi", 65534, 65534), 0);
    }
    // Without write permission even the owner cannot create or replace files in the folder.
    ASSERT_EQ(chmod("ro", 0555), 0);
    // Capturing starts before the fork so that the child inherits the redirected stderr and its
    // message lands in the parent's capture.
    testing::internal::CaptureStderr();
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        int failed = 0;
        for (int i = 0; i < 3; ++i)
            failed += save_whole_file("high-score file", "ro/pacman.hi", "new", 3) != 0;
        // A failed expectation in the child would not reach the parent, so the count of failed
        // saves comes back as the exit status.
        _exit(failed == 3 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unable to write the high-score file ro/pacman.hi: Permission denied\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save failed";
    EXPECT_EQ(slurp("ro/pacman.hi"), "old");
    // A user who is not root can delete the file inside only with write permission on the folder.
    chmod("ro", 0700);
}

TEST_F(SaveReport, FixedNamesAreReadWithoutBlockingAndOnlyWhenRegular) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);  // no writer: a blocking open would wait forever
    ASSERT_EQ(mkdir("folder", 0700), 0);
    write_file("file", std::vector<uint8_t>{'o', 'k'});
    struct Case {
        const char* path;
        int error;
    };
    for (const Case& c : {Case{"pipe", FILE_NOT_REGULAR}, Case{"folder", EISDIR}, Case{"missing", ENOENT},
                          Case{"/dev/zero", FILE_NOT_REGULAR}}) {
        // Cleared so that an error left by the previous path cannot pass for this one.
        errno = 0;
        EXPECT_FALSE(file_open_regular(c.path)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    const FileHandle f = file_open_regular("file");
    ASSERT_TRUE(f);
    char buf[4] = {};
    // Four bytes are asked for and the file holds two, so the read ends at the end of the file.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 2u) << "reads block again as usual";

    testing::internal::CaptureStderr();
    read_report_failure("tape", "missing", ENOENT);  // a missing file is normal
    read_report_failure("tape", "pipe", FILE_NOT_REGULAR);
    read_report_failure("tape", "pipe", FILE_NOT_REGULAR);
    // Three calls give one line: the missing file is silent and the second report on the pipe is a
    // repeat.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ignoring the tape pipe: not a regular file\n");
}

TEST_F(SaveReport, TheLogItselfIsNeverAFifoAndItsFailuresAreSaid) {
    // SetUp opened a regular log under this name; it is closed before the name is given to a FIFO.
    log_close();
    ASSERT_EQ(unlink("error.log"), 0);
    ASSERT_EQ(mkfifo("error.log", 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_NE(log_open("error.log"), 0);
    EXPECT_EQ(log_file, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unable to write the log error.log: not a regular file\n");

    ASSERT_EQ(unlink("error.log"), 0);
    ASSERT_EQ(symlink("/dev/full", "error.log"), 0);
    // The file and the reason are the same as for the FIFO, so without the reset the second
    // refusal would print nothing.
    save_report_state_reset();  // a new run
    testing::internal::CaptureStderr();
    EXPECT_NE(log_open("error.log"), 0) << "a device is no log";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unable to write the log error.log: not a regular file\n");

    // Removes the link, not the device. The next failure has a new reason, so it is said without
    // another reset.
    ASSERT_EQ(unlink("error.log"), 0);
    testing::internal::CaptureStderr();
    {
        FileSizeLimit full(8192);
        ASSERT_EQ(log_open("error.log"), 0);
        // The shortest line is 25 bytes, so 2000 of them need at least 50000 bytes against a limit
        // of 8192. The numbers differ, so no line is folded away.
        for (int i = 0; i < 2000; ++i) log_printf("line %d that does not fit\n", i);
        // Closed inside the block, so that text still buffered is written while the limit holds.
        log_close();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to write the log error.log: File too large\n");
}

}  // namespace
