// Setup menus and credits: the main menu opened with Tab, the DIP switch,
// keyboard, joystick and trackball screens, and the credits. They all work
// on the machine's working copy of the game's input ports, so a change takes
// effect at once and is what the settings file keeps.
#pragma once

#include "ui/text.h"

// Most entries one setup screen lists.
constexpr int UI_MENU_MAX_ENTRIES = 40;

// Runs the main menu until the player goes back to the game; 0.
int ui_main_menu();
void ui_dip_setup();
void ui_key_setup();
void ui_joy_setup();
void ui_trackball_setup();
// Shows the game's contributors and waits for a key.
void ui_show_credits();

// Menu layout shared by the setup screens and the viewer.
// y of row i of a screen of n rows whose last row is the return row.
int ui_menu_row_y(int i, int n);
// x of a right-aligned / centred text of `length` characters.
int ui_right_x(int length);
int ui_centre_x(int length);
// Waits until `code` is released, then clears the emulated screen.
void ui_leave_screen(int code);
