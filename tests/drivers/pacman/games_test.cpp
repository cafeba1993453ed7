// The game table's data: every game on the one board, ROM sets that fill
// their regions exactly, input port tables whose defaults are what the
// games expect, and the two colour PROMs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "drivers/pacman/games.h"

namespace {

// The value a port reads with nothing pressed and every switch at its default.
int port_default(const InputPort* t, int port) {
    // Starts at -1 so that the first PORT_START brings the count to 0, the number of the first
    // port.
    int n = -1, value = 0;
    for (; (t->kind & IPK_KIND_MASK) != PORT_LIST_END; t++) {
        const uint32_t kind = t->kind & IPK_KIND_MASK;
        if (kind == PORT_START) {
            n++;
            continue;
        }
        // A setting entry holds one choice of the switch before it, so ORing it in would mix
        // alternatives; the switch's own entry already carries the default. Masking with
        // owned_bits matters too: an entry with base 0xff that owns 0x80 adds only 0x80.
        if (n == port && kind != IPK_DIP_SETTING) value |= t->base_value & t->owned_bits;
    }
    // Bits that no entry owns stay 0, and a port number past the last one gives 0.
    return value;
}

}  // namespace

TEST(Games, EightGamesInListingOrderOnOneBoard) {
    const char* names[] = {"pacman",   "pacplus", "pacmod",  "namcopac",
                           "pacmanjp", "hangly",  "puckman", "piranha"};
    int i = 0;
    for (; supported_games[i]; i++) {
        const GameEntry* g = supported_games[i];
        // Must come before names[i] is read: a ninth game would index past the end of names.
        ASSERT_LT(i, 8);
        EXPECT_STREQ(g->short_name, names[i]);
        EXPECT_EQ(g->board, &pacman_board);
        // Tables and PROMs are compared by address, so the games must share them and not hold
        // equal copies. Index 7 is piranha and index 1 is pacplus.
        EXPECT_EQ(g->control_table, i == 7 ? piranha_input_ports : pacman_input_ports);
        EXPECT_EQ(g->prom_bytes, i == 1 ? pacplus_prom : pacman_prom);
        EXPECT_EQ(g->after_rom_load, nullptr);
        EXPECT_EQ(g->build_opcode_space, nullptr);
        EXPECT_EQ(g->sample_files, nullptr);
        EXPECT_EQ(g->fixed_palette, nullptr);
        EXPECT_EQ(g->view_flags, 0);
        EXPECT_EQ(g->scores_load, &pacboard_scores_load);
        EXPECT_EQ(g->scores_save, &pacboard_scores_save);
        EXPECT_STREQ(g->contributors,
                     "The Mazerec developers (original code)\n"
                     "The Mazerec developers (ZOLT driver)\n");
    }
    // The loop alone would accept a list that ends early; this catches it.
    EXPECT_EQ(i, 8);
}

// Region 0 of 64 KB with 16 KB of program, region 1 of 8 KB filled
// exactly, every byte loaded once, every file checked.
TEST(Games, RomSetsFillTheirRegionsExactly) {
    for (int g = 0; supported_games[g]; g++) {
        const RomModule* e = supported_games[g]->rom_list;
        const char* game = supported_games[g]->short_name;
        int region = -1;
        std::set<std::string> files;
        std::vector<int> covered[2] = {std::vector<int>(0x10000), std::vector<int>(0x2000)};
        // An entry without a file name opens a region and holds the region's size in offset. The
        // list ends at the entry where name, offset and length are all zero.
        for (; e->file_pattern || e->offset || e->length; e++) {
            if (!e->file_pattern) {
                ASSERT_EQ(e->length, 0) << game << ": only regions and loads";
                region++;
                // Guards the two-element covered array before a later file entry indexes it.
                ASSERT_LT(region, 2) << game;
                EXPECT_EQ(e->offset, region == 0 ? 0x10000 : 0x2000) << game;
                continue;
            }
            // A file listed before any region would index covered[-1].
            ASSERT_GE(region, 0) << game;
            EXPECT_NE(e->expected_sum, ROM_NO_CHECKSUM) << game << " " << e->file_pattern;
            EXPECT_TRUE(files.insert(e->file_pattern).second) << game << " " << e->file_pattern;
            // Counting instead of marking lets an overlap show up as 2 and a gap as 0. A file that
            // runs past its region makes at() throw, which fails the test.
            for (int i = e->offset; i < e->offset + e->length; i++) covered[region].at(i)++;
        }
        EXPECT_EQ(region, 1) << game;
        // ASSERT stops at the first wrong byte, so one misplaced file does not report thousands of
        // failures.
        for (int i = 0; i < 0x10000; i++) ASSERT_EQ(covered[0][i], i < 0x4000 ? 1 : 0) << game << " " << i;
        for (int i = 0; i < 0x2000; i++) ASSERT_EQ(covered[1][i], 1) << game << " " << i;
    }
}

TEST(Games, InputPortDefaults) {
    struct Case {
        const InputPort* table;
        int port, expected;
    } cases[] = {
        {pacman_input_ports, 0, 0xff},  {pacman_input_ports, 1, 0xff},  {pacman_input_ports, 2, 0xc9},
        {pacman_input_ports, 3, 0x00},  {piranha_input_ports, 0, 0xff}, {piranha_input_ports, 1, 0xff},
        {piranha_input_ports, 2, 0xc9}, {piranha_input_ports, 3, 0x00},
    };
    // Both tables expect 0xc9 from port 2, because bit 7 is part of pacman's default and piranha's
    // inert bit reads 1 in the same place.
    for (const Case& c : cases)
        EXPECT_EQ(port_default(c.table, c.port), c.expected)
            << (c.table == piranha_input_ports ? "piranha" : "pacman") << " port " << c.port;
}

