// Writing a file whole: the new contents replace the old file only once they
// are completely on disk, and a failed write leaves the old file, no
// temporary file and no open descriptor behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "frontend/frontend_helpers.h"

using namespace fe_test;

namespace {

bool fail_fsync = false;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int entries_in(const char* dir_path) {
    DIR* d = opendir(dir_path);
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') n++;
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
    return static_cast<int>(syscall(SYS_fsync, fd));
}

TEST(AtomicFile, ReplacesTheOldFileWhole) {
    ScratchDir dir;
    write_file("scores.hi", counting(100, 3));
    ASSERT_EQ(atomic_write_file("scores.hi", "new", 3), 0);
    EXPECT_EQ(slurp("scores.hi"), "new");
    EXPECT_EQ(entries_in("."), 1) << "no temporary file is left";

    EXPECT_NE(atomic_write_file("nosuchdir/scores.hi", "new", 3), 0);
    EXPECT_EQ(entries_in("."), 1);
}

TEST(AtomicFile, AFailedFlushKeepsTheOldFileAndClosesEverything) {
    ScratchDir dir;
    write_file("scores.hi", {'o', 'l', 'd'});
    const int open_before = entries_in("/proc/self/fd");
    fail_fsync = true;
    const int result = atomic_write_file("scores.hi", "new", 3);
    fail_fsync = false;
    EXPECT_NE(result, 0);
    EXPECT_EQ(slurp("scores.hi"), "old");
    EXPECT_EQ(entries_in("."), 1) << "no temporary file is left";
    EXPECT_EQ(entries_in("/proc/self/fd"), open_before) << "the temporary file is closed";
}
