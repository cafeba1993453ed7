// The waveform sound chip: register writes, the on/off switch, the per-frame
// update that drives the mixer's voices, and the pitch of what comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "drivers/pacman/wavesound.h"
#include "platform/audio.h"
#include "platform/fm.h"
#include "support/testrom.h"

namespace {

// A live device that keeps nothing: it lets the mixer open without a file.
int nop_open(int) { return 0; }
void nop_write(const int16_t*, int) {}
int nop_close() { return 0; }
const AudioDevice kNullLive = {"test output", nullptr, nop_open, nullptr, nop_write, nop_close};

char* args_no_fm[] = {const_cast<char*>("mazerec"), nullptr};

class WaveSound : public ::testing::Test {
protected:
    void SetUp() override {
        audio_state_reset();
        fm_state_reset();
        wavesound_state_reset();
    }
    void TearDown() override {
        audio_state_reset();
        wavesound_state_reset();
    }
    void open_mixer() {
        audio_register_live_device(&kNullLive);
        int fm_off = 1;
        ASSERT_EQ(audio_open_from_options(AUDIO_DEVICE_LIVE, 1, args_no_fm, &fm_off), 0);
        ASSERT_TRUE(audio_sound_enabled());
    }
    static void reg(int offset, int value) { wavesound_register_write(offset, value); }
    static const MixVoice& voice(int v) { return audio_state.voices[audio_state.channels[v].voice]; }
    // Voice 0 at waveform w, frequency nibbles n0..n4, volume vol.
    static void set_voice0(int w, const int (&n)[5], int vol) {
        reg(0x05, w);
        for (int i = 0; i < 5; ++i) reg(0x10 + i, n[i]);
        reg(0x15, vol);
    }
};

TEST_F(WaveSound, RegisterWritesKeepTheLowNibbleAndMarkOnlyChanges) {
    reg(0x05, 0x12);
    EXPECT_EQ(wavesound_state.own_registers[0x05], 2);
    EXPECT_EQ(wavesound_state.regs_changed, 1);

    wavesound_state.regs_changed = 0;
    reg(0x05, 0xf2);  // same nibble: nothing changes
    EXPECT_EQ(wavesound_state.regs_changed, 0);
    reg(0x00, 1);  // a cell the update never reads still counts as a change
    EXPECT_EQ(wavesound_state.regs_changed, 1);

    // With the machine's memory wired in, the cells live there.
    uint8_t memory[WAVESOUND_REGISTERS] = {};
    wavesound_state.registers = memory;
    reg(0x1f, 0x3c);
    EXPECT_EQ(memory[0x1f], 0x0c);
    EXPECT_EQ(wavesound_state.own_registers[0x1f], 0);
    reg(-1, 5);  // out of range: ignored
    reg(32, 5);
    wavesound_state.registers = nullptr;
}

TEST_F(WaveSound, WaveformTableHoldsSignedLevels) {
    // Both nibbles carry s - 8; the level 0 sample is -120, 15 is 119.
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = static_cast<uint8_t>(WAVEFORM_TABLE[i]);
        EXPECT_EQ(b >> 4, b & 0x0f) << i;
    }
    EXPECT_EQ(WAVEFORM_TABLE[6 * 32 + 0], -120);  // waveform 6 starts at level 0
    EXPECT_EQ(WAVEFORM_TABLE[6 * 32 + 15], 119);  // ...and peaks at 15
    EXPECT_EQ(WAVEFORM_TABLE[0], -1);             // level 7
    EXPECT_EQ(WAVEFORM_TABLE[4 * 32 + 1], 0);     // level 8
    EXPECT_EQ(WAVEFORM_TABLE[2 * 32 + 29], 102);  // level 14 near the end of waveform 2
}

TEST_F(WaveSound, FrequencyAndRateFromTheNibbles) {
    struct Case {
        int voice;
        std::vector<std::pair<int, int>> writes;  // offset, nibble
        int f;
        int rate;
    };
    const Case cases[] = {
        {0, {{0x12, 1}}, 256, 750},  // 23.4375 Hz
        {0, {{0x10, 0xf}}, 15, 43},
        {0, {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}, {0x14, 5}}, 0x54321, 1010346},
        {1, {{0x16, 1}}, 16, 46},  // voices 1 and 2 start at the 16s nibble
        {1, {{0x19, 0xf}, {0x18, 0xf}, {0x17, 0xf}, {0x16, 0xf}}, 0xffff0, 3071953},
        {2, {{0x1b, 2}, {0x1e, 1}}, 0x10020, 192093},
    };
    for (const Case& c : cases) {
        wavesound_state_reset();
        for (auto [off, v] : c.writes) reg(off, v);
        EXPECT_EQ(wavesound_voice_frequency(c.voice), c.f) << c.f;
        EXPECT_EQ(wavesound_rate_from_frequency(c.f), c.rate) << c.f;
    }
}

