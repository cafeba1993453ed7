// The Allegro backend: a window of the X display (or the whole screen),
// the real keyboard, joystick and mouse.
#pragma once

struct PlatformBackend;

// Registers the Allegro backend as the window backend and the live audio
// device; called by main before anything else.
void allegro_register();

// The function table (for tests of the program, not used elsewhere).
extern const PlatformBackend allegro_backend;
