// The process-wide records every subsystem shares.
#include "base/descriptors.h"

MachineState machine;
FILE* log_file = nullptr;
uint8_t color_lookup_table[COLOR_LOOKUP_SIZE];

void machine_state_reset() {
    machine = MachineState{};
    for (uint8_t& c : color_lookup_table) c = 0;
}
