// The tape deck: deck keys, the game-state tracker, deck control, the
// indicator letter, the input-port wrappers and the difficulty-switch guard.
// The per-frame hook and the wrappers run on every drawn frame and every
// port read: they allocate nothing and only read the game's memory.
#include "tape/deck.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/state_io.h"

#include "base/descriptors.h"
#include "base/folder_lock.h"
#include "base/gfx.h"
#include "base/log.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "input/input_ports.h"
#include "platform/keys.h"
#include "tape/game_ram.h"
#include "tape/learner.h"
#include "tape/transport.h"
#include "ui/text.h"

TapeDeck tape_deck;
TapeOptions tape_options;

namespace {

// The generator the learner draws from (splitmix64: any seed is good).
struct TapeRandom {
    uint64_t state = 0x9e3779b97f4a7c15ull;
};
TapeRandom tape_random;

// Where the indicator letters sit on the top row, and their colours.
constexpr int INDICATOR_X = 216;
constexpr int PHASE_X = 208;
constexpr int INDICATOR_Y = 0;
constexpr int COLOUR_RUNNING = 5;
constexpr int COLOUR_BLINK_ON = 7;
constexpr int COLOUR_OFF = 0;
constexpr int COLOUR_HELD = 1;
constexpr int COLOUR_EXPLORING = 9;
constexpr int BLINK_PERIOD = 30;
constexpr int BLINK_DARK_UNTIL = 9;  // the letter shows while the counter is above this
constexpr int NOTICE_FRAMES = 180;   // three seconds of drawn frames

// Input-port bits (active low).
constexpr int JOYSTICK_BITS = 0x0f;
constexpr int COIN_BIT = 0x20;        // port 0
constexpr int START1_BIT = 0x20;      // port 1
constexpr int DIFFICULTY_BIT = 0x40;  // port 2
constexpr int COIN_PULSE_READS = 15;
constexpr int DIP_PORT = 2;

// The deck keys in the order they win when several are held.
struct DeckKey {
    int code;
    int mode;
};
constexpr DeckKey deck_keys[] = {
    {DECK_KEY_A, DECK_PLAYBACK},
    {DECK_KEY_R, DECK_RECORD},
    {DECK_KEY_B, DECK_LEARN_WINS},
    {DECK_KEY_L, DECK_LEARN},
};

// Learning and recording write the files of this folder: one run at a time
// may (a second one is told who holds them and its mode does not start).
bool may_write_here(int mode) {
    if (mode != DECK_LEARN && mode != DECK_LEARN_WINS && mode != DECK_RECORD) return true;
    FolderLockHolder holder;
    if (folder_lock_take(".", mode == DECK_RECORD ? "recording" : "learning", &holder)) return true;
    const std::string line = folder_lock_refusal(holder);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    tape_log(line.c_str());
    // And in the window, where the letter would have been.
    std::snprintf(tape_deck.notice, sizeof tape_deck.notice, "busy");
    tape_deck.notice_frames = NOTICE_FRAMES;
    return false;
}

const char* const state_names[] = {"TEST", "DEMO", "START", "READY", "PLAY", "DIE", "WIN", "???"};

const char alert_text[] =
    "Mazerec ALERT:\n\nThe current DIP SWITCH settings do not match the settings used when "
    "data was recorded!\n\nPress ENTER to change current settings to match.  THIS WILL RESET "
    "THE MACHINE (like F3).\n\nPress any other key to keep current settings.";

inline int ram(uint16_t address) { return data_space ? data_space[address] : 0; }

int mode_letter(int mode) {
    switch (mode) {
    case DECK_LEARN: return 'L';
    case DECK_LEARN_WINS: return 'B';
    case DECK_RECORD: return 'R';
    case DECK_PLAYBACK: return 'A';
    default: return 0;
    }
}

const char* game_short_name() {
    const GameEntry* g = machine.game;
    return g && g->short_name ? g->short_name : "";
}

uint32_t clock_seed() {
    const auto ns = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    const uint64_t u = static_cast<uint64_t>(ns);
    return static_cast<uint32_t>(u ^ (u >> 32));
}

void seed_at_game_start() { tape_random_seed(tape_options.fixed_seed ? tape_options.seed : clock_seed()); }

// (1) Deck keys: a held key acts once; another deck key ends the running
// mode and, not being latched, arms its own mode on the next drawn frame.
void take_deck_keys() {
    TapeDeck& d = tape_deck;
    const DeckKey* held = nullptr;
    for (const DeckKey& k : deck_keys)
        if (key_down(k.code)) {
            held = &k;
            break;
        }
    if (!held) {
        d.key_latched = 0;
        return;
    }
    if (d.key_latched) return;
    if (d.mode == DECK_IDLE) {
        d.key_latched = 1;
        if (may_write_here(held->mode)) d.mode = held->mode;
        return;
    }
    d.stop_requested = 1;
    if (held->mode == d.mode) d.key_latched = 1;
}

bool ready_tile(int c) { return c == game_ram::PHASE_READY || c == game_ram::PHASE_READY_ALT; }

// (2) The game's phase from the tile at the phase cell and a few RAM bytes.
void track_state() {
    using namespace game_ram;
    TapeDeck& d = tape_deck;
    const int c = ram(PHASE_CELL);
    d.previous_state = d.game_state;
    if (d.legacy_tape)
        d.dying = (ram(static_cast<uint16_t>(SPRITE_CODES + d.player_slot)) >> 2) == DYING_SPRITE_CODE;
    if (c == PHASE_LOST) {
        // A reset: a level start it interrupts never reaches play.
        d.game_state = GS_UNKNOWN;
        d.stop_requested = 1;
        d.level_starting = 0;
    } else {
        const bool starting = ram(GAME_STARTING) != 0;
        switch (d.game_state) {
        case GS_TEST:
            if (c == PHASE_PLAY) d.game_state = GS_DEMO;
            break;
        case GS_DEMO:
            if (starting) {
                d.game_state = GS_START;
                seed_at_game_start();
            }
            break;
        case GS_START:
        case GS_WIN:
            if (!starting && ready_tile(c)) d.game_state = GS_READY;
            break;
        case GS_READY:
            if (c == PHASE_PLAY) {
                d.game_state = GS_PLAY;
                d.level_starting = 0;
            }
            break;
        case GS_PLAY:
            if (d.dying)
                d.game_state = GS_DIE;
            else if (ram(LEVEL_CLEARED_CELL) == LEVEL_CLEARED_COLOUR)
                d.game_state = GS_WIN;
            break;
        case GS_DIE:
            if (c == PHASE_GAME_OVER)
                d.game_state = GS_DEMO;
            else if (!starting && ready_tile(c))
                d.game_state = GS_READY;
            break;
        default:
            if (c == PHASE_TEST) d.game_state = GS_TEST;
            break;
        }
    }
    d.player_slot = d.energized ? PLAYER_SLOT_OFFSET_ENERGIZED : PLAYER_SLOT_OFFSET;
    if (d.game_state == GS_READY && (d.previous_state == GS_START || d.previous_state == GS_WIN)) {
        d.level_starting = 1;
        ++d.level;
        d.level_start_score = screen_score();
    }
}

// The stop: a recording is saved as far as it got, a learner keeps what it
// learnt, and the deck is idle again.
void finish_stop() {
    TapeDeck& d = tape_deck;
    if (d.mode == DECK_RECORD && d.tape_running) tape_save(d.level);
    if (d.learner_running) learner_shutdown();
    d.legacy_tape = 0;
    d.tape_running = 0;
    d.learner_running = 0;
    d.mode = DECK_IDLE;
    d.stop_requested = 0;
}

// Playback found no tape it could play for this level.
void say_why_no_tape(int level) {
    char name[64];
    tape_file_name(name, sizeof name, level);
    char text[160];
    const char* shown = "no";
    switch (tape_transport.load_problem) {
    case TAPE_LOAD_FOREIGN:
        std::snprintf(text, sizeof text, "%s is not a Mazerec tape", name);
        shown = "bad";
        break;
    case TAPE_LOAD_UNREADABLE:
        std::snprintf(text, sizeof text, "%s cannot be read", name);
        shown = "bad";
        break;
    case TAPE_LOAD_OTHER_DIP:
        std::snprintf(text, sizeof text, "%s was recorded with another Difficulty setting", name);
        shown = "DIP";
        break;
    default: std::snprintf(text, sizeof text, "no tape for level %d yet (no %s)", level, name); break;
    }
    tape_deck_refused('A', name, text, shown);
}

void start_tape() {
    tape_deck.tape_running = 1;
    tape_start();
}

// (4) Deck control: recording, playback or the learner, then the stop.
void control_deck() {
    using namespace game_ram;
    TapeDeck& d = tape_deck;
    d.player_x = sprite_x(static_cast<uint8_t>(ram(static_cast<uint16_t>(SPRITE_POSITIONS + d.player_slot))));
    d.player_y =
        sprite_y(static_cast<uint8_t>(ram(static_cast<uint16_t>(SPRITE_POSITIONS + d.player_slot + 1))));
    const bool same_state = d.game_state == d.previous_state;
    switch (d.mode) {
    case DECK_PLAYBACK:
        if (!d.level_starting) break;
        if (d.tape_running && same_state) break;
        if (tape_load(d.level)) {
            start_tape();
        } else {
            d.stop_requested = 1;
            say_why_no_tape(d.level);
        }
        break;
    case DECK_RECORD:
        if (d.tape_running) {
            if (d.game_state == GS_WIN && d.previous_state != GS_WIN)
                tape_save(d.level);
            else if (d.game_state == GS_DEMO)
                d.stop_requested = 1;
            if (same_state) break;
        }
        if (d.level_starting) {
            if (!d.tape_running && !may_write_here(DECK_RECORD))
                d.stop_requested = 1;
            else
                start_tape();
        }
        break;
    case DECK_LEARN:
    case DECK_LEARN_WINS:
        if (!d.learner_running) {
            if (!d.level_starting) break;
            if (!may_write_here(d.mode)) {
                d.stop_requested = 1;
                break;
            }
            d.learner_running = 1;
            learner_begin(game_short_name());
        }
        learner_frame();
        break;
    default: break;
    }

    if (d.stop_requested) finish_stop();
}

// Why the last mode could not start, in the program's own font, right-aligned
// on the top row where the letter was (left of it HIGH SCORE ends).
void draw_notice(Bitmap* screen) {
    TapeDeck& d = tape_deck;
    if (d.notice_frames <= 0) return;
    --d.notice_frames;
    if (!screen || !machine.ui_font) return;
    const int saved = machine.view_flags;
    machine.view_flags = 0;
    const int n = static_cast<int>(std::strlen(d.notice));
    for (int i = 0; i < n; ++i)
        element_draw(screen, machine.ui_font, static_cast<unsigned char>(d.notice[i]), UI_COLOUR_NORMAL, 0, 0,
                     INDICATOR_X + UI_FONT_WIDTH - (n - i) * UI_FONT_WIDTH, INDICATOR_Y, nullptr, DRAW_OPAQUE,
                     0);
    machine.view_flags = saved;
}

void draw_letter(Bitmap* screen, int code, int colour, int x) {
    if (!screen) return;
    const ClipRect* clip = machine.board ? &machine.board->shown_area : nullptr;
    element_draw(screen, machine.sets[0], code, colour, 0, 0, x, INDICATOR_Y, clip, DRAW_OPAQUE, 0);
}

// (5) The indicator letter at the right end of the top row: lit while the
// mode runs, blinking while it waits for a level start, and while a key
// pressed during play is held; dropped when that key is let go.
void draw_indicator(Bitmap* screen) {
    TapeDeck& d = tape_deck;
    if (d.mode == DECK_IDLE) return;
    if (d.tape_running || d.learner_running) {
        draw_letter(screen, mode_letter(d.mode), COLOUR_RUNNING, INDICATOR_X);
    } else {
        const int s = d.game_state;
        if (s == GS_DEMO || s == GS_START || s == GS_WIN || d.level_starting) {
            // Armed and waiting for a level start: shown 20 of every 30 frames.
            draw_letter(screen, mode_letter(d.mode),
                        d.blink_counter > BLINK_DARK_UNTIL ? COLOUR_BLINK_ON : COLOUR_OFF, INDICATOR_X);
            d.blink_counter = (d.blink_counter + BLINK_PERIOD - 1) % BLINK_PERIOD;
        } else if (d.key_latched) {
            draw_letter(screen, mode_letter(d.mode), COLOUR_HELD, INDICATOR_X);
        } else {
            d.mode = DECK_IDLE;
            draw_letter(screen, 0, COLOUR_OFF, INDICATOR_X);
        }
    }
    if (d.learner_running && d.mode == DECK_LEARN && d.game_state == GS_PLAY) {
        if (learner_replaying())
            draw_letter(screen, 'P', COLOUR_RUNNING, PHASE_X);
        else
            draw_letter(screen, 'E', COLOUR_EXPLORING, PHASE_X);
    }
}

// The working copy's entry list of port n (first entry after its PORT_START),
// or null.
InputPort* port_entries(int n) {
    InputPort* p = machine.input_ports;
    if (!p) return nullptr;
    int port = -1;
    for (; (p->kind & IPK_KIND_MASK) != PORT_LIST_END; ++p)
        if ((p->kind & IPK_KIND_MASK) == PORT_START && ++port == n) return p + 1;
    return nullptr;
}

}  // namespace

