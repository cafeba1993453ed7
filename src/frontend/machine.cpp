// The program entry, the command line and the machine's life cycle.
#include "frontend/machine.h"
#include "base/log.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_handle.h"
#include "base/number.h"
#include "base/path_check.h"
#include "base/stop.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "frontend/rom_load.h"
#include "frontend/run_loop.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/video/video_out.h"
#include "tape/deck.h"
#include "tape/learner.h"

bool cheat_enabled = false;

namespace {

bool arg_is(const char* arg, const char* word) { return std::strcmp(arg, word) == 0; }

bool any_arg(int argc, char** argv, const char* word) {
    for (int i = 1; i < argc; i++)
        if (arg_is(argv[i], word)) return true;
    return false;
}

void print_banner() {
    std::printf(
        "MAZEREC - a tape recorder for Pac-Man arcade games\n"
        "Written by the Mazerec developers\n\n");
}

// The options, one line each, grouped as the user documentation groups them.
constexpr const char* option_help =
    "\nInformation (nothing is started):\n"
    "  -help, -h, -?, --help  this text\n"
    "  -list                  the short names of the supported games\n"
    "  -listfull              short names and titles\n"
    "  -listroms              the ROM files of the game\n"
    "  -listsamples           the sample files of the game\n"
    "\nRunning:\n"
    "  -log                   write emulation warnings to error.log\n"
    "  -frameskip N           draw only every (N+1)th frame, N 0..3 (F8)\n"
    "  -cheat                 make the cheat-only DIP switches available\n"
    "  -ror, -rol             turn the picture a quarter turn right / left\n"
    "  -flipx, -flipy         mirror the picture horizontally / vertically\n"
    "  -headless              no window and no sound device; keys from -keys\n"
    "  -frames N              end the run after N emulated frames, as Esc would\n"
    "  -keys FILE             a script of key presses, FRAME KEY [HOLD] per line\n"
    "  -nothrottle            start with the speed limit off (F10)\n"
    "  -wav FILE              write the sound to a WAV file instead of playing it\n"
    "  -video FILE            render every frame with its sound through ffmpeg:\n"
    "                         FILE.mkv lossless, FILE.mp4 for the web, FILE.gif\n"
    "  -record FILE           write the session's key presses as a key script\n"
    "  -seed N                the learner's coin flips start from N (0..4294967295)\n"
    "  -learnlog FILE         the learning player adds one CSV row per game to FILE\n"
    "  -state FILE            start at a saved state, without the start screens\n"
    "\nDisplay:\n"
    "  -224x288, -224         the emulated screen's size, tall tweaked table\n"
    "  -320x240, -320, -512x384, -512, -640x480, -640, -640x400, -800x600, -800,\n"
    "  -1024x768, -1024       a window of that size with the screen centred\n"
    "  -vesa                  the framed display in a window\n"
    "  -vesa2b                the whole screen in the desktop's own mode\n"
    "  -vesa2l                full screen with a mode switch\n"
    "  -skiplines N           start N lines down on a screen taller than the display\n"
    "  -noscanlines           no dark scan lines\n"
    "  -nodouble              no pixel doubling\n"
    "  -vsync                 wait for the retrace instead of the speed limit\n"
    "  -vg                    enlarge the drawing area to fill the display size\n"
    "  -vgafreq N             one of the display's refresh variants, N 0..3\n"
    "\nSound and controls:\n"
    "  -soundcard N           sound device: 0 none, 1 live, 2 the WAV file\n"
    "  -nofm                  leave the FM chip alone\n"
    "  -nojoy                 no joystick\n"
    "  -mouse                 the mouse stands in for the joystick\n"
    "  -trak                  the mouse is a trackball\n";

enum ListMode { LIST_NONE, LIST_GAMES, LIST_FULL, LIST_ROMS, LIST_SAMPLES };

void list_games() {
    std::printf("\nMAZEREC currently supports the following games:\n\n");
    int count = 0;
    for (; supported_games[count]; count++) {
        std::printf("%10s", supported_games[count]->short_name);
        if ((count + 1) % 7 == 0) std::printf("\n");
    }
    if (count % 7) std::printf("\n");
    std::printf("\nTotal games supported: %4d\n", count);
}

void list_full() {
    std::printf("NAMES:    DESCRIPTIONS:\n");
    for (int i = 0; supported_games[i]; i++)
        std::printf("%-10s\"%s\"\n", supported_games[i]->short_name, supported_games[i]->title);
}

// The first argument, unless there is none or it is an option.
const char* game_name_of(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return "pacman";
    return argv[1];
}

// The value of the last "-frameskip N", clamped to 0..3.
int frameskip_option(int argc, char** argv) {
    int value = 0;
    for (int i = 1; i < argc; i++) {
        if (!arg_is(argv[i], "-frameskip")) continue;
        if (i + 1 >= argc) break;
        long v = std::strtol(argv[i + 1], nullptr, 10);
        value = v < 0 ? 0 : v > 3 ? 3 : static_cast<int>(v);
        i++;
    }
    return value;
}

// The working copy of the game's input port table, cheat-only entries made
// inert unless cheats are on. Null when there is no table or no memory.
InputPort* copy_input_ports(const InputPort* table) {
    int count = 0;
    while ((table[count].kind & IPK_KIND_MASK) != PORT_LIST_END) count++;
    count++;
    InputPort* copy = static_cast<InputPort*>(std::malloc(sizeof(InputPort) * count));
    if (!copy) return nullptr;
    for (int i = 0; i < count; i++) {
        copy[i] = table[i];
        if (!cheat_enabled && (copy[i].kind & IPF_CHEATONLY)) copy[i].kind = IPF_INERT;
    }
    return copy;
}

void free_input_ports() {
    std::free(machine.input_ports);
    machine.input_ports = nullptr;
}

}  // namespace

