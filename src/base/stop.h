// A request to end the run as Esc from play would: the settings and the high
// score are saved, a sound file is closed, the exit status is 0.
//
// Ctrl-C (SIGINT), SIGTERM, SIGHUP (the terminal closed, the remote session
// dropped) and the window's close button make the request.
// The signal handler and the close button only set the flag; the run loop,
// the pause, the menus and every key wait look at it and wind down through
// their normal way out. A second signal while the program is already ending
// ends it at once.
#pragma once
#include <atomic>

struct StopState {
    // Set from a signal handler or the window system's thread: a lock-free
    // atomic, safe in both.
    std::atomic<int> requested;
    std::atomic<int> signals_installed;  // stop_signals_install was called
};
static_assert(std::atomic<int>::is_always_lock_free);
extern StopState stop_state;

// Back to the program start: no request, and the handlers not taken for
// ours (those installed stay in place).
void stop_state_reset();

inline bool stop_requested() { return stop_state.requested.load(std::memory_order_relaxed) != 0; }
// Safe in a signal handler and from any thread.
void stop_request();

// SIGINT, SIGTERM and SIGHUP make the request from now on. Blocking reads of the
// console are not restarted after the signal (they end as end of input).
void stop_signals_install();
// The same again, only when stop_signals_install was called before: for
// after a library that installs handlers of its own (Allegro does).
void stop_signals_reclaim();
