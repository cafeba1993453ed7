// The Pac-Man board's three-voice waveform sound chip, at register level.
//
// The game writes 4-bit values into a 32-register window at 0x5040-0x505f
// and switches the chip on and off at 0x5001. Once per video frame the
// registers are turned into three looping 32-sample voices of the audio
// mixer (platform/audio.h): voice i plays on audio channel i, its waveform
// loaded as a 32-byte loop, its rate taken from the frequency register
// (rate = f x 1500 / 512 samples per second, so the pitch is
// f x 1500 / 16384 Hz), its volume from the volume register (v x 17).
//
// Wiring on the board (pacman_board):
//   write map: {0x5001, 0x5001, wavesound_enable_write, nullptr, nullptr}
//              {0x5040, 0x505f, wavesound_register_write,
//               &wavesound_state.registers, nullptr}
//   MachineSpec: sound_data = WAVEFORM_TABLE, sound_step = wavesound_update;
//   the board has no sound_prepare, sound_begin or sound_end (all null): the
//   chip needs no start or stop of its own, the mixer's voices are opened and
//   closed by platform_init / platform_exit.
//
// Register layout (offset from 0x5040), voice 0 / 1 / 2:
//   waveform select (low 3 bits)   05      0A      0F
//   frequency nibbles, low first   10-14   16-19   1B-1E   (voice 0 has five)
//   volume 0..15                   15      1A      1F
//   other cells are stored but not read by the update.
#pragma once
#include <cstdint>
#include <string>

constexpr int WAVESOUND_REGISTERS = 32;
constexpr int WAVESOUND_VOICES = 3;

// Eight waveforms of 32 signed 8-bit samples each. Each sample is a 4-bit
// level s stored as the nibble s - 8 repeated in both halves of the byte.
extern const int8_t WAVEFORM_TABLE[256];

struct WaveSoundState {
    // The 32 register cells. Points into the Z80's memory at 0x5040 once the
    // CPU set-up has filled the write range's base (base_out); while it is
    // null (no machine built, e.g. in unit tests) `own_registers` is used.
    uint8_t* registers = nullptr;
    uint8_t own_registers[WAVESOUND_REGISTERS] = {};
    // Last byte written to 0x5001 (nonzero = on). Starts at 0.
    int sound_on = 0;
    // Set by a register write that changes a cell; cleared by the update.
    int regs_changed = 0;
    // Waveform each voice plays now; -1 = none loaded yet. Survives a
    // machine reset (only wavesound_state_reset sets it back).
    int last_waveform[WAVESOUND_VOICES] = {-1, -1, -1};
};
extern WaveSoundState wavesound_state;

// Back to the program-start state (also clears `registers`, so call it
// before the machine is built, never after).
void wavesound_state_reset();

// Memory write handler for 0x5040-0x505f: keeps the low nibble of `value`
// in cell `offset` (0..31); a changed cell marks `regs_changed`.
void wavesound_register_write(int offset, int value);

// Memory write handler for 0x5001: `sound_on` = value; writing 0 silences
// the three voices (rate 1000, volume 0). `regs_changed` is left as it was.
void wavesound_enable_write(int offset, int value);

// The MachineSpec's sound_step: once per emulated frame (and while the
// volume key is held), followed by audio_update(). Does nothing unless the
// audio output is in use, the chip is on and a register changed.
void wavesound_update();

// The 20-bit frequency value of voice 0..2 from the current registers
// (voices 1 and 2 have no lowest nibble), and the rate the update derives
// from it (samples per second of the 32-sample loop).
int wavesound_voice_frequency(int voice);
int wavesound_rate_from_frequency(int f);

// Save-state section "WAVE": the registers, the switch, the waveform each
// voice plays and where the mixer's voices are in it (the sound goes on
// sample for sample after a load).
class StateWriter;
class StateReader;
void wavesound_state_save(StateWriter& w);
bool wavesound_state_load(StateReader& r, int version, bool apply, std::string& why);
