// The eight games of the Pac-Man family: their entries, ROM sets, input port
// tables and colour PROMs. All of it is constant data; the board's behaviour
// lives in board.cpp and video.cpp.
#include "drivers/pacman/games.h"

namespace {

// ---------------------------------------------------------------- ROM tables
constexpr RomModule region(int size) { return {nullptr, size, 0, 0}; }
// A non-null name is what sets an image apart from the `region` and `rom_end` rows. The offset
// counts from the start of the region opened last, so it begins again at 0 after each `region`:
// "pacman.6f" at 0x1000 with length 0x1000 fills 0x1000-0x1fff of the program region.
constexpr RomModule load(const char* name, int offset, int length, uint32_t sum) {
    return {name, offset, length, sum};
}
// A region row also has a null name, so only the zero size marks the end of the list. A region
// must therefore never be given size 0, or it would look the same as this row.
constexpr RomModule rom_end() { return {nullptr, 0, 0, 0}; }

// The full 64 KB that a Z80 can address. The program images of each set fill just 0x0000-0x3fff;
// addresses above that, such as the score bytes at 0x4e88, still have to fall inside the region.
constexpr int CPU_REGION_SIZE = 0x10000;
// Filled exactly by two 4 KB images or four 2 KB ones, 0x0000-0x1fff. A larger image set needs a
// larger region.
constexpr int GFX_REGION_SIZE = 0x2000;

// ---------------------------------------------------------------- input ports
InputPort port_start() { return {0, 0, PORT_START, nullptr, 0, 0, 0}; }
// Closes the whole table, not one port. A port has no end row of its own: it runs until the next
// `port_start` or this row, and the table stores no count, so leaving it out would let a reader
// run past the array.
InputPort port_end() { return {0, 0, PORT_LIST_END, nullptr, 0, 0, 0}; }
// A control whose name, key and joystick come from the standard controls.
InputPort control(uint8_t bits, uint8_t base, uint32_t kind) {
    // `bits` is the mask of the port bits that the control owns. `base` may be 0xff for any of
    // them, since only the masked bit matters.
    return {bits, base, kind, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT, 0};
}
// Opens a switch; the `dip_setting` rows directly after it are its choices. `base` is the default
// and has to equal one of them: "Coinage" has mask 0x03 and base 0x01, so it starts at "1 Coin/1
// Credit". Without a key or joystick argument the switch gets no shortcut.
InputPort dip_name(uint8_t bits, uint8_t base, const char* label, uint32_t flags = 0, int key = IP_KEY_NONE,
                   int joy = IP_JOY_NONE) {
    return {bits, base, IPK_DIP_NAME | flags, label, key, joy, 0};
}
// `value` is given in place, not shifted down to bit 0, and must stay within the mask of the
// `dip_name` above. "Lives" has mask 0x0c, so its four choices are 0x00, 0x04, 0x08 and 0x0c.
InputPort dip_setting(uint8_t value, const char* label) {
    // The 0xff is the same for every setting and says nothing about which bits are meant; that
    // comes from the preceding `dip_name`, so a setting cannot be moved away from its switch.
    return {0xff, value, IPK_DIP_SETTING, label, IP_KEY_NONE, IP_JOY_NONE, 0};
}

// Shortcut keys of the three switches that have one: F1 for "Rack Test", F2 for "Service Mode" and
// Control for "Speedup Cheat".
constexpr int KEY_F1 = 59, KEY_F2 = 60, KEY_CONTROL = 29;
// Used by "Speedup Cheat" alone, as its joystick counterpart to the Control key.
constexpr int JOY_BUTTON_A = 5;

}  // namespace

// ---------------------------------------------------------------- ROM sets
const RomModule rom_pacman[] = {
    region(CPU_REGION_SIZE),
    load("pacman.6e", 0x0000, 0x1000, 0x8200be38),
    load("pacman.6f", 0x1000, 0x1000, 0xd800bc8a),
    load("pacman.6h", 0x2000, 0x1000, 0xd800986c),
    load("pacman.6j", 0x3000, 0x1000, 0xbca63c60),
    region(GFX_REGION_SIZE),
    load("pacman.5e", 0x0000, 0x1000, 0x45346da8),
    load("pacman.5f", 0x1000, 0x1000, 0x0f80461c),
    rom_end(),
};

