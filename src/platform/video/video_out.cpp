// Video output through ffmpeg: the encoder process, its two pipes, the
// frames and their sound, the file put in place at the end, the progress line.
#include "platform/video/video_out.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/atomic_file.h"
#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/number.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

extern char** environ;

VideoOptions video_options;
VideoState video_state;

namespace {

// Descriptors ffmpeg reads its inputs from.
constexpr int kVideoFd = 3;
constexpr int kSoundFd = 4;
// Longest the encoder may take no data before it counts as stuck.
constexpr int kStallMs = 60000;
// The most sound one frame can bring (a board at 1 frame a second).
constexpr int kMaxSoundFrames = AUDIO_MIX_RATE + 1;
// Progress: how often the line is rewritten on a terminal, and how often a
// line is written otherwise, in seconds.
constexpr double kProgressTty = 0.25;
constexpr double kProgressLog = 5.0;

struct Encoder {
    pid_t pid = -1;
    bool pipe_signal_saved = false;  // SIGPIPE is ignored while ffmpeg runs
    struct sigaction pipe_signal {};
    int video_fd = -1;  // our ends of the pipes
    int sound_fd = -1;
    int errors_fd = -1;             // ffmpeg's standard error, kept in memory
    AtomicStream out;               // the temporary file ffmpeg writes
    std::vector<uint32_t> picture;  // the last picture presented, BGR0
    std::vector<int16_t> sound;     // this frame's sound
    int sound_count = 0;            // stereo frames in `sound`
    long sound_remainder = 0;       // for silence when no sound device is open
    bool have_picture = false;
    // Progress.
    bool tty = false;
    double started = 0, last_report = 0;
    bool reported = false;
};
Encoder enc;

double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string shown_path() { return shown_text(video_options.path, 200); }

// One line on standard error about the video.
void say(const std::string& text) {
    if (enc.reported && enc.tty) std::fputc('\n', stderr);  // after the progress line
    enc.reported = false;
    std::fprintf(stderr, "video %s: %s\n", shown_path().c_str(), text.c_str());
    std::fflush(stderr);
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A copy of `fd` numbered at least 10 (so that the child's dup2 onto 3 and 4
// never clobbers another of them), close-on-exec; the original is closed.
int high_fd(int fd) {
    if (fd < 0) return -1;
    const int h = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return h;
}

// The last line ffmpeg wrote on its standard error, cut for one line.
std::string ffmpeg_said() {
    if (enc.errors_fd < 0) return "";
    char buf[4096];
    const off_t size = lseek(enc.errors_fd, 0, SEEK_END);
    if (size <= 0) return "";
    const off_t from = size > off_t(sizeof buf) ? size - off_t(sizeof buf) : 0;
    const ssize_t n = pread(enc.errors_fd, buf, sizeof buf, from);
    if (n <= 0) return "";
    std::string text(buf, size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const size_t nl = text.find_last_of("\r\n");
    if (nl != std::string::npos) text = text.substr(nl + 1);
    return shown_text(text, 200);
}

// Why ffmpeg ended, from its wait status.
std::string exit_reason(int status) {
    if (WIFSIGNALED(status)) return "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) {
        std::string r = "ffmpeg failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
        const std::string said = ffmpeg_said();
        if (!said.empty()) r += ": " + said;
        return r;
    }
    return "ffmpeg ended";
}

int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// A reader that goes away (ffmpeg killed) makes our writes fail with EPIPE
// instead of ending the program.
void ignore_pipe_signal() {
    if (enc.pipe_signal_saved) return;
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    enc.pipe_signal_saved = sigaction(SIGPIPE, &ign, &enc.pipe_signal) == 0;
}

void restore_pipe_signal() {
    if (!enc.pipe_signal_saved) return;
    sigaction(SIGPIPE, &enc.pipe_signal, nullptr);
    enc.pipe_signal_saved = false;
}

// Everything of a running or half-started encoder goes; the target stays
// as it was. Unless `quiet`, one line says why: `why`, or else how ffmpeg
// ended.
void give_up(const std::string& why, bool quiet = false) {
    close_fd(enc.video_fd);
    close_fd(enc.sound_fd);
    std::string reason = why;
    if (enc.pid > 0) {
        // A closed pipe may come a moment before the end is known.
        int status = 0;
        pid_t r = 0;
        for (int i = 0; i < 100 && (r = waitpid(enc.pid, &status, WNOHANG)) == 0; ++i) usleep(10000);
        if (r == 0) {
            // Still running but not reading (stuck): it is ours to end.
            kill(enc.pid, SIGKILL);
            wait_child(enc.pid);
            if (reason.empty()) reason = "ffmpeg stopped reading its input";
        } else if (reason.empty() && r > 0) {
            reason = exit_reason(status);
        }
        enc.pid = -1;
    }
    if (reason.empty()) reason = "ffmpeg went away";
    atomic_stream_abort(&enc.out);
    close_fd(enc.errors_fd);
    restore_pipe_signal();
    if (!quiet) say(reason + "; the game goes on without video");
    video_state.running = false;
    video_state.failed = true;
}

// The ffmpeg argument list for the kind, the size and the rate.
std::vector<std::string> ffmpeg_arguments(const std::string& output, int w, int h, int rate) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::vector<std::string> a = {video_options.program,
                                  "-hide_banner",
                                  "-nostdin",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "bgr0",
                                  "-s",
                                  size,
                                  "-framerate",
                                  std::to_string(rate),
                                  "-thread_queue_size",
                                  "512",
                                  "-probesize",
                                  "32",
                                  "-analyzeduration",
                                  "0",
                                  "-i",
                                  "pipe:" + std::to_string(kVideoFd)};
    const std::vector<std::string> sound_in = {"-f",
                                               "s16le",
                                               "-ar",
                                               std::to_string(AUDIO_MIX_RATE),
                                               "-ac",
                                               "2",
                                               "-thread_queue_size",
                                               "512",
                                               "-probesize",
                                               "32",
                                               "-analyzeduration",
                                               "0",
                                               "-i",
                                               "pipe:" + std::to_string(kSoundFd)};
    switch (video_options.kind) {
    case VIDEO_MKV:
        a.insert(a.end(), sound_in.begin(), sound_in.end());
        a.insert(a.end(), {"-map", "0:v", "-map", "1:a", "-c:v", "ffv1", "-level", "3", "-g", "1", "-c:a",
                           "flac", "-f", "matroska"});
        break;
    case VIDEO_MP4:
        a.insert(a.end(), sound_in.begin(), sound_in.end());
        a.insert(a.end(),
                 {"-map",      "0:v",        "-map",    "1:a",      "-vf",  "scale=iw*3:ih*3:flags=neighbor",
                  "-c:v",      "libx264",    "-preset", "veryfast", "-crf", "18",
                  "-pix_fmt",  "yuv420p",    "-c:a",    "aac",      "-b:a", "160k",
                  "-movflags", "+faststart", "-f",      "mp4"});
        break;
    case VIDEO_GIF: {
        // The palette comes in as a 16x16 picture on the sound's descriptor.
        a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "16x16", "-i",
                           "pipe:" + std::to_string(kSoundFd)});
        std::string chain = "[0:v]";
        if (rate > 50) chain += "fps=" + std::to_string(rate) + "/2,";
        chain += "scale=iw*2:ih*2:flags=neighbor[big];[big][1:v]paletteuse=dither=none[out]";
        a.insert(a.end(), {"-filter_complex", chain, "-map", "[out]", "-f", "gif"});
        break;
    }
    case VIDEO_NONE: break;
    }
    a.push_back(output);
    return a;
}

