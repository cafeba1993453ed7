// Video output: "-video FILE" renders every emulated frame, with the sound of
// that frame, into a video file through the ffmpeg program.
//
// The kind of file follows from the name's ending:
//   .mkv   lossless: FFV1 picture at the board's own size (every frame the
//          picture F12 would write at that frame), FLAC sound
//   .mp4   H.264 (yuv420p) picture scaled 3x without smoothing, AAC sound
//   .gif   no sound, scaled 2x, the game's own palette; every second frame
//          when the board runs faster than 50 frames a second (GIF delays
//          are counted in hundredths of a second)
//
// ffmpeg is started with an argument list (never a shell) in a process group
// of its own; it reads the raw frames (32-bit BGR0) on its descriptor 3 and
// the sound (stereo signed 16-bit at 44100 Hz) on descriptor 4, and writes a
// temporary file beside the target, which takes the target's name only when
// ffmpeg has finished well. When ffmpeg is missing, fails or is killed, or
// the folder cannot be written, one line on standard error says why, the
// target is left as it was, and the game goes on without video.
//
// Per emulated frame (the run loop and the platform layer call these):
//   video_take_picture  from display_present: the picture just presented
//   video_take_sound    from audio_update: the frame's mixed sound
//   video_frame_end     at the end of the frame: both go to ffmpeg; a frame
//                       that was not drawn (frame skipping) repeats the last
//                       picture presented, as the screen does
// Nothing allocates per frame: the buffers are made when ffmpeg starts.
#pragma once
#include <cstdint>
#include <string>

struct Bitmap;

enum VideoKind { VIDEO_NONE = 0, VIDEO_MKV, VIDEO_MP4, VIDEO_GIF };

// The kind a file name asks for (by its ending, letter case ignored), or
// VIDEO_NONE.
VideoKind video_kind_of(const char* path);

struct VideoOptions {
    std::string path;  // "-video FILE"; empty = none
    VideoKind kind = VIDEO_NONE;
    std::string program = "ffmpeg";  // looked up on PATH
};
extern VideoOptions video_options;

struct VideoState {
    bool running = false;   // ffmpeg is taking frames
    bool failed = false;    // it could not start or went away: no more tries
    long frames = 0;        // frames handed to ffmpeg
    long sound_frames = 0;  // stereo sample frames handed to ffmpeg
    int width = 0, height = 0;
    int rate = 60;  // frames per second of the board
};
extern VideoState video_state;

// Stops a running encoder without keeping its file, and forgets the options.
void video_state_reset();

// Reads "-video FILE" from the command line (the last one counts). 0, or 1
// after printing why the name cannot be used.
int video_parse_options(int argc, char** argv);

// True while frames go to ffmpeg.
inline bool video_running() { return video_state.running; }
// The same, starting ffmpeg first when a video is asked for and the screen
// is open (the mixer asks before the first frame's sound, so that no frame
// of sound is missed when nothing was presented before it).
bool video_ready();

void video_take_picture(const Bitmap* screen, const uint8_t (*palette6)[3]);
void video_take_sound(const int16_t* frames, int count);
void video_frame_end();

// Ends the video: ffmpeg finishes the file, which then takes its name.
// 0 when the video was written (or none was asked for), 1 when it failed.
int video_close();
