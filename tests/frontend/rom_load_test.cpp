// ROM loading: a directory of files with known bytes (one named in capitals,
// one longer than its piece, continued and reloaded files, wrong checksums),
// the failures (short, missing, unreadable files, a plain file in place of
// the directory, malformed tables), the ROM list and the sample loader.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <string>

#include "frontend/machine.h"
#include "frontend/rom_load.h"
#include "frontend_helpers.h"

using namespace fe_test;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The four kinds of row without a file name differ only in their numbers and the name field. A
// null name with a length of 0 opens a region, with its size in the offset field; a null name with
// a length is a continuation; all zeros ends the table. So region(0) would read as end(), and
// more(x, 0) as region(x).
constexpr RomModule region(int size) { return {nullptr, size, 0, 0}; }
// A "%s" in the name stands for the game's name, so "%s.a" becomes "romtest.a" for the game
// romtest.
constexpr RomModule load(const char* name, int offset, int length, uint32_t sum) {
    return {name, offset, length, sum};
}
constexpr RomModule more(int offset, int length) { return {nullptr, offset, length, 0}; }
// Reads the file of the preceding load() again from its start to another offset, where more() goes
// on from where that file's last piece stopped.
RomModule reload(int offset, int length) { return {ROM_PATTERN_RELOAD, offset, length, 0}; }
constexpr RomModule end() { return {nullptr, 0, 0, 0}; }

const char* const MISMATCH_HEADER =
    "The checksum of some ROMs does not match that of the ones ZOLT was tested with.\n"
    "WARNING: the game might not run correctly.\n"
    "Name         Expected  Found\n";

std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// Takes the text from the program itself, so the expected outputs follow its wording. GoogleTest
// allows one stdout capture at a time, so this and show_list() must not be called while run_load()
// is capturing.
std::string notice() {
    CaptureStdout();
    print_legal_notice();
    return GetCapturedStdout();
}

std::string show_list(const RomModule* t, const char* game) {
    CaptureStdout();
    rom_show_list(t, game);
    return GetCapturedStdout();
}

struct Load {
    int result;
    std::string out, err;
};
// Returns with both captures closed and any loaded regions still in place, so that the caller can
// inspect their contents.
Load run_load(const RomModule* t, const char* game) {
    CaptureStdout();
    CaptureStderr();
    int r = rom_load(t, game);
    Load l{r, "", ""};
    l.err = GetCapturedStderr();
    l.out = GetCapturedStdout();
    return l;
}

// Looks at all MAX_REGIONS slots, not just the ones a table names, so a region left in an
// unexpected slot is caught too.
bool all_regions_free() {
    for (int n = 0; n < MAX_REGIONS; n++)
        if (machine.regions[n]) return false;
    return true;
}

struct RomLoadTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        make_dir("romtest");
        // The newline answers a single "Press return" prompt; the letters after it show how much
        // of the input a load has consumed.
        stdin_from("\nNEXT");
    }
    void TearDown() override {
        // Runs even after a failed ASSERT has cut a test short. Slots that were never filled are
        // passed as well, so rom_region_free() has to accept an empty one.
        for (int n = 0; n < MAX_REGIONS; n++) rom_region_free(n);
    }
};

}  // namespace

// The high half of the result is the sum cut to 16 bits and the low half is the exclusive or of
// the same words.
TEST(RomChecksum, SumAndXorOfBigEndianWords) {
    const uint8_t b[] = {0x12, 0x34, 0xff, 0x01, 0x80, 0x00};
    // words 0x1234, 0xff01, 0x8000: sum 0x19135 -> 0x9135, xor 0x6d35
    EXPECT_EQ(rom_checksum(b, 6), 0x91356d35u);
    EXPECT_EQ(rom_checksum(b, 0), 0u);
}