void tape_deck_state_reset() {
    tape_deck = TapeDeck{};
    tape_options = TapeOptions{};
    tape_random = TapeRandom{};
    tape_transport_state_reset();
}

void tape_deck_refused(char letter, const char* file, const char* text, const char* shown) {
    char line[256];
    std::snprintf(line, sizeof line, "%c: %s", letter, text ? text : "");
    std::printf("%s\n", line);
    std::fflush(stdout);
    tape_log(line);
    // The file's suffix ("B01") after the short reason.
    const char* dot = file ? std::strrchr(file, '.') : nullptr;
    std::snprintf(tape_deck.notice, sizeof tape_deck.notice, "%s %s", shown ? shown : "", dot ? dot + 1 : "");
    tape_deck.notice_frames = NOTICE_FRAMES;
}

void tape_deck_program_end() {
    // A level being recorded is kept as far as it got, as at a game over.
    if (tape_deck.mode != DECK_IDLE) finish_stop();
}

// The game-state tracker is what the deck knows of the machine; the mode
// and the running tape or learner are the user's and stay as they are.
void tape_tracker_save(StateWriter& w) {
    const TapeDeck& d = tape_deck;
    for (int v : {d.game_state, d.previous_state, d.level, d.level_starting, d.level_start_score,
                  d.player_slot, d.dying, d.energized, d.player_x, d.player_y})
        w.i32(v);
}

