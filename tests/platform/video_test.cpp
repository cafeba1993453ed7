// Videos of a run through ffmpeg: what the files hold (pictures against the
// run's own snapshots, sound against its WAV file, sizes, rates, lengths),
// and what happens when ffmpeg is missing, fails or is killed, or the folder
// cannot be written. The real program plays the demo game headless; without
// ffmpeg and ffprobe on the machine the tests skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/video/video_out.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

using proc::slurp;

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The demo's scripted game with snapshots at the given frames only (the
// script's own snapshots are taken out).
std::string demo_script_with_snapshots(const std::vector<int>& frames) {
    std::istringstream in(slurp(std::string(MAZEREC_SOURCE_DIR) + "/demo/demo-keys.txt"));
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("F12") == std::string::npos) out += line + "\n";
    for (int f : frames) out += std::to_string(f) + " F12\n";
    return out;
}

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        if (!proc::have("ffmpeg") || !proc::have("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
        char tmpl[] = "/tmp/mazerec-video-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(proc::copy_demo_roms(dir_ / "pacman"));
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs the program headless in the folder with `options`; `env` goes
    // before the command (PATH=...). Standard error is kept apart.
    proc::Output play(const std::string& options, const std::string& env = "") {
        return proc::run_status("cd '" + dir_.string() + "' && " + env + " /usr/bin/timeout 900 '" +
                                proc::program() + "' pacman -headless -nothrottle " + options +
                                " </dev/null 2>err.txt");
    }
    std::string errors() const { return slurp((dir_ / "err.txt").string()); }
    std::string sh(const std::string& cmd) const { return proc::run("cd '" + dir_.string() + "' && " + cmd); }
    // Names in the folder that are not the ROM set's, the key script or the
    // captured output.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n != "pacman" && n != "keys.txt" && n != "err.txt" && n != "bin") names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // ffprobe's value of one entry of the first stream of a kind.
    std::string probe(const std::string& file, const std::string& stream, const std::string& entry) const {
        std::string v = sh("ffprobe -v error -count_frames -select_streams " + stream +
                           " -show_entries stream=" + entry + " -of default=nw=1:nk=1 " + file);
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        return v;
    }
    // A stand-in for ffmpeg on a PATH of its own.
    void fake_ffmpeg(const std::string& body) {
        fs::create_directories(dir_ / "bin");
        spit(dir_ / "bin" / "ffmpeg", "#!/bin/sh\n" + body + "\n");
        fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
    }
    std::string fake_path() const { return "PATH='" + (dir_ / "bin").string() + "'"; }

    fs::path dir_;
};

}  // namespace

