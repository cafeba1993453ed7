// Ctrl-C (SIGINT), SIGTERM and SIGHUP end a headless run of the demo game as Esc
// would: the settings file, the high score and the sound file are written
// whole, and the exit status is 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo_run.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

struct SignalCase {
    const char* name;
    int sig;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopBySignal, SavesSettingsScoreAndSoundWholeAndExitsWithZero) {
    const char* bin = std::getenv("MAZEREC_BIN");
    ASSERT_NE(bin, nullptr) << "run under ctest";
    char tmpl[] = "/tmp/mazerec-stop-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    ASSERT_TRUE(proc::copy_demo_roms(dir / "pacman"));

    // No frame limit: the run goes on until the signal. The start screens
    // are answered with Enter once the (empty) script has run out.
    pid_t pid = proc::spawn({bin, "pacman", "-headless", "-nothrottle", "-wav", "run.wav"}, dir.string(),
                            (dir / "out.txt").string(), {});
    ASSERT_GT(pid, 0);
    // Well into the game: more than 200 frames of sound written (the high
    // score is taken from the game's memory after about a second). The sound
    // goes into a temporary file beside run.wav until the end.
    auto sound_files = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find("run.wav") != std::string::npos) found.push_back(e.path());
        return found;
    };
    const bool running = proc::wait_for(
        [&] {
            for (const fs::path& p : sound_files()) {
                std::error_code ec;
                if (fs::file_size(p, ec) > 200u * 735 * 4 && !ec) return true;
            }
            return false;
        },
        60s);
    if (!running) {
        proc::reap(pid, 0ms);
        const std::vector<uint8_t> out = slurp(dir / "out.txt");
        FAIL() << "the run did not get going: " << std::string(out.begin(), out.end());
    }
    ASSERT_EQ(::kill(pid, GetParam().sig), 0);
    const int status = proc::reap(pid, 30s);
    const std::vector<uint8_t> out = slurp(dir / "out.txt");
    EXPECT_EQ(status, 0) << std::string(out.begin(), out.end());

    // The settings: the whole file of the Pac-Man table.
    const std::vector<uint8_t> cfg = slurp(dir / "pacman" / "pacman.cfg");
    ASSERT_EQ(cfg.size(), 1412u);
    EXPECT_EQ(std::memcmp(cfg.data(), "ZOLTCFG", 7), 0);
    // The high score: its four bytes.
    EXPECT_EQ(slurp(dir / "pacman" / "pacman.hi").size(), 4u);
    // The sound file: complete, its sizes filled in, no temporary left.
    EXPECT_EQ(sound_files(), std::vector<fs::path>{dir / "run.wav"});
    const std::vector<uint8_t> wav = slurp(dir / "run.wav");
    ASSERT_GT(wav.size(), 44u + 200u * 735 * 4);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBySignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
