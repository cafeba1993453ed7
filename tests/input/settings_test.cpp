// The settings file: its exact layout, the fingerprint check, partial files
// and writes that must never destroy the previous file.
#include "input/settings.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "drivers/pacman/games.h"
#include "port_fixture.h"
#include "support/full_disk.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Labels may be null or the IP_NAME_DEFAULT marker, and both are ruled out before strcmp reads the
// text. The result points into the vector and is null when nothing matches.
InputPort* find_label(std::vector<InputPort>& t, const char* label) {
    for (InputPort& e : t)
        if (e.label && e.label != IP_NAME_DEFAULT && !std::strcmp(e.label, label)) return &e;
    return nullptr;
}

// Compares the numeric fields, including kind, which the file does not store and a load must
// therefore leave alone. Labels are not compared.
bool same_entries(const std::vector<InputPort>& a, const std::vector<InputPort>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].owned_bits != b[i].owned_bits || a[i].base_value != b[i].base_value ||
            a[i].key != b[i].key || a[i].joy != b[i].joy || a[i].amount != b[i].amount ||
            a[i].kind != b[i].kind)
            return false;
    }
    return true;
}

constexpr size_t PACMAN_ENTRIES = 50;
// The file is a 12-byte header, then the game's defaults as a fingerprint, then the current
// settings. With 50 records of 14 bytes, the second half starts at 712 and the file ends at 1412.
constexpr size_t HALF = SETTINGS_HEADER_SIZE + PACMAN_ENTRIES * SETTINGS_RECORD_SIZE;

// Adds a private scratch folder per test and the Pac-Man game entry, so that saving and loading
// have both a fingerprint source and a working table.
class SettingsTest : public PortTest {
protected:
    std::string dir, path;

    void SetUp() override {
        PortTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/mazerec-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/pacman.cfg";
        machine.game = &game_pacman;
        use(pacman_input_ports);
    }
    void TearDown() override {
        std::system(("rm -rf '" + dir + "'").c_str());
        PortTest::TearDown();
    }
    // Lists the folder without the dot entries; tests use it to show that no temporary file stays
    // behind after a save.
    std::vector<std::string> dir_entries() {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
        return names;
    }
};

TEST(SettingsRecord, EncodesHighByteFirst) {
    const InputPort e = {0x10, 0x10, IPK_DIP_NAME, "Rack Test", 59, -2, 0};
    uint8_t out[SETTINGS_RECORD_SIZE];
    settings_encode_record(e, out);
    const Bytes expect = {0x10, 0x10, 0x00, 0x00, 0x00, 0x3b, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x00};
    // A record is the owned bits, the base value, then key, joystick and amount as four bytes
    // each: 59 becomes 00 00 00 3b and -2 becomes ff ff ff fe.
    EXPECT_EQ(Bytes(out, out + SETTINGS_RECORD_SIZE), expect);
}

TEST_F(SettingsTest, PacManFileLayout) {
    ASSERT_EQ(settings_save(path.c_str()), 0);
    const Bytes b = read_file(path);
    ASSERT_EQ(b.size(), 1412u);
    // The magic is eight bytes including its closing 0, followed by the entry count as a four-byte
    // number, high byte first.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), (Bytes{'Z', 'O', 'L', 'T', 'C', 'F', 'G', 0, 0, 0, 0, 50}));
    // Every record of both halves, in table order.
    for (size_t i = 0; i < PACMAN_ENTRIES; ++i) {
        uint8_t rec[SETTINGS_RECORD_SIZE];
        // The first half comes from the constant game table and the second from the working copy.
        // Entries made inert differ only in kind, which is not part of a record.
        settings_encode_record(pacman_input_ports[i], rec);
        EXPECT_EQ(0, std::memcmp(&b[12 + i * 14], rec, 14)) << "fingerprint " << i;
        settings_encode_record(work[i], rec);
        EXPECT_EQ(0, std::memcmp(&b[HALF + i * 14], rec, 14)) << "settings " << i;
    }
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"pacman.cfg"});
}

TEST_F(SettingsTest, SavedSettingsComeBackOnTheNextRun) {
    find_label(work, "Lives")->base_value = 0x0c;
    work[1].key = 30;  // up on A
    work[1].joy = -2;
    ASSERT_EQ(settings_save(path.c_str()), 0);
    // Copied before use() replaces the working table, so the loaded result has something to be
    // compared with.
    const std::vector<InputPort> changed = work;

    use(pacman_input_ports);  // the next run starts from the defaults
    settings_load(path.c_str());
    EXPECT_TRUE(same_entries(work, changed));
    EXPECT_EQ(frame(2), 0xcd);
    FakeDevices::keys = {30};
    // Key 30 moves the stick up only if the loaded key code is really in effect, not merely
    // stored.
    EXPECT_EQ(frame(0), 0xfe);
}

TEST_F(SettingsTest, ToggledServiceSwitchIsSavedInTheSettingsHalfOnly) {
    FakeDevices::keys = {60};  // F2
    // The first rebuild sees the press and toggles the switch; the second, with the key up, must
    // leave the setting as it is.
    ports_rebuild();
    FakeDevices::keys.clear();
    ports_rebuild();
    ASSERT_EQ(find_label(work, "Service Mode")->base_value, 0x00);
    ASSERT_EQ(settings_save(path.c_str()), 0);

    const Bytes b = read_file(path);
    const size_t i = static_cast<size_t>(find_label(work, "Service Mode") - work.data());
    EXPECT_EQ(b[12 + i * 14 + 1], 0x10);    // the game's own default
    EXPECT_EQ(b[HALF + i * 14 + 1], 0x00);  // the toggled setting

    use(pacman_input_ports);
    settings_load(path.c_str());
    EXPECT_EQ(find_label(work, "Service Mode")->base_value, 0x00);
    EXPECT_EQ(frame(1), 0xef);
}

