// Descriptor records: the constant tables that describe every supported game
// and the board it runs on, and the MachineState built from them at run time.
// Field order follows the records' documented layout; every table ends with a
// marker entry (start -1 for ranges, region -1 for graphics sets, an all-zero
// RomModule, a null pointer for the game table and name lists, PORT_LIST_END
// for input ports).
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/input_port.h"

// ---------------------------------------------------------------- orientation
constexpr int VIEW_MIRROR_X = 1;
constexpr int VIEW_MIRROR_Y = 2;
constexpr int VIEW_TRANSPOSE = 4;

// ---------------------------------------------------------------- CPU kinds
constexpr int KIND_Z80 = 1;
constexpr int KIND_SOUND_ONLY = 0x8000;

constexpr int MAX_CPU = 5;
constexpr int MAX_REGIONS = 10;
constexpr int MAX_GFX_SETS = 10;
constexpr int COLOR_LOOKUP_SIZE = 4096;

// ---------------------------------------------------------------- memory maps
// A handler field holds either a function or one of the small special codes.
// Read handlers take the offset from the range start and return the byte;
// write handlers take the offset and the byte.
using MemReadFn = int (*)(int offset);
using MemWriteFn = void (*)(int offset, int data);
using IoReadFn = int (*)(int offset);
using IoWriteFn = void (*)(int offset, int data);

constexpr int READ_ZERO = 0;
constexpr int READ_RAM = -1;
constexpr int READ_ROM = -2;
constexpr int WRITE_IGNORE = 0;
constexpr int WRITE_RAM = -1;
constexpr int WRITE_ROM = -2;
constexpr int WRITE_RAM_AND_OPCODES = -3;

struct MemReadHandler {
    MemReadFn fn;  // null: `code` is a special code
    int code;
    constexpr MemReadHandler(int special) : fn(nullptr), code(special) {}
    constexpr MemReadHandler(MemReadFn f) : fn(f), code(1) {}
};
struct MemWriteHandler {
    MemWriteFn fn;  // null: `code` is a special code
    int code;
    constexpr MemWriteHandler(int special) : fn(nullptr), code(special) {}
    constexpr MemWriteHandler(MemWriteFn f) : fn(f), code(1) {}
};

struct MemoryReadRange {
    int start;  // -1 ends the list
    int end;    // inclusive
    MemReadHandler handler;
    uint8_t** base_out;
    int* size_out;
};
struct MemoryWriteRange {
    int start;  // -1 ends the list
    int end;    // inclusive
    MemWriteHandler handler;
    uint8_t** base_out;
    int* size_out;
};
struct IoReadRange {
    int start;  // -1 ends the list
    int end;
    IoReadFn handler;  // null: reads give 0
};
struct IoWriteRange {
    int start;  // -1 ends the list
    int end;
    IoWriteFn handler;  // null: writes are ignored
};

// ---------------------------------------------------------------- ROM tables
// ROM_REGION {0, size, 0, 0}; ROM_LOAD {pattern, offset, length, sum};
// ROM_CONTINUE {0, offset, length!=0, -}; ROM_RELOAD {-1, offset, length, -};
// end {0, 0, 0, 0}.
#define ROM_PATTERN_RELOAD (reinterpret_cast<const char*>(static_cast<intptr_t>(-1)))
struct RomModule {
    const char* file_pattern;
    int offset;
    int length;
    uint32_t expected_sum;
};
constexpr uint32_t ROM_NO_CHECKSUM = 0xffffffffu;

// ---------------------------------------------------------------- graphics
struct ClipRect {
    int left, right, top, bottom;  // all inclusive
};

struct GfxLayoutSpec {
    int width, height;  // element size in pixels, at most 64 each
    int elem_count;
    int bit_planes;     // at most 8
    int plane_bits[8];  // bit offset of each plane; plane 0 is the most significant bit
    int column_bits[64];
    int row_bits[64];
    int element_stride;  // bits from one element to the next
};

struct GfxDecodeEntry {
    int region;  // -1 ends the list
    int start;   // byte offset of the set in the region
    const GfxLayoutSpec* layout;
    int color_base;
    int color_count;
};

