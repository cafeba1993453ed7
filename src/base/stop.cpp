#include "base/stop.h"

#include <csignal>

StopState stop_state;

namespace {

void on_stop_signal(int sig) {
    if (stop_state.requested.load(std::memory_order_relaxed)) {
        // Already ending and asked again: end now, as the signal would.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    stop_request();
}

bool hangup_ignored = false;

void install_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read ends at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal or a dropped remote session ends the run the same
    // way, unless the run was started to outlive them (nohup: ignored).
    if (!hangup_ignored) sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace

void stop_state_reset() {
    stop_state.requested.store(0);
    stop_state.signals_installed.store(0);
}

void stop_request() { stop_state.requested.store(1, std::memory_order_relaxed); }

void stop_signals_install() {
    if (!stop_state.signals_installed.load()) {
        struct sigaction now {};
        hangup_ignored = sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
    }
    stop_state.signals_installed.store(1);
    install_handlers();
}

void stop_signals_reclaim() {
    if (stop_state.signals_installed.load()) install_handlers();
}
