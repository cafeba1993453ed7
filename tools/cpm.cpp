// mazerec-cpm: runs a CP/M .COM program on the emulator's Z80 core and
// reports the T-states, instructions and time it took.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/number.h"
#include "cpu/cpm.h"

namespace {
constexpr long long kMaxLimit = 1000000000000000000LL;  // about 10 years of a 3 MHz Z80
}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    CpmOptions options{stdout, nullptr, 0};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-limit") == 0) {
            // A positive number of T-states; 0, signs, blanks and other
            // words are refused rather than taken as "no limit".
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            long long n = 0;
            if (parse_decimal(value, 1, kMaxLimit, &n) != 0) {
                std::fprintf(stderr, "mazerec-cpm: %s\n",
                             number_refused("-limit", value, 1, kMaxLimit).c_str());
                return 1;
            }
            options.max_tstates = static_cast<uint64_t>(n);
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
                static_cast<unsigned long long>(run.tstates),
                static_cast<unsigned long long>(run.instructions), run.seconds);
    if (run.status == CPM_HALTED)
        std::fprintf(stderr, "mazerec-cpm: the program halted with interrupts disabled\n");
    else if (run.status == CPM_LIMIT)
        std::fprintf(stderr, "mazerec-cpm: T-state limit reached\n");
    return run.status == CPM_DONE ? 0 : 2;
}