// The four program images have the same checksums as those in `rom_pacman`. What differs is the
// two graphics images, together with the colour PROM chosen in the game entry.
const RomModule rom_pacplus[] = {
    region(CPU_REGION_SIZE),
    load("pacplus.6e", 0x0000, 0x1000, 0x8200be38),
    load("pacplus.6f", 0x1000, 0x1000, 0xd800bc8a),
    load("pacplus.6h", 0x2000, 0x1000, 0xd800986c),
    load("pacplus.6j", 0x3000, 0x1000, 0xbca63c60),
    region(GFX_REGION_SIZE),
    load("pacplus.5e", 0x0000, 0x1000, 0xd635f515),
    load("pacplus.5f", 0x1000, 0x1000, 0x58751f9d),
    rom_end(),
};

// Shares the checksums of the second program image and the second graphics image with
// `rom_pacman`; the other four differ. The files are named "pacmanh", not after the short name
// "pacmod".
const RomModule rom_pacmod[] = {
    region(CPU_REGION_SIZE),
    load("pacmanh.6e", 0x0000, 0x1000, 0x8200b62a),
    load("pacmanh.6f", 0x1000, 0x1000, 0xd800bc8a),
    load("pacmanh.6h", 0x2000, 0x1000, 0xd80098fc),
    load("pacmanh.6j", 0x3000, 0x1000, 0xbea73c61),
    region(GFX_REGION_SIZE),
    load("pacmanh.5e", 0x0000, 0x1000, 0xcd1138b9),
    load("pacmanh.5f", 0x1000, 0x1000, 0x0f80461c),
    rom_end(),
};

// All four program checksums differ from those of `rom_pacman`, while both graphics checksums are
// the same.
const RomModule rom_namcopac[] = {
    region(CPU_REGION_SIZE),
    load("namcopac.6e", 0x0000, 0x1000, 0x86002ca0),
    load("namcopac.6f", 0x1000, 0x1000, 0xd700205a),
    load("namcopac.6h", 0x2000, 0x1000, 0xd70098ec),
    load("namcopac.6j", 0x3000, 0x1000, 0x2700e81e),
    region(GFX_REGION_SIZE),
    load("namcopac.5e", 0x0000, 0x1000, 0x45346da8),
    load("namcopac.5f", 0x1000, 0x1000, 0x0f80461c),
    rom_end(),
};

// The same 16 KB of program and 8 KB of graphics as the other sets, but cut into 2 KB images.
// Offsets therefore step by 0x0800, and the last program image, at 0x3800, ends at 0x3fff like a 4
// KB one at 0x3000.
const RomModule rom_pacmanjp[] = {
    region(CPU_REGION_SIZE),
    load("prg1", 0x0000, 0x0800, 0xd577c995),
    load("prg2", 0x0800, 0x0800, 0xac8977ad),
    load("prg3", 0x1000, 0x0800, 0xda22d9ac),
    load("prg4", 0x1800, 0x0800, 0xfdde6526),
    load("prg5", 0x2000, 0x0800, 0x31818df5),
    load("prg6", 0x2800, 0x0800, 0xa67f1599),
    load("prg7", 0x3000, 0x0800, 0xc56be265),
    load("prg8", 0x3800, 0x0800, 0x61950c2f),
    region(GFX_REGION_SIZE),
    load("chg1", 0x0000, 0x0800, 0x2a2a6b44),
    load("chg2", 0x0800, 0x0800, 0xb4a4608a),
    load("chg3", 0x1000, 0x0800, 0x971c3192),
    load("chg4", 0x1800, 0x0800, 0x7864778e),
    rom_end(),
};

// Like `rom_namcopac`, a different program in all four images over graphics whose checksums match
// `rom_pacman`.
const RomModule rom_hangly[] = {
    region(CPU_REGION_SIZE),
    load("hangly.6e", 0x0000, 0x1000, 0x1b05a9d7),
    load("hangly.6f", 0x1000, 0x1000, 0xa1fff4c3),
    load("hangly.6h", 0x2000, 0x1000, 0xb7e9ae83),
    load("hangly.6j", 0x3000, 0x1000, 0xe29b0d5d),
    region(GFX_REGION_SIZE),
    load("hangly.5e", 0x0000, 0x1000, 0x45346da8),
    load("hangly.5f", 0x1000, 0x1000, 0x0f80461c),
    rom_end(),
};

