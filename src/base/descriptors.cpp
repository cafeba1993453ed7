// The process-wide records every subsystem shares.
#include "base/descriptors.h"

MachineState machine;
const GameEntry* current_game = nullptr;
const MachineSpec* current_machine = nullptr;
FILE* log_file = nullptr;
uint8_t color_lookup_table[COLOR_LOOKUP_SIZE];
