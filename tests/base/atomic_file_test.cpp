// Writing a file whole: the new contents replace the old file only once they
// are completely on disk, and a failed write leaves the old file, no
// temporary file and no open descriptor behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "frontend/frontend_helpers.h"
#include "support/process.h"

using namespace fe_test;

namespace {

// Runs the atomic file functions on real files, links and pipes, with a ScratchDir made at the
// start of each test. Results are judged by the return code, by the contents read back, and by
// counting directory entries, which exposes a temporary file left behind. The flag below makes the
// fsync defined here fail; it is global, so a test that sets it must clear it again straight after
// the call.
bool fail_fsync = false;

using proc::slurp;

// Returns -1 when the directory cannot be opened. On /proc/self/fd the count includes the
// descriptor opendir itself uses, which cancels out when two counts are compared.
int entries_in(const char* dir_path) {
    DIR* d = opendir(dir_path);
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))  // temporary files start with a dot: count them
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") n++;
    closedir(d);
    return n;
}

}  // namespace

// The program's own fsync, so a test can make the flush to disk fail.
extern "C" int fsync(int fd) {
    if (fail_fsync) {
        errno = EIO;
        return -1;
    }
    // Goes straight to the kernel, because calling fsync by name here would call this function
    // again without end.
    return static_cast<int>(syscall(SYS_fsync, fd));
}

TEST(AtomicFile, ReplacesTheOldFileWhole) {
    ScratchDir dir;
    write_file("scores.hi", counting(100, 3));
    ASSERT_EQ(atomic_write_file("scores.hi", "new", 3), 0);
    EXPECT_EQ(slurp("scores.hi"), "new");
    EXPECT_EQ(entries_in("."), 1) << "no temporary file is left";

    // With no folder to hold the file the write must fail, and must not drop anything in the
    // current folder instead.
    EXPECT_NE(atomic_write_file("nosuchdir/scores.hi", "new", 3), 0);
    EXPECT_EQ(entries_in("."), 1);
}

TEST(AtomicFile, AFailedFlushKeepsTheOldFileAndClosesEverything) {
    ScratchDir dir;
    write_file("scores.hi", {'o', 'l', 'd'});
    // Taken before the write, so a descriptor leaked on the failure path shows up as a higher
    // count afterwards.
    const int open_before = entries_in("/proc/self/fd");
    fail_fsync = true;
    const int result = atomic_write_file("scores.hi", "new", 3);
    fail_fsync = false;
    EXPECT_NE(result, 0);
    EXPECT_EQ(slurp("scores.hi"), "old");
    EXPECT_EQ(entries_in("."), 1) << "no temporary file is left";
    EXPECT_EQ(entries_in("/proc/self/fd"), open_before) << "the temporary file is closed";
}

