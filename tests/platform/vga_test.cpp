// The VGA register model: the tweaked tables and how they are programmed.
#include <gtest/gtest.h>

#include <string>

#include "platform/vga.h"

namespace {

// Checks a software VGA in three stages: which register table a screen size and its options
// select, what the tables hold, and what reaches the registers when a table is programmed.
// Choosing gives an index into tweaked_modes; programming sends that table's writes through the
// ports, and the tests then read the registers and the port log in vga_state. Both are globals
// that programming can change, so the tests that depend on their contents reset them first. A dot
// clock patch outlives vga_reset and stays in its table until vga_tables_reset.
struct ChoiceCase {
    int w, h, no_scanlines, tall_224, vsync, vga_freq;
    char table;  // 0: none
};

class TableChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TableChoice, PicksTheTableForSizeAndOptions) {
    const ChoiceCase& c = GetParam();
    int t = vga_choose_table(c.w, c.h, c.no_scanlines, c.tall_224, c.vsync, c.vga_freq);
    if (c.table == 0) {
        EXPECT_EQ(t, -1);
        EXPECT_FALSE(vga_size_is_tweaked(c.w, c.h));
    } else {
        // This has to stop the test on failure, since a t of -1 would index before the start of
        // tweaked_modes below.
        ASSERT_GE(t, 0);
        EXPECT_EQ(tweaked_modes[t].name, c.table);
        EXPECT_TRUE(vga_size_is_tweaked(c.w, c.h));
    }
}

// Some options count only in combination. For 256x256 without scan lines, vsync or vga_freq alone
// still gives D and both together give E, while 256x232 stays at D even with both. For 224x288,
// tall_224 matters only with scan lines, turning B into C.
INSTANTIATE_TEST_SUITE_P(
    Vga, TableChoice,
    ::testing::Values(ChoiceCase{224, 288, 1, 0, 0, 0, 'A'}, ChoiceCase{224, 288, 1, 1, 0, 0, 'A'},
                      ChoiceCase{224, 288, 0, 0, 0, 0, 'B'}, ChoiceCase{224, 288, 0, 1, 0, 0, 'C'},
                      ChoiceCase{256, 256, 1, 0, 0, 0, 'D'}, ChoiceCase{256, 256, 1, 0, 1, 0, 'D'},
                      ChoiceCase{256, 256, 1, 0, 0, 1, 'D'}, ChoiceCase{256, 256, 1, 0, 1, 1, 'E'},
                      ChoiceCase{256, 256, 0, 0, 1, 1, 'F'}, ChoiceCase{256, 232, 1, 0, 1, 1, 'D'},
                      ChoiceCase{256, 232, 0, 0, 0, 0, 'F'}, ChoiceCase{288, 224, 1, 0, 0, 0, 'G'},
                      ChoiceCase{288, 224, 0, 0, 0, 0, 'H'}, ChoiceCase{320, 204, 0, 0, 0, 0, 'I'},
                      ChoiceCase{320, 204, 1, 1, 1, 1, 'I'}, ChoiceCase{240, 272, 1, 0, 0, 0, 'J'},
                      ChoiceCase{288, 288, 0, 0, 0, 0, 0}, ChoiceCase{320, 200, 0, 0, 0, 0, 0}),
    [](const auto& info) {
        // Test names must be unique within the suite, so the options that are set join the size,
        // as in 256x256_NoScanlines_Vsync_Freq1.
        const ChoiceCase& c = info.param;
        std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        if (c.no_scanlines) name += "_NoScanlines";
        if (c.tall_224) name += "_Tall224";
        if (c.vsync) name += "_Vsync";
        if (c.vga_freq) name += "_Freq" + std::to_string(c.vga_freq);
        return name;
    });

TEST(VgaTables, EveryTableHas25WritesInOrder) {
    vga_tables_reset();
    for (const TweakedMode& m : tweaked_modes) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.regs[0].port, 0x3c2u);
        EXPECT_EQ(m.regs[1].port, 0x3d4u);
        EXPECT_EQ(m.regs[1].index, 0x00);
        EXPECT_EQ(m.regs[19].port, 0x3c4u);
        EXPECT_EQ(m.regs[19].index, 0x01);
        bool has_map_mask = false, has_attr13 = false;
        for (const VgaRegisterWrite& w : m.regs) {
            // Entries missing from an initialiser are filled with zeros, so a port of 0 would mean
            // a table that is too short.
            EXPECT_NE(w.port, 0u);
            has_map_mask |= w.port == 0x3c4 && w.index == 0x02;
            has_attr13 |= w.port == 0x3c0 && w.index == 0x13;
        }
        // Table C writes the map mask right after 3C4/01 and leaves out 3C0/13.
        EXPECT_EQ(has_map_mask, m.name == 'C');
        EXPECT_EQ(has_attr13, m.name != 'C');
    }
    EXPECT_EQ(tweaked_modes[2].regs[20].port, 0x3c4u);
    EXPECT_EQ(tweaked_modes[2].regs[20].index, 0x02);
    EXPECT_EQ(tweaked_modes[2].regs[20].value, 0x0f);
    EXPECT_EQ(tweaked_modes[2].regs[24].port, 0x3c0u);
    EXPECT_EQ(tweaked_modes[2].regs[24].index, 0x10);
    // A few values from the middle of the tables.
    EXPECT_EQ(tweaked_modes[4].regs[1].value, 0x62);   // E 3D4/00
    EXPECT_EQ(tweaked_modes[8].regs[7].value, 0xbf);   // I 3D4/06
    EXPECT_EQ(tweaked_modes[9].regs[13].value, 0x20);  // J 3D4/12
    EXPECT_EQ(tweaked_modes[6].regs[11].value, 0xda);  // G 3D4/10
}

