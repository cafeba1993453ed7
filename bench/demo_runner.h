// The tests' in-process demo-game runner (tests/demo), for benchmarks: the
// runner finds the demo ROM set in the build folder, which is where the
// benchmark program itself lives.
#pragma once

#include <filesystem>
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