// The second program image and both graphics images match `rom_pacman` by checksum; the first,
// third and fourth program images are its own.
const RomModule rom_puckman[] = {
    region(CPU_REGION_SIZE),
    load("puckman.6e", 0x0000, 0x1000, 0xec1056cc),
    load("puckman.6f", 0x1000, 0x1000, 0xd800bc8a),
    load("puckman.6h", 0x2000, 0x1000, 0x73409a0c),
    load("puckman.6j", 0x3000, 0x1000, 0x1f99fa09),
    region(GFX_REGION_SIZE),
    load("puckman.5e", 0x0000, 0x1000, 0x45346da8),
    load("puckman.5f", 0x1000, 0x1000, 0x0f80461c),
    rom_end(),
};

// The graphics images do not load in the order of their numbers: "pr7.cpu" goes to 0x0800 and
// "pr6.cpu" to 0x1000, so that 5 and 7 make up the first 4 KB and 6 and 8 the second. Sorting the
// rows by name is harmless only if each keeps its offset.
const RomModule rom_piranha[] = {
    region(CPU_REGION_SIZE),
    load("pr1.cpu", 0x0000, 0x1000, 0xafe7d1ef),
    load("pr2.cpu", 0x1000, 0x1000, 0xd800bc8a),
    load("pr3.cpu", 0x2000, 0x1000, 0xa999a679),
    load("pr4.cpu", 0x3000, 0x1000, 0x7c3cd3da),
    region(GFX_REGION_SIZE),
    load("pr5.cpu", 0x0000, 0x0800, 0xbbb52019),
    load("pr7.cpu", 0x0800, 0x0800, 0xb1b07de2),
    load("pr6.cpu", 0x1000, 0x0800, 0x8cd0b26c),
    load("pr8.cpu", 0x1800, 0x0800, 0xb44bf835),
    rom_end(),
};

// ---------------------------------------------------------------- input ports
// All bits are active low: a set bit in `base_value` means "not pressed".
// clang-format off
#define PACMAN_PORTS_0_TO_2                                                     \
    /* IN0 */                                                                   \
    port_start(),                                                               \
    control(0x01, 0xff, IPK_JOY_UP | IPF_FOURWAY),                              \
    control(0x02, 0xff, IPK_JOY_LEFT | IPF_FOURWAY),                            \
    control(0x04, 0xff, IPK_JOY_RIGHT | IPF_FOURWAY),                           \
    control(0x08, 0xff, IPK_JOY_DOWN | IPF_FOURWAY),                            \
    dip_name(0x10, 0x10, "Rack Test", IPF_CHEATONLY, KEY_F1, IP_JOY_NONE),      \
    dip_setting(0x10, "Off"),                                                   \
    dip_setting(0x00, "On"),                                                    \
    control(0x20, 0xff, IPK_COIN1),                                             \
    control(0x40, 0xff, IPK_COIN2),                                             \
    control(0x80, 0xff, IPK_COIN3),                                             \
    /* IN1: the second joystick is not wired, so its bits always read 1 */      \
    port_start(),                                                               \
    control(0x01, 0xff, IPK_JOY_UP | IPF_FOURWAY | IPF_INERT),                  \
    control(0x02, 0xff, IPK_JOY_LEFT | IPF_FOURWAY | IPF_INERT),                \
    control(0x04, 0xff, IPK_JOY_RIGHT | IPF_FOURWAY | IPF_INERT),               \
    control(0x08, 0xff, IPK_JOY_DOWN | IPF_FOURWAY | IPF_INERT),                \
    dip_name(0x10, 0x10, "Service Mode", IPF_FLIPFLOP, KEY_F2, IP_JOY_NONE),    \
    dip_setting(0x10, "Off"),                                                   \
    dip_setting(0x00, "On"),                                                    \
    control(0x20, 0xff, IPK_START1),                                            \
    control(0x40, 0xff, IPK_START2),                                            \
    dip_name(0x80, 0x80, "Cabinet"),                                            \
    dip_setting(0x80, "Upright"),                                               \
    dip_setting(0x00, "Cocktail"),                                              \
    /* DSW1 */                                                                  \
    port_start(),                                                               \
    dip_name(0x03, 0x01, "Coinage"),                                            \
    dip_setting(0x03, "2 Coins/1 Credit"),                                      \
    dip_setting(0x01, "1 Coin/1 Credit"),                                       \
    dip_setting(0x02, "1 Coin/2 Credits"),                                      \
    dip_setting(0x00, "Free Play"),                                             \
    dip_name(0x0c, 0x08, "Lives"),                                              \
    dip_setting(0x00, "1"),                                                     \
    dip_setting(0x04, "2"),                                                     \
    dip_setting(0x08, "3"),                                                     \
    dip_setting(0x0c, "5"),                                                     \
    dip_name(0x30, 0x00, "Bonus Life"),                                         \
    dip_setting(0x00, "10000"),                                                 \
    dip_setting(0x10, "15000"),                                                 \
    dip_setting(0x20, "20000"),                                                 \
    dip_setting(0x30, "None"),                                                  \
    dip_name(0x40, 0x40, "Difficulty"),                                         \
    dip_setting(0x40, "Normal"),                                                \
    dip_setting(0x00, "Hard")

