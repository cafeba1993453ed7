// The command line, on any words: the input is split at its 0 bytes into
// arguments. Every reader of options runs on them; the program itself runs
// when the words only ask for help or a listing (nothing is started then).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/machine.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

bool quiet() {
    // What the program prints is of no interest here.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
}

// The program answers help and listings before anything else, whatever the
// other words; the words are taken in their dash form, as it takes them.
bool only_informs(int argc, char** argv) {
    if (argc < 2) return true;
    apply_slash_forms(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-?") || !std::strcmp(a, "-h") || !std::strcmp(a, "-help") ||
            !std::strcmp(a, "-list") || !std::strcmp(a, "-listfull") || !std::strcmp(a, "-listroms") ||
            !std::strcmp(a, "-listsamples"))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool silent = quiet();
    (void)silent;
    std::vector<std::string> words{"mazerec"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() && words.size() < 64) words.push_back(word);
    // A key script names a file to read; the fuzzer's words could name a
    // terminal or a pipe that never ends. The script reader has its own target.
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i] == "-keys" || words[i] == "/keys") words[i] = "-nokeys";

    auto run = [&](auto&& f) {
        std::vector<std::vector<char>> store;
        std::vector<char*> argv;
        for (const std::string& w : words) {
            store.emplace_back(w.begin(), w.end());
            store.back().push_back(0);
        }
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        f(static_cast<int>(words.size()), argv.data());
    };
    run([](int argc, char** argv) {
        apply_slash_forms(argc, argv);
        options_check(argc, argv);
        apply_orientation_options(0, argc, argv);
        platform_parse_options(argc, argv);
        headless_parse_options(argc, argv);
    });
    run([](int argc, char** argv) {
        if (only_informs(argc, argv)) mazerec_main(argc, argv);
    });
    std::fflush(stdout);
    return 0;
}