TEST_F(WaveSound, UpdateLoadsWaveformsThenOnlyAdjusts) {
    open_mixer();
    wavesound_enable_write(0, 1);
    set_voice0(0x0d, {0, 0, 1, 0, 0}, 15);  // select 13 plays waveform 5
    wavesound_update();
    EXPECT_EQ(wavesound_state.regs_changed, 0);
    EXPECT_EQ(wavesound_state.last_waveform[0], 5);
    // Voices 1 and 2 have frequency 0: loaded, but at rate 1000 and silent.
    EXPECT_EQ(wavesound_state.last_waveform[1], 0);
    EXPECT_EQ(voice(1).rate, 1000);
    EXPECT_EQ(voice(1).volume, 0);

    const AudioSample* s = audio_state.channels[0].sample;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 32);
    EXPECT_EQ(s->format, AUDIO_FORMAT_LOOP);
    EXPECT_EQ(std::memcmp(s->data, WAVEFORM_TABLE + 5 * 32, 32), 0);
    EXPECT_EQ(voice(0).rate, 750);
    EXPECT_EQ(voice(0).volume, 63);  // 15 x 17 = 255 -> 63 at full master volume

    // Let the voice run, then change only the volume: the loop goes on from
    // where it was instead of restarting.
    int16_t buf[2 * 200];
    audio_mix(buf, 200);
    const uint64_t before = voice(0).position;
    ASSERT_GT(before, 0u);
    reg(0x15, 8);
    wavesound_update();
    EXPECT_EQ(audio_state.channels[0].sample, s);
    EXPECT_EQ(voice(0).position, before);
    EXPECT_EQ(voice(0).volume, 8 * 17 / 4);

    // A new waveform reloads and restarts the loop.
    reg(0x05, 6);
    wavesound_update();
    EXPECT_EQ(wavesound_state.last_waveform[0], 6);
    EXPECT_EQ(voice(0).position, 0u);
    EXPECT_EQ(std::memcmp(audio_state.channels[0].sample->data, WAVEFORM_TABLE + 6 * 32, 32), 0);
}

TEST_F(WaveSound, NothingHappensWhileOffOrUnchanged) {
    open_mixer();
    // Off: writes are stored and marked, the update leaves everything alone.
    set_voice0(1, {0, 0, 1, 0, 0}, 15);
    wavesound_update();
    EXPECT_EQ(wavesound_state.regs_changed, 1);
    EXPECT_EQ(audio_state.channels[0].sample, nullptr);

    wavesound_enable_write(0, 1);
    wavesound_update();
    ASSERT_NE(audio_state.channels[0].sample, nullptr);
    EXPECT_EQ(voice(0).volume, 63);

    // Switching off silences all three voices at rate 1000...
    wavesound_enable_write(0, 0);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(voice(v).volume, 0);
        EXPECT_EQ(voice(v).rate, 1000);
    }
    // ...and switching on again alone brings nothing back until a register
    // changes.
    wavesound_enable_write(0, 0x80);
    wavesound_update();
    EXPECT_EQ(voice(0).volume, 0);
    reg(0x1a, 1);
    wavesound_update();
    EXPECT_EQ(voice(0).volume, 63);
    EXPECT_EQ(voice(0).rate, 750);
}

TEST_F(WaveSound, NoAudioOutputMeansNoVoices) {
    int fm_off = 1;
    ASSERT_EQ(audio_open_from_options(0, 1, args_no_fm, &fm_off), 0);  // "-soundcard 0"
    wavesound_enable_write(0, 1);
    set_voice0(0, {0, 0, 1, 0, 0}, 15);
    wavesound_update();
    EXPECT_EQ(wavesound_state.regs_changed, 1);  // the update did not run
    EXPECT_EQ(audio_state.channels[0].sample, nullptr);
}

// ------------------------------------------------------------ pitch via WAV

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved
};