const GameEntry* game_find(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; supported_games[i]; i++)
        if (std::strcmp(supported_games[i]->short_name, name) == 0) return supported_games[i];
    return nullptr;
}

int apply_orientation_options(int flags, int argc, char** argv) {
    // Each kind once per occurrence, in this order whatever the command line's.
    for (int i = 1; i < argc; i++)
        if (arg_is(argv[i], "-ror")) {
            if (flags & VIEW_TRANSPOSE) flags ^= VIEW_MIRROR_X | VIEW_MIRROR_Y;
            flags ^= VIEW_TRANSPOSE | VIEW_MIRROR_X;
        }
    for (int i = 1; i < argc; i++)
        if (arg_is(argv[i], "-rol")) {
            if (flags & VIEW_TRANSPOSE) flags ^= VIEW_MIRROR_X | VIEW_MIRROR_Y;
            flags ^= VIEW_TRANSPOSE | VIEW_MIRROR_Y;
        }
    for (int i = 1; i < argc; i++)
        if (arg_is(argv[i], "-flipx")) flags ^= VIEW_MIRROR_X;
    for (int i = 1; i < argc; i++)
        if (arg_is(argv[i], "-flipy")) flags ^= VIEW_MIRROR_Y;
    return flags;
}

int machine_build(const char* game, int argc, char** argv) {
    skip_frames = frameskip_option(argc, argv);
    cheat_enabled = any_arg(argc, argv, "-cheat");
    start_state_path.clear();
    for (int i = 1; i + 1 < argc; i++)
        if (arg_is(argv[i], "-state")) start_state_path = argv[i + 1];

    const GameEntry* entry = game_find(game);
    if (!entry) {
        std::printf("game \"%s\" not supported\n", game ? game : "");
        return 1;
    }
    return machine_build_entry(entry, argc, argv);
}

int machine_build_entry(const GameEntry* entry, int argc, char** argv) {
    if (!entry) return 1;
    machine.game = entry;
    machine.board = entry->board;
    machine.view_flags = apply_orientation_options(entry->view_flags, argc, argv);

    free_input_ports();  // a copy left by an earlier build
    if (entry->control_table) {
        machine.input_ports = copy_input_ports(entry->control_table);
        if (!machine.input_ports) return 1;
    }

    if (rom_load(entry->rom_list, entry->short_name) != 0) {
        free_input_ports();
        return 1;
    }

    const MachineSpec* board = entry->board;
    const int space = board ? board->processors[0].space_region : -1;
    uint8_t* space_bytes = space >= 0 && space < MAX_REGIONS ? machine.regions[space] : nullptr;
    data_space = space_bytes;
    opcode_space = space_bytes;

    if (entry->after_rom_load) entry->after_rom_load();

    if (entry->build_opcode_space) {
        int slot = 0;
        while (slot < MAX_REGIONS && machine.regions[slot]) slot++;
        uint8_t* opcodes = slot < MAX_REGIONS ? static_cast<uint8_t*>(std::calloc(0x10000, 1)) : nullptr;
        if (!opcodes) {
            free_input_ports();
            return 1;
        }
        machine.regions[slot] = opcodes;
        machine.region_size[slot] = 0x10000;
        opcode_space = opcodes;
        entry->build_opcode_space();
    }

    samples_free(machine.sample_set);
    machine.sample_set = samples_load(entry->sample_files, entry->short_name);

    cpu_setup_all();

    if (board && board->video_prepare && board->video_prepare(entry->short_name) != 0) return 1;
    if (board && board->sound_prepare && board->sound_prepare(entry->short_name) != 0) return 1;
    return 0;
}