// Starts ffmpeg for a picture of w x h at `rate` frames a second. False
// after saying why not.
bool start_encoder(int w, int h, int rate) {
    // The file first: a folder we cannot write needs no ffmpeg.
    if (atomic_stream_open(&enc.out, video_options.path.c_str()) != 0) {
        give_up(std::string("unable to create the video file: ") + std::strerror(errno));
        return false;
    }
    std::string output;
    int out_fd = -1;
    if (enc.out.direct) {
        out_fd = high_fd(fcntl(enc.out.fd, F_DUPFD_CLOEXEC, 0));
        output = "pipe:5";
    } else {
        output = "file:" + enc.out.temp;  // no protocol is read from the name
    }

    int vp[2], sp[2];
    if (pipe2(vp, O_CLOEXEC) != 0) {
        close_fd(out_fd);
        give_up(std::string("no pipe for ffmpeg: ") + std::strerror(errno));
        return false;
    }
    if (pipe2(sp, O_CLOEXEC) != 0) {
        close(vp[0]);
        close(vp[1]);
        close_fd(out_fd);
        give_up(std::string("no pipe for ffmpeg: ") + std::strerror(errno));
        return false;
    }
    int video_read = high_fd(vp[0]), sound_read = high_fd(sp[0]);
    enc.video_fd = high_fd(vp[1]);
    enc.sound_fd = high_fd(sp[1]);
    enc.errors_fd = high_fd(memfd_create("ffmpeg-errors", MFD_CLOEXEC));
    // Room for several frames in each pipe (the system may give less).
    fcntl(enc.video_fd, F_SETPIPE_SZ, 1 << 20);
    fcntl(enc.sound_fd, F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (enc.errors_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, enc.errors_fd, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, video_read, kVideoFd);
    posix_spawn_file_actions_adddup2(&fa, sound_read, kSoundFd);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 5);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own: Ctrl-C at the terminal is ours to handle (the
    // video is finished, not cut off).
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const std::vector<std::string> args = ffmpeg_arguments(output, w, h, rate);
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0].c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    close(video_read);
    close(sound_read);
    close_fd(out_fd);
    if (rc != 0) {
        give_up(rc == ENOENT ? "ffmpeg was not found (install the ffmpeg package)"
                             : std::string("unable to start ffmpeg: ") + std::strerror(rc));
        return false;
    }
    enc.pid = pid;
    ignore_pipe_signal();
    fcntl(enc.video_fd, F_SETFL, O_NONBLOCK);
    fcntl(enc.sound_fd, F_SETFL, O_NONBLOCK);
    return true;
}

