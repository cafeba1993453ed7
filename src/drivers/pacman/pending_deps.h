// What the board uses from other areas, gathered in one place. Declarations
// whose owner's header has not landed yet live here until it does; the weak
// definitions in pending_stubs.cpp keep the tree linking meanwhile.
#pragma once
#include <cstdint>

#include "cpu/memory.h"
#include "drivers/pacman/wavesound.h"
#include "frontend/bitmap.h"
#include "frontend/descriptors.h"
#include "frontend/gfx.h"
#include "input/input_ports.h"

// Lamps (platform/keys.h, not included here: it and the input ports header
// both define TRACKBALL_NONE for now).
void led0_write(int offset, int data);
void led1_write(int offset, int data);

// CPU interface (cpu.h).
int interrupt();
void irq_enable_write(int offset, int data);
void irq_vector_write(int offset, int data);