// Kept apart from the first three ports because each game puts its own row for bit 7 of DSW1 in
// between. In this port a set bit means "On", the reverse of "Rack Test" and "Service Mode", and
// the default 0x00 is "Off". The macro ends without a comma; the table using it supplies one.
#define PACMAN_PORT_3                                                           \
    port_start(),                                                               \
    dip_name(0x01, 0x00, "Speedup Cheat", IPF_CHEATONLY, KEY_CONTROL, JOY_BUTTON_A), \
    dip_setting(0x00, "Off"),                                                   \
    dip_setting(0x01, "On")

// The first macro stops inside DSW1, so the row after it still belongs to that port and supplies
// its last bit. The masks 0x03, 0x0c, 0x30, 0x40 and 0x80 then cover the byte without overlap, and
// the defaults add up to 0x01 + 0x08 + 0x00 + 0x40 + 0x80 = 0xc9.
const InputPort pacman_input_ports[] = {
    PACMAN_PORTS_0_TO_2,
    dip_name(0x80, 0x80, "Ghost Names"),
    dip_setting(0x80, "Normal"),
    dip_setting(0x00, "Alternate"),
    PACMAN_PORT_3,
    port_end(),
};

// With mask 0x80 and base 0xff the fixed bit contributes 0x80, so DSW1 has the same default here
// as in `pacman_input_ports`, 0xc9.
const InputPort piranha_input_ports[] = {
    PACMAN_PORTS_0_TO_2,
    // Bit 7 of DSW1 is not a switch on this game: it always reads 1.
    {0x80, 0xff, IPF_INERT, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT, 0},
    PACMAN_PORT_3,
    port_end(),
};

#undef PACMAN_PORTS_0_TO_2
#undef PACMAN_PORT_3

// ---------------------------------------------------------------- colour PROMs
const uint8_t pacman_prom[PACMAN_PROM_SIZE] = {
    // palette
    0x00, 0x07, 0x66, 0xef, 0x00, 0xf8, 0xea, 0x6f, 0x00, 0x3f, 0x00, 0xc9, 0x38, 0xaa, 0xaf, 0xf6,
    // colour lookup 0-31
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x0b, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x0b, 0x03,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x0b, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x0b, 0x07,
    // 32-63
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x0e, 0x00, 0x01, 0x0c, 0x0f,
    // 64-95
    0x00, 0x0e, 0x00, 0x0b, 0x00, 0x0c, 0x0b, 0x0e, 0x00, 0x0c, 0x0f, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x02, 0x0f, 0x00, 0x07, 0x0c, 0x02, 0x00, 0x09, 0x06, 0x0f, 0x00, 0x0d, 0x0c, 0x0f,
    // 96-127
    0x00, 0x05, 0x03, 0x09, 0x00, 0x0f, 0x0b, 0x00, 0x00, 0x0e, 0x00, 0x0b, 0x00, 0x0e, 0x00, 0x0b,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x0e, 0x01, 0x00, 0x0f, 0x0b, 0x0e, 0x00, 0x0e, 0x00, 0x0f,
};

