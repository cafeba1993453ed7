// The platform's command-line options and the values a new parse keeps.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/args.h"
#include "platform/platform.h"

namespace {

// Feeds command-line words to platform_parse_options and checks the resulting platform_options. A
// table of cases covers the options that choose the display, and two further tests cover flags,
// values and what a second parse leaves alone. Since platform_options is global and some of its
// fields outlive a parse, the tests that set those fields put them back to 0 when they finish.
void parse(std::vector<std::string> words) {
    Args a(std::move(words));
    platform_parse_options(a.argc(), a.argv());
}

// One command line and the five display fields expected after it. Fields an option does not touch
// are listed with their defaults, so side effects are caught too.
struct OptionCase {
    std::vector<std::string> args;
    int gfx_card, vesa_width, vesa_height, tall_224, vga_freq;
};

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, DisplayOptions) {
    const OptionCase& c = GetParam();
    // Each case begins with a parse of its own, which puts these five fields back to their
    // defaults before its options apply.
    parse(c.args);
    EXPECT_EQ(platform_options.gfx_card, c.gfx_card);
    EXPECT_EQ(platform_options.vesa_width, c.vesa_width);
    EXPECT_EQ(platform_options.vesa_height, c.vesa_height);
    EXPECT_EQ(platform_options.tall_224, c.tall_224);
    EXPECT_EQ(platform_options.vga_freq, c.vga_freq);
}

// A resolution also selects card 3, unless a driver option has already set one. The -vgafreq value
// is limited to 0 to 3, so 7 gives 3 and -2 gives 0. Digits are read up to the first other
// character, so "1x" gives 1, and a missing value leaves 0.
INSTANTIATE_TEST_SUITE_P(Platform, OptionTable,
                         ::testing::Values(OptionCase{{"pacman"}, 0, 800, 600, 0, 0},
                                           OptionCase{{"pacman", "-vesa"}, 3, 800, 600, 0, 0},
                                           OptionCase{{"pacman", "-vesa2b"}, 4, 800, 600, 0, 0},
                                           OptionCase{{"pacman", "-vesa2l"}, 5, 800, 600, 0, 0},
                                           OptionCase{{"pacman", "-640x480"}, 3, 640, 480, 0, 0},
                                           OptionCase{{"pacman", "-640"}, 3, 640, 480, 0, 0},
                                           OptionCase{{"pacman", "-640x400"}, 3, 640, 400, 0, 0},
                                           OptionCase{{"pacman", "-320"}, 3, 320, 240, 0, 0},
                                           OptionCase{{"pacman", "-512x384"}, 3, 512, 384, 0, 0},
                                           OptionCase{{"pacman", "-1024"}, 3, 1024, 768, 0, 0},
                                           // A resolution keeps a driver chosen before it.
                                           OptionCase{{"pacman", "-vesa2l", "-800x600"}, 5, 800, 600, 0, 0},
                                           // 224 wide: the tall table, nothing else.
                                           OptionCase{{"pacman", "-224x288"}, 0, 800, 600, 1, 0},
                                           OptionCase{{"pacman", "-224"}, 0, 800, 600, 1, 0},
                                           OptionCase{{"pacman", "-vgafreq", "2"}, 0, 800, 600, 0, 2},
                                           OptionCase{{"pacman", "-vgafreq", "7"}, 0, 800, 600, 0, 3},
                                           OptionCase{{"pacman", "-vgafreq", "-2"}, 0, 800, 600, 0, 0},
                                           OptionCase{{"pacman", "-vgafreq", "1x"}, 0, 800, 600, 0, 1},
                                           OptionCase{{"pacman", "-vgafreq"}, 0, 800, 600, 0, 0},
                                           // Exact, case-sensitive matches only.
                                           OptionCase{
                                               {"pacman", "-VESA", "-640x48", "-6400"}, 0, 800, 600, 0, 0}),
                         // Named after the words past the game's: "-vesa2l -800x600" is vesa2l_800x600.
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs each to be unique. Other characters become underscores
                             // and words are joined with nothing between, so "-vgafreq 2" becomes
                             // vgafreq2 while "-vgafreq -2" becomes vgafreq_2.
                             std::string name;
                             for (size_t i = 1; i < info.param.args.size(); ++i)
                                 for (char ch : info.param.args[i])
                                     name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             // Removes just the underscore left by the first word's dash; later
                             // ones stay and separate the options.
                             if (!name.empty() && name[0] == '_') name.erase(0, 1);
                             // The case with no options would otherwise have an empty name, which
                             // GoogleTest rejects.
                             return name.empty() ? std::string("NoOptions") : name;
                         });

TEST(PlatformOptions, FlagsAndValues) {
    parse({"pacman", "-noscanlines", "-nodouble", "-vsync", "-vg", "-nojoy", "-soundcard", "0", "-skiplines",
           "12abc"});
    EXPECT_EQ(platform_options.no_scanlines, 1);
    EXPECT_EQ(platform_options.no_double, 1);
    EXPECT_EQ(platform_options.vsync, 1);
    EXPECT_EQ(platform_options.vector_scale, 1);
    EXPECT_EQ(platform_options.joystick_enabled, 0);
    EXPECT_EQ(platform_options.sound_card, 0);
    // From "12abc" the leading digits are used and the rest is dropped.
    EXPECT_EQ(platform_options.skip_lines, 12);

    // A value is taken even when it looks like an option, and skipped.
    parse({"pacman", "-skiplines", "-vesa"});
    // "-vesa" is used up as the number and reads as 0. It is not looked at again as an option, so
    // the card stays 0 as well.
    EXPECT_EQ(platform_options.skip_lines, 0);
    EXPECT_EQ(platform_options.gfx_card, 0);

    // Defaults come back on the next parse, except skip_lines.
    parse({"pacman", "-skiplines", "30"});
    // This parse does not mention -skiplines, so the 30 from the line before must still be there.
    parse({"pacman"});
    EXPECT_EQ(platform_options.no_scanlines, 0);
    EXPECT_EQ(platform_options.joystick_enabled, 1);
    EXPECT_EQ(platform_options.sound_card, -1);
    EXPECT_EQ(platform_options.skip_lines, 30);
    // No later parse would clear it, so it is put back here for the tests that follow.
    platform_options.skip_lines = 0;
}

TEST(PlatformOptions, MouseTrackballAndFmKeepTheirValues) {
    // These three survive a parse, so the test has to start them from a known value.
    platform_options.use_mouse = platform_options.use_trackball = platform_options.fm_disabled = 0;
    parse({"pacman", "-mouse"});
    EXPECT_EQ(platform_options.use_mouse, 1);
    // Choosing the mouse turns the joystick off.
    EXPECT_EQ(platform_options.joystick_enabled, 0);

    parse({"pacman", "-mouse", "-trak", "-nofm"});
    // With both options given, in this order, the trackball replaces the mouse and the joystick is
    // on again.
    EXPECT_EQ(platform_options.use_mouse, 0);
    EXPECT_EQ(platform_options.use_trackball, 1);
    EXPECT_EQ(platform_options.joystick_enabled, 1);
    EXPECT_EQ(platform_options.fm_disabled, 1);

    // Not reset by a later parse.
    parse({"pacman"});
    EXPECT_EQ(platform_options.use_trackball, 1);
    EXPECT_EQ(platform_options.fm_disabled, 1);
    // Left set, these would carry over into other tests in the same process.
    platform_options.use_mouse = platform_options.use_trackball = platform_options.fm_disabled = 0;
}

}  // namespace