TEST(VgaProgramming, WritesTheTableThroughTheUnlockedCrtController) {
    vga_tables_reset();
    vga_reset();
    // Without the protection in force at the start, the CRT writes would succeed even if the
    // unlock were missing.
    ASSERT_TRUE(vga_state.crtc[0x11] & 0x80);  // the 320x200 mode leaves 0-7 protected
    vga_program_tweaked(1, 0, 0);              // table B
    const TweakedMode& b = tweaked_modes[1];
    EXPECT_EQ(vga_state.misc_output, 0xe3);
    for (const VgaRegisterWrite& w : b.regs) {
        SCOPED_TRACE(testing::Message() << std::hex << w.port << "/" << int(w.index));
        uint8_t held = 0;
        switch (w.port) {
        case 0x3c2: held = vga_state.misc_output; break;
        case 0x3d4: held = vga_state.crtc[w.index]; break;
        case 0x3c4: held = vga_state.seq[w.index]; break;
        case 0x3ce: held = vga_state.gc[w.index]; break;
        case 0x3c0: held = vga_state.attr[w.index]; break;
        }
        EXPECT_EQ(held, w.value);
    }
    // The unlock comes first: select 11h, read it, write it back without bit 7.
    ASSERT_GE(vga_state.log_count, 4);
    EXPECT_EQ(vga_state.log[0].port, 0x3d4u);
    EXPECT_EQ(vga_state.log[0].value, 0x11);
    EXPECT_TRUE(vga_state.log[1].is_read);
    // Bit 7 is the protection: 8Eh is read, and 8Eh & 7Fh = 0Eh goes back.
    EXPECT_EQ(vga_state.log[1].value, 0x8e);
    EXPECT_EQ(vga_state.log[2].value, 0x0e);
    // Then the misc output byte, then CRT index/value pairs.
    EXPECT_EQ(vga_state.log[3].port, 0x3c2u);
    EXPECT_EQ(vga_state.log[4].port, 0x3d4u);
    EXPECT_EQ(vga_state.log[5].port, 0x3d5u);
    // Attribute writes: flip-flop reset by a 3DAh read, index with bit 5, value.
    int n = vga_state.log_count;
    EXPECT_TRUE(vga_state.log[n - 3].is_read);
    EXPECT_EQ(vga_state.log[n - 3].port, 0x3dau);
    // Index and value share port 3C0h, so their order matters. This is index 13h with bit 5 added,
    // 13h | 20h = 33h, from table B's last entry.
    EXPECT_EQ(vga_state.log[n - 2].value, 0x33);
    EXPECT_EQ(vga_state.log[n - 1].value, 0x00);
    EXPECT_EQ(vga_state.log_lost, 0);
}

TEST(VgaProgramming, ProtectedRegistersIgnoreWritesWithoutTheUnlock) {
    vga_reset();
    // Every bit of registers 0-8 written the other way: 0-6 keep theirs,
    // 7 takes bit 4 only, 8 (not protected) takes them all.
    uint8_t before[9];
    for (int i = 0; i < 9; ++i) {
        before[i] = vga_state.crtc[i];
        vga_out(0x3d4, static_cast<uint8_t>(i));
        // Writing the complement tries to change all eight bits, so an ignored write cannot pass
        // by matching the old value.
        vga_out(0x3d5, static_cast<uint8_t>(~before[i]));
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(vga_state.crtc[i], before[i]) << "register " << i;
    // Bit 4 of register 7 is exempt from the protection, and as its complement was written it must
    // have flipped.
    EXPECT_EQ(vga_state.crtc[7], before[7] ^ 0x10);
    EXPECT_EQ(vga_state.crtc[8], static_cast<uint8_t>(~before[8]));
    vga_reset();
    vga_out(0x3d4, 0x01);
    vga_out(0x3d5, 0x37);
    EXPECT_EQ(vga_state.crtc[1], 0x4f);
    // 0Eh has bit 7 clear, so the same write that was ignored above now takes effect.
    vga_out(0x3d4, 0x11);
    vga_out(0x3d5, 0x0e);
    vga_out(0x3d4, 0x01);
    vga_out(0x3d5, 0x37);
    EXPECT_EQ(vga_state.crtc[1], 0x37);
}

TEST(VgaProgramming, DotClockPatchStaysInTheTable) {
    vga_tables_reset();
    vga_reset();
    vga_program_tweaked(1, 1, 0);
    EXPECT_EQ(vga_state.misc_output, 0xe7);  // (E3 & F3) | 1 * 4
    EXPECT_EQ(tweaked_modes[1].regs[0].value, 0xe7);
    vga_reset();
    vga_program_tweaked(1, 2, 0);
    // The table now starts from E7h: E7 & F3 = E3, and 2 * 4 = 8 makes EB. Without the mask the
    // earlier 4 would remain and give EF.
    EXPECT_EQ(vga_state.misc_output, 0xeb);

    // With the tall 224 table the dot clock is left alone.
    vga_reset();
    vga_program_tweaked(2, 1, 1);
    EXPECT_EQ(vga_state.misc_output, 0xa7);
    EXPECT_EQ(tweaked_modes[2].regs[0].value, 0xa7);

    vga_tables_reset();
    // The reset also keeps the patched byte from reaching tests that run later in this process.
    EXPECT_EQ(tweaked_modes[1].regs[0].value, 0xe3);
}

}  // namespace