uint32_t le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool read_wav(const std::string& path, Wav& w) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVEfmt ", 8))
        return false;
    if (le(&b[4], 4) != b.size() - 8 || std::memcmp(&b[36], "data", 4)) return false;
    w.channels = le(&b[22], 2);
    w.rate = le(&b[24], 4);
    w.bits = le(&b[34], 2);
    const uint32_t bytes = le(&b[40], 4);
    if (bytes != b.size() - 44) return false;
    w.samples.resize(bytes / 2);
    for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = static_cast<int16_t>(le(&b[44 + 2 * i], 2));
    return true;
}

// The fundamental of the left channel from its rising zero crossings,
// interpolated between samples.
double pitch_of(const Wav& w) {
    std::vector<double> crossings;
    for (size_t i = 1; i < w.samples.size() / 2; ++i) {
        const double a = w.samples[2 * (i - 1)], b = w.samples[2 * i];
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
    }
    if (crossings.size() < 3) return 0;
    const double periods = static_cast<double>(crossings.size() - 1);
    return w.rate * periods / (crossings.back() - crossings.front());
}

class WaveSoundWav : public WaveSound {
protected:
    std::string path;
    void SetUp() override {
        WaveSound::SetUp();
        path = ::testing::TempDir() + "wavesound_" + std::to_string(getpid()) + ".wav";
        std::remove(path.c_str());
    }
    void TearDown() override {
        std::remove(path.c_str());
        WaveSound::TearDown();
    }
    // Plays `frames` emulated frames into the WAV file with the registers
    // set by `setup`, then reads the file back.
    template <class F>
    Wav record(const char* soundcard, int frames, F setup) {
        std::vector<char*> argv = {const_cast<char*>("mazerec"), const_cast<char*>("-wav"),
                                   const_cast<char*>(path.c_str())};
        int choice = -1;
        if (soundcard) {
            argv.push_back(const_cast<char*>("-soundcard"));
            argv.push_back(const_cast<char*>(soundcard));
            choice = std::atoi(soundcard);
        }
        int fm_off = 1;
        EXPECT_EQ(audio_open_from_options(choice, static_cast<int>(argv.size()), argv.data(), &fm_off), 0);
        wavesound_enable_write(0, 1);
        setup();
        for (int i = 0; i < frames; ++i) {
            wavesound_update();
            audio_update();
        }
        EXPECT_EQ(audio_close(), 0);
        Wav w;
        if (!read_wav(path, w)) w.rate = -1;
        return w;
    }
};

TEST_F(WaveSoundWav, PitchFollowsTheFrequencyRegister) {
    // f x 1500 / 16384 Hz for a few voices and registers; waveform 0 crosses
    // zero upwards once per period.
    struct Case {
        int voice;
        int offset;  // the nibble written
        int nibble;
        int f;
    };
    const Case cases[] = {
        {0, 0x13, 1, 4096},   // 375 Hz
        {0, 0x12, 9, 2304},   // 210.9 Hz
        {1, 0x18, 3, 12288},  // 1125 Hz
        {2, 0x1c, 5, 1280},   // 117.2 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        wavesound_state_reset();
        const Wav w = record(nullptr, 60, [&] {
            reg(0x05 + 5 * c.voice, 0);
            reg(c.offset, c.nibble);
            reg(0x15 + 5 * c.voice, 15);
        });
        ASSERT_EQ(w.rate, 44100);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.bits, 16);
        ASSERT_EQ(w.samples.size(), 60u * 735 * 2);  // one frame is 735 samples
        const double want = c.f * 1500.0 / 16384.0;
        EXPECT_NEAR(pitch_of(w), want, want * 0.002);
        // Centre panning: both sides carry the same signal.
        for (size_t i = 0; i < w.samples.size(); i += 2) ASSERT_EQ(w.samples[i], w.samples[i + 1]);
    }
}

TEST_F(WaveSoundWav, VolumeZeroIsSilent) {
    const Wav w = record(nullptr, 30, [&] {
        reg(0x05, 0);
        reg(0x13, 1);
        reg(0x15, 0);
    });
    ASSERT_EQ(w.rate, 44100);
    ASSERT_EQ(w.samples.size(), 30u * 735 * 2);
    for (int16_t s : w.samples) ASSERT_EQ(s, 0);
}

TEST_F(WaveSoundWav, SoundcardZeroWritesNothing) {
    const Wav w = record("0", 30, [&] {
        reg(0x05, 0);
        reg(0x13, 1);
        reg(0x15, 15);
    });
    EXPECT_EQ(w.rate, -1);  // no file at all
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(audio_sound_enabled());
}

// ------------------------------------------------------------ the program