bool tape_tracker_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1) {
        why = "its deck section is of version " + std::to_string(version);
        return false;
    }
    int v[10];
    for (int& x : v) x = r.i32();
    const bool states_ok = v[0] >= GS_TEST && v[0] <= GS_UNKNOWN && v[1] >= GS_TEST && v[1] <= GS_UNKNOWN;
    if (!r.ok() || !states_ok || v[2] < 0 || (v[5] != 2 && v[5] != 10)) {
        why = "its deck section is damaged";
        return false;
    }
    if (!apply) return true;
    TapeDeck& d = tape_deck;
    d.game_state = v[0];
    d.previous_state = v[1];
    d.level = v[2];
    d.level_starting = v[3];
    d.level_start_score = v[4];
    d.player_slot = v[5];
    d.dying = v[6];
    d.energized = v[7];
    d.player_x = v[8];
    d.player_y = v[9];
    return true;
}

const char* tape_state_name(int state) {
    if (state < GS_TEST || state > GS_UNKNOWN) return state_names[GS_UNKNOWN];
    return state_names[state];
}

void tape_deck_frame(Bitmap* screen) {
    take_deck_keys();
    track_state();
    learner_penalties();
    control_deck();
    draw_indicator(screen);
    draw_notice(screen);
    tape_deck.dying = ram(game_ram::PLAYER_DYING);
    tape_deck.energized = ram(game_ram::ENERGIZED);
    // An idle deck writes nothing: the folder is free for another run.
    if (tape_deck.mode == DECK_IDLE && folder_lock_state.fd >= 0) folder_lock_release();
}

