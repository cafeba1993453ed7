// The Pac-Man board's waveform sound chip: register writes, the on/off
// switch and the once-per-frame update that drives three mixer voices.
#include "drivers/pacman/wavesound.h"

#include <cstring>
#include <string>

#include "base/state_io.h"

#include "base/descriptors.h"
#include "platform/audio.h"

namespace {

// Level s becomes the nibble s - 8 in both halves, read as signed.
constexpr int8_t sample_of_level(int s) {
    // Masking wraps s - 8 into a nibble and multiplying by 0x11 copies it into both halves: level
    // 7 gives 0x0f, then 0xff, which reads as -1; level 15 gives 0x77, which is 119.
    return static_cast<int8_t>(static_cast<uint8_t>(((s - 8) & 0x0f) * 0x11));
}
static_assert(sample_of_level(0) == -120);
static_assert(sample_of_level(8) == 0);
static_assert(sample_of_level(15) == 119);
static_assert(sample_of_level(7) == -1);

// Looked up on each call, not kept, because `registers` is null until the CPU set-up fills it.
uint8_t* cells() {
    return wavesound_state.registers ? wavesound_state.registers : wavesound_state.own_registers;
}

// A board's own table must hold eight waveforms of 32 samples as well, since the update indexes it
// with 32 * w for w up to 7.
const int8_t* waveform_table() {
    if (machine.board && machine.board->sound_data)
        return static_cast<const int8_t*>(machine.board->sound_data);
    return WAVEFORM_TABLE;
}

}  // namespace

// The eight waveforms, written as their 4-bit levels, sample 0 to 31.
// clang-format off
#define S(s) sample_of_level(s)
// Waveform w fills entries 32 * w to 32 * w + 31, so waveform 3 starts at 96.
const int8_t WAVEFORM_TABLE[256] = {
    // 0
    S(7), S(9), S(10), S(11), S(12), S(13), S(13), S(14), S(14), S(14), S(13), S(13), S(12), S(11), S(10), S(9),
    S(7), S(5), S(4), S(3), S(2), S(1), S(1), S(0), S(0), S(0), S(1), S(1), S(2), S(3), S(4), S(5),
    // 1
    S(7), S(12), S(14), S(14), S(13), S(11), S(9), S(10), S(11), S(11), S(10), S(9), S(6), S(4), S(3), S(5),
    S(7), S(9), S(11), S(10), S(8), S(5), S(4), S(3), S(3), S(4), S(5), S(3), S(1), S(0), S(0), S(2),
    // 2
    S(7), S(10), S(12), S(13), S(14), S(13), S(12), S(10), S(7), S(4), S(2), S(1), S(0), S(1), S(2), S(4),
    S(7), S(11), S(13), S(14), S(13), S(11), S(7), S(3), S(1), S(0), S(1), S(3), S(7), S(14), S(7), S(0),
    // 3
    S(7), S(13), S(11), S(8), S(11), S(13), S(9), S(6), S(11), S(14), S(12), S(7), S(9), S(10), S(6), S(2),
    S(7), S(12), S(8), S(4), S(5), S(7), S(2), S(0), S(3), S(8), S(5), S(1), S(3), S(6), S(3), S(1),
    // 4
    S(0), S(8), S(15), S(7), S(1), S(8), S(14), S(7), S(2), S(8), S(13), S(7), S(3), S(8), S(12), S(7),
    S(4), S(8), S(11), S(7), S(5), S(8), S(10), S(7), S(6), S(8), S(9), S(7), S(7), S(8), S(8), S(7),
    // 5
    S(7), S(8), S(6), S(9), S(5), S(10), S(4), S(11), S(3), S(12), S(2), S(13), S(1), S(14), S(0), S(15),
    S(0), S(15), S(1), S(14), S(2), S(13), S(3), S(12), S(4), S(11), S(5), S(10), S(6), S(9), S(7), S(8),
    // 6
    S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8), S(9), S(10), S(11), S(12), S(13), S(14), S(15),
    S(15), S(14), S(13), S(12), S(11), S(10), S(9), S(8), S(7), S(6), S(5), S(4), S(3), S(2), S(1), S(0),
    // 7
    S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8), S(9), S(10), S(11), S(12), S(13), S(14), S(15),
    S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8), S(9), S(10), S(11), S(12), S(13), S(14), S(15),
};
#undef S
// clang-format on

WaveSoundState wavesound_state;

void wavesound_state_reset() { wavesound_state = WaveSoundState{}; }

void wavesound_register_write(int offset, int value) {
    if (offset < 0 || offset >= WAVESOUND_REGISTERS) return;
    const uint8_t v = static_cast<uint8_t>(value & 0x0f);
    uint8_t* r = cells();
    // The comparison uses the masked value: writing 0x13 over a cell that holds 3 is no change and
    // causes no work in the next update.
    if (r[offset] != v) {
        r[offset] = v;
        wavesound_state.regs_changed = 1;
    }
}

void wavesound_enable_write(int /*offset*/, int value) {
    wavesound_state.sound_on = value;
    // `last_waveform` is kept here, so a later update with the same selection only has to set rate
    // and volume again.
    if (value == 0)
        for (int voice = 0; voice < WAVESOUND_VOICES; ++voice) audio_adjust_voice(voice, 1000, 0);
}

