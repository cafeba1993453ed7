// The stop signals, each in a forked child with a time limit: a first
// SIGTERM asks the program to wind down, a second while it is winding down
// ends it by that signal; Ctrl-C ends a blocking read of the console;
// SIGHUP asks as SIGTERM does, unless it was ignored at the start (nohup).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "base/stop.h"

namespace {

// Runs `body` in a child that an alarm ends after two seconds; its wait
// status.
template <typename Body>
int in_child(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(2);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

TEST(StopSignals, ASecondTermWhileEndingEndsTheProgramByThatSignal) {
    const int status = in_child([] {
        stop_state_reset();
        stop_signals_install();
        raise(SIGTERM);
        if (!stop_requested()) return 3;  // the first one only asks
        raise(SIGTERM);
        return 4;  // still running: a shutdown stuck here would never end
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(StopSignals, CtrlCEndsABlockingReadOfTheConsole) {
    const int status = in_child([] {
        stop_state_reset();
        stop_signals_install();
        int fds[2];
        if (pipe(fds) != 0) return 5;  // the write end stays open: the read blocks
        // One Ctrl-C, well after the read has begun.
        timer_t timer;
        sigevent ev{};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = SIGINT;
        if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) return 6;
        itimerspec when{};
        when.it_value.tv_nsec = 200 * 1000 * 1000;
        if (timer_settime(timer, 0, &when, nullptr) != 0) return 6;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        return n < 0 && errno == EINTR && stop_requested() ? 0 : 7;
    });
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                                           ? "the read went on after Ctrl-C"
                                           : "ended by a signal");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StopSignals, HangupAsksToEndUnlessTheRunWasStartedToOutliveItsTerminal) {
    EXPECT_EQ(in_child([] {
                  signal(SIGHUP, SIG_DFL);
                  stop_state_reset();
                  stop_signals_install();
                  raise(SIGHUP);
                  return stop_requested() ? 0 : 3;
              }),
              0)
        << "a closed terminal asks the program to wind down";
    const int status = in_child([] {
        signal(SIGHUP, SIG_IGN);  // nohup
        stop_state_reset();
        stop_signals_install();
        stop_signals_reclaim();
        raise(SIGHUP);
        return stop_requested() ? 3 : 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGHUP stays ignored";
}

}  // namespace