namespace {

// The maps' base_out variables point into the regions about to be freed:
// forget them, so nothing can write through a stale pointer later.
void forget_map_pointers(const MachineSpec* board) {
    if (!board) return;
    for (const CpuSpec& cpu : board->processors) {
        if ((cpu.processor_kind & 0xff) == 0) break;
        for (const MemoryReadRange* r = cpu.read_map; r && r->start != -1; ++r)
            if (r->base_out) *r->base_out = nullptr;
        for (const MemoryWriteRange* w = cpu.write_map; w && w->start != -1; ++w)
            if (w->base_out) *w->base_out = nullptr;
    }
}

}  // namespace

void machine_release() {
    samples_free(machine.sample_set);
    machine.sample_set = nullptr;
    forget_map_pointers(machine.board);
    for (int n = 0; n < MAX_REGIONS; n++) rom_region_free(n);
    free_input_ports();
}

namespace {

// Every option word the program reads (here, in the platform layer, the
// headless backend, the sound output and the learner), and whether the next
// argument is its value. A word that is not here draws "unknown option ...
// ignored": a new option is added here as well as where it is read.
struct OptionWord {
    const char* name;
    bool takes_value;
};
constexpr OptionWord option_words[] = {
    {"-?", false},           {"-h", false},          {"-help", false},     {"--help", false},
    {"-list", false},        {"-listfull", false},   {"-listroms", false}, {"-listsamples", false},
    {"-log", false},         {"-frameskip", true},   {"-cheat", false},    {"-ror", false},
    {"-rol", false},         {"-flipx", false},      {"-flipy", false},    {"-vesa", false},
    {"-vesa2b", false},      {"-vesa2l", false},     {"-skiplines", true}, {"-224x288", false},
    {"-224", false},         {"-320x240", false},    {"-320", false},      {"-512x384", false},
    {"-512", false},         {"-640x480", false},    {"-640x400", false},  {"-640", false},
    {"-800x600", false},     {"-800", false},        {"-1024x768", false}, {"-1024", false},
    {"-noscanlines", false}, {"-nodouble", false},   {"-vsync", false},    {"-vg", false},
    {"-soundcard", true},    {"-vgafreq", true},     {"-nojoy", false},    {"-nofm", false},
    {"-mouse", false},       {"-trak", false},       {"-headless", false}, {"-frames", true},
    {"-keys", true},         {"-nothrottle", false}, {"-wav", true},       {"-seed", true},
    {"-learnlog", true},     {"-state", true},       {"-video", true},     {"-record", true},
};

const OptionWord* option_word(const char* dash_form) {
    for (const OptionWord& w : option_words)
        if (!std::strcmp(w.name, dash_form)) return &w;
    return nullptr;
}

// Every word no part of the program reads, on standard error; the game name
// (a first argument that is not an option) and option values are read.
void warn_unknown_options(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!argv[i] || (i == 1 && argv[i][0] != '-')) continue;
        const OptionWord* w = option_word(argv[i]);
        if (!w) {
            std::fprintf(stderr, "unknown option %s ignored\n", argv[i]);
            continue;
        }
        if (w->takes_value) i++;
    }
}

}  // namespace

bool is_slash_option(const char* arg) {
    if (!arg || arg[0] != '/') return false;
    std::string dash = std::string("-") + (arg + 1);
    return option_word(dash.c_str()) != nullptr;
}

