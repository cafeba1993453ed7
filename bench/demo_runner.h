// The tests' in-process demo-game runner (tests/demo), for benchmarks: the
// runner finds the demo ROM set in the build folder, which is where the
// benchmark program itself lives.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace {
std::string build_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}
}  // namespace

#define MAZEREC_BINARY_DIR build_dir()
#include "demo/demo_run.cpp"  // the in-process runner of the tests (tests/demo)

// The stick part of the scripted game that tools/run-demo.sh plays (the
// start-screen presses and the snapshots dropped).
inline std::string game_script() {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "demo" / "demo-keys.txt");
    std::string line, script;
    while (std::getline(in, line))
        if (line.find("F12") == std::string::npos) script += line + "\n";
    return demo::game_part(script);
}