struct Bitmap {
    int width, height;
    uint8_t* pixels;  // width x height bytes, one pen per byte
    uint8_t** rows;   // one pointer per row into pixels
};

struct GfxSet {
    int width, height;  // after orientation
    Bitmap* pixels;     // width wide, height x elem_count tall, raw pixel values
    int elem_count;
    int colors_per_code;
    const uint8_t* color_lookup;  // entry color_base of the shared colour lookup table
    int color_count;
};

// The shared colour lookup table: entry i holds the pen for lookup entry i.
extern uint8_t color_lookup_table[COLOR_LOOKUP_SIZE];

// ---------------------------------------------------------------- machines
struct CpuSpec {
    int processor_kind;  // low byte KIND_*, bit 15 KIND_SOUND_ONLY; 0 ends the list
    int clock_hz;
    int space_region;
    const MemoryReadRange* read_map;
    const MemoryWriteRange* write_map;
    const IoReadRange* port_read_map;
    const IoWriteRange* port_write_map;
    int (*after_slice)();
    int slices_per_frame;
};

struct MachineSpec {
    CpuSpec processors[MAX_CPU];
    int frame_rate;
    void (*on_reset)();
    int display_width;
    int display_height;
    ClipRect shown_area;
    const GfxDecodeEntry* graphics_sets;
    int palette_size;
    int lookup_size;
    void (*palette_from_prom)(uint8_t* palette, uint8_t* lookup, const uint8_t* prom);
    int display_flags;
    int (*video_prepare)(const char* game);
    int (*video_begin)();
    void (*video_end)();
    void (*video_draw)(Bitmap* screen);
    const void* sound_data;
    int (*sound_prepare)(const char* game);
    int (*sound_begin)();
    void (*sound_end)();
    void (*sound_step)();
    // A frame that is not drawn (the run loop's pictures are off): what the
    // refresh does besides drawing. May be null.
    void (*video_watch)() = nullptr;
    // The picture of the machine's present state alone, without the other
    // work of video_draw (for a picture wanted between drawn frames). May be
    // null.
    void (*video_paint)(Bitmap* screen) = nullptr;
};

struct GameEntry {
    const char* title;
    const char* short_name;
    const char* contributors;
    const MachineSpec* board;
    const RomModule* rom_list;
    void (*after_rom_load)();
    void (*build_opcode_space)();
    const char* const* sample_files;
    const void* legacy_switches;
    const InputPort* control_table;
    const void* legacy_keys;
    const void* legacy_joys;
    const void* legacy_dip_names;
    const uint8_t* prom_bytes;
    const uint8_t* fixed_palette;
    const uint8_t* fixed_lookup;
    int view_flags;
    int (*scores_load)(const char* path);
    void (*scores_save)(const char* path);
};

// Null-terminated, in "-list" order.
extern const GameEntry* const supported_games[];

struct SampleSet;  // loaded sample files

// The one running machine.
// One ROM file as it was loaded: its name and the CRC-32 of its bytes (what
// a save state checks against).
constexpr int MAX_ROM_FILES = 32;
struct RomFileCrc {
    char name[32];
    uint32_t crc;
};

struct MachineState {
    uint8_t* regions[MAX_REGIONS] = {};
    int region_size[MAX_REGIONS] = {};
    Bitmap* screen = nullptr;
    GfxSet* sets[MAX_GFX_SETS] = {};
    GfxSet* ui_font = nullptr;
    uint8_t pen_of_color[256] = {};
    const GameEntry* game = nullptr;     // the current game, null before machine_build
    const MachineSpec* board = nullptr;  // its board (or a board a tool borrows)
    SampleSet* sample_set = nullptr;
    InputPort* input_ports = nullptr;
    int view_flags = 0;
    RomFileCrc rom_files[MAX_ROM_FILES] = {};  // in loading order
    int rom_file_count = 0;
};

extern MachineState machine;

// Forgets the machine (and the colour lookup table); frees nothing, so
// machine_release comes first when a machine was built.
void machine_state_reset();

// "-log": null unless opened.
extern FILE* log_file;
