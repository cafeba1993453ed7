// Building and releasing the machine: -frameskip, -cheat, the orientation
// options, the input port copy, the CPU spaces, the opcode region and the
// build's failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/pacman/games.h"
#include "frontend/machine.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "frontend/rom_load.h"
#include "frontend/run_loop.h"
#include "frontend_helpers.h"
#include "support/args.h"

using namespace fe_test;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A lone entry with -1 as its first value ends each list at once, so the stub board brings no
// address ranges of its own.
const MemoryReadRange no_reads[] = {{-1, 0, READ_ZERO, nullptr, nullptr}};
const MemoryWriteRange no_writes[] = {{-1, 0, WRITE_IGNORE, nullptr, nullptr}};

// The stub returns this value, so a test chooses how the prepare step ends before it calls
// build(). It outlives a test, which is why SetUp puts it back to 0.
int prepare_result = 0;
int video_prepare_stub(const char*) { return prepare_result; }

// The braces zero the whole spec first. One processor is then filled in, and whatever is not named
// here stays zero or null.
MachineSpec test_board() {
    MachineSpec m{};
    m.processors[0] = CpuSpec{KIND_Z80, 3072000, 0, no_reads, no_writes, nullptr, nullptr, nullptr, 1};
    m.frame_rate = 60;
    m.video_prepare = video_prepare_stub;
    return m;
}
const MachineSpec board = test_board();

// One region of 0x10000 bytes with a single file of 0x100 bytes at its start. The fixture writes
// that file, and the rest of the region is expected to read as zero.
const RomModule roms[] = {{nullptr, 0x10000, 0, 0}, {"prog", 0, 0x100, ROM_NO_CHECKSUM}, {nullptr, 0, 0, 0}};

// Both callbacks add their name here, so a test can check which ones ran and in what order.
std::vector<std::string> calls;
// The check runs in the middle of the build: a callback that works on the loaded ROM needs
// data_space to point at region 0 by now.
void after_load() {
    calls.push_back("after_rom_load");
    EXPECT_EQ(data_space, machine.regions[0]);
}
// Every opcode byte is the complement of its data byte, so the two spaces can't be mistaken for
// each other. The loop writes the full 0x10000 bytes, so opcode_space must have a region of its
// own by this time, or the data would be inverted in place.
void build_opcodes() {
    calls.push_back("build_opcode_space");
    for (int i = 0; i < 0x10000; i++) opcode_space[i] = data_space[i] ^ 0xff;
}

// Null is a valid choice for both pointers: without `opcodes` the two spaces share a region, and
// without `ports` the machine gets no input port copy.
GameEntry test_entry(void (*opcodes)(), const InputPort* ports, int view_flags) {
    GameEntry e{};
    e.title = "Test";
    e.short_name = "testgame";
    e.contributors = "";
    e.board = &board;
    e.rom_list = roms;
    e.after_rom_load = after_load;
    e.build_opcode_space = opcodes;
    e.control_table = ports;
    e.view_flags = view_flags;
    return e;
}

// The scratch directory is a member, so it exists before SetUp writes the ROM file into it and is
// removed after TearDown has released the machine. The empty standard input ends a wait for return
// at once instead of hanging the test.
struct MachineTest : ::testing::Test {
    ScratchDir dir;
    // The bytes go up in steps of 7 from 11, wrapping at 256, so all 0x100 of them differ and a
    // shifted load would show. prog[5], for example, is 11 + 35 = 46.
    std::vector<uint8_t> prog = counting(0x100, 11);
    void SetUp() override {
        make_dir("testgame");
        write_file("testgame/prog", prog);
        stdin_from("");
        calls.clear();
        prepare_result = 0;
        cheat_enabled = false;
    }
    // This also runs after a failed build or a test that released the machine itself, so it
    // depends on machine_release accepting a machine that is already empty. The globals are put
    // back for the next test.
    void TearDown() override {
        machine_release();
        machine.view_flags = 0;
        cheat_enabled = false;
    }
    // Standard output is kept in `output` whether the build succeeds or not, so a test can print
    // it with a failure. Standard error is not captured here; a test that expects text there does
    // it itself.
    int build(const GameEntry& e, Args args) {
        CaptureStdout();
        int r = machine_build_entry(&e, args.argc(), args.argv());
        output = GetCapturedStdout();
        return r;
    }
    std::string output;
};