TEST_F(RomLoadTest, LoadsRegionsReportsMismatchesOnceAndWaitsOnce) {
    const auto a = counting(0x50, 1);  // longer than its piece
    const auto b = counting(0x20, 100);
    const auto c = counting(0x80, 3);  // one piece and a continuation
    const auto d = counting(0x20, 9);
    const auto e = counting(0x10, 50);   // loaded twice
    write_file("romtest/ROMTEST.A", a);  // capitals on disk, "%s.a" in the table
    write_file("romtest/b.bin", b);
    write_file("romtest/c.bin", c);
    write_file("romtest/d.bin", d);
    write_file("romtest/e.bin", e);
    const uint32_t sum_a = rom_checksum(a.data(), 0x40);  // only the bytes read count
    // The checksum runs on through the continuation: 0x40 + 0x40 bytes, here the whole file.
    const uint32_t sum_c = rom_checksum(c.data(), 0x80);
    const uint32_t sum_d = rom_checksum(d.data(), 0x20);
    // Each region() row opens the next slot, so this table fills regions 0, 1 and 2, and offsets
    // count from the start of the latest region. The wrong sums differ in one half each: c.bin's
    // in the low half (^ 1), d.bin's in the high half (+ 0x10000), so both halves must be
    // compared.
    const RomModule table[] = {
        region(0x100),
        load("%s.a", 0x00, 0x40, sum_a),
        load("b.bin", 0x40, 0x20, ROM_NO_CHECKSUM),
        load("e.bin", 0x80, 0x10, 0x12345678),  // checked over the last pass only
        reload(0x90, 0x10),
        region(0x80),
        load("c.bin", 0x00, 0x40, sum_c ^ 1),
        more(0x40, 0x40),  // ends exactly at the region's end
        load("d.bin", 0x00, 0x20, sum_d + 0x10000),
        region(0x10),  // no files: allocated, zeroed
        end(),
    };
    // e.bin's only pass that counts is the reload, which reads the same bytes.
    const uint32_t sum_e = rom_checksum(e.data(), 0x10);

    Load l = run_load(table, "romtest");
    ASSERT_EQ(l.result, 0) << l.out << l.err;
    EXPECT_EQ(l.err, "");
    // A mismatch is a warning and the load still returns 0. The lines come in table order under a
    // single header, with a single prompt at the end. a matches and b.bin has no checksum, so
    // neither is listed.
    EXPECT_EQ(l.out, std::string(MISMATCH_HEADER) + "e.bin        12345678 " + hex8(sum_e) + "\n" +
                         "c.bin        " + hex8(sum_c ^ 1) + " " + hex8(sum_c) + "\n" + "d.bin        " +
                         hex8(sum_d + 0x10000) + " " + hex8(sum_d) + "\n" + "Press return to continue\n");
    // Exactly one character was taken from standard input.
    EXPECT_EQ(std::getchar(), 'N');

    ASSERT_NE(machine.regions[0], nullptr);
    EXPECT_EQ(machine.region_size[0], 0x100);
    EXPECT_EQ(std::memcmp(machine.regions[0], a.data(), 0x40), 0);
    EXPECT_EQ(std::memcmp(machine.regions[0] + 0x40, b.data(), 0x20), 0);
    EXPECT_EQ(std::memcmp(machine.regions[0] + 0x80, e.data(), 0x10), 0);
    EXPECT_EQ(std::memcmp(machine.regions[0] + 0x90, e.data(), 0x10), 0);
    // No row covers 0x60 (b.bin ends just before it) or 0xff (the reload ends at 0xa0), so these
    // bytes show that the region was cleared.
    EXPECT_EQ(machine.regions[0][0x60], 0);
    EXPECT_EQ(machine.regions[0][0xff], 0);
    EXPECT_EQ(std::memcmp(machine.regions[1], d.data(), 0x20), 0);  // d over c's start
    // These 0x60 bytes cross offset 0x40, where the first piece of c.bin meets its continuation,
    // so a continuation that started the file again would fail here.
    EXPECT_EQ(std::memcmp(machine.regions[1] + 0x20, c.data() + 0x20, 0x60), 0);
    ASSERT_NE(machine.regions[2], nullptr);
    for (int i = 0; i < 0x10; i++) EXPECT_EQ(machine.regions[2][i], 0);
    EXPECT_EQ(machine.regions[3], nullptr);

    // The sizes come from the table, not from the disk: 64 for the first file although it holds 80
    // bytes, and 0x40 + 0x40 = 128 for c.bin. The reload does not add to e.bin's 16.
    EXPECT_EQ(show_list(table, "romtest"),
              "This is the list of the ROMs required.\n"
              "All the ROMs must reside in a subdirectory called \"romtest\".\n"
              "Name             Size\n"
              "romtest.a       64 bytes\n"
              "b.bin           32 bytes\n"
              "e.bin           16 bytes\n"
              "c.bin          128 bytes\n"
              "d.bin           32 bytes\n");
}

TEST_F(RomLoadTest, MatchingSetsLoadWithoutAWord) {
    const auto a = counting(0x40, 5);
    write_file("romtest/a", a);
    const RomModule table[] = {region(0x40), load("a", 0, 0x40, rom_checksum(a.data(), 0x40)), end()};
    Load l = run_load(table, "romtest");
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "");
    EXPECT_EQ(std::getchar(), '\n');  // nothing was read
}