void apply_slash_forms(int argc, char** argv) {
    bool value_next = false;
    for (int i = 1; i < argc; i++) {
        if (!argv[i]) continue;
        // The value of an option ("-keys /tmp/run.keys") is never an option.
        if (!value_next && is_slash_option(argv[i])) argv[i][0] = '-';
        const OptionWord* w = value_next ? nullptr : option_word(argv[i]);
        value_next = w && w->takes_value;
    }
}

int options_check(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!argv[i]) continue;
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg_is(argv[i], "-frames")) {
            long long n = 0;
            if (parse_decimal(value, 1, FRAME_LIMIT_MAX, &n) != 0) {
                std::fprintf(stderr, "%s\n", number_refused("-frames", value, 1, FRAME_LIMIT_MAX).c_str());
                return 1;
            }
            i++;
        } else if (arg_is(argv[i], "-wav") || arg_is(argv[i], "-keys") || arg_is(argv[i], "-state") ||
                   arg_is(argv[i], "-video") || arg_is(argv[i], "-record")) {
            if (!value || !*value) {
                std::fprintf(stderr, "%s needs the name of a file\n", argv[i]);
                return 1;
            }
            if (arg_is(argv[i], "-video") && video_kind_of(value) == VIDEO_NONE) {
                std::fprintf(stderr, "-video %s: the name must end in .mkv, .mp4 or .gif\n",
                             shown_text(value, 200).c_str());
                return 1;
            }
            // A sound file or a session's key script that can never be
            // written stops the run now, not after the ROM report (or, for
            // the script, after the whole session).
            if (arg_is(argv[i], "-wav") || arg_is(argv[i], "-record")) {
                const std::string problem = write_problem(value);
                if (!problem.empty()) {
                    std::fprintf(stderr, "%s %s: %s\n", argv[i], shown_text(value, 200).c_str(),
                                 problem.c_str());
                    return 1;
                }
            }
            i++;
        } else if (arg_is(argv[i], "-soundcard") && value) {
            // A device that is not there stops the run now, not after the
            // ROM report (a word that is not a number is 0, no sound).
            const long long card = std::strtoll(value, nullptr, 10);
            if (card < 0 || card >= AUDIO_DEVICE_COUNT) {
                std::fprintf(stderr,
                             "-soundcard %s: there is no such audio device (the devices are 0 to %d)\n",
                             shown_text(value, 40).c_str(), AUDIO_DEVICE_COUNT - 1);
                return 1;
            }
            i++;
        } else {
            const OptionWord* w = option_word(argv[i]);
            if (w && w->takes_value) i++;
        }
    }
    return 0;
}

int learner_parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!argv[i]) continue;
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg_is(argv[i], "-seed")) {
            long long seed = 0;
            if (parse_decimal(value, 0, 0xffffffffll, &seed) != 0) {
                std::fprintf(stderr, "%s\n", number_refused("-seed", value, 0, 0xffffffffll).c_str());
                return 1;
            }
            tape_options.fixed_seed = true;
            tape_options.seed = static_cast<uint32_t>(seed);
            i++;
        } else if (arg_is(argv[i], "-learnlog")) {
            if (!value || !*value) {
                std::fprintf(stderr, "-learnlog needs the name of a file\n");
                return 1;
            }
            learner_options.log_path = value;
            i++;
        } else {
            const OptionWord* w = option_word(argv[i]);
            if (w && w->takes_value) i++;
        }
    }
    return learner_log_prepare();
}