int wavesound_voice_frequency(int voice) {
    if (voice < 0 || voice >= WAVESOUND_VOICES) return 0;
    const uint8_t* r = cells();
    // The lowest common frequency cell: 0x11, 0x16 or 0x1b.
    const int base = 0x11 + 5 * voice;
    // Each cell supplies four bits, from bit 4 up to bit 19; only voice 0 has a cell for bits 0 to
    // 3. For voice 1, a 1 in cell 0x18 and zeros in the others give 1 << 12 = 4096, a rate of
    // 12000.
    int f = (r[base + 3] << 16) | (r[base + 2] << 12) | (r[base + 1] << 8) | (r[base] << 4);
    if (voice == 0) f |= r[0x10];
    return f;
}

// The product is formed in 64 bits so that it cannot overflow. The division drops the fraction: f
// = 1 gives 2, so among the chip's values only f = 0 gives rate 0.
int wavesound_rate_from_frequency(int f) { return static_cast<int>((static_cast<int64_t>(f) * 1500) / 512); }

void wavesound_update() {
    // An early return leaves `regs_changed` set, so registers written while the chip is off take
    // effect at the first update after it is switched on.
    if (!audio_sound_enabled() || !wavesound_state.sound_on || !wavesound_state.regs_changed) return;
    wavesound_state.regs_changed = 0;
    const uint8_t* r = cells();
    const int8_t* table = waveform_table();
    for (int voice = 0; voice < WAVESOUND_VOICES; ++voice) {
        int rate = wavesound_rate_from_frequency(wavesound_voice_frequency(voice));
        // Cells hold at most 15, so the volume spans 0 to 255.
        int volume = r[0x15 + 5 * voice] * 17;
        // A voice with frequency 0 is given a nonzero rate and made silent by its volume instead.
        if (rate == 0) {
            rate = 1000;
            volume = 0;
        }
        const int w = r[0x05 + 5 * voice] & 7;
        // The initial -1 never equals a selection of 0 to 7, so a voice's first update always
        // takes the loading branch.
        if (w == wavesound_state.last_waveform[voice]) {
            audio_adjust_voice(voice, rate, volume);
        } else {
            audio_play_waveform(voice, table + 32 * w, 32, rate, volume, 1);
            wavesound_state.last_waveform[voice] = w;
        }
    }
}

// ---------------------------------------------------------------- save states

void wavesound_state_save(StateWriter& w) {
    w.bytes(cells(), WAVESOUND_REGISTERS);
    w.i32(wavesound_state.sound_on);
    w.u8(static_cast<uint32_t>(wavesound_state.regs_changed));
    for (int voice = 0; voice < WAVESOUND_VOICES; ++voice) {
        w.i32(wavesound_state.last_waveform[voice]);
        AudioChannelPhase ph;
        audio_channel_phase(voice, ph);
        // The length goes ahead of the samples because the load needs it to know how many bytes
        // follow. Any change to the order or width of these fields must be made in the load too.
        w.u8(static_cast<uint32_t>(ph.length));
        w.bytes(ph.data, static_cast<size_t>(ph.length));
        w.u8(static_cast<uint32_t>(ph.loop));
        w.u8(static_cast<uint32_t>(ph.playing));
        w.i32(ph.rate);
        w.u8(static_cast<uint32_t>(ph.base_volume));
        w.u64(ph.position);
    }
}

// Everything is read into locals and checked before any state is touched, so a rejected section,
// or a call with `apply` false, leaves the chip and the mixer as they were.
bool wavesound_state_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1) {
        why = "its sound section is of version " + std::to_string(version);
        return false;
    }
    uint8_t regs[WAVESOUND_REGISTERS];
    r.bytes(regs, sizeof regs);
    const int sound_on = r.i32();
    const int changed = r.u8() != 0;
    int last[WAVESOUND_VOICES];
    AudioChannelPhase phase[WAVESOUND_VOICES];
    for (int voice = 0; voice < WAVESOUND_VOICES; ++voice) {
        last[voice] = r.i32();
        AudioChannelPhase& ph = phase[voice];
        ph.length = static_cast<int>(r.u8());
        // The length is checked before it serves as a byte count. A bad one becomes 0, and the
        // loop runs on to the single r.ok() test below.
        if (ph.length > AUDIO_PHASE_SAMPLE_MAX || last[voice] < -1 || last[voice] > 7) {
            r.fail();
            ph.length = 0;
        }
        r.bytes(ph.data, static_cast<size_t>(ph.length));
        ph.loop = r.u8() != 0;
        ph.playing = r.u8() != 0;
        ph.rate = r.i32();
        ph.base_volume = static_cast<int>(r.u8());
        ph.position = r.u64();
    }
    // The frequency and volume sums rely on cells being nibbles, which the register write ensures
    // by masking.
    for (uint8_t v : regs)
        if (v > 0x0f) r.fail();
    if (!r.ok()) {
        why = "its sound section is damaged";
        return false;
    }
    if (!apply) return true;
    std::memcpy(cells(), regs, sizeof regs);
    wavesound_state.sound_on = sound_on;
    wavesound_state.regs_changed = changed;
    for (int voice = 0; voice < WAVESOUND_VOICES; ++voice) {
        wavesound_state.last_waveform[voice] = last[voice];
        if (!audio_sound_enabled()) continue;
        if (phase[voice].length == 0 && last[voice] >= 0) {
            // Saved with no sound: the next update loads the waveforms afresh.
            wavesound_state.last_waveform[voice] = -1;
            // Without this flag the update would return early until the game next changed a cell.
            wavesound_state.regs_changed = 1;
        }
        audio_set_channel_phase(voice, phase[voice]);
    }
    return true;
}
