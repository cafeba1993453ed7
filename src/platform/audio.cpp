// The audio mixer and its devices: the device menu, the 16 channels with
// their sample records, volume arithmetic, the mixing loop, the WAV writer.
#include "platform/audio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/number.h"
#include "base/save_report.h"
#include "platform/backend.h"
#include "platform/fm.h"
#include "platform/video/video_out.h"

AudioState audio_state;

namespace {

// ------------------------------------------------------------------ mixer
// The "library" side: voices, sample data, mixing. The channel side
// (audio_play_waveform and friends) talks to it only through these calls.

constexpr int kMixChunk = 1024;  // frames mixed per pass
constexpr int kMaxFramesPerUpdate = 16384;
int32_t mix_left[kMixChunk];
int32_t mix_right[kMixChunk];
int16_t mix_out[kMixChunk * 2];

uint64_t step_for_rate(int rate) {
    if (rate <= 0) return 0;
    return (static_cast<uint64_t>(rate) << 32) / AUDIO_MIX_RATE;
}

int voice_create() {
    for (int v = 0; v < AUDIO_CHANNELS; ++v) {
        MixVoice& mv = audio_state.voices[v];
        if (!mv.in_use) {
            mv = MixVoice{};
            mv.in_use = 1;
            mv.pan = AUDIO_CENTRE_PAN;
            return v;
        }
    }
    return -1;
}

MixVoice* voice_at(int v) {
    if (v < 0 || v >= AUDIO_CHANNELS || !audio_state.voices[v].in_use) return nullptr;
    return &audio_state.voices[v];
}

void voice_stop(int v) {
    if (MixVoice* mv = voice_at(v)) mv->playing = 0;
}

void voice_destroy(int v) {
    if (MixVoice* mv = voice_at(v)) *mv = MixVoice{};
}

void voice_set_pan(int v, int pan) {
    if (MixVoice* mv = voice_at(v)) mv->pan = std::clamp(pan, 0, 255);
}

void voice_set_frequency(int v, int rate) {
    if (MixVoice* mv = voice_at(v)) {
        mv->rate = rate;
        mv->step = step_for_rate(rate);
    }
}

void voice_set_volume(int v, int volume) {
    if (MixVoice* mv = voice_at(v)) mv->volume = std::clamp(volume, 0, AUDIO_MAX_VOLUME);
}

// Prime the voice with the sample, take the record's rate, start it.
void voice_play(int v, const AudioSample* s) {
    MixVoice* mv = voice_at(v);
    if (!mv) return;
    mv->sample = s;
    mv->position = 0;
    voice_set_frequency(v, s->rate);
    mv->playing = 1;
}

int sample_create(AudioSample* s) {
    if (s->length <= 0) return 1;
    s->data = new (std::nothrow) int8_t[s->length];
    if (!s->data) return 1;
    std::memset(s->data, 0, s->length);
    return 0;
}

void sample_destroy(AudioSample* s) {
    // No voice may go on reading freed data.
    for (MixVoice& mv : audio_state.voices)
        if (mv.sample == s) {
            mv.playing = 0;
            mv.sample = nullptr;
        }
    delete[] s->data;
    s->data = nullptr;
}

// The mixer reads sample data in place, so an upload has nothing to move.
void sample_upload(AudioSample*, int, int) {}

// The gain (x 256) of a full-volume voice at centre panning: as much as
// leaves room for mix_voices such voices at the extremes of an 8-bit sample
// (-128), and never more than a lone voice always had (126, a peak of
// +-16002).
int64_t full_gain_q8() {
    const int64_t voices = std::max(1, audio_state.mix_voices);
    return std::min<int64_t>(126 * 256, 32767 * 256 / (128 * voices));
}

// Add one voice's next `count` frames into the mix buffers.
void mix_voice(MixVoice& mv, int count) {
    const AudioSample* s = mv.sample;
    if (!mv.playing || !s || !s->data || s->length <= 0) return;
    const int8_t* data = s->data;
    const bool loop = (s->format & AUDIO_FORMAT_LOOP) != 0;
    const int loop_start = std::clamp(s->loop_start, 0, s->length - 1);
    const int loop_end = std::clamp(s->loop_end, loop_start + 1, s->length);
    const uint64_t end = static_cast<uint64_t>(loop ? loop_end : s->length) << 32;
    const uint64_t start = static_cast<uint64_t>(loop_start) << 32;
    const uint64_t span = end - start;
    const uint64_t step = mv.step;
    uint64_t pos = mv.position;
    // Gains in 1/256 steps. Centre panning gives both sides the same gain,
    // the full gain at full volume (see full_gain_q8).
    const int64_t full = full_gain_q8();
    const int32_t gl = static_cast<int32_t>(mv.volume * (256 - mv.pan) * full / (AUDIO_MAX_VOLUME * 128));
    const int32_t gr = static_cast<int32_t>(mv.volume * mv.pan * full / (AUDIO_MAX_VOLUME * 128));
    if ((gl | gr) == 0 && loop) {
        // Silent but still running: only the position moves.
        const uint64_t advanced = pos + step * static_cast<uint64_t>(count);
        mv.position = advanced < end ? advanced : start + (advanced - start) % span;
        return;
    }
    int i = 0;
    while (i < count) {
        if (pos >= end) {
            if (!loop) {
                mv.playing = 0;
                break;
            }
            pos = start + (pos - start) % span;
        }
        // Frames until the end of the sample, mixed without further checks.
        int run = count - i;
        if (step > 0) {
            const uint64_t left = (end - pos + step - 1) / step;
            if (left < static_cast<uint64_t>(run)) run = static_cast<int>(left);
        }
        int32_t* l = mix_left + i;
        int32_t* r = mix_right + i;
        for (int j = 0; j < run; ++j) {
            const int32_t smp = data[pos >> 32];
            l[j] += smp * gl;
            r[j] += smp * gr;
            pos += step;
        }
        i += run;
    }
    mv.position = pos;
}

// ------------------------------------------------------------------ devices

int silence_open(int) { return 0; }
void silence_write(const int16_t*, int) {}
int silence_close() { return 0; }
const AudioDevice kSilenceDevice = {"Silence", nullptr, silence_open, nullptr, silence_write, silence_close};

// The platform backend's audio stream, when it has one.
// The backend's stream counts as present when a trial open succeeds.
int backend_probe() {
    const PlatformBackend* b = platform_backend();
    if (!b || !b->audio_open || !b->audio_write || !b->audio_close) return 0;
    if (b->audio_open(AUDIO_MIX_RATE) != 0) return 0;
    b->audio_close();
    return 1;
}
int backend_open(int rate) { return platform_backend()->audio_open(rate); }
int backend_room() {
    const PlatformBackend* b = platform_backend();
    return b->audio_room ? b->audio_room() : AUDIO_MIX_RATE / 60;
}
void backend_write(const int16_t* frames, int count) { platform_backend()->audio_write(frames, count); }
int backend_close() {
    platform_backend()->audio_close();
    return 0;
}
const AudioDevice kBackendDevice = {"Audio stream", backend_probe, backend_open,
                                    backend_room,   backend_write, backend_close};

// The WAV writer: 16-bit stereo PCM, sizes filled in at close. The file is
// written whole (a temporary file beside it, put in place at close); a FIFO
// or a device ("-wav /dev/stdout") is written straight into, its header
// giving the largest sizes since they cannot be filled in afterwards.
struct WavWriter {
    AtomicStream out;
    bool open = false;
    uint64_t data_bytes = 0;
    int rate = AUDIO_MIX_RATE;
    std::string open_error;  // why the last open failed
};
WavWriter wav;

void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void wav_header(uint8_t h[44], int rate, uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, data_bytes > 0xffffffffu - 36 ? 0xffffffffu : 36 + data_bytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);  // format chunk size
    put_le(h + 20, 1, 2);   // PCM
    put_le(h + 22, 2, 2);   // channels
    put_le(h + 24, rate, 4);
    put_le(h + 28, rate * 4, 4);  // bytes per second
    put_le(h + 32, 4, 2);         // bytes per frame
    put_le(h + 34, 16, 2);        // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
}