namespace {

// Whether `name` is one of the files this run writes in the current folder:
// GAME.Tnn, GAME.Enn, GAME.Bnn.
bool own_file_name(const std::string& name, const std::string& game) {
    if (name.size() != game.size() + 4 || name.compare(0, game.size(), game) != 0) return false;
    const char* tail = name.c_str() + game.size();
    return tail[0] == '.' && (tail[1] == 'T' || tail[1] == 'E' || tail[1] == 'B') && tail[2] >= '0' &&
           tail[2] <= '9' && tail[3] >= '0' && tail[3] <= '9';
}

// Temporary files that runs of ours left when they were killed, in the
// folders this run writes to: the current folder, the game's folder, the
// folders of -wav and -learnlog, and the folders that our files there lead
// to when they are symbolic links (a temporary file is made beside the
// file a link names).
void sweep_dead_runs(const char* game, int argc, char** argv) {
    std::vector<std::string> folders = {".", game};
    auto add = [&](const std::string& folder) {
        for (const std::string& f : folders)
            if (f == folder) return;
        folders.push_back(folder);
    };
    for (int i = 1; i + 1 < argc; i++)
        if (arg_is(argv[i], "-wav") || arg_is(argv[i], "-video") || arg_is(argv[i], "-record"))
            add(atomic_file_folder(argv[i + 1]));
    if (!learner_options.log_path.empty()) add(atomic_file_folder(learner_options.log_path.c_str()));
    const auto linked = [&](const std::string& path) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) add(atomic_file_folder(path.c_str()));
    };
    if (const DirHandle here = dir_open(".")) {
        while (const dirent* e = readdir(here.get()))
            if (own_file_name(e->d_name, game)) linked(e->d_name);
    }
    linked("error.log");
    linked(std::string(game) + "/" + game + ".cfg");
    linked(std::string(game) + "/" + game + ".hi");
    if (!learner_options.log_path.empty()) linked(learner_options.log_path);
    for (const std::string& f : folders) atomic_file_sweep(f.c_str());
}

int run_main(int argc, char** argv);

}  // namespace

int mazerec_main(int argc, char** argv) {
    // Ctrl-C and SIGTERM end the run as Esc would (settings, high score and
    // sound file saved whole, status 0).
    stop_signals_install();
    // A file size limit is a write error like a full disk (EFBIG), reported
    // and survived, rather than the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = run_main(argc, argv);
    // Output that never arrived (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "mazerec: error writing to standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}

namespace {

int run_main(int argc, char** argv) {
    // The slash form of every option is its dash form ("/list"); paths given
    // as option values stay paths.
    apply_slash_forms(argc, argv);
    warn_unknown_options(argc, argv);

    if (argc < 2 || any_arg(argc, argv, "-?") || any_arg(argc, argv, "-h") || any_arg(argc, argv, "-help") ||
        any_arg(argc, argv, "--help")) {
        print_banner();
        print_legal_notice();
        std::printf("Usage:  MAZEREC gamename [options]\n%s", option_help);
        return 0;
    }

    ListMode list = LIST_NONE;
    for (int i = 1; i < argc; i++) {
        if (arg_is(argv[i], "-list"))
            list = LIST_GAMES;
        else if (arg_is(argv[i], "-listfull"))
            list = LIST_FULL;
        else if (arg_is(argv[i], "-listroms"))
            list = LIST_ROMS;
        else if (arg_is(argv[i], "-listsamples"))
            list = LIST_SAMPLES;
    }

    const char* game = game_name_of(argc, argv);

    switch (list) {
    case LIST_GAMES: list_games(); return 0;
    case LIST_FULL: list_full(); return 0;
    case LIST_ROMS:
    case LIST_SAMPLES: {
        const GameEntry* entry = game_find(game);
        if (!entry) {
            std::printf("game \"%s\" not supported\n", game);
            return 1;
        }
        machine.game = entry;
        if (list == LIST_ROMS) {
            rom_show_list(entry->rom_list, game);
        } else if (entry->sample_files) {
            for (int i = 0; entry->sample_files[i]; i++) std::printf("%s\n", entry->sample_files[i]);
        }
        return 0;
    }
    case LIST_NONE: break;
    }

    if (options_check(argc, argv) != 0) return 1;
    if (learner_parse_options(argc, argv) != 0) return 1;
    if (game_find(game)) sweep_dead_runs(game, argc, argv);

    if (any_arg(argc, argv, "-log")) log_open("error.log");

    // A key script is read and checked before anything is loaded, so that a
    // bad line is reported at once, not after the ROM report and its wait
    // (platform_init reads it again; a failure is the platform's failure).
    int status;
    if (headless_parse_options(argc, argv) != 0) {
        std::printf("Unable to initialize system\n");
        status = 1;
    } else if (machine_build(game, argc, argv) != 0) {
        std::printf("Unable to initialize machine emulation\n");
        status = 1;
    } else if (platform_init(argc, argv) != 0) {
        std::printf("Unable to initialize system\n");
        machine_release();
        status = 1;
    } else {
        status = 0;
        const int played = play_game(game);
        if (played == 1) std::printf("Unable to start emulation\n");
        if (played != 0) status = 1;
        if (platform_exit() != 0) status = 1;
        machine_release();
    }

    log_close();
    return status;
}

}  // namespace
