// Functions of other areas that the run loop calls, declared here until
// their own headers are in the tree.
#pragma once

// CPU frame loop (cpu area).
int cpu_run_frames();
void cpu_request_reset();

// Settings file (input area).
void settings_load(const char* path);
int settings_save(const char* path);

// Mixer (sound area).
void audio_set_master_volume(int percent);
void audio_update();

// Setup menus, credits and the graphics viewer (menus area).
int ui_main_menu();
void ui_show_credits();
int ui_gfx_viewer();
