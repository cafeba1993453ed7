// Audio output: a small mixer with a device list, 16 channels each looping
// (or playing once) a signed 8-bit sample at a settable rate, with volumes
// 0..63 at full master volume and centre panning, mixed to interleaved
// stereo signed 16-bit at 44100 Hz and handed to one output device.
//
// Devices (fixed numbers, as "-soundcard N" and the device menu use them):
//   0  "Silence"        no sound at all: sound_enabled becomes 0
//   1  live output      Allegro's audio stream when the program registered it
//                       (allegro_audio_register), else the platform backend's
//                       audio stream when the backend has one; listed only
//                       when it can be opened on this machine
//   2  "WAV file"       writes the mix to the file named by "-wav FILE"
//                       (written whole: a temporary file beside it, renamed
//                       over the target when the audio closes); listed only
//                       with "-wav"
//
// How platform_init / platform_exit use this (start-up step 2, shutdown):
//
//   // after option parsing; `choice` is the "-soundcard" value (-1 = ask)
//   if (audio_open_from_options(choice, argc, argv, &platform_options.fm_disabled))
//       return 1;                      // message already printed
//   platform_options.sound_enabled = audio_sound_enabled();
//   ...
//   // platform_exit:
//   audio_close();                     // silences FM first, frees everything
//
// audio_open_from_options does the whole step: the device menu when asked,
// opening the device at 44100 Hz, the 16 voices with centre panning, then
// the FM chip from "BLASTER" (platform/fm.h) unless *fm_disabled is set.
// "-wav FILE" without "-soundcard" selects device 2 without asking.
//
// Everything here is a no-op while no device is open (sound_enabled 0).
// Nothing allocates per frame: sample records are made when a channel first
// plays a sample of a new length, the mix buffers are fixed.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int AUDIO_CHANNELS = 16;
constexpr int AUDIO_MIX_RATE = 44100;
constexpr int AUDIO_MAX_VOLUME = 63;   // voice volume scale
constexpr int AUDIO_CENTRE_PAN = 128;  // 0 = left, 255 = right
constexpr int AUDIO_FORMAT_LOOP = 0x10;
// Headroom: the mix leaves room for this many voices at full volume and
// centre panning sounding at once (the Pac-Man board's three voices) before
// a sample reaches the ends of the 16-bit range; beyond that it saturates.
constexpr int AUDIO_MIX_VOICES = 3;

constexpr int AUDIO_DEVICE_SILENCE = 0;
constexpr int AUDIO_DEVICE_LIVE = 1;
constexpr int AUDIO_DEVICE_WAV = 2;
constexpr int AUDIO_DEVICE_COUNT = 3;

// An output device. Frames are interleaved stereo signed 16-bit samples.
struct AudioDevice {
    const char* name;  // the product name the device menu shows
    // Nonzero when the device can be used on this machine (its capabilities
    // can be read). Null: always.
    int (*probe)();
    // 0 on success.
    int (*open)(int rate);
    // How many frames the device wants now. Null: the device takes exactly
    // one emulated frame's worth (44100 / frame rate) per audio_update, so
    // its output follows emulated time (the WAV writer).
    int (*room)();
    void (*write)(const int16_t* frames, int count);
    // Returns 0 when everything written was delivered (the WAV writer
    // reports a failed write or rename here).
    int (*close)();
};

// The live output device (device 1). allegro_audio_register() calls this.
void audio_register_live_device(const AudioDevice* device);

// A sample record: made and owned by the program; `data` belongs to the
// mixer (allocated when the sample is created, freed when destroyed).
struct AudioSample {
    int8_t* data;
    int length;      // bytes
    int loop_start;  // 0
    int loop_end;    // length
    int rate;        // default rate 44100
    int format;      // AUDIO_FORMAT_LOOP or 0; 8-bit signed mono
};

struct AudioChannel {
    int voice = -1;                 // the mixer voice, -1 while none
    AudioSample* sample = nullptr;  // none until first use
    int base_volume = 0;            // volume / 4 of the last volume set (0..63)
};

// One mixer voice.
struct MixVoice {
    int in_use = 0;
    const AudioSample* sample = nullptr;
    int playing = 0;
    uint64_t position = 0;  // 32.32 fixed point, in samples
    uint64_t step = 0;      // rate / mix rate, 32.32
    int rate = 0;
    int volume = 0;  // 0..63
    int pan = 0;     // 0..255
};