// Writes both buffers whole, to whichever pipe has room, so that ffmpeg
// waiting on one input never stalls us on the other. False when ffmpeg went
// away or stopped reading.
bool feed(const uint8_t* vdata, size_t vsize, const uint8_t* sdata, size_t ssize) {
    while (vsize > 0 || ssize > 0) {
        pollfd p[2];
        int n = 0;
        int vi = -1, si = -1;
        if (vsize > 0) {
            vi = n;
            p[n++] = {enc.video_fd, POLLOUT, 0};
        }
        if (ssize > 0) {
            si = n;
            p[n++] = {enc.sound_fd, POLLOUT, 0};
        }
        const int r = poll(p, nfds_t(n), kStallMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            give_up(r == 0 ? "ffmpeg stopped taking frames" : std::string("poll: ") + std::strerror(errno));
            return false;
        }
        auto push = [&](int index, int fd, const uint8_t*& data, size_t& size) {
            if (index < 0 || !(p[index].revents & (POLLOUT | POLLERR | POLLHUP))) return true;
            const ssize_t w = write(fd, data, size);
            if (w > 0) {
                data += w;
                size -= size_t(w);
                return true;
            }
            return w < 0 && (errno == EAGAIN || errno == EINTR);
        };
        if (!push(vi, enc.video_fd, vdata, vsize) || !push(si, enc.sound_fd, sdata, ssize)) {
            give_up("");  // the reason is how ffmpeg ended (EPIPE: it is gone)
            return false;
        }
    }
    return true;
}

