// The audio mixer: device choice and its menu, opening and its failures,
// channels and sample records, the volume arithmetic, mixing, the WAV file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/fm.h"
#include "support/args.h"
#include "support/full_disk.h"
#include "support/process.h"
#include "support/testrom.h"

namespace {

// A live device that records what it was given.
struct Capture {
    int opens = 0, closes = 0, open_rate = 0;
    int open_result = 0;
    int usable = 1;
    int room = -1;  // -1: paced by frames
    std::vector<int16_t> frames;
};
Capture cap;
int cap_probe() { return cap.usable; }
int cap_open(int rate) {
    ++cap.opens;
    cap.open_rate = rate;
    return cap.open_result;
}
int cap_room() { return cap.room; }
void cap_write(const int16_t* f, int n) { cap.frames.insert(cap.frames.end(), f, f + 2 * n); }
int cap_close() {
    ++cap.closes;
    return 0;
}
const AudioDevice kCapture = {"Test Card", cap_probe, cap_open, nullptr, cap_write, cap_close};
const AudioDevice kCaptureRoom = {"Test Card", cap_probe, cap_open, cap_room, cap_write, cap_close};

std::string slurp(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

class Audio : public ::testing::Test {
protected:
    FILE* in = nullptr;
    FILE* out = nullptr;
    void SetUp() override {
        platform_set_backend(nullptr);
        audio_state_reset();
        fm_state_reset();
        cap = Capture{};
        out = std::tmpfile();
        audio_state.console_out = out;
    }
    void TearDown() override {
        audio_state_reset();
        platform_set_backend(nullptr);
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
    void console_input(const char* text) {
        in = std::tmpfile();
        std::fputs(text, in);
        std::rewind(in);
        audio_state.console_in = in;
    }
    int open(int choice, std::vector<std::string> words = {}) {
        Args a(std::move(words));
        int fm_off = 1;
        return audio_open_from_options(choice, a.argc(), a.argv(), &fm_off);
    }
    std::string printed() { return slurp(out); }
    static const MixVoice& voice(int ch) { return audio_state.voices[audio_state.channels[ch].voice]; }
};

const int8_t kRamp[32] = {0,  8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,   104,  112,  120,
                          -8, -16, -24, -32, -40, -48, -56, -64, -72, -80, -88, -96, -104, -112, -120, -128};

// ------------------------------------------------------------ device choice

TEST_F(Audio, MenuListsUsableDevicesAndTakesOneKey) {
    audio_register_live_device(&kCapture);
    console_input("1");
    ASSERT_EQ(open(-1), 0);
    EXPECT_EQ(printed(),
              "\nSelect the audio device:\n(if you have an AWE 32, choose Sound Blaster for a more "
              "faithful emulation)\n"
              "   0. Silence\n"
              "   1. Test Card\n"
              "\n");
    EXPECT_TRUE(audio_sound_enabled());
    EXPECT_EQ(audio_state.device, AUDIO_DEVICE_LIVE);
    EXPECT_EQ(cap.opens, 1);
    EXPECT_EQ(cap.open_rate, 44100);
}

TEST_F(Audio, MenuChoices) {
    struct Case {
        const char* input;
        int result;
        int enabled;
        const char* tail;  // what follows the menu
    } cases[] = {
        {"", 0, 0, ""},   // no input at all: Silence
        {"0", 0, 0, ""},  // Silence chosen
        {"1\n", 0, 1, ""},
        {"2", 1, 0, "audio initialization failed\n"},  // WAV without "-wav"
        {"x", 1, 0, "audio initialization failed\n"},  // not a device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        audio_state_reset();
        audio_register_live_device(&kCapture);
        if (in) std::fclose(in);
        console_input(c.input);
        std::fclose(out);
        out = std::tmpfile();
        audio_state.console_out = out;
        EXPECT_EQ(open(-1), c.result);
        EXPECT_EQ(audio_sound_enabled(), c.enabled);
        const std::string p = printed();
        ASSERT_GE(p.size(), std::strlen(c.tail));
        EXPECT_EQ(p.substr(p.size() - std::strlen(c.tail)), c.tail);
    }
}

TEST_F(Audio, NoDeviceAtAllRunsWithSilenceAndSaysSoOnce) {
    // Nothing registered and no working backend stream: no menu, one line.
    cap.usable = 0;
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(-1), 0);
    EXPECT_EQ(printed(), "No audio device found: running with Silence\n");
    EXPECT_FALSE(audio_sound_enabled());
    EXPECT_EQ(cap.opens, 0);
}

TEST_F(Audio, BackendStreamServesAsLiveOutputWhenItOpens) {
    // No live device registered: the backend's stream is device 1 when a
    // trial open succeeds, and absent when it fails (as headless).
    static int opens_ok = 1, frames = 0;
    PlatformBackend b{};
    b.name = "test";
    b.audio_open = [](int) { return opens_ok ? 0 : 1; };
    b.audio_room = [] { return 50; };
    b.audio_write = [](const int16_t*, int n) { frames += n; };
    b.audio_close = [] {};
    platform_set_backend(&b);
    console_input("1");
    ASSERT_EQ(open(-1), 0);
    EXPECT_NE(printed().find("   1. Audio stream\n"), std::string::npos);
    audio_update();
    EXPECT_EQ(frames, 50);
    audio_close();

    opens_ok = 0;
    std::rewind(out);
    ASSERT_EQ(open(-1), 0);
    EXPECT_EQ(printed().substr(0, 44), "No audio device found: running with Silence\n");
    EXPECT_FALSE(audio_sound_enabled());
}

TEST_F(Audio, SoundcardZeroTouchesNothing) {
    audio_register_live_device(&kCapture);
    setenv("BLASTER", "A220 I5 D1 T4", 1);
    Args a({"-soundcard", "0"});
    int fm_off = 0;
    ASSERT_EQ(audio_open_from_options(0, a.argc(), a.argv(), &fm_off), 0);
    unsetenv("BLASTER");
    EXPECT_FALSE(audio_sound_enabled());
    audio_play_waveform(0, kRamp, 32, 22050, 255, 1);
    audio_adjust_voice(0, 1000, 255);
    audio_set_master_volume(50);
    audio_update();
    EXPECT_EQ(audio_close(), 0);
    EXPECT_EQ(audio_state.channels[0].sample, nullptr);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(cap.opens, 0);
    EXPECT_TRUE(cap.frames.empty());
    EXPECT_EQ(fm_state.op_count, 0);
    EXPECT_EQ(fm_off, 0);
}

TEST_F(Audio, OpenFailures) {
    // A device that cannot be opened, or a number that names none.
    cap.open_result = 1;
    audio_register_live_device(&kCapture);
    EXPECT_EQ(open(AUDIO_DEVICE_LIVE), 1);
    EXPECT_EQ(open(7), 1);
    EXPECT_EQ(open(-3), 1);
    EXPECT_EQ(printed(),
              "the Test Card device cannot be opened\naudio initialization failed\n"
              "there is no audio device 7 (the devices are 0 to 2)\naudio initialization failed\n"
              "there is no audio device -3 (the devices are 0 to 2)\naudio initialization failed\n");
    EXPECT_FALSE(audio_sound_enabled());

    // A voice that cannot be created: the device is closed again.
    cap.open_result = 0;
    audio_state.voices[AUDIO_CHANNELS - 1].in_use = 1;  // taken by someone else
    std::rewind(out);
    EXPECT_EQ(open(AUDIO_DEVICE_LIVE), 1);
    EXPECT_NE(printed().find("voice #15 creation failed\n"), std::string::npos);
    EXPECT_FALSE(audio_sound_enabled());
    EXPECT_EQ(cap.closes, 1);
    audio_state.voices[AUDIO_CHANNELS - 1] = MixVoice{};
}

TEST_F(Audio, SixteenCentredVoicesAndFmAfterThem) {
    audio_register_live_device(&kCapture);
    setenv("BLASTER", "A240 I7 D1 H5 P330 T6", 1);
    Args a({});
    int fm_off = 0;
    ASSERT_EQ(audio_open_from_options(AUDIO_DEVICE_LIVE, a.argc(), a.argv(), &fm_off), 0);
    unsetenv("BLASTER");
    for (int c = 0; c < AUDIO_CHANNELS; ++c) {
        ASSERT_GE(audio_state.channels[c].voice, 0);
        EXPECT_EQ(voice(c).pan, AUDIO_CENTRE_PAN);
        EXPECT_EQ(audio_state.channels[c].sample, nullptr);
    }
    EXPECT_TRUE(fm_state.in_use);
    EXPECT_EQ(fm_state.base_port, 0x240);
    const int after_init = fm_state.op_count;
    // Closing silences the FM chip before releasing the voices.
    audio_play_waveform(3, kRamp, 32, 1000, 100, 1);
    EXPECT_EQ(audio_close(), 0);
    EXPECT_EQ(fm_state.op_count, after_init + 512 * 13);
    EXPECT_FALSE(fm_state.in_use);
    EXPECT_EQ(audio_state.channels[3].sample, nullptr);
    EXPECT_EQ(audio_state.channels[3].voice, -1);
    EXPECT_EQ(cap.closes, 1);
}

// ------------------------------------------------------------ channels

TEST_F(Audio, SampleRecordsAreReusedWhileTheLengthStays) {
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE), 0);
    int8_t other[32];
    for (int i = 0; i < 32; ++i) other[i] = static_cast<int8_t>(-kRamp[i] / 2);

