// mazerec-state FILE...: shows what a save-state file holds - its version,
// the game, the ROM files it was made with and their CRCs, the DIP switch
// bytes, the emulated frame, and its sections with their sizes. A file that
// is not a state gets one line on standard error and status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "state/state.h"

namespace {

// What each section of this version holds.
const char* section_meaning(const std::string& tag) {
    struct Meaning {
        const char* tag;
        const char* text;
    };
    static const Meaning meanings[] = {
        {"CPU ", "CPU registers, interrupt latch, the generator behind R"},
        {"RAM ", "RAM of the memory maps"},
        {"VRAM", "video RAM dirty marks"},
        {"BORD", "board latches (flip, sprite fix slots)"},
        {"WAVE", "sound chip registers and voices"},
        {"PORT", "input ports and the DIP switches' working copy"},
        {"DECK", "the deck's game-state tracker"},
        {"HISC", "high-score load"},
        {"RUN ", "the run (high score in RAM)"},
    };
    for (const Meaning& m : meanings)
        if (tag == m.tag) return m.text;
    return "(not known to this version)";
}

// The tag as printable text.
std::string printable(const std::string& tag) {
    std::string s;
    for (char c : tag) s += (c >= 0x20 && c < 0x7f) ? c : '?';
    return s;
}

int show(const char* path) {
    FileHandle f = file_open_regular(path);
    if (!f) {
        std::fprintf(stderr, "mazerec-state: %s: cannot be read: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> bytes(STATE_MAX_BYTES + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
    StateInfo info;
    std::string why;
    if (!state_parse(bytes.data(), bytes.size(), info, why)) {
        std::fprintf(stderr, "mazerec-state: %s: %s\n", path, why.c_str());
        return 1;
    }
    std::printf("%s: save state version %d, %zu bytes\n", path, info.version, bytes.size());
    std::printf("game: %s\n", printable(info.game).c_str());
    std::printf("frame: %lld\n", static_cast<long long>(info.frame));
    std::printf("ROM files:\n");
    for (const StateInfo::Rom& r : info.roms)
        std::printf("  %-12s CRC %08x\n", printable(r.name).c_str(), r.crc);
    std::printf("DIP switches:\n");
    for (const StateInfo::Dip& d : info.dips) std::printf("  port %d: 0x%02x\n", d.port, d.value);
    std::printf("sections:\n");
    for (const StateInfo::Section& s : info.sections)
        std::printf("  %-4s v%d %6u bytes  %s\n", printable(s.tag).c_str(), s.version, s.length,
                    section_meaning(s.tag));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mazerec-state FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) status |= show(argv[i]);
    return status;
}
