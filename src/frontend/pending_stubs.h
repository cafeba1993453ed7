// Declarations of what the front end uses from the CPU area until its
// headers land (the weak definitions are in pending_stubs.cpp).
#pragma once
#include <cstdint>

extern uint8_t* data_space;
extern uint8_t* opcode_space;
void cpu_setup_all();
