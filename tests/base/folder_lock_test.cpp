// One run at a time writes learning and tapes into a folder: a second one is
// told who holds the folder, and a holder that dies frees it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/folder_lock.h"
#include "frontend/frontend_helpers.h"
#include "support/process.h"

using namespace fe_test;

namespace {

// A child process that takes the folder's lock and then waits to be killed.
pid_t holder_in(const std::string& folder, int* ready) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        FolderLockHolder h;
        const char ok = folder_lock_take(folder.c_str(), "recording", &h) ? 1 : 0;
        if (write(fds[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(fds[1]);
    *ready = fds[0];
    return pid;
}

TEST(FolderLock, ASecondRunIsToldWhoHoldsTheFolderUntilTheHolderDies) {
    ScratchDir dir;
    int ready = -1;
    const pid_t child = holder_in(".", &ready);
    ASSERT_GT(child, 0);
    char ok = 0;
    ASSERT_EQ(read(ready, &ok, 1), 1);
    close(ready);
    ASSERT_EQ(ok, 1);

    FolderLockHolder h;
    EXPECT_FALSE(folder_lock_take(".", "learning", &h));
    EXPECT_EQ(h.pid, child);
    EXPECT_EQ(folder_lock_refusal(h),
              "another Mazerec is recording in this folder (PID " + std::to_string(child) + ")");
    EXPECT_EQ(folder_lock_state.fd, -1);

    // Killed: the kernel lets go of its lock.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(folder_lock_take(".", "learning", &h));
    EXPECT_EQ(proc::slurp(FOLDER_LOCK_NAME), std::to_string(getpid()) + " learning\n");
    EXPECT_TRUE(folder_lock_take(".", "learning", &h)) << "held already";
    folder_lock_release();
    EXPECT_EQ(proc::slurp(FOLDER_LOCK_NAME), "") << "a released lock names nobody";
    EXPECT_EQ(folder_lock_refusal(FolderLockHolder{}), "another Mazerec is learning in this folder");
}

TEST(FolderLock, AFolderWithoutAUsableLockFileDoesNotStopARun) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(FOLDER_LOCK_NAME, 0600), 0);
    FolderLockHolder h;
    EXPECT_TRUE(folder_lock_take(".", "learning", &h)) << "a FIFO at the name: never waited on";
    EXPECT_EQ(folder_lock_state.fd, -1);
    EXPECT_TRUE(folder_lock_take("gone", "learning", &h)) << "no such folder: its saves say so";
    folder_lock_release();
}

}  // namespace