void progress(bool last) {
    const double t = now_seconds();
    if (!last && t - enc.last_report < (enc.tty ? kProgressTty : kProgressLog)) return;
    enc.last_report = t;
    const double took = t - enc.started;
    const double fps = took > 0 ? double(video_state.frames) / took : 0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "video: %ld frames, %.0f frames/s", video_state.frames, fps);
    const long limit = headless_options.frame_limit;
    if (limit > 0 && fps > 0 && !last) {
        // A run of -frames N hands over N - 1 frames (the last ends the run).
        const long left = std::max(0L, limit - 1 - video_state.frames);
        const long secs = long(double(left) / fps + 0.5);
        n += std::snprintf(line + n, sizeof line - size_t(n), ", %ld:%02ld left", secs / 60, secs % 60);
    }
    if (enc.tty) {
        std::fprintf(stderr, "\r%s\033[K", line);
        if (last) std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
    enc.reported = !last;
}

void put_palette(uint32_t lut[256], const uint8_t (*palette6)[3]) {
    for (int i = 0; i < 256; ++i) {
        // The colours as a snapshot widens them from 6 bits.
        const uint32_t r = (palette6[i][0] & 63u) * 4 | (palette6[i][0] & 63u) / 16;
        const uint32_t g = (palette6[i][1] & 63u) * 4 | (palette6[i][1] & 63u) / 16;
        const uint32_t b = (palette6[i][2] & 63u) * 4 | (palette6[i][2] & 63u) / 16;
        lut[i] = b | g << 8 | r << 16;
    }
}

// Starts the encoder at the first picture presented (the start screens),
// before any emulated frame has made sound.
bool ensure_started() {
    if (video_state.running) return true;
    if (video_state.failed || video_options.kind == VIDEO_NONE) return false;
    const Bitmap* s = display_state.screen;
    if (!s) return false;
    const int rate = machine.board && machine.board->frame_rate > 0 ? machine.board->frame_rate : 60;
    video_state.width = s->width;
    video_state.height = s->height;
    video_state.rate = rate;
    enc.picture.assign(size_t(s->width) * size_t(s->height), 0);
    enc.sound.assign(size_t(kMaxSoundFrames) * 2, 0);
    enc.sound_count = 0;
    enc.sound_remainder = 0;
    if (!start_encoder(s->width, s->height, rate)) return false;
    video_state.running = true;
    video_state.frames = 0;
    video_state.sound_frames = 0;
    enc.tty = isatty(2) != 0;
    enc.started = enc.last_report = now_seconds();
    if (video_options.kind == VIDEO_GIF) {
        // The game's palette, once: the only colours the picture has.
        uint32_t lut[256];
        put_palette(lut, display_state.palette);
        uint8_t rgb[256 * 3];
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = uint8_t(lut[i] >> 16);
            rgb[3 * i + 1] = uint8_t(lut[i] >> 8);
            rgb[3 * i + 2] = uint8_t(lut[i]);
        }
        if (!feed(nullptr, 0, rgb, sizeof rgb)) return false;
        close_fd(enc.sound_fd);
    }
    return video_state.running;
}

}  // namespace

VideoKind video_kind_of(const char* path) {
    if (!path) return VIDEO_NONE;
    const size_t n = std::strlen(path);
    auto ends = [&](const char* ext) {
        const size_t e = std::strlen(ext);
        return n > e && path[n - e - 1] != '/' && strcasecmp(path + n - e, ext) == 0;
    };
    if (ends(".mkv")) return VIDEO_MKV;
    if (ends(".mp4")) return VIDEO_MP4;
    if (ends(".gif")) return VIDEO_GIF;
    return VIDEO_NONE;
}

void video_state_reset() {
    if (enc.pid > 0 || enc.video_fd >= 0 || enc.out.fd >= 0) give_up("", true);
    enc = Encoder{};
    video_state = VideoState{};
    video_options = VideoOptions{};
}

