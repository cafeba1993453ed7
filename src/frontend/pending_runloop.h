// Functions of other areas that the run loop calls, declared here until
// their own headers are in the tree.
#pragma once

// Setup menus, credits and the graphics viewer (menus area).
int ui_main_menu();
void ui_show_credits();
int ui_gfx_viewer();