// The layout has to match `pacboard_palette_from_prom`, which decodes the palette bytes first and
// copies the lookup from right behind them. The declared size makes an extra byte a compile error,
// but a missing one would go unnoticed: the array would be padded with zeros at the end.
const uint8_t pacplus_prom[PACMAN_PROM_SIZE] = {
    // palette
    0x00, 0x3f, 0x07, 0xef, 0xf8, 0x6f, 0x38, 0xc9, 0xaf, 0xaa, 0x20, 0xd5, 0xbf, 0x5d, 0xed, 0xf6,
    // colour lookup 0-31
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x07, 0x03,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x07, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x07, 0x05,
    // 32-63
    0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x08, 0x00, 0x01, 0x0b, 0x0f,
    // 64-95
    0x00, 0x08, 0x00, 0x09, 0x00, 0x06, 0x08, 0x07, 0x00, 0x0f, 0x08, 0x0f, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x0f, 0x02, 0x0d, 0x00, 0x0f, 0x0a, 0x06, 0x00, 0x01, 0x0d, 0x0c, 0x00, 0x0b, 0x0f, 0x0d,
    // 96-127
    0x00, 0x04, 0x03, 0x01, 0x00, 0x0f, 0x07, 0x00, 0x00, 0x08, 0x00, 0x09, 0x00, 0x08, 0x00, 0x09,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x08, 0x02, 0x00, 0x0f, 0x07, 0x08, 0x00, 0x08, 0x00, 0x0f,
};
// clang-format on

// ---------------------------------------------------------------- games
const char pacman_contributors[] =
    "The Mazerec developers (original code)\n"
    "The Mazerec developers (ZOLT driver)\n";

namespace {
// Takes the five things in which the games differ; board, credits and score callbacks are the same
// for all of them.
constexpr GameEntry family_entry(const char* title, const char* short_name, const RomModule* roms,
                                 const InputPort* ports, const uint8_t* prom) {
    // The values are matched to fields by position, so each null must keep its place: dropping or
    // swapping one would shift the pointers after it into other fields.
    return GameEntry{
        title,
        short_name,
        pacman_contributors,
        &pacman_board,
        roms,
        nullptr,  // after_rom_load
        nullptr,  // build_opcode_space
        nullptr,  // sample_files
        nullptr,  // legacy switches
        ports,
        nullptr,  // legacy keys
        nullptr,  // legacy joysticks
        nullptr,  // legacy DIP names
        prom,
        nullptr,  // fixed_palette
        nullptr,  // fixed_lookup
        0,        // view_flags
        pacboard_scores_load,
        pacboard_scores_save,
    };
}
}  // namespace

const GameEntry game_pacman =
    family_entry("Pac Man (Midway)", "pacman", rom_pacman, pacman_input_ports, pacman_prom);
// The one entry that uses `pacplus_prom`; its lookup bytes index a palette in a different order,
// so the two halves of a PROM cannot be mixed between games.
const GameEntry game_pacplus = family_entry("Pac Man with Pac Man Plus graphics", "pacplus", rom_pacplus,
                                            pacman_input_ports, pacplus_prom);
const GameEntry game_pacmod =
    family_entry("Pac Man (modified)", "pacmod", rom_pacmod, pacman_input_ports, pacman_prom);
const GameEntry game_namcopac =
    family_entry("Pac Man (Namco)", "namcopac", rom_namcopac, pacman_input_ports, pacman_prom);
const GameEntry game_pacmanjp =
    family_entry("Pac Man (Namco, alternate)", "pacmanjp", rom_pacmanjp, pacman_input_ports, pacman_prom);
const GameEntry game_hangly =
    family_entry("Hangly Man", "hangly", rom_hangly, pacman_input_ports, pacman_prom);
const GameEntry game_puckman =
    family_entry("Puck Man", "puckman", rom_puckman, pacman_input_ports, pacman_prom);
// The one entry with its own port table, because bit 7 of DSW1 offers no choice here. The colours
// are those of `pacman_prom`.
const GameEntry game_piranha =
    family_entry("Piranha", "piranha", rom_piranha, piranha_input_ports, pacman_prom);

// Ends with a null pointer in place of a count, so a new game has to be added before it.
const GameEntry* const supported_games[] = {
    &game_pacman, &game_pacplus, &game_pacmod,  &game_namcopac, &game_pacmanjp,
    &game_hangly, &game_puckman, &game_piranha, nullptr,
};
