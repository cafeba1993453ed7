// The high-score loader, on any bytes, with the title on screen so that the
// file is read and its digits drawn.
#include <vector>

#include "base/vidram.h"
#include "cpu/memory.h"
#include "drivers/pacman/hiscore.h"
#include "fuzz_support.h"

namespace {

std::vector<uint8_t> ram(0x10000, 0);
// Writes to 0x4000-0x43ff go through video_ram_write, all others straight to ram; the two ranges
// overlap, so keep the narrow one first.
MemoryWriteRange writes[3] = {
    {0x4000, 0x43ff, video_ram_write, nullptr, nullptr},
    {0x0000, 0xffff, WRITE_RAM, nullptr, nullptr},
    {-1, 0, WRITE_IGNORE, nullptr, nullptr},
};
MemoryReadRange reads[2] = {
    {0x0000, 0xffff, READ_RAM, nullptr, nullptr},
    {-1, 0, READ_ZERO, nullptr, nullptr},
};

// Runs once, through the static in the target. The video and colour pointers lead into ram itself,
// so a byte stored at ram[0x43d1] is also cell 0x3d1 of video RAM.
bool board() {
    data_space = ram.data();
    vidram.video_ram = ram.data() + 0x4000;
    vidram.color_ram = ram.data() + 0x4400;
    vidram.videoram_size = 0x400;
    vidram.cell_dirty = nullptr;
    memory_build_pages_from(reads, writes, nullptr, nullptr);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = board();
    (void)ready;
    const std::string path = fuzz::put("pacman.hi", data, size);
    // Loader state outlives a call, so it is reset for each input.
    hiscore_state_reset();
    ram[0x43d1] = 'H';
    ram[0x43d2] = 'G';
    // Calls again while the loader returns 0, at most 100 times, so that no input can hang the
    // target.
    for (int i = 0; i < 100 && pacboard_scores_load(path.c_str()) == 0; ++i) {
    }
    return 0;
}
