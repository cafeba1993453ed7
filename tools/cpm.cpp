// mazerec-cpm: runs a CP/M .COM program on the emulator's Z80 core and
// reports the T-states, instructions and time it took.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpm.h"

int main(int argc, char** argv) {
    const char* path = nullptr;
    CpmOptions options{stdout, nullptr, 0};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.max_tstates = std::strtoull(argv[++i], &end, 10);
            if (!end || *end) {
                std::fprintf(stderr, "mazerec-cpm: bad limit %s\n", argv[i]);
                return 1;
            }
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: mazerec-cpm program.com [-limit tstates]\n");
        return 1;
    }
    CpmRun run = cpm_run_file(path, options);
    if (run.status == CPM_BAD_PROGRAM) {
        std::fprintf(stderr, "mazerec-cpm: cannot run %s (unreadable, empty or over %zu bytes)\n", path,
                     CPM_MAX_PROGRAM);
        return 1;
    }
    std::printf("\n%llu T-states, %llu instructions, %.3f seconds\n",
                static_cast<unsigned long long>(run.tstates), static_cast<unsigned long long>(run.instructions),
                run.seconds);
    if (run.status == CPM_HALTED)
        std::fprintf(stderr, "mazerec-cpm: the program halted with interrupts disabled\n");
    else if (run.status == CPM_LIMIT)
        std::fprintf(stderr, "mazerec-cpm: T-state limit reached\n");
    return run.status == CPM_DONE ? 0 : 2;
}