// Each failure: what is printed on each stream, and every region is freed.
TEST_F(RomLoadTest, FailuresReportAndFreeEverything) {
    write_file("romtest/a", counting(0x40, 1));
    write_file("romtest/short", counting(0x10, 1));
    write_file("romtest/empty", {});
    make_dir("romtest/adir");     // opens, but cannot be read
    write_file("plaingame", {});  // a plain file where the directory should be
    // The first row loads, then the second asks for 0x20 bytes of a file that holds 0x10, so the
    // failure comes with a region already partly filled.
    const RomModule short_file[] = {region(0x80), load("a", 0, 0x40, ROM_NO_CHECKSUM),
                                    load("short", 0x40, 0x20, ROM_NO_CHECKSUM), end()};
    const RomModule empty_file[] = {region(0x80), load("empty", 0, 0x20, ROM_NO_CHECKSUM), end()};
    const RomModule dir_file[] = {region(0x80), load("adir", 0, 0x20, ROM_NO_CHECKSUM), end()};
    // Fails once two regions are allocated, so freeing only the current one would not be enough.
    const RomModule missing_last[] = {region(0x80), load("a", 0, 0x40, ROM_NO_CHECKSUM), region(0x80),
                                      load("missing", 0, 0x20, ROM_NO_CHECKSUM), end()};
    const RomModule no_region[] = {load("a", 0, 0x40, ROM_NO_CHECKSUM), end()};
    const RomModule lone_continue[] = {region(0x80), more(0, 0x10), end()};
    const RomModule lone_reload[] = {region(0x80), reload(0, 0x10), end()};
    // 0x41 + 0x40 = 0x81, one byte past the region's 0x80.
    const RomModule too_far[] = {region(0x80), load("a", 0x41, 0x40, ROM_NO_CHECKSUM), end()};
    const RomModule too_big[] = {region(-5), end()};

    auto no_folder = [](const char* game) {
        return std::string("Unable to open ROM directory ") + game + "\n(looked for the folder " +
               std::filesystem::current_path().string() + "/" + game +
               "; ./setup.sh run plays the demo game in build/demo-run)\n";
    };
    // What stdout holds after a file fails to open or read: the notice, one prompt and the list.
    // Both helpers capture stdout themselves, which works because the cases are built before the
    // first run_load().
    auto missing_path = [](const RomModule* t, const char* game) {
        return "\n" + notice() + "Press return to continue\n" + show_list(t, game);
    };
    // Without the folder nothing was read: the list follows without a wait.
    auto no_folder_path = [](const RomModule* t, const char* game) {
        return "\n" + notice() + show_list(t, game);
    };
    // out and err are the complete expected text of each stream. A file that cannot be read in
    // full is reported on stdout, one that cannot be opened on stderr, and a malformed table gives
    // its one line with no notice, prompt or list.
    struct Case {
        const char* what;
        const RomModule* table;
        const char* game;
        std::string out, err;
    } cases[] = {
        {"short file", short_file, "romtest",
         "Unable to read ROM romtest/short\n" + missing_path(short_file, "romtest"), ""},
        {"empty file", empty_file, "romtest",
         "Unable to read ROM romtest/empty\n" + missing_path(empty_file, "romtest"), ""},
        {"a directory", dir_file, "romtest", missing_path(dir_file, "romtest"),
         "Unable to open ROM romtest/adir: Is a directory\n"},
        {"missing last file", missing_last, "romtest", missing_path(missing_last, "romtest"),
         "Unable to open ROM romtest/missing: No such file or directory\n"},
        {"no directory", short_file, "nogame", no_folder_path(short_file, "nogame"), no_folder("nogame")},
        {"plain file as directory", short_file, "plaingame", no_folder_path(short_file, "plaingame"),
         no_folder("plaingame")},
        {"no region first", no_region, "romtest", "Error in RomModule definition: expecting ROM_REGION\n",
         ""},
        {"continue first", lone_continue, "romtest",
         "Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n", ""},
        {"reload first", lone_reload, "romtest",
         "Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n", ""},
        {"piece past region", too_far, "romtest",
         "Error in RomModule definition: romtest/a out of memory region space\n", ""},
        {"region size", too_big, "romtest", "Unable to allocate -5 bytes of RAM\n", ""},
    };
    for (const Case& c : cases) {
        // Input is set afresh for each case, since an earlier run may have read some of it at its
        // prompt.
        stdin_from("");
        Load l = run_load(c.table, c.game);
        EXPECT_EQ(l.result, 1) << c.what;
        EXPECT_EQ(l.out, c.out) << c.what;
        EXPECT_EQ(l.err, c.err) << c.what;
        EXPECT_TRUE(all_regions_free()) << c.what;
    }
}