    audio_play_waveform(2, kRamp, 32, 11025, 255, 1);
    AudioSample* first = audio_state.channels[2].sample;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->length, 32);
    EXPECT_EQ(first->loop_start, 0);
    EXPECT_EQ(first->loop_end, 32);
    EXPECT_EQ(first->rate, 44100);
    EXPECT_EQ(first->format, AUDIO_FORMAT_LOOP);
    int16_t buf[2 * 100];
    audio_mix(buf, 100);
    EXPECT_GT(voice(2).position, 0u);

    // Same length: same record, new data, restarted from the first sample.
    audio_play_waveform(2, other, 32, 11025, 255, 0);
    EXPECT_EQ(audio_state.channels[2].sample, first);
    EXPECT_EQ(first->format, 0);
    EXPECT_EQ(voice(2).position, 0u);
    EXPECT_EQ(std::memcmp(first->data, other, 32), 0);

    // Another length: a new record of that length.
    audio_play_waveform(2, kRamp, 16, 11025, 255, 1);
    ASSERT_NE(audio_state.channels[2].sample, nullptr);
    EXPECT_EQ(audio_state.channels[2].sample->length, 16);
    EXPECT_EQ(audio_state.channels[2].sample->loop_end, 16);

    // Channels outside 0..15 are ignored.
    audio_play_waveform(16, kRamp, 32, 11025, 255, 1);
    audio_play_waveform(-1, kRamp, 32, 11025, 255, 1);
    audio_adjust_voice(16, 1, 1);
}

