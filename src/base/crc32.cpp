// CRC-32 for the ROM files a save state names.
#include <array>

#include "base/state_io.h"

namespace {
// Entry i is the remainder left after shifting byte i through eight single-bit steps, so
// crc32_update can take a whole byte per lookup.
constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> crc_table = make_table();
}  // namespace

// The inversion on entry undoes the one on exit, so passing the previous result back in continues
// the sum across blocks.
uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = crc_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}
