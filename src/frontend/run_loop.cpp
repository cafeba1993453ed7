// The run of one game and the work between two emulated frames.
#include "frontend/run_loop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/prctl.h>

#include "cpu/cpu.h"
#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/gfx.h"
#include "base/log.h"
#include "base/stop.h"
#include "ui/gfx_viewer.h"
#include "ui/menus.h"
#include "frontend/rom_load.h"
#include "input/input_ports.h"
#include "input/settings.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/snapshot.h"
#include "platform/video/video_out.h"
#include "state/rewind.h"
#include "state/slots.h"
#include "state/state.h"
#include "tape/deck.h"
#include "tape/learner.h"
#include "ui/text.h"

int skip_frames = 0;
std::string start_state_path;
RunLoopState run_state;
bool scores_loaded = false;
char scores_path[256] = "";

namespace {
// The run begun by play_begin: its settings file and the frame hooks it
// put aside.
char play_settings_path[512] = "";
CpuState play_saved_hooks;
}  // namespace

namespace {

uint64_t default_ticks() {
    const PlatformBackend* b = platform_backend();
    if (b && b->clock_ticks) return b->clock_ticks();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const uint64_t u = static_cast<uint64_t>(ns);
    return u / 1000000000ull * CLOCK_RATE + u % 1000000000ull * CLOCK_RATE / 1000000000ull;
}

void default_sleep(int64_t us) {
    if (us <= 0) return;
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

// Sleeps until the clock reads `deadline`: an absolute sleep on
// CLOCK_MONOTONIC, which every backend's clock and the default one count
// (rounded up, so that the clock reads at least `deadline` on waking).
void default_sleep_until(uint64_t deadline) {
    static const bool tight = prctl(PR_SET_TIMERSLACK, 1UL) == 0;  // wake on time, not up to 50 us late
    (void)tight;
    const uint64_t rest = deadline % CLOCK_RATE;
    timespec ts{static_cast<time_t>(deadline / CLOCK_RATE),
                static_cast<long>((rest * 1000000000ull + CLOCK_RATE - 1) / CLOCK_RATE)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// The throttle sleeps until a little before the deadline and spins the
// rest: by the average lateness of its recent wake-ups (each counted at most
// THROTTLE_LATE_MAX, so that a rare long delay of the system does not make
// it spin), which keeps the frames on time while spinning only tens of
// microseconds a frame.
constexpr uint64_t THROTTLE_LATE_MAX = CLOCK_RATE / 10000;  // 0.1 ms

// With MAZEREC_FRAME_TIMES=FILE in the environment, the clock reading of
// every drawn frame (after the throttle) goes to FILE, one a line, each
// line as its frame is drawn (a reader counts the frames of a live run).
std::FILE* frame_times_log = nullptr;
void open_frame_times_log() {
    if (frame_times_log) return;
    if (const char* path = std::getenv("MAZEREC_FRAME_TIMES")) frame_times_log = std::fopen(path, "w");
    if (frame_times_log) std::setvbuf(frame_times_log, nullptr, _IOLBF, 0);
}

// Pause between two looks at a held key or between two pause screens.
constexpr int64_t KEY_WAIT_US = 5000;
constexpr int64_t PAUSE_FRAME_US = 16000;

// Sleeps while a key is held (the program waits for its release).
void wait_key_release(int code) {
    while (key_down(code) && !stop_requested()) {
        const PlatformBackend* b = platform_backend();
        if (b && b->sleep_us)
            b->sleep_us(KEY_WAIT_US);
        else
            default_sleep(KEY_WAIT_US);
    }
}

// While a key is held: keep the mixer fed.
void wait_key_release_with_audio(int code) {
    while (key_down(code) && !stop_requested()) {
        audio_update_waiting();
        const PlatformBackend* b = platform_backend();
        if (b && b->sleep_us)
            b->sleep_us(KEY_WAIT_US);
        else
            default_sleep(KEY_WAIT_US);
    }
}

void idle_sleep(int64_t us) {
    const PlatformBackend* b = platform_backend();
    if (b && b->sleep_us)
        b->sleep_us(us);
    else
        default_sleep(us);
}

void announce_frame(long frame) {
    const PlatformBackend* b = platform_backend();
    if (b && b->frame_tick) b->frame_tick(frame);
}

void free_graphics_sets() {
    for (GfxSet*& set : machine.sets) {
        gfx_release_set(set);
        set = nullptr;
    }
}

// Frees the sets and the font and closes the display.
void release_video_side() {
    free_graphics_sets();
    gfx_release_set(machine.ui_font);
    machine.ui_font = nullptr;
    display_close();
    machine.screen = nullptr;
}

const MachineSpec* board() { return machine.board; }
const GameEntry* game() { return machine.game; }

int frame_rate() {
    const MachineSpec* m = board();
    return m && m->frame_rate > 0 ? m->frame_rate : 60;
}

void step_sound() {
    const MachineSpec* m = board();
    if (m && m->sound_step) m->sound_step();
    audio_update();
}

// The same while a key is held and no frame runs.
void step_sound_waiting() {
    const MachineSpec* m = board();
    if (m && m->sound_step) m->sound_step();
    audio_update_waiting();
}

// The "PAUSED" notice, centred.
UiText paused_item[2];
void build_paused_item() {
    const Bitmap* s = machine.screen;
    paused_item[0] = UiText{"PAUSED", UI_COLOUR_NOTICE, (s->width - 6 * UI_FONT_WIDTH) / 2,
                            (s->height - UI_FONT_HEIGHT) / 2};
    paused_item[1] = UiText{nullptr, 0, 0, 0};
}

void pause_loop() {
    const MachineSpec* m = board();
    build_paused_item();
    ui_show_text(paused_item, 0);
    audio_set_master_volume(0);
    wait_key_release_with_audio(KEYCODE_P);
    // A request to end the program ends the pause too; frame_update then
    // ends the run.
    while (!key_down(KEYCODE_P) && !key_down(KEYCODE_ESC) && !stop_requested()) {
        if (key_down(KEYCODE_TAB)) ui_main_menu();
        bitmap_blank(machine.screen);
        if (m && m->video_draw) m->video_draw(machine.screen);
        // "PAUSED" shows in the first half of every second.
        if (run_clock.ticks() % CLOCK_RATE <= 596589)
            ui_show_text(paused_item, 0);
        else
            display_present();
        idle_sleep(PAUSE_FRAME_US);
    }
    wait_key_release(KEYCODE_ESC);
    wait_key_release(KEYCODE_P);
    audio_set_master_volume(run_state.master_volume);
    bitmap_blank(machine.screen);
}

// The state keys and rewind, between two frames, so that a state is the
// moment between this frame and the next: F5 saves to the current slot, F6
// moves to the next slot, F7 loads from it (each once per press), Backspace
// held steps back in time, silently.
void state_keys() {
    RunLoopState& r = run_state;
    const bool f5 = key_down(KEYCODE_F5) != 0, f6 = key_down(KEYCODE_F6) != 0, f7 = key_down(KEYCODE_F7) != 0;
    const long before = state_slots.messages;
    if (f5 && !r.f5_was_down) state_slot_save();
    if (f6 && !r.f6_was_down) state_slot_next();
    if (f7 && !r.f7_was_down) state_slot_load();
    r.f5_was_down = f5;
    r.f6_was_down = f6;
    r.f7_was_down = f7;
    if (state_slots.messages != before && platform_options.headless) std::printf("%s\n", state_slots.message);

    const bool was_rewinding = rewind_state.rewinding;
    const bool rewinding = rewind_frame(key_down(KEYCODE_BACKSPACE) != 0, frame_rate());
    if (rewinding && !was_rewinding) audio_set_master_volume(0);
    if (!rewinding && was_rewinding) audio_set_master_volume(r.master_volume);
}

// The speed line and a snapshot's name: centred on the bottom row, between
// the lives and the fruit, so that they cover neither the scores and HIGH
// SCORE nor the deck's letters on the top rows; `row_up` rows higher.
void draw_overlay_line(const char* text, int n, int row_up = 0) {
    const int saved = machine.view_flags;
    machine.view_flags = 0;
    Bitmap* s = machine.screen;
    const int x0 = (s->width - n * UI_FONT_WIDTH) / 2;
    const int y = s->height - (1 + row_up) * UI_FONT_HEIGHT;
    for (int i = 0; i < n; ++i)
        element_draw(s, machine.ui_font, static_cast<unsigned char>(text[i]), UI_COLOUR_NORMAL, 0, 0,
                     x0 + i * UI_FONT_WIDTH, y, nullptr, DRAW_OPAQUE, 0);
    machine.view_flags = saved;
}

// "100% 60fps", kept short to fit between the lives and the fruit; while the
// learner plays, the number of its game on the row above.
void draw_speed_line() {
    char text[48];
    const int fps = (run_state.speed_percent * frame_rate() + 50) / 100;
    int n = std::snprintf(text, sizeof text, "%d%% %dfps", run_state.speed_percent, fps);
    draw_overlay_line(text, std::min(n, static_cast<int>(sizeof text) - 1));
    if (tape_deck.learner_running) {
        n = std::snprintf(text, sizeof text, "game %d", learner_report.games + 1);
        draw_overlay_line(text, std::min(n, static_cast<int>(sizeof text) - 1), 1);
    }
}

// What the state keys did, in the speed line's place.
void draw_state_notice() {
    char text[64];
    const int n = std::snprintf(text, sizeof text, " %.*s", 60, state_slots.message);
    const int shown = std::min({n, static_cast<int>(sizeof text) - 1, machine.screen->width / UI_FONT_WIDTH});
    draw_overlay_line(text, shown);
}

// The name of the snapshot just written, in the speed line's place.
void draw_snapshot_notice() {
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%s", snapshot_state.last_name);
    draw_overlay_line(text, std::min(n, static_cast<int>(sizeof text) - 1));
}

void draw_volume_bar() {
    const MachineSpec* m = board();
    if (!m) return;
    Bitmap* s = machine.screen;
    const int x0 = (m->display_width - 24 * UI_FONT_WIDTH) / 2;
    const int y = m->display_height / 2;
    element_draw(s, machine.ui_font, UI_GLYPH_BAR_LEFT, UI_COLOUR_NOTICE, 0, 0, x0, y, nullptr, DRAW_OPAQUE,
                 0);
    element_draw(s, machine.ui_font, UI_GLYPH_BAR_RIGHT, UI_COLOUR_NOTICE, 0, 0, x0 + 23 * UI_FONT_WIDTH, y,
                 nullptr, DRAW_OPAQUE, 0);
    // Cells 1 to volume / 5 are filled; cell 0 and the last cell stay spaces,
    // so the full bar keeps a gap at each end.
    const int filled = run_state.master_volume / 5;
    for (int k = 0; k < 22; ++k)
        element_draw(s, machine.ui_font, k >= 1 && k <= filled ? UI_GLYPH_BAR_CELL : ' ', UI_COLOUR_NORMAL, 0,
                     0, x0 + (k + 1) * UI_FONT_WIDTH, y, nullptr, DRAW_OPAQUE, 0);
}

void set_volume(int percent) {
    run_state.master_volume = percent;
    audio_set_master_volume(percent);
    run_state.volume_display_timer = 50;
}

// A drawn frame: overlays, throttle, presentation and speed.
void draw_frame() {
    RunLoopState& r = run_state;
    const MachineSpec* m = board();
    Bitmap* screen = machine.screen;

    const bool f11 = key_down(KEYCODE_F11) != 0;
    if (f11 && !r.f11_was_down) {
        r.show_speed = !r.show_speed;
        if (!r.show_speed) bitmap_blank(screen);
    }
    r.f11_was_down = f11;
    if (r.speed_display_timer > 0 && --r.speed_display_timer == 0 && !r.show_speed) bitmap_blank(screen);
    if (r.volume_display_timer > 0 && --r.volume_display_timer == 0) bitmap_blank(screen);
    // A snapshot was written: its name shows for a moment in a window (a
    // headless run shows nothing, and its later pictures stay clean).
    if (snapshot_state.written != r.snapshots_seen) {
        r.snapshots_seen = snapshot_state.written;
        if (!platform_options.headless) r.snapshot_notice_timer = 50;
    } else if (r.snapshot_notice_timer > 0 && --r.snapshot_notice_timer == 0) {
        bitmap_blank(screen);
    } else if (r.snapshot_notice_timer > 0 && key_down(KEYCODE_F12)) {
        // The next picture is taken at this frame's presentation: without
        // the name of the one before.
        r.snapshot_notice_timer = 0;
        bitmap_blank(screen);
    }
    // A state was saved or loaded, or the slot changed: its message shows
    // for a moment.
    if (state_slots.messages != r.state_messages_seen) {
        r.state_messages_seen = state_slots.messages;
        r.state_notice_timer = 100;
    } else if (r.state_notice_timer > 0 && --r.state_notice_timer == 0) {
        bitmap_blank(screen);
    }
    const bool f10 = key_down(KEYCODE_F10) != 0;
    if (f10 && !r.f10_was_down) r.speed_limit = !r.speed_limit;
    r.f10_was_down = f10;

    if (m && m->video_draw) m->video_draw(screen);
    if (rewind_state.rewinding) {
        // Going back in time says so, above the other notices.
        static const char rewinding[] = "<< REWIND";
        draw_overlay_line(rewinding, static_cast<int>(sizeof rewinding) - 1);
        r.rewind_notice_shown = true;
    } else {
        if (r.rewind_notice_shown) {
            r.rewind_notice_shown = false;
            bitmap_blank(screen);
            if (m && m->video_draw) m->video_draw(screen);
        }
        if (r.snapshot_notice_timer > 0)
            draw_snapshot_notice();
        else if (r.state_notice_timer > 0)
            draw_state_notice();
        else if (r.show_speed || r.speed_display_timer > 0)
            draw_speed_line();
    }
    if (r.volume_display_timer > 0) draw_volume_bar();

    controls_poll();

    uint64_t t = run_clock.ticks();
    if (r.speed_limit && !platform_options.vsync) {
        const uint64_t deadline = r.frame_times[r.frame_ring] + frame_period_ticks(skip_frames, frame_rate());
        if (t < deadline) t = throttle_wait_until(deadline);
    }

    display_present();
    ++r.frames_drawn;
    if (frame_times_log) [[unlikely]]
        std::fprintf(frame_times_log, "%llu\n", static_cast<unsigned long long>(t));

    r.frame_ring = (r.frame_ring + 1) % 10;
    uint64_t& oldest = r.frame_times[r.frame_ring];
    if (t != oldest) {
        const int speed = speed_from_ticks(t - oldest, skip_frames, frame_rate());
        if (speed >= 0) r.speed_percent = speed;
    }
    oldest = t;
}

}  // namespace

// The clock the run loop starts with and goes back to.
constexpr RunClock default_clock = {default_ticks, default_sleep, default_sleep_until};
RunClock run_clock = default_clock;

const char run_disclaimer_text[] =
    "PLEASE DO NOT DISTRIBUTE THE SOURCE CODE OR THE EXECUTABLE OF MAZEREC TOGETHER WITH "
    "ANY ROM IMAGES.\n"
    "DOING SO WILL HARM THE FURTHER DEVELOPMENT OF MAZEREC AND CAN RESULT IN LEGAL ACTION "
    "BEING TAKEN BY THE LAWFUL OWNERS OF THE ROM IMAGES.\n"
    "\n"
    "IF YOU DO NOT AGREE WITH THESE CONDITIONS THEN PLEASE PRESS ESC NOW.";

namespace {

// What a save state keeps of the run: the emulated frame number (in its
// header) and whether the high score is in the game's RAM already (else a
// loaded state would have it put there a second time).
int64_t run_frame() { return run_state.frames_run; }
void run_set_frame(int64_t frame) { run_state.frames_run = static_cast<long>(frame); }
void run_section_save(StateWriter& w) { w.u8(scores_loaded ? 1 : 0); }
bool run_section_load(StateReader& r, int version, bool apply, std::string& why) {
    const uint32_t loaded = r.u8();
    if (version != 1 || !r.ok() || loaded > 1) {
        why = "its run section is damaged";
        return false;
    }
    if (apply) scores_loaded = loaded != 0;
    return true;
}
constexpr StateRunHooks run_hooks = {run_frame, run_set_frame, run_section_save, run_section_load};

}  // namespace

void run_loop_state_reset() {
    run_state = RunLoopState{};
    // Save states carry the run's frame number from here on.
    state_use_run_hooks(&run_hooks);
    run_state.speed_limit = !headless_options.no_throttle;
    run_state.snapshots_seen = snapshot_state.written;
    scores_loaded = false;
    scores_path[0] = '\0';
    run_clock = default_clock;
    open_frame_times_log();
}

uint64_t frame_period_ticks(int skip, int rate) {
    if (rate <= 0) rate = 60;
    return static_cast<uint64_t>(skip + 1) * CLOCK_RATE / static_cast<uint64_t>(rate);
}

int speed_from_ticks(uint64_t elapsed, int skip, int rate) {
    const uint64_t r = elapsed * static_cast<uint64_t>(rate) / 1000;
    if (r == 0) return -1;
    return static_cast<int>((static_cast<uint64_t>(skip + 1) * CLOCK_RATE + r / 2) / r);
}

uint64_t throttle_wait_until(uint64_t deadline) {
    uint64_t& late = run_state.throttle_late;  // average lateness, in 1/16 ticks
    const uint64_t lead = late / 16;
    const uint64_t wake = deadline > lead ? deadline - lead : 0;
    for (;;) {
        const uint64_t t = run_clock.ticks();
        if (t >= deadline) return t;
        if (t >= wake) continue;  // the last moment: spin
        if (run_clock.sleep_until)
            run_clock.sleep_until(wake);
        else
            run_clock.sleep_us(static_cast<int64_t>((wake - t) * 1000000 / CLOCK_RATE));
        const uint64_t woke = run_clock.ticks();
        const uint64_t l = woke > wake ? woke - wake : 0;
        late = late - late / 16 + (l < THROTTLE_LATE_MAX ? l : THROTTLE_LATE_MAX);
        if (woke >= deadline) return woke;
    }
}

int screen_open() {
    for (GfxSet*& set : machine.sets) set = nullptr;
    machine.ui_font = nullptr;
    const MachineSpec* m = board();
    const GameEntry* g = game();
    if (!m) return 1;

    if (m->graphics_sets) {
        for (int i = 0; i < MAX_GFX_SETS && m->graphics_sets[i].region != -1; ++i) {
            const GfxDecodeEntry& e = m->graphics_sets[i];
            const bool have_region = e.region >= 0 && e.region < MAX_REGIONS && machine.regions[e.region];
            GfxSet* set =
                have_region ? gfx_unpack_set(machine.regions[e.region] + e.start, e.layout) : nullptr;
            if (!set) {
                free_graphics_sets();
                display_close();
                return 1;
            }
            set->color_lookup = &color_lookup_table[e.color_base];
            set->color_count = e.color_count;
            machine.sets[i] = set;
        }
    }

    static uint8_t palette[256 * 3];
    static uint8_t lookup[COLOR_LOOKUP_SIZE];
    const uint8_t* pal = palette;
    const uint8_t* look = lookup;
    if (m->palette_from_prom) {
        std::memset(palette, 0, sizeof palette);
        std::memset(lookup, 0, sizeof lookup);
        m->palette_from_prom(palette, lookup, g ? g->prom_bytes : nullptr);
    } else {
        pal = g ? g->fixed_palette : nullptr;
        look = g ? g->fixed_lookup : nullptr;
    }

    machine.screen = display_open(m->display_width, m->display_height, m->display_flags);
    if (!machine.screen) {
        free_graphics_sets();  // nothing else holds them
        return 1;
    }
    const int colours = m->palette_size < 256 ? m->palette_size : 256;
    for (int i = 0; i < colours; ++i)
        machine.pen_of_color[i] = static_cast<uint8_t>(
            pal ? pen_alloc(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]) : pen_alloc(0, 0, 0));
    const int entries = m->lookup_size < COLOR_LOOKUP_SIZE ? m->lookup_size : COLOR_LOOKUP_SIZE;
    for (int i = 0; i < entries; ++i) color_lookup_table[i] = machine.pen_of_color[look ? look[i] : 0];

    machine.ui_font = ui_font_build();
    if (!machine.ui_font) {
        free_graphics_sets();
        display_close();
        machine.screen = nullptr;
        return 1;
    }
    ui_colours_refresh();  // the overlays may draw before any text screen
    rom_region_free(1);    // the graphics ROMs are decoded now
    return 0;
}

void screen_close() { release_video_side(); }

void scores_save_loaded() {
    const GameEntry* g = game();
    if (scores_loaded && g && g->scores_save) g->scores_save(scores_path);
    scores_loaded = false;
}

void run_loop_hook_cpu() {
    cpu_state.frame_begin = ports_rebuild;
    cpu_state.frame_end = frame_update;
    cpu_state.before_reset = scores_save_loaded;
}

int play_begin(const char* name, const char* folder) {
    run_loop_state_reset();
    // "-state FILE": a file that will be refused ends the start-up before
    // anything opens.
    const bool from_state = !start_state_path.empty();
    if (from_state) {
        std::string why;
        if (!state_file_check(start_state_path.c_str(), why)) {
            std::fprintf(stderr, "state %s refused: %s\n", start_state_path.c_str(), why.c_str());
            return 3;
        }
    }
    if (screen_open()) {
        std::printf("Unable to initialize display\n");
        return 1;
    }
    const MachineSpec* m = board();
    if (m->video_begin && m->video_begin()) {
        std::printf("Unable to start video emulation\n");
        release_video_side();
        return 1;
    }
    if (m->sound_begin && m->sound_begin()) {
        std::printf("Unable to start audio emulation\n");
        if (m->video_end) m->video_end();
        release_video_side();
        return 1;
    }

    // The start screen: agree, or Esc to leave (not when going on from a
    // state).
    const UiText notice[2] = {{run_disclaimer_text, UI_COLOUR_NOTICE, 0, 0}, {nullptr, 0, 0, 0}};
    if (!from_state) {
        ui_show_text(notice, 1);
        const int key = key_wait_any();
        wait_key_release(key);
        if (key == KEYCODE_ESC) {
            if (m->sound_end) m->sound_end();
            if (m->video_end) m->video_end();
            release_video_side();
            return 2;
        }
        ui_show_credits();
    }
    bitmap_blank(machine.screen);
    display_present();

    if (!folder) folder = name;
    std::snprintf(play_settings_path, sizeof play_settings_path, "%s/%s.cfg", folder, name);
    settings_load(play_settings_path);
    scores_loaded = false;
    std::snprintf(scores_path, sizeof scores_path, "%s/%s.hi", folder, name);

    play_saved_hooks = cpu_state;
    run_loop_hook_cpu();
    cpu_machine_reset();
    if (!from_state) {
        announce_frame(0);
        return 0;
    }
    // The state in place of the machine as reset; the frame number and the
    // key script go on from the state's frame.
    std::string why;
    if (!state_load_file(start_state_path.c_str(), why)) {
        std::fprintf(stderr, "state %s refused: %s\n", start_state_path.c_str(), why.c_str());
        play_end(false);
        return 3;
    }
    log_printf("state loaded from %s\n", start_state_path.c_str());
    headless_start_at_frame(run_state.frames_run);
    announce_frame(run_state.frames_run);
    // The state was saved by the state keys of its frame: a key down now is
    // not a new press.
    run_state.f5_was_down = key_down(KEYCODE_F5) != 0;
    run_state.f6_was_down = key_down(KEYCODE_F6) != 0;
    run_state.f7_was_down = key_down(KEYCODE_F7) != 0;
    return 0;
}

int play_frames(long frames) { return cpu_step_frames(frames); }

void play_end(bool save) {
    cpu_state.frame_begin = play_saved_hooks.frame_begin;
    cpu_state.frame_end = play_saved_hooks.frame_end;
    cpu_state.before_reset = play_saved_hooks.before_reset;
    tape_deck_program_end();  // a recording or a learner still running keeps its work

    const MachineSpec* m = board();
    if (m->sound_end) m->sound_end();
    if (m->video_end) m->video_end();
    const GameEntry* g = game();
    if (save) {
        if (scores_loaded && g && g->scores_save) g->scores_save(scores_path);
        settings_save(play_settings_path);
    }
    release_video_side();
}

int play_game(const char* name) {
    const int begun = play_begin(name, nullptr);
    if (begun == 2) return 0;  // declined at the first screen
    if (begun == 3) return 2;  // the state of -state was refused
    if (begun != 0) return 1;
    while (play_frames(LONG_MAX) == 0) {
    }
    play_end(true);
    return 0;
}

int frame_update() {
    RunLoopState& r = run_state;
    const GameEntry* g = game();
    ++r.frames_run;

    if (!scores_loaded && g && g->scores_load) scores_loaded = g->scores_load(scores_path) != 0;

    // Esc, or a request to end the program (a signal, the window's close
    // button): the run ends and play_game saves what it saves.
    if (key_down(KEYCODE_ESC) || stop_requested()) return 1;
    if (headless_options.frame_limit > 0 && r.frames_run >= headless_options.frame_limit) return 1;

    if (key_down(KEYCODE_F3)) cpu_request_reset();

    if (key_down(KEYCODE_F9)) {
        r.volume_step = (r.volume_step + 1) % 5;
        r.master_volume = (4 - r.volume_step) * 25;
        audio_set_master_volume(r.master_volume);
        while (key_down(KEYCODE_F9) && !stop_requested()) {  // keep the sound going meanwhile
            step_sound_waiting();
            idle_sleep(KEY_WAIT_US);
        }
        r.volume_display_timer = 50;
    }

    if (key_down(KEYCODE_F8)) {
        skip_frames = (skip_frames + 1) % 4;
        wait_key_release(KEYCODE_F8);
        r.speed_display_timer = 50;
    }

    if (key_down(KEYCODE_MINUS_PAD)) set_volume(r.master_volume > 0 ? r.master_volume - 1 : 0);
    if (key_down(KEYCODE_PLUS_PAD)) set_volume(r.master_volume < 100 ? r.master_volume + 1 : 100);

    if (key_down(KEYCODE_P) && machine.screen) pause_loop();
    if (stop_requested()) return 1;

    if (key_down(KEYCODE_TAB)) {
        audio_set_master_volume(0);
        wait_key_release_with_audio(KEYCODE_TAB);
        if (ui_main_menu() || stop_requested()) return 1;
        audio_set_master_volume(r.master_volume);
    }
    if (key_down(KEYCODE_F4)) {
        audio_set_master_volume(0);
        wait_key_release_with_audio(KEYCODE_F4);
        if (ui_gfx_viewer() || stop_requested()) return 1;
        audio_set_master_volume(r.master_volume);
    }

    if (!r.pictures) {
        // No picture is wanted: the board does what its refresh does
        // besides drawing (the deck's hook).
        const MachineSpec* m = board();
        if (m && m->video_watch) m->video_watch();
    } else if (++r.skip_counter > skip_frames) {
        r.skip_counter = 0;
        if (machine.screen) draw_frame();
    }

    step_sound();
    video_frame_end();
    announce_frame(r.frames_run);
    state_keys();
    return 0;
}