TEST_F(Audio, VolumeArithmetic) {
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE), 0);
    // volume x master / 400 when set; base (volume / 4) x master / 100 after
    // a master change.
    struct Case {
        int master_before;  // master when the volume is set
        int volume;
        int set_gives;
        int master_after;
        int change_gives;
    } cases[] = {
        {100, 255, 63, 0, 0}, {0, 255, 0, 100, 63}, {50, 255, 31, 50, 31},   {100, 255, 63, 50, 31},
        {75, 128, 24, 25, 8}, {100, 3, 0, 100, 0},  {100, 100, 25, 100, 25}, {33, 200, 16, 66, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        audio_set_master_volume(c.master_before);
        audio_play_waveform(0, kRamp, 32, 8000, c.volume, 1);
        audio_adjust_voice(1, 8000, c.volume);
        EXPECT_EQ(voice(0).volume, c.set_gives);
        EXPECT_EQ(voice(1).volume, c.set_gives);
        EXPECT_EQ(audio_state.channels[0].base_volume, c.volume / 4);
        audio_set_master_volume(c.master_after);
        EXPECT_EQ(voice(0).volume, c.change_gives);
        EXPECT_EQ(voice(1).volume, c.change_gives);
    }
    // Master 0 silences every channel, 100 brings 255 back to 63.
    audio_set_master_volume(100);
    for (int ch = 0; ch < AUDIO_CHANNELS; ++ch) audio_adjust_voice(ch, 8000, 255);
    audio_set_master_volume(0);
    for (int ch = 0; ch < AUDIO_CHANNELS; ++ch) EXPECT_EQ(voice(ch).volume, 0);
    audio_set_master_volume(100);
    for (int ch = 0; ch < AUDIO_CHANNELS; ++ch) EXPECT_EQ(voice(ch).volume, 63);
}