TEST_F(SettingsTest, FilesThatDoNotFitTheGameAreIgnoredWhole) {
    // Both values differ from the defaults, so a file that was wrongly accepted, even in part,
    // would show in the comparison below.
    find_label(work, "Lives")->base_value = 0x0c;
    find_label(work, "Coinage")->base_value = 0x00;
    ASSERT_EQ(settings_save(path.c_str()), 0);
    const Bytes good = read_file(path);
    ASSERT_EQ(good.size(), 1412u);

    struct Case {
        const char* name;
        Bytes data;  // empty: no file at all
    } cases[] = {
        {"no file", {}},
        {"empty file", Bytes{}},
        {"wrong magic", good},
        {"magic without its 0 byte", good},
        {"other entry count", good},
        {"fingerprint default differs", good},
        {"fingerprint key differs", good},
        {"cut inside the fingerprint", Bytes(good.begin(), good.begin() + 200)},
        {"cut inside the count", Bytes(good.begin(), good.begin() + 10)},
    };
    // Each edit breaks one thing: bytes 0 and 7 are in the magic, and byte 11 is the low byte of
    // the count.
    cases[2].data[0] = 'X';
    cases[3].data[7] = ' ';
    cases[4].data[11] = 49;
    cases[5].data[12 + 14 * 20 + 1] ^= 0x04;  // "2 Players Start" default
    // Record 1, byte 5 is the low byte of the key code, since the key fills bytes 2 to 5 with the
    // high byte first.
    cases[6].data[12 + 14 * 1 + 5] = 0x48;

    for (size_t k = 0; k < std::size(cases); ++k) {
        // The first two cases both carry empty data, so the index decides between removing the
        // file and writing one of zero length.
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        if (k == 0)
            unlink(path.c_str());
        else
            write_file(path, c.data);
        use(pacman_input_ports);
        const std::vector<InputPort> before = work;
        settings_load(path.c_str());
        EXPECT_TRUE(same_entries(work, before));
    }
}

TEST_F(SettingsTest, FileForAGameWhoseTableChangedIsIgnored) {
    find_label(work, "Difficulty")->base_value = 0x00;
    ASSERT_EQ(settings_save(path.c_str()), 0);

    // The same game, but its table now has another default for one switch.
    std::vector<InputPort> revised = working_copy(pacman_input_ports, true);
    find_label(revised, "Bonus Life")->base_value = 0x10;
    GameEntry game = game_pacman;
    // The revised table serves both as the game's own defaults, for the fingerprint, and as the
    // source of the working copy.
    game.control_table = revised.data();
    machine.game = &game;
    use(revised.data());
    const std::vector<InputPort> before = work;
    settings_load(path.c_str());
    EXPECT_TRUE(same_entries(work, before));
    // 0x40 is the table's default; the 0x00 saved under the old table must not get through.
    EXPECT_EQ(find_label(work, "Difficulty")->base_value, 0x40);
}

TEST_F(SettingsTest, FileCutShortInTheSettingsHalfKeepsWhatWasRead) {
    for (size_t i = 0; i < PACMAN_ENTRIES; ++i) work[i].joy = 7;
    ASSERT_EQ(settings_save(path.c_str()), 0);
    Bytes b = read_file(path);
    // 712 + 42 + 5 = 759 bytes, so the fingerprint is complete and the cut falls inside the fourth
    // settings record.
    b.resize(HALF + 3 * 14 + 5);  // three whole records and part of a fourth
    write_file(path, b);

    use(pacman_input_ports);
    settings_load(path.c_str());
    // The three whole records are applied. The partial fourth and those after it keep the
    // defaults, with no half-read entry.
    for (size_t i = 0; i < PACMAN_ENTRIES; ++i)
        EXPECT_EQ(work[i].joy, i < 3 ? 7 : pacman_input_ports[i].joy) << i;
}

TEST_F(SettingsTest, FailedWriteKeepsThePreviousFile) {
    ASSERT_EQ(settings_save(path.c_str()), 0);
    const Bytes good = read_file(path);
    find_label(work, "Lives")->base_value = 0x00;

    int result;
    {
        // 100 bytes is far less than the 1412 needed, so the save fails after it has begun
        // writing. The inner scope confines the limit to that one call.
        FileSizeLimit full_disk(100);  // the disk fills up part way through
        result = settings_save(path.c_str());
    }

    EXPECT_NE(result, 0);
    EXPECT_EQ(read_file(path), good);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"pacman.cfg"});  // no leftovers

    // A folder that does not exist: nothing written, nothing crashes.
    EXPECT_NE(settings_save((dir + "/missing/pacman.cfg").c_str()), 0);
}

TEST_F(SettingsTest, SaveReplacesTheOldFileWhole) {
    // The old file is longer than the new one, so writing over it in place without shortening it
    // would leave 5000 bytes.
    write_file(path, Bytes(5000, 0xaa));  // a longer file from before
    ASSERT_EQ(settings_save(path.c_str()), 0);
    EXPECT_EQ(read_file(path).size(), 1412u);
    settings_load(path.c_str());
}

}  // namespace