TEST(VideoKind, TheNameSaysTheKind) {
    const struct {
        const char* name;
        VideoKind kind;
    } cases[] = {
        {"run.mkv", VIDEO_MKV}, {"RUN.MP4", VIDEO_MP4}, {"a/b.gif", VIDEO_GIF},   {"run.avi", VIDEO_NONE},
        {"mkv", VIDEO_NONE},    {".mkv", VIDEO_NONE},   {"dir/.mp4", VIDEO_NONE}, {"run.mkv.txt", VIDEO_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(video_kind_of(c.name), c.kind) << c.name;
}

TEST(VideoKind, ANameWithoutAKnownEndingIsRefusedBeforeTheRun) {
    const auto out = proc::run_status("cd /tmp && '" + proc::program() +
                                      "' pacman -headless -frames 2 -video run.avi </dev/null 2>&1");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("must end in .mkv, .mp4 or .gif"), std::string::npos) << out.text;
}

// Frames 300, 1200 and 3000 of the lossless video are the snapshots F12 took
// at those frames, pixel for pixel; its sound is the run's WAV file, sample
// for sample, and exactly one frame's share of it per frame.
TEST_F(Video, TheLosslessVideoHoldsTheSnapshotsAndTheWavSound) {
    spit(dir_ / "keys.txt", demo_script_with_snapshots({300, 1200, 3000}));
    const auto out = play("-frames 3002 -keys keys.txt -wav run.wav -video run.mkv");
    ASSERT_EQ(out.status, 0) << errors();
    EXPECT_EQ(outputs(), (std::vector<std::string>{"run.mkv", "run.wav", "snap0000.pcx", "snap0001.pcx",
                                                   "snap0002.pcx"}));
    EXPECT_EQ(probe("run.mkv", "v", "codec_name,width,height,r_frame_rate,nb_read_frames"),
              "ffv1\n224\n288\n60/1\n3001");
    // A press at frame F is seen by the frame after it, the video's frame F.
    const int frames[] = {300, 1200, 3000};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(frames[i]);
        sh("ffmpeg -v error -i run.mkv -vf 'select=eq(n\\," + n +
           ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 v" + n + ".rgb && ffmpeg -v error -i snap000" +
           std::to_string(i) + ".pcx -f rawvideo -pix_fmt rgb24 s" + n + ".rgb");
        const std::string video = slurp((dir_ / ("v" + n + ".rgb")).string());
        EXPECT_EQ(video.size(), 224u * 288u * 3u) << n;
        EXPECT_TRUE(video == slurp((dir_ / ("s" + n + ".rgb")).string())) << "frame " << n;
    }
    sh("ffmpeg -v error -i run.mkv -map 0:a -f s16le run.pcm");
    const std::string pcm = slurp((dir_ / "run.pcm").string());
    const std::string wav = slurp((dir_ / "run.wav").string());
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(pcm.size(), 3001u * 735u * 4u);
    EXPECT_TRUE(pcm == wav.substr(44)) << "the FLAC sound is the WAV file's";
}

// Over 100,000 frames (half an hour of play) the sound stays as long as the
// picture. The video goes through a FIFO, so nothing big is stored.
TEST_F(Video, SoundAndPictureKeepTheSameLengthOverALongRun) {
    ASSERT_EQ(::mkfifo((dir_ / "run.mkv").c_str(), 0600), 0);
    // The reader counts the picture's packets and the sound's samples.
    sh("(timeout 900 ffmpeg -v error -i run.mkv -map 0:v -c copy -f framecrc packets.txt -map 0:a -f s16le - "
       "| "
       "wc -c > sound.txt; touch read.done) </dev/null >/dev/null 2>&1 &");
    const auto out = play("-frames 100001 -video run.mkv");
    ASSERT_EQ(out.status, 0) << errors();
    ASSERT_TRUE(proc::wait_for([&] { return fs::exists(dir_ / "read.done"); }, std::chrono::seconds(120)));
    const long video = std::atol(sh("grep -c '^0,' packets.txt").c_str());
    const long sound = std::atol(slurp((dir_ / "sound.txt").string()).c_str()) / 4;
    EXPECT_EQ(video, 100000);
    const double video_s = video / 60.0, sound_s = sound / 44100.0;
    const std::string sums = std::to_string(video) + " frames, " + std::to_string(sound) + " samples";
    EXPECT_NEAR(video_s, sound_s, 1.0 / 60) << sums;
}

TEST_F(Video, TheWebAndPictureKindsHaveTheirSizeRateAndLength) {
    spit(dir_ / "keys.txt", demo_script_with_snapshots({}));
    ASSERT_EQ(play("-frames 1201 -keys keys.txt -video run.mp4").status, 0) << errors();
    EXPECT_EQ(probe("run.mp4", "v", "codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames"),
              "h264\n672\n864\nyuv420p\n60/1\n1200");
    EXPECT_EQ(probe("run.mp4", "a", "codec_name,sample_rate"), "aac\n44100");
    EXPECT_NEAR(std::atof(probe("run.mp4", "a", "duration").c_str()), 20.0, 1.0 / 60);
    // GIF counts its delays in hundredths of a second: every second frame.
    ASSERT_EQ(play("-frames 1201 -keys keys.txt -video run.gif").status, 0) << errors();
    EXPECT_EQ(probe("run.gif", "v", "codec_name,width,height,r_frame_rate,nb_read_frames"),
              "gif\n448\n576\n30/1\n600");
    EXPECT_EQ(sh("ffprobe -v error -select_streams a -show_entries stream=index -of csv run.gif"), "");
    // The picture has only the game's colours: its palette is the game's.
    const std::string colours = sh(
        "ffmpeg -v error -i run.gif -vf 'select=eq(n\\,300)' -frames:v 1 -f image2 -c:v png frame.png && "
        "ffmpeg -v error -i frame.png -f rawvideo -pix_fmt rgb24 - | od -An -v -tx1 -w3 | sort -u | wc -l");
    EXPECT_GE(std::atoi(colours.c_str()), 2);
    EXPECT_LE(std::atoi(colours.c_str()), 16);
}