TEST_F(Audio, MasterVolumeIsKeptAcrossOpenings) {
    audio_set_master_volume(25);
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE), 0);
    audio_adjust_voice(0, 8000, 255);
    EXPECT_EQ(voice(0).volume, 255 * 25 / 400);
}

// ------------------------------------------------------------ mixing

TEST_F(Audio, MixLoopsAtTheRateAndStopsOneShots) {
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE), 0);
    // At rate 44100 one sample per output frame: the loop comes back after 32.
    audio_play_waveform(0, kRamp, 32, 44100, 255, 1);
    std::vector<int16_t> buf(2 * 96);
    audio_mix(buf.data(), 96);
    // Full volume, centre: the same gain on both sides, a third of the
    // range per voice (room for the board's three).
    const double gain = 32767.0 / (128 * 3);
    for (int i = 0; i < 96; ++i) {
        ASSERT_NEAR(buf[2 * i], kRamp[i % 32] * gain, 1.0) << i;
        ASSERT_EQ(buf[2 * i + 1], buf[2 * i]) << i;
    }
    // Half the rate holds each sample for two frames; a one-shot ends.
    audio_play_waveform(0, kRamp, 32, 22050, 255, 0);
    audio_mix(buf.data(), 96);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(buf[2 * i], kRamp[i / 2] * gain, 1.0) << i;
    for (int i = 64; i < 96; ++i) ASSERT_EQ(buf[2 * i], 0) << i;
    EXPECT_FALSE(voice(0).playing);

    // Several loud voices clip instead of wrapping around.
    const int8_t loud[4] = {127, 127, 127, 127};
    for (int ch = 0; ch < AUDIO_CHANNELS; ++ch) audio_play_waveform(ch, loud, 4, 44100, 255, 1);
    audio_mix(buf.data(), 8);
    EXPECT_EQ(buf[0], 32767);
}

TEST_F(Audio, UpdateHandsOverOneFrameOfSoundOrWhatTheDeviceWants) {
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE), 0);
    for (int i = 0; i < 10; ++i) audio_update();
    EXPECT_EQ(cap.frames.size(), 10u * 735 * 2);
    audio_close();

    cap = Capture{};
    cap.room = 100;
    audio_register_live_device(&kCaptureRoom);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE), 0);
    audio_update();
    audio_update();
    EXPECT_EQ(cap.frames.size(), 2u * 100 * 2);
    cap.room = 0;  // full: nothing mixed
    audio_update();
    EXPECT_EQ(cap.frames.size(), 2u * 100 * 2);
}

// ------------------------------------------------------------ WAV file

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