// No files are written, as the list needs only the table. x adds its continuation, 0x100 + 0x80 =
// 384, while g.y shows the reload's 0x20 = 32 and not 0x10 + 0x20 = 48.
TEST(RomShowList, ReloadRestartsTheSize) {
    const RomModule table[] = {region(0x1000),      load("x", 0, 0x100, 0),
                               more(0x200, 0x80),   load("%s.y", 0x400, 0x10, 0),
                               reload(0x800, 0x20), end()};
    EXPECT_EQ(show_list(table, "g"),
              "This is the list of the ROMs required.\n"
              "All the ROMs must reside in a subdirectory called \"g\".\n"
              "Name             Size\n"
              "x              384 bytes\n"
              "g.y             32 bytes\n");
}

namespace {
// Builds a 16-byte header followed by the data. The length in the header is independent of
// data_bytes, so a file can claim more or less than it holds.
std::vector<uint8_t> sample_file(const char* magic, uint32_t length, uint32_t freq, int data_bytes) {
    std::vector<uint8_t> v(magic, magic + 4);
    // Both numbers go out lowest byte first: 22050 is 0x5622, stored as 22 56 00 00.
    for (uint32_t x : {length, freq})
        for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    v.push_back(0xa1);
    v.push_back(0xb2);
    v.push_back(0);
    v.push_back(0);
    for (int i = 0; i < data_bytes; i++) v.push_back(static_cast<uint8_t>(i * 3 + 1));
    return v;
}
}  // namespace

TEST(Samples, LoadsGoodFilesAndRefusesBadOnes) {
    ScratchDir dir;
    make_dir("sgame");
    write_file("sgame/good.sam", sample_file("ZOLT", 5, 22050, 5));
    write_file("sgame/sgame.sam", sample_file("ZOLT", 3, 11025, 10));  // extra bytes are fine
    write_file("sgame/foreign.sam", sample_file("RIFF", 5, 22050, 5));
    write_file("sgame/claims.sam", sample_file("ZOLT", 0x7ffffff0, 22050, 5));
    // As a signed 32-bit number this length is -16, while the one in claims.sam stays positive but
    // far exceeds the 5 bytes present.
    write_file("sgame/huge.sam", sample_file("ZOLT", 0xfffffff0u, 22050, 5));
    write_file("sgame/zero.sam", sample_file("ZOLT", 0, 22050, 5));
    // Ends after six bytes, inside the length field.
    write_file("sgame/cut.sam", {'Z', 'O', 'L', 'T', 5, 0});
    // The table asks for "upper.sam", and a file whose name differs in its capital is not taken
    // for it.
    write_file("sgame/Upper.sam", sample_file("ZOLT", 5, 22050, 5));
    const char* const names[] = {"good.sam", "%s.sam", "foreign.sam", "claims.sam", "huge.sam", "zero.sam",
                                 "cut.sam",  "",       "missing.sam", "upper.sam",  nullptr};
    SampleSet* set = samples_load(names, "sgame");
    ASSERT_NE(set, nullptr);
    // Entries that fail to load are counted too, so a sample keeps the index of its name in the
    // table.
    ASSERT_EQ(set->count, 10);
    ASSERT_NE(set->samples[0], nullptr);
    EXPECT_EQ(set->samples[0]->length, 5);
    EXPECT_EQ(set->samples[0]->frequency, 22050);
    EXPECT_EQ(set->samples[0]->attribute[0], 0xa1);
    EXPECT_EQ(set->samples[0]->attribute[1], 0xb2);
    // Data byte i is i * 3 + 1, so the fifth is 4 * 3 + 1 = 13.
    EXPECT_EQ(set->samples[0]->data[4], 13);
    ASSERT_NE(set->samples[1], nullptr);
    EXPECT_EQ(set->samples[1]->length, 3);
    EXPECT_EQ(set->samples[1]->frequency, 11025);
    // One bad file leaves a null slot without failing the set, so code that uses a sample has to
    // check its slot first.
    for (int i = 2; i < 10; i++) EXPECT_EQ(set->samples[i], nullptr) << names[i];
    samples_free(set);
    samples_free(nullptr);

    // A list with no names gives no set at all, the same as a null list, and not a set with a
    // count of 0.
    const char* const none[] = {nullptr};
    EXPECT_EQ(samples_load(none, "sgame"), nullptr);
    EXPECT_EQ(samples_load(nullptr, "sgame"), nullptr);
}