// The options are read before the unknown name is refused, so this shows their effect on the
// globals without ROM files or a built machine to release.
int build_unknown(Args args, std::string* out = nullptr) {
    CaptureStdout();
    int r = machine_build("nosuch", args.argc(), args.argv());
    std::string o = GetCapturedStdout();
    if (out) *out = o;
    return r;
}

// Gives null when no entry matches, and the callers use the result unchecked, so they must ask for
// labels the table has.
const InputPort* find_label(const InputPort* t, const char* label) {
    // IP_NAME_DEFAULT is recognised by its address, before strcmp gets to read the label as text.
    for (; (t->kind & IPK_KIND_MASK) != PORT_LIST_END; t++)
        if (t->label && t->label != IP_NAME_DEFAULT && std::strcmp(t->label, label) == 0) return t;
    return nullptr;
}

// The count starts at 1 to include the end entry, so the end entry sits at index n - 1.
int table_length(const InputPort* t) {
    int n = 1;
    while ((t->kind & IPK_KIND_MASK) != PORT_LIST_END) t++, n++;
    return n;
}

}  // namespace

TEST(MachineBuild, FrameskipTakesTheLastValueClamped) {
    // Values are held to 0 to 3: 9 becomes 3, -2 becomes 0, and a word that is no number counts as
    // 0. An option at the end with no value after it leaves the earlier 2 in force.
    struct Case {
        Args args;
        int expected;
    } cases[] = {
        {{"-frameskip", "9"}, 3},
        {{"-frameskip", "-2"}, 0},
        {{"-frameskip", "two"}, 0},
        {{"-frameskip", "2"}, 2},
        {{"-frameskip", "1", "-frameskip", "3"}, 3},
        {{"-frameskip", "2", "-frameskip"}, 2},
        {{"-frameskip"}, 0},
        {{}, 0},
    };
    for (Case& c : cases) {
        // No case expects 77, so a build that left the old value alone would be noticed.
        skip_frames = 77;
        std::string out;
        EXPECT_EQ(build_unknown(c.args, &out), 1);
        EXPECT_EQ(out, "game \"nosuch\" not supported\n");
        EXPECT_EQ(skip_frames, c.expected) << c.args.words.size();
    }
}