// Within a port no two entries own the same bit, every switch's default is
// one of its settings, and the settings stay inside the switch's bits.
TEST(Games, InputPortTablesAreWellFormed) {
    for (const InputPort* table : {pacman_input_ports, piranha_input_ports}) {
        ASSERT_EQ(table[0].kind, PORT_START);
        int owned = 0, ports = 0;
        const InputPort* dip = nullptr;
        // Starts true because no switch is open yet, so the check at the first entry passes.
        bool default_found = true;
        for (const InputPort* t = table;; t++) {
            const uint32_t kind = t->kind & IPK_KIND_MASK;
            if (kind == IPK_DIP_SETTING) {
                // Settings must follow their switch directly; an entry of another kind in between
                // closes the switch and leaves dip null.
                ASSERT_NE(dip, nullptr);
                EXPECT_EQ(t->base_value & ~dip->owned_bits, 0) << t->label;
                default_found |= t->base_value == dip->base_value;
                continue;
            }
            // An entry that is not a setting ends the switch before it, so the result is judged
            // here, before dip moves on. The list end must pass through this check as well, or the
            // last switch would go unchecked; that is why the loop breaks further down and has no
            // condition of its own.
            EXPECT_TRUE(default_found) << (dip ? dip->label : "");
            dip = kind == IPK_DIP_NAME ? t : nullptr;
            // A new switch starts with its default not yet found; for other entries there is
            // nothing to find.
            default_found = dip == nullptr;
            if (kind == PORT_LIST_END) break;
            if (kind == PORT_START) {
                owned = 0;
                ports++;
                continue;
            }
            // PORT_START has already been counted, so the current port's number is ports - 1.
            EXPECT_EQ(owned & t->owned_bits, 0) << "port " << ports - 1;
            owned |= t->owned_bits;
        }
        EXPECT_EQ(ports, 4);
    }
    // Piranha differs only in DSW1 bit 7, which always reads 1.
    int i = 0;
    while (pacman_input_ports[i].label == piranha_input_ports[i].label) i++;
    // The search compares label pointers, not text, and stops at the first entry where they
    // differ.
    EXPECT_STREQ(pacman_input_ports[i].label, "Ghost Names");
    EXPECT_EQ(piranha_input_ports[i].kind, IPF_INERT);
    EXPECT_EQ(piranha_input_ports[i].owned_bits, 0x80);
    EXPECT_EQ(piranha_input_ports[i].base_value, 0xff);
}

TEST(Games, CheatOnlyAndInertEntries) {
    int cheat = 0, inert = 0;
    for (const InputPort* t = pacman_input_ports; (t->kind & IPK_KIND_MASK) != PORT_LIST_END; t++) {
        if (t->kind & IPF_CHEATONLY) {
            cheat++;
            // Only the two switches may carry the flag. A flagged setting would raise the count
            // above 2.
            EXPECT_TRUE(!std::strcmp(t->label, "Rack Test") || !std::strcmp(t->label, "Speedup Cheat"));
        }
        // The comparison turns the flag into 0 or 1, so the sum counts entries whatever the flag's
        // bit value is.
        inert += (t->kind & IPF_INERT) != 0;
    }
    EXPECT_EQ(cheat, 2);
    EXPECT_EQ(inert, 4);  // IN1's joystick bits
}

TEST(Games, ColourProms) {
    const uint8_t pacman_palette[16] = {0x00, 0x07, 0x66, 0xef, 0x00, 0xf8, 0xea, 0x6f,
                                        0x00, 0x3f, 0x00, 0xc9, 0x38, 0xaa, 0xaf, 0xf6};
    EXPECT_EQ(std::memcmp(pacman_prom, pacman_palette, 16), 0);
    EXPECT_EQ(pacplus_prom[15], 0xf6);
    // A few lookup entries from each quarter.
    EXPECT_EQ(pacman_prom[16 + 5], 0x0f);
    // The lookup part starts at byte 16 and has four entries per colour code, one for each pixel
    // value: entry 39 is 9 * 4 + 3, so colour 9, pixel 3.
    EXPECT_EQ(pacman_prom[16 + 39], 0x09);
    EXPECT_EQ(pacman_prom[16 + 95], 0x0f);
    EXPECT_EQ(pacman_prom[16 + 127], 0x0f);
    EXPECT_EQ(pacplus_prom[16 + 6], 0x07);
    EXPECT_EQ(pacplus_prom[16 + 59], 0x08);
    EXPECT_EQ(pacplus_prom[16 + 93], 0x0b);
    EXPECT_EQ(pacplus_prom[16 + 123], 0x08);
    // Every lookup entry names one of the 16 palette colours.
    for (int i = 16; i < PACMAN_PROM_SIZE; i++) {
        // The tests that draw use a lookup entry as an index into 16 pens, so a value of 16 would
        // already read past them.
        EXPECT_LT(pacman_prom[i], 16) << i;
        EXPECT_LT(pacplus_prom[i], 16) << i;
    }
}