int files_in(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

class AudioWav : public Audio {
protected:
    std::string dir, path;
    void SetUp() override {
        Audio::SetUp();
        dir = ::testing::TempDir() + "audio_wav_" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        path = dir + "/out.wav";
        std::remove(path.c_str());
    }
    void clear_printed() {
        std::fclose(out);
        out = std::tmpfile();
        audio_state.console_out = out;
    }
    void TearDown() override {
        Audio::TearDown();
        std::string cmd = "rm -rf '" + dir + "'";
        std::system(cmd.c_str());
    }
};

TEST_F(AudioWav, WavOptionChoosesTheWriterAndTheFileIsWrittenWhole) {
    {
        std::ofstream old(path, std::ios::binary);
        old << "old contents";
    }
    ASSERT_EQ(open(-1, {"-wav", path}), 0);
    EXPECT_EQ(audio_state.device, AUDIO_DEVICE_WAV);
    EXPECT_EQ(printed(), "");  // no menu
    audio_play_waveform(0, kRamp, 32, 44100, 255, 1);
    for (int i = 0; i < 3; ++i) audio_update();
    // Until the audio closes, the old file stays as it was.
    EXPECT_EQ(read_file(path), "old contents");
    EXPECT_EQ(audio_close(), 0);
    const std::string w = read_file(path);
    ASSERT_EQ(w.size(), 44u + 3 * 735 * 4);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(w.substr(36, 4), "data");
    // Every field of the header, little-endian: 16-bit stereo PCM at 44100 Hz.
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(w[at + static_cast<size_t>(i)]);
        return v;
    };
    const struct {
        const char* field;
        size_t at;
        int bytes;
        uint32_t value;
    } fields[] = {
        {"RIFF size", 4, 4, static_cast<uint32_t>(w.size() - 8)},
        {"format chunk size", 16, 4, 16},
        {"format (PCM)", 20, 2, 1},
        {"channels", 22, 2, 2},
        {"sample rate", 24, 4, 44100},
        {"bytes per second", 28, 4, 176400},
        {"block align", 32, 2, 4},
        {"bits per sample", 34, 2, 16},
        {"data size", 40, 4, 3 * 735 * 4},
    };
    for (const auto& f : fields) EXPECT_EQ(le(f.at, f.bytes), f.value) << f.field;
    // First frames: the ramp, little-endian, left then right.
    const int16_t s1 = static_cast<int16_t>(uint8_t(w[48]) | uint8_t(w[49]) << 8);
    EXPECT_NEAR(s1, kRamp[1] * 32767.0 / (128 * 3), 1.0);
    EXPECT_EQ(files_in(dir), 1) << "no temporary file is left";
}

// The board's three voices all loud at once: the file holds them inside
// the 16-bit range, each at its own level.
TEST_F(AudioWav, ThreeFullVoicesStayInsideTheRangeAtTheirLevels) {
    // A square wave at the 8-bit extremes, as loud as a voice gets.
    int8_t square[32];
    for (int i = 0; i < 32; ++i) square[i] = i < 16 ? 127 : -128;
    struct Case {
        const char* what;
        int volumes[3];  // 0 = the channel stays silent
    } cases[] = {
        {"one", {255, 0, 0}},
        {"two", {255, 255, 0}},
        {"three", {255, 255, 255}},
        {"three, one at half volume", {255, 255, 128}},
    };
    std::vector<std::pair<int, int>> peaks;  // lowest and highest sample
    for (const Case& c : cases) {
        ASSERT_EQ(open(-1, {"-wav", path}), 0) << c.what;
        for (int ch = 0; ch < 3; ++ch)
            if (c.volumes[ch]) audio_play_waveform(ch, square, 32, 8000, c.volumes[ch], 1);
        for (int f = 0; f < 10; ++f) audio_update();
        ASSERT_EQ(audio_close(), 0) << c.what;
        const std::string w = read_file(path);
        ASSERT_EQ(w.size(), 44u + 10 * 735 * 4) << c.what;
        int lo = 0, hi = 0, pinned = 0;
        for (size_t at = 44; at + 1 < w.size(); at += 2) {
            const int v = static_cast<int16_t>(uint8_t(w[at]) | uint8_t(w[at + 1]) << 8);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            pinned += v == 32767 || v == -32768;
        }
        EXPECT_EQ(pinned, 0) << c.what;
        peaks.emplace_back(lo, hi);
    }
    // Each voice adds its own level: two and three identical voices are two
    // and three times one, and a voice at half volume adds half as much.
    const auto [lo1, hi1] = peaks[0];
    EXPECT_GT(hi1, 10000);
    EXPECT_NEAR(peaks[1].second, 2 * hi1, 2);
    EXPECT_NEAR(peaks[1].first, 2 * lo1, 2);
    EXPECT_NEAR(peaks[2].second, 3 * hi1, 3);
    EXPECT_NEAR(peaks[2].first, 3 * lo1, 3);
    EXPECT_NEAR(peaks[3].second, 2 * hi1 + hi1 * 32 / 63, 3);  // volume 128: 32 of 63
}

