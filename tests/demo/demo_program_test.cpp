// The real program plays the demo set headless, and the script the set-up
// command runs says where its snapshots are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_run.h"

namespace fs = std::filesystem;

namespace {

struct Output {
    int status;
    std::string text;
};

Output run_command(const std::string& command) {
    Output out{-1, {}};
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.text.append(buf.data(), n);
    int rc = ::pclose(p);
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

}  // namespace

TEST(DemoProgram, PlaysTheScriptedGameHeadlessAndExitsCleanly) {
    const char* bin = std::getenv("MAZEREC_BIN");
    ASSERT_NE(bin, nullptr) << "run under ctest";
    char tmpl[] = "/tmp/mazerec-demo-prog-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    fs::copy(demo::rom_set_dir(), dir / "pacman", fs::copy_options::recursive);
    fs::copy_file(fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt", dir / "keys.txt");

    Output out = run_command("cd '" + dir.string() + "' && '" + bin +
                             "' pacman -headless -nothrottle -frames 900 -keys keys.txt </dev/null 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("pacman.6e"), std::string::npos) << "the checksum report names our set";
    // the script's first snapshots (title, ready) were written
    EXPECT_TRUE(fs::exists(dir / "snap0000.pcx"));
    EXPECT_TRUE(fs::exists(dir / "snap0001.pcx"));
    fs::remove_all(dir);
}

TEST(DemoProgram, RunDemoScriptPlaysHeadlessAndNamesItsSnapshots) {
    std::string script = (fs::path(MAZEREC_SOURCE_DIR) / "tools" / "run-demo.sh").string();
    Output out = run_command("env -u DISPLAY '" + script + "' '" + MAZEREC_BINARY_DIR + "' 2>&1");
    ASSERT_EQ(out.status, 0) << out.text;
    std::istringstream lines(out.text);
    std::string line;
    int named = 0;
    while (std::getline(lines, line)) {
        size_t at = line.find(".pcx");
        if (line.rfind("  /", 0) == 0 && at != std::string::npos) {
            EXPECT_TRUE(fs::exists(line.substr(2))) << line;
            ++named;
        }
    }
    EXPECT_GE(named, 3) << out.text;
}

TEST(DemoProgram, RunDemoScriptWantsABuild) {
    Output out = run_command("env -u DISPLAY '" + (fs::path(MAZEREC_SOURCE_DIR) / "tools" / "run-demo.sh").string() +
                             "' /tmp 2>&1");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("build the project first"), std::string::npos) << out.text;
}