int wav_probe() { return audio_state.wav_path[0] != 0; }

int wav_open(int rate) {
    wav.open = false;
    wav.open_error.clear();
    if (!wav_probe()) {
        wav.open_error = "the WAV device needs -wav FILE";
        return 1;
    }
    wav.data_bytes = 0;
    wav.rate = rate;
    if (atomic_stream_open(&wav.out, audio_state.wav_path) != 0) {
        wav.open_error = std::string("unable to create the sound file ") +
                         shown_text(audio_state.wav_path, 200) + ": " + std::strerror(errno);
        return 1;
    }
    uint8_t h[44];
    wav_header(h, rate, atomic_stream_seekable(&wav.out) ? 0 : 0xffffffffu);
    if (atomic_stream_write(&wav.out, h, sizeof h) != 0) {
        wav.open_error = std::string("unable to write the sound file ") +
                         shown_text(audio_state.wav_path, 200) + ": " + std::strerror(wav.out.error);
        atomic_stream_abort(&wav.out);
        return 1;
    }
    wav.open = true;
    return 0;
}

void wav_write(const int16_t* frames, int count) {
    if (!wav.open || wav.out.error || count <= 0) return;
    // A RIFF file holds at most 4 GB of data; stop there rather than wrap.
    const uint64_t bytes = static_cast<uint64_t>(count) * 4;
    if (wav.data_bytes + bytes > 0xffffffffull - 36) return;
    uint8_t buf[kMixChunk * 4];
    int done = 0;
    while (done < count) {
        const int n = std::min(count - done, kMixChunk);
        for (int i = 0; i < n * 2; ++i) put_le(buf + 2 * i, static_cast<uint16_t>(frames[2 * done + i]), 2);
        if (atomic_stream_write(&wav.out, buf, static_cast<size_t>(n) * 4) != 0) return;
        done += n;
    }
    wav.data_bytes += bytes;
}

