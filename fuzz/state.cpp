// Save states on any bytes: the header as the tool reads it, the check and
// the restore into a running machine, and a frame of the machine after a
// state was taken.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "state/state.h"
#include "state_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        if (chdir(fuzz::scratch().c_str()) != 0 || !fuzz::state_machine()) std::abort();
        return true;
    }();
    (void)ready;
    StateInfo info;
    std::string why;
    state_parse(data, size, info, why);
    if (state_restore(data, size, why)) cpu_run_one_frame();
    return 0;
}