struct AudioState {
    AudioChannel channels[AUDIO_CHANNELS];
    MixVoice voices[AUDIO_CHANNELS];
    int master_volume = 100;  // percent 0..100; persists between games
    int enabled = 0;          // a device is open and sound is in use
    int device = -1;          // number of the open device, -1 none
    const AudioDevice* device_ops = nullptr;
    const AudioDevice* live_device = nullptr;  // registered live output, or null
    char wav_path[1024] = "";                  // "-wav FILE", empty when not given
    // The console for the device menu (null: stdin / stdout).
    FILE* console_in = nullptr;
    FILE* console_out = nullptr;
    // Frames owed to a paced device, in 1/frame_rate units of a frame.
    long frame_remainder = 0;
    long frames_mixed = 0;              // total frames handed to the device since open
    int voices_open = 0;                // 16 voices opened
    int mix_voices = AUDIO_MIX_VOICES;  // full voices the mix has room for
};
extern AudioState audio_state;

// Closes whatever is open and returns to the program-start state (master
// volume 100, no device, no live device registered, console = stdin/stdout).
void audio_state_reset();

// Start-up step (see above). `choice`: -1 ask, 0 no sound, N device N.
// Returns 0 (sound on or off, see audio_sound_enabled) or 1 after printing
// "audio initialization failed\n", "voices initialization failed\n" or
// "voice #%d creation failed\n".
int audio_open_from_options(int choice, int argc, char** argv, int* fm_disabled);

// Shutdown step: FM silenced (when in use), every voice stopped and
// destroyed with its sample, the voices and the device closed. Returns the
// device's close status (0 = all written).
int audio_close();

// 1 while a device is open (what PlatformOptions.sound_enabled mirrors).
int audio_sound_enabled();

// Load `length` signed 8-bit samples into `channel` (0..15) and start it
// from its first sample at `rate` samples per second, volume 0..255.
void audio_play_waveform(int channel, const int8_t* data, int length, int rate, int volume, int loop);
// Change the rate and volume (0..255) of whatever the channel plays.
void audio_adjust_voice(int channel, int rate, int volume);
// Master volume in percent; every channel's voice volume becomes
// base volume x master / 100.
void audio_set_master_volume(int percent);
// The mixer's periodic service: mixes what the device wants and hands it
// over. Once per emulated frame after the sound chip's update.
void audio_update();
// The same while the run loop waits on a held key and no emulated time
// passes: a live device is kept fed, a sound file gets nothing (it holds
// one frame of sound per emulated frame).
void audio_update_waiting();

// What a channel plays, as a save state keeps it: the sample (at most
// AUDIO_PHASE_SAMPLE_MAX bytes), whether it loops and plays, its rate, its
// volume before the master volume (0..63) and the voice's position in it.
// length 0: nothing (no device open, nothing loaded, or a longer sample).
constexpr int AUDIO_PHASE_SAMPLE_MAX = 32;
struct AudioChannelPhase {
    int length = 0;
    int8_t data[AUDIO_PHASE_SAMPLE_MAX] = {};
    int loop = 0;
    int playing = 0;
    int rate = 0;
    int base_volume = 0;
    uint64_t position = 0;  // 32.32 fixed point, in samples
};
void audio_channel_phase(int channel, AudioChannelPhase& out);
// Puts the channel back to `in` (with the current master volume); length 0
// stops it. Allocates only when the channel has no sample of that length.
void audio_set_channel_phase(int channel, const AudioChannelPhase& in);

// How many full-volume voices at once the mix has room for (a board with
// more voices says so; at least 1). audio_state_reset gives AUDIO_MIX_VOICES.
void audio_set_mix_voices(int voices);

// Mix `count` frames of the current voices into `out` (interleaved stereo)
// and advance the voices; the heart of audio_update, usable on its own.
// A voice at full volume and centre panning peaks at 32767 / (128 x the
// voices above) per side, or 16002 when that is higher, so that many of
// them together stay inside the range; a louder sum saturates, never wraps.
void audio_mix(int16_t* out, int count);

// The volume a voice gets for a channel volume 0..255 at master 0..100.
inline int audio_voice_volume(int volume, int master) { return volume * master / 400; }
