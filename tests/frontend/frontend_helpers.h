// Helpers for the front-end tests: a scratch working directory, files of
// known bytes, and standard input from a file.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fe_test {

// Makes a fresh directory and works in it until destroyed.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/mazerec-fe-XXXXXX";
        const char* made = mkdtemp(tmpl);
        path_ = made ? made : "/tmp";
        char* cwd = getcwd(nullptr, 0);
        old_ = cwd ? cwd : "/";
        std::free(cwd);
        if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
    }
    ~ScratchDir() {
        if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "chdir back";
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, old_;
};

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// `count` bytes starting at `first`, counting up.
inline std::vector<uint8_t> counting(int count, int first) {
    std::vector<uint8_t> v(count);
    for (int i = 0; i < count; i++) v[i] = static_cast<uint8_t>(first + i * 7);
    return v;
}

// Standard input reads `text` from here on.
inline void stdin_from(const std::string& text) {
    FILE* f = std::fopen("stdin.txt", "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ASSERT_NE(std::freopen("stdin.txt", "rb", stdin), nullptr);
}

}  // namespace fe_test