int wav_close() {
    if (!wav.open) return 0;
    wav.open = false;
    if (atomic_stream_seekable(&wav.out)) {
        uint8_t h[44];
        wav_header(h, wav.rate, static_cast<uint32_t>(wav.data_bytes));
        atomic_stream_write_at(&wav.out, 0, h, sizeof h);
    }
    if (atomic_stream_commit(&wav.out) != 0) {
        // The old file, if any, stays as it was; no temporary file is left.
        save_report_failure("sound file", shown_text(audio_state.wav_path, 200).c_str(), wav.out.error);
        return 1;
    }
    return 0;
}

const AudioDevice kWavDevice = {"WAV file", wav_probe, wav_open, nullptr, wav_write, wav_close};

const AudioDevice* live_device() {
    if (audio_state.live_device) return audio_state.live_device;
    return &kBackendDevice;
}

const AudioDevice* device_by_number(int n) {
    switch (n) {
    case AUDIO_DEVICE_SILENCE: return &kSilenceDevice;
    case AUDIO_DEVICE_LIVE: return live_device();
    case AUDIO_DEVICE_WAV: return &kWavDevice;
    default: return nullptr;
    }
}

bool device_usable(const AudioDevice* d) { return d && (!d->probe || d->probe()); }

FILE* console_out() { return audio_state.console_out ? audio_state.console_out : stdout; }
FILE* console_in() { return audio_state.console_in ? audio_state.console_in : stdin; }

// One key press from the console: without line editing or echo when it is
// a terminal. EOF when there is no input at all.
int read_key() {
    FILE* in = console_in();
    std::fflush(console_out());
    const int fd = fileno(in);
    termios saved{};
    const bool tty = fd >= 0 && isatty(fd) && tcgetattr(fd, &saved) == 0;
    if (tty) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
    }
    const int c = std::fgetc(in);
    if (tty) tcsetattr(fd, TCSANOW, &saved);
    return c;
}