TEST_F(AudioWav, ExplicitSoundcardWinsOverWav) {
    audio_register_live_device(&kCapture);
    ASSERT_EQ(open(AUDIO_DEVICE_LIVE, {"-wav", path, "-soundcard", "1"}), 0);
    EXPECT_EQ(audio_state.device, AUDIO_DEVICE_LIVE);
    audio_close();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // "-soundcard 2" with "-wav": the writer, chosen by number.
    ASSERT_EQ(open(AUDIO_DEVICE_WAV, {"-soundcard", "2", "-wav", path}), 0);
    EXPECT_EQ(audio_state.device, AUDIO_DEVICE_WAV);
    audio_update();
    EXPECT_EQ(audio_close(), 0);
    EXPECT_EQ(read_file(path).size(), 44u + 735 * 4);
}

TEST_F(AudioWav, FailuresAreReportedAndKeepTheOldFile) {
    // A folder that does not exist: the device cannot be opened.
    EXPECT_EQ(open(-1, {"-wav", dir + "/missing/out.wav"}), 1);
    EXPECT_EQ(printed(), "unable to create the sound file " + dir +
                             "/missing/out.wav: No such file or directory\naudio initialization failed\n");
    // A name longer than the writer keeps is refused rather than cut short
    // (cut at 1023 characters this one would name dir/out).
    std::string longer = dir + "/";
    if ((1020 - longer.size()) % 2) longer += "/";
    while (longer.size() < 1020) longer += "./";
    clear_printed();
    EXPECT_EQ(open(-1, {"-wav", longer + "out.wav"}), 1);
    EXPECT_EQ(printed(), "the sound file name is longer than 1023 bytes\naudio initialization failed\n");
    EXPECT_NE(access((dir + "/out").c_str(), F_OK), 0);

    // A disk that fills up while writing: closing says so, the old file stays.
    {
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    ASSERT_EQ(open(-1, {"-wav", path}), 0);
    int rc;
    {
        FileSizeLimit limit(20000);
        for (int i = 0; i < 20; ++i) audio_update();
        ::testing::internal::CaptureStderr();
        rc = audio_close();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(files_in(dir), 1) << "no temporary file is left";
}

TEST_F(AudioWav, TheDeviceMessagesSayWhatIsWrong) {
    // The WAV device chosen by number without a file to write.
    EXPECT_EQ(open(AUDIO_DEVICE_WAV, {"-soundcard", "2"}), 1);
    EXPECT_EQ(printed(), "the WAV device needs -wav FILE\naudio initialization failed\n");
    // No sound asked for, but a sound file named: it is not written, and we say so.
    clear_printed();
    EXPECT_EQ(open(AUDIO_DEVICE_SILENCE, {"-soundcard", "0", "-wav", path}), 0);
    EXPECT_EQ(printed(), "-wav " + path + ": nothing is written with -soundcard 0\n");
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // A folder the program may not write into (root may write anywhere).
    if (geteuid() != 0) {
        const std::string ro = dir + "/ro";
        ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
        clear_printed();
        EXPECT_EQ(open(-1, {"-wav", ro + "/x.wav"}), 1);
        EXPECT_EQ(printed(), "unable to create the sound file " + ro +
                                 "/x.wav: Permission denied\naudio initialization failed\n");
    }
}

TEST_F(AudioWav, LinksAreWrittenThroughAndUserFilesKept) {
    // A leftover of the old fixed temporary name, linked to a user's file,
    // and a target that is itself a link to a file in another folder.
    const std::string user = dir + "/user.txt", real = dir + "/music/real.wav";
    ASSERT_EQ(mkdir((dir + "/music").c_str(), 0755), 0);
    std::ofstream(user) << "precious";
    ASSERT_EQ(symlink(user.c_str(), (path + ".part").c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
    ASSERT_EQ(open(-1, {"-wav", path}), 0);
    audio_update();
    EXPECT_EQ(audio_close(), 0);
    EXPECT_EQ(read_file(user), "precious");
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(read_file(real).size(), 44u + 735 * 4);
    EXPECT_EQ(files_in(dir + "/music"), 1);
}

// The reader is there before the sound file is opened, and the writing runs
// in a child with a one-second alarm: a wrong way (the FIFO replaced by a
// file, opened for reading) fails at once instead of blocking the test.
TEST_F(AudioWav, AFifoIsStreamedInto) {
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(1);
        if (open(-1, {"-wav", fifo}) != 0) _exit(3);
        for (int i = 0; i < 2; ++i) audio_update();
        _exit(audio_close() == 0 ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the sound file blocked" : "the sound file failed");
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(reader);
    ASSERT_EQ(got.size(), 44u + 2 * 735 * 4);
    EXPECT_EQ(got.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<uint8_t>(got[40]) & static_cast<uint8_t>(got[43]), 0xff)
        << "a stream's header gives the largest size";
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

// ------------------------------------------------------------ live output

// The program in a real X server with Allegro's sound going to an ALSA file
// sink: a Z80 tone program's voice reaches the sound output at its pitch.
// Without Xvfb, xdotool or the program the test skips.
namespace live {

using proc::have;
using proc::run;
using proc::spawn;

bool wait_for(const std::function<bool()>& done, int ms) {
    return proc::wait_for(done, std::chrono::milliseconds(ms));
}
int reap(pid_t pid, int ms) { return proc::reap(pid, std::chrono::milliseconds(ms)); }

// Voice 0 at f = 4096 (375 Hz), waveform 0, full volume, sound on, spin.
const uint8_t kToneProgram[] = {0xf3, 0x31, 0xf0, 0x4f, 0x21, 0x40, 0x50, 0xaf, 0x06, 0x20, 0x77,
                                0x23, 0x10, 0xfc, 0x3e, 0x01, 0x32, 0x53, 0x50, 0x3e, 0x0f, 0x32,
                                0x55, 0x50, 0x3e, 0x01, 0x32, 0x01, 0x50, 0x18, 0xfe};

class LiveSound : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string display, bin;
    proc::Xvfb xvfb;
    pid_t program = -1;

    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        const char* b = std::getenv("MAZEREC_BIN");
        if (!b || access(b, X_OK) != 0) GTEST_SKIP() << "MAZEREC_BIN is not set to the program";
        bin = b;
        char tmpl[] = "/tmp/mazerec-live-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(testrom::write_set((dir / "pacman").string()));
        std::fstream rom(dir / "pacman" / "pacman.6e", std::ios::in | std::ios::out | std::ios::binary);
        rom.write(reinterpret_cast<const char*>(kToneProgram), sizeof kToneProgram);
        rom.close();
        // ALSA's default device: a file of raw frames, taken as fast as
        // they come.
        std::ofstream(dir / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                         << (dir / "out.raw").string() << "\"\n  format \"raw\"\n}\n";
        ASSERT_TRUE(xvfb.start((dir / "xvfb.log").string())) << "Xvfb did not start";
        display = xvfb.display();
    }
    void TearDown() override {
        if (program > 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
        xvfb.stop();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::string x(const std::string& cmd) { return run("DISPLAY=" + display + " timeout 20 " + cmd); }
    // Frames of the sink's file so far whose left sample is not silence.
    long sounding_frames() {
        std::ifstream f(dir / "out.raw", std::ios::binary);
        std::vector<unsigned char> raw((std::istreambuf_iterator<char>(f)), {});
        long n = 0;
        for (size_t i = 0; i + 3 < raw.size(); i += 4)
            n += std::abs((raw[i] | raw[i + 1] << 8) - 32768) > 100;
        return n;
    }
    std::string output() {
        std::ifstream f(dir / "out.txt");
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Waits for the program's window to show and gives it the keyboard.
    void focus_window() {
        std::string win;
        ASSERT_TRUE(wait_for(
            [&] {
                win = x("xdotool search --name '^Mazerec - ' 2>/dev/null");
                return !win.empty();
            },
            15000))
            << output();
        win = win.substr(0, win.find('\n'));
        ASSERT_TRUE(wait_for([&] { return x("xwininfo -id " + win).find("IsViewable") != std::string::npos; },
                             15000));
        x("xdotool windowfocus --sync " + win + " mousemove 1000 760");
    }
    void key(const std::string& name) {
        x("xdotool keydown " + name);
        usleep(120 * 1000);
        x("xdotool keyup " + name);
    }
};

// Without a sound card, the program says so in its one line; the sound
// library's own complaints ("ALSA lib ... cannot find card") stay away from
// the terminal.
TEST_F(LiveSound, NoCardGivesOneLineAndNoLibraryChatter) {
    // ALSA's own configuration, looking for a card that is not there.
    std::filesystem::remove(dir / ".asoundrc");
    program =
        spawn({bin, "pacman"}, dir.string(), (dir / "out.txt").string(),
              {"DISPLAY=" + display, "HOME=" + dir.string(), "ALSA_CARD=7", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(program, 0);
    ASSERT_NO_FATAL_FAILURE(focus_window());
    // Esc at the notice: nothing runs. (The notice waits for Esc's release,
    // so it is pressed anew, not held, should a press go unseen.)
    int status = -1;
    for (int i = 0; i < 3 && status < 0; ++i) {
        key("Escape");
        int raw = 0;
        if (wait_for([&] { return waitpid(program, &raw, WNOHANG) == program; }, 20000))
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    if (status < 0) status = reap(program, 0);
    EXPECT_EQ(status, 0) << output();
    program = -1;
    const std::string out = output();
    EXPECT_NE(out.find("No audio device found: running with Silence\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ALSA"), std::string::npos) << out;
}

TEST_F(LiveSound, ToneReachesAlsa) {
    // Allegro loads its sound driver as a module and unloads it before the
    // leak check, so what the module keeps shows up without a name that a
    // suppression could match: the sanitizer build skips the leak check here
    // (the window tests check the program's own memory).
    program = spawn({bin, "pacman", "-soundcard", "1"}, dir.string(), (dir / "out.txt").string(),
                    {"DISPLAY=" + display, "HOME=" + dir.string(), "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(program, 0);
    ASSERT_NO_FATAL_FAILURE(focus_window());
    // Return passes the notice and the credits (and does nothing in the
    // game): press it until half a second of tone has come out.
    const bool heard = wait_for(
        [&] {
            key("Return");
            usleep(200 * 1000);
            return sounding_frames() > 22050;
        },
        20000);
    x("xdotool keydown Escape");
    EXPECT_EQ(reap(program, 60000), 0) << output();
    x("xdotool keyup Escape");
    program = -1;
    ASSERT_TRUE(heard) << output();
    EXPECT_EQ(output().find("audio initialization failed"), std::string::npos) << output();

    // Unsigned 16-bit stereo; the left side is measured. Silence fills the gaps while the program is
    // not producing; within the tone the rising zero crossings come every
    // 44100 / 375 = 117.6 frames.
    std::ifstream f(dir / "out.raw", std::ios::binary);
    std::vector<unsigned char> raw((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(raw.size(), 44100u * 4) << output();
    std::vector<int> left;
    for (size_t i = 0; i + 3 < raw.size(); i += 4) {
        left.push_back((raw[i] | raw[i + 1] << 8) - 32768);
    }
    long sum = 0, count = 0;
    long last = -1;
    for (size_t i = 1; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (last >= 0 && long(i) - last < 200) {
                sum += long(i) - last;
                ++count;
            }
            last = long(i);
        }
    ASSERT_GT(count, 100) << "no tone in the output";
    // One voice stays well inside the range, around the silent middle.
    for (size_t i = 0; i < left.size(); ++i) ASSERT_LT(std::abs(left[i]), 12000) << i;
    EXPECT_NEAR(44100.0 * count / sum, 375.0, 375.0 * 0.01);
}

}  // namespace live
