// Every process-wide record's reset, in one place (but the board's own
// records: see records.h).
#include "frontend/records.h"

#include "base/descriptors.h"
#include "base/folder_lock.h"
#include "base/save_report.h"
#include "base/stop.h"
#include "base/vidram.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/z80.h"
#include "frontend/machine.h"
#include "frontend/run_loop.h"
#include "input/input_ports.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/fm.h"
#include "platform/headless/headless.h"
#include "platform/headless/recorder.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/snapshot.h"
#include "platform/vga.h"
#include "platform/video/video_out.h"
#include "state/rewind.h"
#include "state/slots.h"
#include "state/state.h"
#include "tape/deck.h"
#include "tape/learner.h"
#include "tape/transport.h"
#include "ui/gfx_viewer.h"

void reset_all_records() {
    // base
    machine_state_reset();
    vidram_state_reset();
    stop_state_reset();
    save_report_state_reset();
    folder_lock_state_reset();
    // cpu
    cpu_state_reset();
    memory_state_reset();
    data_space = opcode_space = nullptr;
    z80_core_state_reset();
    z80 = Z80State{};
    z80_cycles_left = 0;
    // input (the platform's own devices again)
    port_state_reset();
    ports_use_devices(nullptr);
    // platform (the options first: the run loop's reset reads them); no
    // backend active
    platform_options_state_reset();
    headless_options_state_reset();
    headless_state_reset();
    display_state_reset();
    audio_state_reset();
    video_state_reset();
    recorder_state_reset();
    fm_state_reset();
    input_devices_state_reset();
    snapshot_state_reset();
    vga_state_reset();
    platform_set_backend(nullptr);
    // frontend
    run_loop_state_reset();
    skip_frames = 0;
    start_state_path.clear();
    cheat_enabled = false;
    // ui
    gfx_viewer_state_reset();
    // tape
    tape_deck_state_reset();
    tape_transport_state_reset();
    learner_state_reset();
    // save states (after the run loop's reset, which installs its hooks)
    state_module_state_reset();
    state_slots_state_reset();
    rewind_state_reset();
}