int tape_port0_read(int) {
    TapeDeck& d = tape_deck;
    int v = port_read_value(0);
    if (d.mode == DECK_LEARN) {
        if (d.game_state == GS_DEMO) {
            if (d.coin_pulse > 0) {
                v &= ~COIN_BIT;
                --d.coin_pulse;
            }
        } else if (d.game_state == GS_START) {
            d.coin_pulse = COIN_PULSE_READS;
        }
    }
    if (d.learner_running && (d.game_state == GS_READY || d.game_state == GS_PLAY))
        v = (v & ~JOYSTICK_BITS) | (learner_feed(v) & JOYSTICK_BITS);
    if (d.tape_running) v = tape_transport_read(v);
    return v;
}

int tape_port1_read(int) {
    int v = port_read_value(1);
    if (tape_deck.game_state == GS_START) {
        if (tape_deck.mode == DECK_LEARN) v &= ~START1_BIT;
        tape_deck.level = 0;
    }
    return v;
}

void tape_deck_stop() {
    if (tape_deck.mode == DECK_IDLE) return;
    finish_stop();
}

bool tape_dip_matches(int recorded) {
    return (port_read_value(DIP_PORT) & DIFFICULTY_BIT) == (recorded & DIFFICULTY_BIT);
}

bool tape_dip_alert(int recorded) {
    // After the alert's text: the switch that differs, as the game's DIP
    // switch table names it and its settings.
    const int current = port_read_value(DIP_PORT);
    char text[sizeof alert_text + 160];
    int n = std::snprintf(text, sizeof text, "%s", alert_text);
    if (InputPort* p = port_entries(DIP_PORT)) {
        for (; (p->kind & IPK_KIND_MASK) != PORT_START && (p->kind & IPK_KIND_MASK) != PORT_LIST_END; ++p) {
            if ((p->kind & IPK_KIND_MASK) != IPK_DIP_NAME || !(p->owned_bits & DIFFICULTY_BIT)) continue;
            const char* was = "?";
            const char* now = "?";
            for (const InputPort* q = p + 1; (q->kind & IPK_KIND_MASK) == IPK_DIP_SETTING; ++q) {
                if (q->base_value == (recorded & p->owned_bits) && q->label) was = q->label;
                if (q->base_value == (current & p->owned_bits) && q->label) now = q->label;
            }
            if (n > 0 && n < static_cast<int>(sizeof text))
                n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                                   "\n\n%s: recorded %s, current %s.", p->label ? p->label : "?", was, now);
        }
    }
    const UiText alert[] = {{text, UI_COLOUR_NORMAL, 0, 32}, {nullptr, 0, 0, 0}};
    ui_show_text(alert, 1);
    return key_wait_any() == KEYCODE_ENTER;
}