// A decimal number ended with Enter; EOF gives `fallback`.
int read_number(int fallback) {
    std::fflush(console_out());
    char line[64];
    if (!std::fgets(line, sizeof line, console_in())) return fallback;
    return std::atoi(line);
}

// The device menu. Returns the chosen device number (0 when there is no
// input to read).
int ask_device() {
    FILE* out = console_out();
    std::fprintf(out,
                 "\nSelect the audio device:\n(if you have an AWE 32, choose Sound Blaster for a "
                 "more faithful emulation)\n");
    for (int j = 0; j < AUDIO_DEVICE_COUNT; ++j) {
        const AudioDevice* d = device_by_number(j);
        if (device_usable(d)) std::fprintf(out, "  %2d. %s\n", j, d->name);
    }
    std::fprintf(out, "\n");
    if (AUDIO_DEVICE_COUNT > 9) return read_number(AUDIO_DEVICE_SILENCE);
    const int c = read_key();
    if (c == EOF) return AUDIO_DEVICE_SILENCE;
    return c - '0';
}

const char* wav_option(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; argv && i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "-wav") == 0 && i + 1 < argc && argv[i + 1]) {
            path = argv[i + 1];
            ++i;
        }
    return path;
}

bool soundcard_given(int argc, char** argv) {
    for (int i = 1; argv && i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "-soundcard") == 0) return true;
    return false;
}

void release_channels() {
    for (AudioChannel& ch : audio_state.channels) {
        if (ch.voice >= 0) {
            voice_stop(ch.voice);
            voice_destroy(ch.voice);
            ch.voice = -1;
        }
        if (ch.sample) {
            sample_destroy(ch.sample);
            delete ch.sample;
            ch.sample = nullptr;
        }
        ch.base_volume = 0;
    }
    audio_state.voices_open = 0;
}

int frame_rate() {
    if (machine.board && machine.board->frame_rate > 0) return machine.board->frame_rate;
    return 60;
}

AudioChannel* channel_at(int channel) {
    if (!audio_state.enabled || channel < 0 || channel >= AUDIO_CHANNELS) return nullptr;
    return &audio_state.channels[channel];
}

}  // namespace

void audio_register_live_device(const AudioDevice* device) { audio_state.live_device = device; }

void audio_state_reset() {
    audio_close();
    audio_state = AudioState{};
}

void audio_set_mix_voices(int voices) { audio_state.mix_voices = std::max(1, voices); }

int audio_sound_enabled() { return audio_state.enabled; }