// The slash form stands for the dash form of an option, but a path given as
// an option's value ("-keys /tmp/run.keys", "-wav /tmp") stays a path.
TEST(MachineBuild, SlashFormIsForOptionWordsOnly) {
    struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"/list"}, {"-list"}},
        {{"pacman", "/640x480", "/soundcard", "0"}, {"pacman", "-640x480", "-soundcard", "0"}},
        {{"pacman", "-keys", "/tmp/k.txt", "/nothrottle"}, {"pacman", "-keys", "/tmp/k.txt", "-nothrottle"}},
        {{"pacman", "-wav", "/tmp"}, {"pacman", "-wav", "/tmp"}},
        {{"pacman", "/keys", "/h"}, {"pacman", "-keys", "/h"}},
        {{"pacman", "/tmp", "/", "/nosuch"}, {"pacman", "/tmp", "/", "/nosuch"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> text = c.in;
        // The program name takes slot 0, as on a real command line, and the comparison below
        // starts after it.
        text.insert(text.begin(), "mazerec");
        std::vector<char*> argv;
        // The pointers lead into the strings of `text`, which must not grow or move from here on.
        for (std::string& t : text) argv.push_back(t.data());
        apply_slash_forms(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> got(argv.begin() + 1, argv.end());
        EXPECT_EQ(got, c.out);
    }
}

// The second build has no switch and must turn the flag off again, so it can't carry over from an
// earlier build.
TEST(MachineBuild, CheatSwitchAnywhereOnTheLine) {
    EXPECT_EQ(build_unknown({"-ror", "-cheat", "-log"}), 1);
    EXPECT_TRUE(cheat_enabled);
    EXPECT_EQ(build_unknown({"-ror"}), 1);
    EXPECT_FALSE(cheat_enabled);
}

TEST(MachineBuild, OrientationOptionsApplyKindByKind) {
    // A turn works on the flags reached so far: two -ror give both mirrors, a half turn, and a
    // third gives the same as -rol. A flip toggles its bit, so -flipy twice cancels out. For
    // "-flipx -ror" the turn gives TRANSPOSE and MIRROR_X, then the flip takes MIRROR_X away.
    // Words without the dash or in capitals change nothing.
    struct Case {
        int start;
        Args args;
        int expected;
    } cases[] = {
        {0, {"-ror"}, VIEW_TRANSPOSE | VIEW_MIRROR_X},
        {0, {"-rol"}, VIEW_TRANSPOSE | VIEW_MIRROR_Y},
        {0, {"-ror", "-ror"}, VIEW_MIRROR_X | VIEW_MIRROR_Y},
        {0, {"-ror", "-rol"}, 0},
        {0, {"-rol", "-ror"}, 0},
        {0, {"-ror", "-ror", "-ror"}, VIEW_TRANSPOSE | VIEW_MIRROR_Y},
        {0, {"-flipx"}, VIEW_MIRROR_X},
        {0, {"-flipy", "-flipx", "-flipy"}, VIEW_MIRROR_X},
        // The flips come after the turns whatever the order given.
        {0, {"-flipx", "-ror"}, VIEW_TRANSPOSE},
        {VIEW_TRANSPOSE, {"-ror"}, VIEW_MIRROR_Y},
        {0, {"ror", "-ROR"}, 0},
    };
    for (Case& c : cases)
        EXPECT_EQ(apply_orientation_options(c.start, c.args.argc(), c.args.argv()), c.expected)
            << c.args.words[1];
}

TEST_F(MachineTest, BuildsSpacesPortsAndOrientation) {
    // The game starts out transposed, and -ror on top of that leaves VIEW_MIRROR_Y alone, as in
    // the table of the orientation test.
    const GameEntry e = test_entry(nullptr, pacman_input_ports, VIEW_TRANSPOSE);
    ASSERT_EQ(build(e, {"-ror"}), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(machine.game, &e);
    EXPECT_EQ(machine.board, &board);
    EXPECT_EQ(machine.view_flags, VIEW_MIRROR_Y);
    ASSERT_NE(machine.regions[0], nullptr);
    EXPECT_EQ(std::memcmp(machine.regions[0], prog.data(), prog.size()), 0);
    // Without an opcode callback both spaces are the CPU's region.
    EXPECT_EQ(data_space, machine.regions[0]);
    EXPECT_EQ(opcode_space, machine.regions[0]);
    EXPECT_EQ(machine.regions[1], nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"after_rom_load"});
    EXPECT_EQ(machine.sample_set, nullptr);

    // The copy: as long as the table, cheat-only entries inert, the rest unchanged.
    ASSERT_NE(machine.input_ports, nullptr);
    ASSERT_NE(machine.input_ports, pacman_input_ports);
    const int n = table_length(pacman_input_ports);
    EXPECT_EQ((machine.input_ports[n - 1].kind & IPK_KIND_MASK), PORT_LIST_END);
    for (int i = 0; i < n; i++) {
        const InputPort& orig = pacman_input_ports[i];
        const InputPort& copy = machine.input_ports[i];
        // Inert entries keep their values, bits and label, so they can still be found by name in
        // the copy.
        const bool cheat = orig.kind & IPF_CHEATONLY;
        EXPECT_EQ(copy.kind, cheat ? IPF_INERT : orig.kind) << i;
        EXPECT_EQ(copy.base_value, orig.base_value) << i;
        EXPECT_EQ(copy.owned_bits, orig.owned_bits) << i;
        EXPECT_EQ(copy.label, orig.label) << i;
    }
    // The plain number pins the value of IPF_INERT, which the loop above compares by name.
    EXPECT_EQ(find_label(machine.input_ports, "Rack Test")->kind, 0x80000000u);
    EXPECT_EQ(find_label(machine.input_ports, "Speedup Cheat")->kind, 0x80000000u);
    // The driver's own table must stay untouched, since a later build with cheats on copies from
    // it again.
    EXPECT_EQ(find_label(pacman_input_ports, "Rack Test")->kind, IPK_DIP_NAME | IPF_CHEATONLY);

    machine_release();
    EXPECT_EQ(machine.input_ports, nullptr);
    for (int i = 0; i < MAX_REGIONS; i++) EXPECT_EQ(machine.regions[i], nullptr);
    machine_release();  // twice is harmless
}

TEST_F(MachineTest, CheatKeepsCheatOnlyEntries) {
    // The flag is set by hand because build() goes through machine_build_entry, which leaves it
    // alone, while machine_build clears it when -cheat is missing.
    cheat_enabled = true;
    const GameEntry e = test_entry(nullptr, pacman_input_ports, 0);
    ASSERT_EQ(build(e, {}), 0);
    EXPECT_EQ(find_label(machine.input_ports, "Rack Test")->kind, IPK_DIP_NAME | IPF_CHEATONLY);
    EXPECT_EQ(find_label(machine.input_ports, "Speedup Cheat")->kind, IPK_DIP_NAME | IPF_CHEATONLY);
}

// Region 0 is taken by the ROM, so the opcodes go to region 1, with the same size.
TEST_F(MachineTest, OpcodeRegionTakesTheFirstFreeSlot) {
    const GameEntry e = test_entry(build_opcodes, nullptr, 0);
    ASSERT_EQ(build(e, {}), 0);
    EXPECT_EQ(machine.input_ports, nullptr);
    ASSERT_NE(machine.regions[1], nullptr);
    EXPECT_EQ(machine.region_size[1], 0x10000);
    EXPECT_EQ(data_space, machine.regions[0]);
    EXPECT_EQ(opcode_space, machine.regions[1]);
    EXPECT_EQ(opcode_space[5], prog[5] ^ 0xff);
    // The file ends at 0x100, so the data here is 0 and its complement 0xff.
    EXPECT_EQ(opcode_space[0xffff], 0xff);
    // The ROM callback comes first, so the opcodes are built from data it has already worked on.
    EXPECT_EQ(calls, (std::vector<std::string>{"after_rom_load", "build_opcode_space"}));
}

TEST_F(MachineTest, FailuresOfTheBuild) {
    // A failing prepare step fails the build.
    prepare_result = 1;
    const GameEntry e = test_entry(nullptr, pacman_input_ports, 0);
    EXPECT_EQ(build(e, {}), 1);
    // The failed build is released before the next one starts on the same global machine.
    machine_release();

    // ROM loading fails: its message, and the input port copy is freed.
    prepare_result = 0;
    ASSERT_EQ(std::remove("testgame/prog"), 0);
    // This has to come before build(), which captures standard output only.
    CaptureStderr();
    EXPECT_EQ(build(e, {}), 1);
    EXPECT_EQ(GetCapturedStderr(), "Unable to open ROM testgame/prog: No such file or directory\n");
    EXPECT_NE(output.find("This is the list of the ROMs required."), std::string::npos);
    EXPECT_EQ(machine.input_ports, nullptr);
    EXPECT_EQ(machine.regions[0], nullptr);
}