// The game goes on when the video cannot be made: one line says why, the
// run still writes what it writes (here a snapshot late in the run), and no
// video, no temporary file and no change to an old file of that name remain.
TEST_F(Video, WithoutAWorkingFfmpegTheGameGoesOnAndNoPartialFileIsLeft) {
    const struct {
        const char* what;
        const char* ffmpeg;  // the stand-in's script, or null: no ffmpeg on PATH
        const char* target;
        const char* line;
    } cases[] = {
        {"missing", nullptr, "run.mkv", "ffmpeg was not found"},
        {"failing", "echo 'Unknown encoder libfoo' >&2; exit 1", "run.mp4",
         "status 1): Unknown encoder libfoo"},
        {"killed", "head -c 3000000 <&3 >/dev/null; kill -9 $$", "run.mkv", "killed by signal 9"},
        {"unwritable folder", "exit 0", "no-such-folder/run.mkv", "unable to create the video file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "bin");
        std::string env = fake_path();
        if (c.ffmpeg) fake_ffmpeg(c.ffmpeg);
        for (const auto& n : outputs()) fs::remove_all(dir_ / n);
        spit(dir_ / "run.mkv", "an old video\n");
        spit(dir_ / "run.mp4", "an old video\n");
        spit(dir_ / "keys.txt", "0 ENTER\n0 ENTER\n250 F12\n");
        const auto out = play(std::string("-frames 300 -keys keys.txt -video ") + c.target, env);
        EXPECT_EQ(out.status, 1) << "a video asked for and not written is a failed run";
        const std::string err = errors();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_NE(err.find("the game goes on without video"), std::string::npos) << err;
        EXPECT_EQ(outputs(), (std::vector<std::string>{"run.mkv", "run.mp4", "snap0000.pcx"}));
        EXPECT_EQ(slurp((dir_ / "run.mkv").string()), "an old video\n");
        EXPECT_EQ(slurp((dir_ / "run.mp4").string()), "an old video\n");
    }
}

// A long render says how far it is: on a terminal one line rewritten in
// place, with the time left when -frames is given; otherwise a line every
// few seconds, and the last one when the video is done.
TEST_F(Video, ALongRenderReportsItsProgress) {
    ASSERT_EQ(play("-frames 601 -video run.gif").status, 0) << errors();
    EXPECT_NE(errors().find("video: 600 frames, "), std::string::npos) << errors();
    EXPECT_NE(errors().find(" frames/s"), std::string::npos) << errors();
    EXPECT_EQ(errors().find('\r'), std::string::npos) << "no terminal, no rewriting";
    if (!proc::have("script")) GTEST_SKIP() << "no script(1) to give the run a terminal";
    const std::string tty =
        sh("script -qec \"'" + proc::program() +
           "' pacman -headless -nothrottle -frames 3001 -video run.gif </dev/null >/dev/null\" "
           "/dev/null");
    EXPECT_NE(tty.find("\rvideo: "), std::string::npos) << tty;
    EXPECT_NE(tty.find(" left\033[K"), std::string::npos) << tty;
    EXPECT_NE(tty.find("video: 3000 frames, "), std::string::npos) << tty;
}

// tools/tape-video.sh plays a tape from the attract mode and renders it: the
// level plays as it was recorded (the last picture is the recording's, but
// for the deck's letter in the top row).
TEST_F(Video, ATapeBecomesAVideo) {
    std::string keys = demo_script_with_snapshots({});
    keys += "200 R 2\n";
    spit(dir_ / "keys.txt", keys);
    ASSERT_EQ(play("-frames 1500 -keys keys.txt -video rec.mkv").status, 0) << errors();
    ASSERT_TRUE(fs::exists(dir_ / "pacman.T01")) << "the deck recorded the level";
    fs::create_directories(dir_ / "tapes");
    fs::rename(dir_ / "pacman.T01", dir_ / "tapes" / "pacman.T01");
    const auto out = proc::run_status("cd '" + dir_.string() + "' && MAZEREC='" + proc::program() + "' '" +
                                      MAZEREC_SOURCE_DIR +
                                      "/tools/tape-video.sh' tapes/pacman.T01 play.mkv 1500 "
                                      "</dev/null >tool.txt 2>&1");
    ASSERT_EQ(out.status, 0) << slurp((dir_ / "tool.txt").string());
    EXPECT_EQ(probe("play.mkv", "v", "nb_read_frames"), "1499");
    EXPECT_FALSE(fs::exists(dir_ / "pacman.T01")) << "the run happens in a folder of its own";
    const std::string last =
        "-v error -sseof -0.3 -i {} -vf crop=224:280:0:8 -f rawvideo -pix_fmt rgb24 {}.rgb";
    for (const char* v : {"rec.mkv", "play.mkv"}) {
        std::string cmd = "ffmpeg " + last;
        cmd.replace(cmd.find("{}"), 2, v);
        cmd.replace(cmd.find("{}"), 2, v);
        sh(cmd);
    }
    const std::string recorded = slurp((dir_ / "rec.mkv.rgb").string());
    EXPECT_GE(recorded.size(), 224u * 280u * 3u);
    EXPECT_TRUE(recorded == slurp((dir_ / "play.mkv.rgb").string()));
}

// With frame skipping every emulated frame still has its video frame: one
// that is not drawn repeats the picture last shown, so the picture changes
// at most once in four frames at -frameskip 3 (and the sound is whole).
TEST_F(Video, FrameSkippingKeepsEveryFrame) {
    spit(dir_ / "keys.txt", demo_script_with_snapshots({}));
    ASSERT_EQ(play("-frameskip 3 -frames 1201 -keys keys.txt -video run.mkv").status, 0) << errors();
    EXPECT_EQ(probe("run.mkv", "v", "nb_read_frames"), "1200");
    const auto changes = [&](const std::string& file) {
        return std::atoi(sh("ffmpeg -v error -i " + file +
                            " -map 0:v -f framemd5 - | grep -v '^#' | "
                            "awk -F', *' '$6 != last { n++ } { last = $6 } END { print n }'")
                             .c_str());
    };
    const int skipped = changes("run.mkv");
    EXPECT_GT(skipped, 100) << "the game moves";
    EXPECT_LE(skipped, 1200 / 4 + 1);
    sh("ffmpeg -v error -i run.mkv -map 0:a -f s16le run.pcm");
    EXPECT_EQ(fs::file_size(dir_ / "run.pcm"), 1200u * 735u * 4u);
}

// A run from a saved state (no start screens) has all its sound in the
// video, sample for sample.
TEST_F(Video, AVideoFromASavedStateHasAllItsSound) {
    spit(dir_ / "keys.txt", "0 ENTER\n0 ENTER\n300 3 2\n320 1 2\n500 F5\n");
    ASSERT_EQ(play("-frames 600 -keys keys.txt").status, 0) << errors();
    ASSERT_TRUE(fs::exists(dir_ / "pacman.S00"));
    ASSERT_EQ(play("-frames 900 -state pacman.S00 -wav run.wav -video run.mkv").status, 0) << errors();
    sh("ffmpeg -v error -i run.mkv -map 0:a -f s16le run.pcm");
    const std::string wav = slurp((dir_ / "run.wav").string());
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(slurp((dir_ / "run.pcm").string()).size(), wav.size() - 44);
    EXPECT_TRUE(slurp((dir_ / "run.pcm").string()) == wav.substr(44));
}