int video_parse_options(int argc, char** argv) {
    video_state_reset();
    for (int i = 1; argv && i < argc; ++i) {
        if (!argv[i] || std::strcmp(argv[i], "-video") != 0) continue;
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (!value || !*value) {
            std::printf("-video needs the name of a file\n");
            return 1;
        }
        const VideoKind kind = video_kind_of(value);
        if (kind == VIDEO_NONE) {
            std::printf("-video %s: the name must end in .mkv, .mp4 or .gif\n",
                        shown_text(value, 200).c_str());
            return 1;
        }
        video_options.path = value;
        video_options.kind = kind;
    }
    return 0;
}

bool video_ready() { return video_options.kind != VIDEO_NONE && ensure_started(); }

void video_take_picture(const Bitmap* screen, const uint8_t (*palette6)[3]) {
    if (!ensure_started() || !screen || !palette6) return;
    if (screen->width != video_state.width || screen->height != video_state.height) return;
    uint32_t lut[256];
    put_palette(lut, palette6);
    uint32_t* out = enc.picture.data();
    const int w = screen->width;
    for (int y = 0; y < screen->height; ++y) {
        const uint8_t* row = screen->rows[y];
        uint32_t* o = out + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) o[x] = lut[row[x]];
    }
    enc.have_picture = true;
}

void video_take_sound(const int16_t* frames, int count) {
    if (!video_state.running || !frames || count <= 0) return;
    const int room = kMaxSoundFrames - enc.sound_count;
    const int n = std::min(count, room);
    std::memcpy(enc.sound.data() + 2 * size_t(enc.sound_count), frames, size_t(n) * 4);
    enc.sound_count += n;
}

void video_frame_end() {
    if (!ensure_started()) return;
    if (!enc.have_picture) video_take_picture(display_state.screen, display_state.palette);
    const size_t vbytes = enc.picture.size() * 4;
    const uint8_t* sdata = nullptr;
    size_t sbytes = 0;
    if (video_options.kind != VIDEO_GIF) {
        // Without a sound device the frame's length of silence, so that the
        // sound stays as long as the picture.
        const long total = AUDIO_MIX_RATE + enc.sound_remainder;
        const int due = int(total / video_state.rate);
        enc.sound_remainder = total % video_state.rate;
        if (!audio_sound_enabled()) {
            std::memset(enc.sound.data(), 0, size_t(due) * 4);
            enc.sound_count = due;
        }
        sdata = reinterpret_cast<const uint8_t*>(enc.sound.data());
        sbytes = size_t(enc.sound_count) * 4;
    }
    if (!feed(reinterpret_cast<const uint8_t*>(enc.picture.data()), vbytes, sdata, sbytes)) return;
    ++video_state.frames;
    video_state.sound_frames += enc.sound_count;
    enc.sound_count = 0;
    progress(false);
}

int video_close() {
    if (!video_state.running) {
        // A failure was said when it happened; a video that never started
        // (no frame ran) leaves nothing behind.
        const bool failed = video_state.failed;
        if (enc.out.fd >= 0) atomic_stream_abort(&enc.out);
        return failed ? 1 : 0;
    }
    progress(true);
    close_fd(enc.video_fd);
    close_fd(enc.sound_fd);
    const int status = wait_child(enc.pid);
    enc.pid = -1;
    restore_pipe_signal();
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = status < 0 ? "ffmpeg could not be waited for" : exit_reason(status);
        atomic_stream_abort(&enc.out);
        close_fd(enc.errors_fd);
        video_state.running = false;
        video_state.failed = true;
        say(why + "; no video written");
        return 1;
    }
    close_fd(enc.errors_fd);
    video_state.running = false;
    if (atomic_stream_commit(&enc.out) != 0) {
        video_state.failed = true;
        say(std::string("unable to put the video file in place: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}