int audio_open_from_options(int choice, int argc, char** argv, int* fm_disabled) {
    audio_close();
    const char* wav_path = wav_option(argc, argv);
    bool wav_too_long = false;
    if (wav_path) {
        // A name too long to keep is refused (the writer cannot open), never cut.
        if (std::strlen(wav_path) < sizeof audio_state.wav_path) {
            std::snprintf(audio_state.wav_path, sizeof audio_state.wav_path, "%s", wav_path);
        } else {
            audio_state.wav_path[0] = 0;
            wav_too_long = true;
        }
        if (choice == -1 && !soundcard_given(argc, argv)) choice = AUDIO_DEVICE_WAV;
    } else {
        audio_state.wav_path[0] = 0;
    }
    auto failed = [](const std::string& reason) {
        std::fprintf(console_out(), "%s\naudio initialization failed\n", reason.c_str());
        std::fflush(console_out());
        return 1;
    };

    if (choice == -1) {
        // Ask only when there is something to choose from.
        bool any = false;
        for (int j = 1; j < AUDIO_DEVICE_COUNT; ++j) any = any || device_usable(device_by_number(j));
        if (!any) {
            std::fprintf(console_out(), "No audio device found: running with Silence\n");
            std::fflush(console_out());
            choice = AUDIO_DEVICE_SILENCE;
        } else {
            choice = ask_device();
        }
    }
    if (choice == AUDIO_DEVICE_SILENCE) {
        if (wav_path && soundcard_given(argc, argv)) {
            std::fprintf(console_out(), "-wav %s: nothing is written with -soundcard 0\n",
                         shown_text(wav_path, 200).c_str());
            std::fflush(console_out());
        }
        audio_state.enabled = 0;
        return 0;
    }

    const AudioDevice* d = device_by_number(choice);
    if (!d)
        return failed("there is no audio device " + std::to_string(choice) + " (the devices are 0 to " +
                      std::to_string(AUDIO_DEVICE_COUNT - 1) + ")");
    if (choice == AUDIO_DEVICE_WAV && wav_too_long)
        return failed("the sound file name is longer than " +
                      std::to_string(sizeof audio_state.wav_path - 1) + " bytes");
    if (!device_usable(d)) {
        if (choice == AUDIO_DEVICE_WAV) return failed("the WAV device needs -wav FILE");
        const PlatformBackend* b = platform_backend();
        return failed(std::string("the ") + d->name + " device cannot be used here" +
                      (b && b->last_error ? std::string(" (") + b->last_error + ")" : std::string()));
    }
    if (d->open(AUDIO_MIX_RATE) != 0) {
        if (choice == AUDIO_DEVICE_WAV && !wav.open_error.empty()) return failed(wav.open_error);
        return failed(std::string("the ") + d->name + " device cannot be opened");
    }
    audio_state.device = choice;
    audio_state.device_ops = d;
    audio_state.frame_remainder = 0;
    audio_state.frames_mixed = 0;
    audio_state.enabled = 1;

    // 16 voices, one per channel, centre panning, no sample yet.
    audio_state.voices_open = 1;
    for (int c = 0; c < AUDIO_CHANNELS; ++c) {
        AudioChannel& ch = audio_state.channels[c];
        ch.voice = voice_create();
        if (ch.voice < 0) {
            std::fprintf(console_out(), "voice #%d creation failed\n", c);
            audio_close();
            return 1;
        }
        voice_set_pan(ch.voice, AUDIO_CENTRE_PAN);
        ch.sample = nullptr;
        ch.base_volume = 0;
    }

    int no_fm = 0;
    fm_open(fm_disabled ? fm_disabled : &no_fm);
    return 0;
}

int audio_close() {
    if (!audio_state.device_ops) {
        audio_state.enabled = 0;
        return 0;
    }
    fm_shutdown();
    release_channels();
    const int rc = audio_state.device_ops->close ? audio_state.device_ops->close() : 0;
    audio_state.device_ops = nullptr;
    audio_state.device = -1;
    audio_state.enabled = 0;
    return rc;
}

void audio_play_waveform(int channel, const int8_t* data, int length, int rate, int volume, int loop) {
    AudioChannel* ch = channel_at(channel);
    if (!ch || !data || length <= 0) return;
    if (ch->sample && ch->sample->length != length) {
        voice_stop(ch->voice);
        sample_destroy(ch->sample);
        delete ch->sample;
        ch->sample = nullptr;
    }
    const int format = loop ? AUDIO_FORMAT_LOOP : 0;
    if (ch->sample) {
        ch->sample->format = format;
    } else {
        AudioSample* s = new (std::nothrow) AudioSample{nullptr, length, 0, length, AUDIO_MIX_RATE, format};
        if (!s) return;
        if (sample_create(s) != 0) {
            delete s;
            return;
        }
        ch->sample = s;
    }
    std::memmove(ch->sample->data, data, length);  // may be the channel's own data
    sample_upload(ch->sample, 0, length);
    voice_play(ch->voice, ch->sample);
    voice_set_frequency(ch->voice, rate);
    voice_set_volume(ch->voice, audio_voice_volume(volume, audio_state.master_volume));
    ch->base_volume = volume / 4;
}

void audio_adjust_voice(int channel, int rate, int volume) {
    AudioChannel* ch = channel_at(channel);
    if (!ch) return;
    ch->base_volume = volume / 4;
    voice_set_frequency(ch->voice, rate);
    voice_set_volume(ch->voice, audio_voice_volume(volume, audio_state.master_volume));
}

void audio_set_master_volume(int percent) {
    audio_state.master_volume = percent;
    if (!audio_state.enabled) return;
    for (AudioChannel& ch : audio_state.channels) voice_set_volume(ch.voice, ch.base_volume * percent / 100);
}

