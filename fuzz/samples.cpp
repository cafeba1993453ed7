// The sample file loader, on any bytes.
#include <sys/stat.h>

#include "frontend/rom_load.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader looks in the folder named after the game (here a full path).
    static const std::string game = [] {
        const std::string g = fuzz::scratch() + "/game";
        mkdir(g.c_str(), 0700);
        return g;
    }();
    static const char* const names[] = {"game.sam", "", "missing.sam", nullptr};
    FILE* f = std::fopen((game + "/game.sam").c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    samples_free(samples_load(names, game.c_str()));
    return 0;
}