TEST(AtomicFile, ALinkIsWrittenAtItsTargetAndStaysALink) {
    ScratchDir dir;
    make_dir("real");
    write_file("real/scores.hi", {'o', 'l', 'd'});
    ASSERT_EQ(symlink("real/scores.hi", "scores.hi"), 0);
    ASSERT_EQ(symlink("scores.hi", "chain.hi"), 0);  // a link to a link
    ASSERT_EQ(atomic_write_file("chain.hi", "new", 3), 0);
    struct stat st {};
    ASSERT_EQ(lstat("scores.hi", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat("chain.hi", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp("real/scores.hi"), "new");
    EXPECT_EQ(entries_in("real"), 1) << "no temporary file is left beside the target";
    EXPECT_EQ(atomic_file_folder("chain.hi"), "real");

    // A relative target is relative to the link's own folder.
    make_dir("sub");
    write_file("sub/real.hi", {'o', 'l', 'd'});
    ASSERT_EQ(symlink("real.hi", "sub/link.hi"), 0);
    ASSERT_EQ(atomic_write_file("sub/link.hi", "sub", 3), 0);
    EXPECT_EQ(slurp("sub/real.hi"), "sub");
    EXPECT_FALSE(std::ifstream("real.hi").good()) << "not beside the program";
    ASSERT_EQ(lstat("sub/link.hi", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A dangling link creates the file it names.
    ASSERT_EQ(symlink("real/new.cfg", "new.cfg"), 0);
    ASSERT_EQ(atomic_write_file("new.cfg", "cfg", 3), 0);
    EXPECT_EQ(slurp("real/new.cfg"), "cfg");
    ASSERT_EQ(lstat("new.cfg", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Links in a loop and a directory are refused, with the reason.
    ASSERT_EQ(symlink("loop2", "loop1"), 0);
    ASSERT_EQ(symlink("loop1", "loop2"), 0);
    errno = 0;
    EXPECT_NE(atomic_write_file("loop1", "x", 1), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_NE(atomic_write_file("real", "x", 1), 0);
    EXPECT_EQ(errno, EISDIR);
}

TEST(AtomicFile, AnExistingFileKeepsItsPermissionsAndOwner) {
    ScratchDir dir;
    write_file("private.cfg", {'o'});
    ASSERT_EQ(chmod("private.cfg", 0640), 0);
    // Another user's file, reached through a link, when we may give it away.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown("private.cfg", 4321, 4322), 0);
    }
    ASSERT_EQ(symlink("private.cfg", "link.cfg"), 0);
    ASSERT_EQ(atomic_write_file("link.cfg", "n", 1), 0);
    struct stat st {};
    ASSERT_EQ(stat("private.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    } else {
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

// The write goes into a FIFO whose reader is already there. It runs in a
// child with a one-second alarm, so that a wrong way (the FIFO replaced by
// a file, opened for reading, a wait for a reader) fails at once instead of
// blocking the test.
TEST(AtomicFile, AFifoIsWrittenIntoAndNotReplaced) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(1);
        _exit(atomic_write_file("pipe", "streamed", 8) == 0 ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the write blocked" : "the write failed");
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 8);
    EXPECT_EQ(std::string(got), "streamed");
    // Without a reader the write fails at once, it never waits for one.
    close(reader);
    errno = 0;
    EXPECT_NE(atomic_write_file("pipe", "streamed", 8), 0);
    EXPECT_EQ(errno, ENXIO);
    struct stat st {};
    ASSERT_EQ(lstat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Reached through a link that names no path (/dev/stdout when standard
    // output is a pipe is one).
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string magic = "/proc/self/fd/" + std::to_string(fds[1]);
    EXPECT_EQ(atomic_write_file(magic.c_str(), "piped", 5), 0);
    close(fds[1]);
    char buf[16] = {};
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf), "piped");
    close(fds[0]);
}

TEST(AtomicFile, ANewNumberedFileNeverReplacesAnExistingName) {
    ScratchDir dir;
    auto name = [](int n) { return "shot" + std::to_string(n) + ".pcx"; };
    write_file("shot0.pcx", {'a'});
    ASSERT_EQ(chmod("shot0.pcx", 0), 0);            // unreadable: still taken
    ASSERT_EQ(symlink("nowhere", "shot1.pcx"), 0);  // a dangling link: taken too
    int number = 0;
    std::string written;
    // The unary plus turns the captureless lambda into a plain function pointer. Numbers 0 and 1
    // are taken, so the search ends at 2.
    ASSERT_EQ(atomic_write_new_file(
                  +[](int n) { return "shot" + std::to_string(n) + ".pcx"; }, &number, "pic", 3, &written),
              0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(written, name(2));
    EXPECT_EQ(slurp(name(2)), "pic");
    // Read permission has to come back before the contents can be compared.
    ASSERT_EQ(chmod("shot0.pcx", 0600), 0);
    EXPECT_EQ(slurp("shot0.pcx"), "a");
    EXPECT_FALSE(std::ifstream("nowhere").good()) << "the link's target is not created";
    // The three are shot0.pcx, the dangling link shot1.pcx and the new shot2.pcx.
    EXPECT_EQ(entries_in("."), 3) << "no temporary file is left";
}

TEST(AtomicFile, TheSweepRemovesOnlyTheTemporaryFilesOfDeadRuns) {
    ScratchDir dir;
    const pid_t child = fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Reaping matters: until it is waited for, the dead child remains a zombie and its PID still
    // exists.
    waitpid(child, nullptr, 0);  // a PID that no longer runs
    const std::string dead = std::to_string(child), live = std::to_string(getppid());
    const std::string stale = ".x.wav.mazerec-tmp-" + dead + "-AbC123";
    write_file(stale, {'1'});
    write_file(".pacman.hi.mazerec-tmp-" + live + "-AbC123", {'2'});  // its writer still runs
    write_file("x.mazerec-tmp-" + dead + "-AbC123", {'3'});           // not one of our names
    // The random part has seven characters here and four in the next name, instead of six, so
    // neither matches the pattern.
    write_file(".x.mazerec-tmp-" + dead + "-AbC1234", {'4'});
    write_file(".x.mazerec-tmp-" + dead + "-AbC1", {'5'});
    write_file("user.txt", {'6'});
    // The name fits and the PID is dead, but it is a symbolic link: both it and its target must
    // survive.
    ASSERT_EQ(symlink("user.txt", (".y.mazerec-tmp-" + dead + "-AbC123").c_str()), 0);
    EXPECT_EQ(atomic_file_sweep("."), 1);
    EXPECT_FALSE(std::ifstream(stale).good());
    EXPECT_EQ(slurp("user.txt"), "6");
    // Seven entries were made and just the stale one goes.
    EXPECT_EQ(entries_in("."), 6);
}

TEST(AtomicFile, AStreamReplacesItsTargetOnlyWhenCommitted) {
    ScratchDir dir;
    write_file("x.wav", {'o', 'l', 'd'});
    AtomicStream s;
    ASSERT_EQ(atomic_stream_open(&s, "x.wav"), 0);
    EXPECT_TRUE(atomic_stream_seekable(&s));
    EXPECT_EQ(atomic_stream_write(&s, "HEADbody", 8), 0);
    // Overwrites the first four bytes after the body is written, as a header completed last would
    // be.
    EXPECT_EQ(atomic_stream_write_at(&s, 0, "head", 4), 0);
    EXPECT_EQ(slurp("x.wav"), "old") << "nothing changes before the commit";
    EXPECT_EQ(atomic_stream_commit(&s), 0);
    EXPECT_EQ(slurp("x.wav"), "headbody");
    EXPECT_EQ(entries_in("."), 1);

    // The same AtomicStream object can be opened again after a commit.
    ASSERT_EQ(atomic_stream_open(&s, "x.wav"), 0);
    atomic_stream_write(&s, "lost", 4);
    atomic_stream_abort(&s);
    EXPECT_EQ(slurp("x.wav"), "headbody");
    EXPECT_EQ(entries_in("."), 1);
}
