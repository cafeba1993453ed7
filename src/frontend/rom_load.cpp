// ROM loading and verification, the ROM list, and the sample loader.
#include "frontend/rom_load.h"

#include <dirent.h>
#include <unistd.h>
#include <strings.h>

#include <sys/stat.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file_handle.h"
#include "base/state_io.h"
#include "platform/headless/headless.h"

namespace {

bool is_end(const RomModule& e) { return !e.file_pattern && e.offset == 0 && e.length == 0; }
bool is_region(const RomModule& e) { return !e.file_pattern && e.length == 0; }
bool is_continue(const RomModule& e) { return !e.file_pattern && e.length != 0; }
bool is_reload(const RomModule& e) { return e.file_pattern == ROM_PATTERN_RELOAD; }

// A file name pattern with every "%s" replaced by the game name ("%%" gives
// one "%"; any other text is kept as it is).
std::string format_name(const char* pattern, const char* game) {
    std::string out;
    for (const char* p = pattern; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            out += game;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

// "Press return": one character from standard input; end of input will do.
// A headless run never waits on the console: it is left to itself, and the
// key script cannot answer the console.
void wait_for_return() {
    std::fflush(stdout);
    if (headless_options.headless) return;
    (void)std::getchar();
}

void free_all_regions() {
    for (int n = 0; n < MAX_REGIONS; n++) rom_region_free(n);
    machine.rom_file_count = 0;
}

// Notes a loaded file's name and CRC for save states.
void note_rom_file(const std::string& name, uint32_t crc) {
    if (machine.rom_file_count >= MAX_ROM_FILES) return;
    RomFileCrc& f = machine.rom_files[machine.rom_file_count++];
    std::snprintf(f.name, sizeof f.name, "%s", name.c_str());
    f.crc = crc;
}

// The path of `file` in the game's directory, using the name as the
// directory holds it when one matches ignoring case. False when the
// directory cannot be opened.
bool find_in_directory(const char* game, const std::string& file, std::string& path) {
    const DirHandle dir = dir_open(game);
    if (!dir) return false;
    path = std::string(game) + "/" + file;
    while (struct dirent* e = readdir(dir.get())) {
        if (strcasecmp(e->d_name, file.c_str()) == 0) {
            path = std::string(game) + "/" + e->d_name;
            break;
        }
    }
    return true;
}

struct Checksum {
    uint32_t sum = 0;
    uint32_t x = 0;
    void add(const uint8_t* b, int count) {
        for (int i = 0; i < count; i += 2) {
            uint32_t w = static_cast<uint32_t>(b[i]) << 8 | (i + 1 < count ? b[i + 1] : 0);
            sum = (sum + w) & 0xffff;
            x ^= w;
        }
    }
    uint32_t value() const { return sum << 16 | x; }
};

// Where the folder was looked for, and how the demo game is started.
void where_roms_are_looked_for(const char* game) {
    char cwd[4096];
    const char* here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::fprintf(stderr,
                 "(looked for the folder %s/%s; ./setup.sh run plays the demo game in build/demo-run)\n",
                 here, game);
}

// A file that is not there. Without the game's folder nothing has been read
// and there is nothing to look at before the list: no wait then.
void missing_file(const RomModule* table, const char* game, bool no_folder) {
    std::printf("\n");
    print_legal_notice();
    if (!no_folder) {
        std::printf("Press return to continue\n");
        wait_for_return();
    }
    rom_show_list(table, game);
}

}  // namespace

void print_legal_notice() {
    std::printf(
        "Mazerec comes with no ROM images. Use it only with images of boards you\n"
        "own, and never sell it or hand it out together with ROM images.\n\n");
}

uint32_t rom_checksum(const uint8_t* bytes, int count) {
    Checksum c;
    if (bytes && count > 0) c.add(bytes, count);
    return c.value();
}

void rom_region_free(int n) {
    if (n < 0 || n >= MAX_REGIONS) return;
    std::free(machine.regions[n]);
    machine.regions[n] = nullptr;
    machine.region_size[n] = 0;
}

namespace {

enum class FileLoad { LOADED, BAD_TABLE, MISSING, NO_FOLDER };

void report_mismatch(const std::string& name, uint32_t expected, uint32_t found, int& mismatches) {
    if (mismatches == 0)
        std::printf(
            "The checksum of some ROMs does not match that of the ones ZOLT was "
            "tested with.\nWARNING: the game might not run correctly.\n"
            "Name         Expected  Found\n");
    std::printf("%-12s %08x %08x\n", name.c_str(), expected, found);
    mismatches++;
}

// Loads the file whose ROM_LOAD entry is `e`, with the ROM_CONTINUE and
// ROM_RELOAD pieces after it, into the region `base` of `size` bytes; `e`
// is left on the entry after the file. A checksum mismatch is reported and
// counted, and is not a failure.
FileLoad load_file(const RomModule*& e, const char* game, uint8_t* base, int size, int& mismatches) {
    if (!e->file_pattern) {
        std::printf("Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n");
        return FileLoad::BAD_TABLE;
    }
    if (is_reload(*e)) {
        std::printf("Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n");
        return FileLoad::BAD_TABLE;
    }
    const std::string name = format_name(e->file_pattern, game);
    std::string path;
    if (!find_in_directory(game, name, path)) {
        std::fprintf(stderr, "Unable to open ROM directory %s\n", game);
        where_roms_are_looked_for(game);
        return FileLoad::NO_FOLDER;
    }
    FileHandle f = file_open(path.c_str(), "rb");
    struct stat st {};
    if (f && fstat(fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        f.reset();
        errno = EISDIR;  // a directory is not read as a ROM
    }
    if (!f) {
        std::fprintf(stderr, "Unable to open ROM %s: %s\n", path.c_str(), std::strerror(errno));
        return FileLoad::MISSING;
    }
    Checksum sum;
    uint32_t crc = 0;
    const uint32_t expected = e->expected_sum;
    for (;;) {
        if (is_reload(*e)) {
            std::fseek(f.get(), 0, SEEK_SET);
            sum = Checksum();
            crc = 0;
        }
        if (e->offset < 0 || e->length < 0 || static_cast<long long>(e->offset) + e->length > size) {
            std::printf("Error in RomModule definition: %s out of memory region space\n", path.c_str());
            return FileLoad::BAD_TABLE;
        }
        const size_t got = std::fread(base + e->offset, 1, static_cast<size_t>(e->length), f.get());
        if (got < static_cast<size_t>(e->length)) {
            if (std::ferror(f.get()))
                std::printf("Unable to read ROM %s: %s\n", path.c_str(), std::strerror(errno));
            else
                std::printf("Unable to read ROM %s\n", path.c_str());
            return FileLoad::MISSING;
        }
        sum.add(base + e->offset, e->length);
        crc = crc32_update(crc, base + e->offset, static_cast<size_t>(e->length));
        const RomModule& next = e[1];
        if (next.length == 0) break;                  // a region or the end
        if (!next.file_pattern || is_reload(next)) {  // more of this file
            e++;
            continue;
        }
        break;  // a new file
    }
    e++;
    note_rom_file(name, crc);
    const uint32_t found = sum.value();
    if (expected != ROM_NO_CHECKSUM && found != expected) report_mismatch(name, expected, found, mismatches);
    return FileLoad::LOADED;
}

// Fills the region that starts at `e` (its ROM_REGION entry) and moves `e`
// past it; false after printing why it failed.
bool load_region(const RomModule*& e, int region, const RomModule* table, const char* game, int& mismatches) {
    if (!is_region(*e)) {
        std::printf("Error in RomModule definition: expecting ROM_REGION\n");
        return false;
    }
    if (region >= MAX_REGIONS) {
        std::printf("Error in RomModule definition: too many memory regions\n");
        return false;
    }
    const int size = e->offset;
    uint8_t* base = size >= 0 ? static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)) : nullptr;
    if (!base) {
        std::printf("Unable to allocate %d bytes of RAM\n", size);
        return false;
    }
    machine.regions[region] = base;
    machine.region_size[region] = size;
    e++;
    while (e->length != 0) {
        const FileLoad result = load_file(e, game, base, size, mismatches);
        if (result == FileLoad::MISSING || result == FileLoad::NO_FOLDER)
            missing_file(table, game, result == FileLoad::NO_FOLDER);
        if (result != FileLoad::LOADED) return false;
    }
    return true;
}

}  // namespace

int rom_load(const RomModule* table, const char* game) {
    free_all_regions();
    if (!table || !game) return 1;
    int mismatches = 0;
    const RomModule* e = table;
    for (int region = 0; !is_end(*e); region++) {
        if (!load_region(e, region, table, game, mismatches)) {
            free_all_regions();
            return 1;
        }
    }
    if (mismatches) {
        std::printf("Press return to continue\n");
        wait_for_return();
    }
    return 0;
}

void rom_show_list(const RomModule* table, const char* game) {
    std::printf(
        "This is the list of the ROMs required.\n"
        "All the ROMs must reside in a subdirectory called \"%s\".\n"
        "Name             Size\n",
        game ? game : "");
    if (!table || !game) return;
    const RomModule* e = table;
    while (!is_end(*e)) {
        if (is_region(*e)) {
            e++;
            continue;
        }
        if (is_continue(*e) || is_reload(*e)) {
            // A piece with no file before it: nothing to list.
            e++;
            continue;
        }
        const std::string name = format_name(e->file_pattern, game);
        long long total = e->length;
        e++;
        while (e->length != 0 && (!e->file_pattern || is_reload(*e))) {
            total = is_reload(*e) ? e->length : total + e->length;
            e++;
        }
        std::printf("%-12s %5d bytes\n", name.c_str(), static_cast<int>(total));
    }
}

// ---------------------------------------------------------------- samples

namespace {

uint32_t le32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

constexpr long SAMPLE_HEADER_SIZE = 16;

// One sample file, or null when it is missing, foreign, empty or shorter
// than its header says.
Sample* sample_read(const std::string& path) {
    const FileHandle f = file_open(path.c_str(), "rb");
    if (!f) return nullptr;
    uint8_t h[SAMPLE_HEADER_SIZE];
    long file_size = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) file_size = std::ftell(f.get());
    if (file_size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0 ||
        std::fread(h, 1, sizeof h, f.get()) != sizeof h || std::memcmp(h, "ZOLT", 4) != 0)
        return nullptr;
    const uint32_t length = le32(h + 4);
    // The data must really be there: never allocate more than the file holds.
    if (length == 0 || length > 0x7fffffffu ||
        static_cast<long long>(length) > file_size - SAMPLE_HEADER_SIZE)
        return nullptr;
    Sample* s = static_cast<Sample*>(std::malloc(sizeof(Sample) + length));
    if (!s) return nullptr;
    s->length = static_cast<int>(length);
    s->frequency = static_cast<int>(le32(h + 8));
    s->attribute[0] = h[12];
    s->attribute[1] = h[13];
    s->data = reinterpret_cast<uint8_t*>(s + 1);
    if (std::fread(s->data, 1, length, f.get()) != length) {
        std::free(s);
        return nullptr;
    }
    return s;
}

}  // namespace

SampleSet* samples_load(const char* const* names, const char* game) {
    if (!names || !names[0] || !game) return nullptr;
    int count = 0;
    while (names[count]) count++;
    SampleSet* set = static_cast<SampleSet*>(std::malloc(sizeof(SampleSet)));
    if (!set) return nullptr;
    set->count = count;
    set->samples = static_cast<Sample**>(std::calloc(static_cast<size_t>(count), sizeof(Sample*)));
    if (!set->samples) {
        std::free(set);
        return nullptr;
    }
    for (int i = 0; i < count; i++) {
        if (!names[i][0]) continue;
        set->samples[i] = sample_read(std::string(game) + "/" + format_name(names[i], game));
    }
    return set;
}

void samples_free(SampleSet* set) {
    if (!set) return;
    for (int i = 0; i < set->count; i++) std::free(set->samples[i]);
    std::free(set->samples);
    std::free(set);
}