void audio_mix(int16_t* out, int count) {
    int done = 0;
    while (done < count) {
        const int n = std::min(count - done, kMixChunk);
        std::memset(mix_left, 0, sizeof(int32_t) * n);
        std::memset(mix_right, 0, sizeof(int32_t) * n);
        for (MixVoice& mv : audio_state.voices)
            if (mv.playing) mix_voice(mv, n);
        int16_t* o = out + 2 * done;
        for (int i = 0; i < n; ++i) {
            // Back from 1/256 steps (rounded), saturating at the ends.
            o[2 * i] = static_cast<int16_t>(std::clamp((mix_left[i] + 128) >> 8, -32768, 32767));
            o[2 * i + 1] = static_cast<int16_t>(std::clamp((mix_right[i] + 128) >> 8, -32768, 32767));
        }
        done += n;
    }
}

void audio_update_waiting() {
    if (!audio_state.enabled || !audio_state.device_ops || !audio_state.device_ops->room) return;
    // A video holds one frame of sound per emulated frame: no emulated time
    // passes here, so nothing is mixed (the live sound pauses meanwhile).
    if (video_options.kind != VIDEO_NONE && !video_state.failed) return;
    audio_update();
}

void audio_update() {
    if (!audio_state.enabled || !audio_state.device_ops) return;
    const AudioDevice* d = audio_state.device_ops;
    // While a video is made, every device gets exactly the emulated frame's
    // sound, which the video gets too (a live device drops what it has no
    // room for).
    const bool video = video_ready();
    long want;
    if (d->room && !video) {
        want = d->room();
    } else {
        // Exactly one emulated frame's worth, carrying the remainder.
        const int fps = frame_rate();
        const long total = AUDIO_MIX_RATE + audio_state.frame_remainder;
        want = total / fps;
        audio_state.frame_remainder = total % fps;
    }
    want = std::clamp(want, 0L, static_cast<long>(kMaxFramesPerUpdate));
    while (want > 0) {
        const int n = static_cast<int>(std::min(want, static_cast<long>(kMixChunk)));
        audio_mix(mix_out, n);
        d->write(mix_out, n);
        if (video) video_take_sound(mix_out, n);
        audio_state.frames_mixed += n;
        want -= n;
    }
}

void audio_channel_phase(int channel, AudioChannelPhase& out) {
    out = AudioChannelPhase{};
    AudioChannel* ch = channel_at(channel);
    if (!ch || !ch->sample || !ch->sample->data || ch->sample->length <= 0 ||
        ch->sample->length > AUDIO_PHASE_SAMPLE_MAX)
        return;
    const MixVoice* mv = voice_at(ch->voice);
    if (!mv) return;
    out.length = ch->sample->length;
    std::memcpy(out.data, ch->sample->data, static_cast<size_t>(out.length));
    out.loop = (ch->sample->format & AUDIO_FORMAT_LOOP) != 0;
    out.playing = mv->playing;
    out.rate = mv->rate;
    out.base_volume = ch->base_volume;
    out.position = mv->position;
}

void audio_set_channel_phase(int channel, const AudioChannelPhase& in) {
    AudioChannel* ch = channel_at(channel);
    if (!ch) return;
    if (in.length <= 0 || in.length > AUDIO_PHASE_SAMPLE_MAX) {
        voice_stop(ch->voice);
        return;
    }
    audio_play_waveform(channel, in.data, in.length, in.rate, in.base_volume * 4, in.loop);
    MixVoice* mv = voice_at(ch->voice);
    if (!mv || !ch->sample) return;
    ch->base_volume = std::clamp(in.base_volume, 0, AUDIO_MAX_VOLUME);
    voice_set_volume(ch->voice, ch->base_volume * audio_state.master_volume / 100);
    // The mix may leave a looping voice just past its end (it wraps on the
    // next pass), and wraps any position it finds there.
    mv->position = in.position;
    mv->playing = in.playing != 0;
}