// The test ROM set with its first bytes replaced by a program that sets
// voice 0 to waveform 0 at f = 4096 (375 Hz), full volume, switches the
// sound on and spins.
const uint8_t kTonePrograms[] = {
    0xf3,              // di
    0x31, 0xf0, 0x4f,  // ld sp,0x4ff0
    0x21, 0x40, 0x50,  // ld hl,0x5040
    0xaf,              // xor a
    0x06, 0x20,        // ld b,32
    0x77,              // loop: ld (hl),a
    0x23,              //       inc hl
    0x10, 0xfc,        //       djnz loop
    0x3e, 0x01,        // ld a,1
    0x32, 0x53, 0x50,  // ld (0x5053),a    frequency nibble 3 of voice 0
    0x3e, 0x0f,        // ld a,15
    0x32, 0x55, 0x50,  // ld (0x5055),a    volume of voice 0
    0x3e, 0x01,        // ld a,1
    0x32, 0x01, 0x50,  // ld (0x5001),a    sound on
    0x18, 0xfe,        // jr $
};

std::string program_path() {
    if (const char* env = std::getenv("MAZEREC_BIN")) return env;
    return std::string(MAZEREC_BINARY_DIR) + "/mazerec";
}

class WaveSoundProgram : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        if (!std::filesystem::exists(program_path())) GTEST_SKIP() << "no program";
        char tmpl[] = "/tmp/mazerec-sound-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(testrom::write_set((dir / "pacman").string()));
        std::fstream rom(dir / "pacman" / "pacman.6e", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(rom.good());
        rom.write(reinterpret_cast<const char*>(kTonePrograms), sizeof kTonePrograms);
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Runs the program headless for 120 frames; returns its exit status and
    // fills `output` with what it printed.
    int run(const std::string& options, std::string& output) {
        const std::string cmd = "cd '" + dir.string() + "' && '" + program_path() +
                                "' pacman -headless -nothrottle -frames 120 " + options +
                                " < /dev/null > out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        std::ifstream f(dir / "out.txt");
        output.assign((std::istreambuf_iterator<char>(f)), {});
        return status;
    }
};

TEST_F(WaveSoundProgram, GameToneLandsInTheWavFile) {
    std::string out;
    ASSERT_EQ(run("-wav tone.wav", out), 0) << out;
    Wav w;
    ASSERT_TRUE(read_wav((dir / "tone.wav").string(), w)) << out;
    EXPECT_GE(w.samples.size(), 100u * 735 * 2);
    EXPECT_NEAR(pitch_of(w), 375.0, 375.0 * 0.002);
    EXPECT_EQ(out.find("audio"), std::string::npos) << out;
}

// The sound file holds the emulated frames only: holding the volume key (a
// wait in which no frame runs) adds nothing to it.
TEST_F(WaveSoundProgram, WaitsAddNothingToTheWavFile) {
    std::string out;
    ASSERT_EQ(run("-wav plain.wav", out), 0) << out;
    std::ofstream(dir / "keys.txt") << "0 ENTER\n0 ENTER\n30 F9 20\n60 F9 5\n";
    ASSERT_EQ(run("-wav held.wav -keys keys.txt", out), 0) << out;
    Wav plain, held;
    ASSERT_TRUE(read_wav((dir / "plain.wav").string(), plain));
    ASSERT_TRUE(read_wav((dir / "held.wav").string(), held));
    EXPECT_EQ(held.samples.size(), plain.samples.size());
}

// A sound file that cannot be written is a failed run, and an absolute path
// given to -wav stays a path.
TEST_F(WaveSoundProgram, UnwritableWavFileFailsTheRun) {
    std::string out;
    std::filesystem::create_directory(dir / "taken");
    EXPECT_NE(run("-wav '" + (dir / "taken").string() + "'", out), 0) << out;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    ASSERT_EQ(run("-wav '" + (dir / "abs.wav").string() + "'", out), 0) << out;
    EXPECT_TRUE(std::filesystem::exists(dir / "abs.wav"));
}

TEST_F(WaveSoundProgram, SoundcardZeroAndNoDevice) {
    std::string out;
    ASSERT_EQ(run("-wav tone.wav -soundcard 0", out), 0) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "tone.wav"));
    EXPECT_EQ(out.find("Silence"), std::string::npos) << out;

    // Neither a live device nor "-wav": said once, and the game runs.
    ASSERT_EQ(run("", out), 0) << out;
    const std::string line = "No audio device found: running with Silence\n";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
}

}  // namespace