int tape_dip_check(int recorded) {
    if (tape_dip_matches(recorded)) return 1;
    if (tape_dip_alert(recorded)) {
        if (InputPort* p = port_entries(DIP_PORT)) {
            for (; (p->kind & IPK_KIND_MASK) != PORT_START && (p->kind & IPK_KIND_MASK) != PORT_LIST_END; ++p)
                if ((p->kind & IPK_KIND_MASK) == IPK_DIP_NAME && !(p->kind & IPF_INERT) &&
                    (p->owned_bits & DIFFICULTY_BIT))
                    p->base_value = static_cast<uint8_t>(recorded & p->owned_bits);
        }
        cpu_request_reset();
    }
    return 0;
}

void tape_log(const char* text) {
    if (!log_file) return;
    log_printf("MAZEREC: %s\n", text);
    std::fflush(log_file);
}

int screen_score() {
    int value = 0;
    for (int a = game_ram::SCORE_TOP; a >= game_ram::SCORE_BOTTOM; --a) {
        const int digit = ram(static_cast<uint16_t>(a));
        value = value * 10 + (digit > 9 ? 0 : digit);
    }
    return value;
}

int screen_lives() {
    using namespace game_ram;
    const int s = tape_deck.game_state;
    if (s != GS_READY && s != GS_PLAY && s != GS_DIE && s != GS_WIN) return 0;
    int icons = 0;
    for (int k = 0; k < LIVES_ICON_SLOTS; ++k)
        if (ram(static_cast<uint16_t>(LIVES_ICON_FIRST - 2 * k)) != LIVES_ICON_BLANK) ++icons;
    return icons + 1;
}

uint32_t tape_random_next() {
    uint64_t z = (tape_random.state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

void tape_random_seed(uint32_t seed) { tape_random.state = seed; }
