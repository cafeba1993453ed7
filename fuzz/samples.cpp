// The sample file loader, on any bytes.
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/rom_load.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader looks in the folder named after the game, from the current one.
    static const std::string game = [] {
        if (chdir(fuzz::scratch().c_str()) != 0) std::abort();
        mkdir("game", 0700);
        return std::string("game");
    }();
    static const char* const names[] = {"%s.sam", "", "missing.sam", nullptr};
    FILE* f = std::fopen((game + "/game.sam").c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The pattern "%s.sam" names the file after the game: game/game.sam.
    samples_free(samples_load(names, game.c_str()));
    return 0;
}
