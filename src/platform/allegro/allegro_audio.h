// Live sound through Allegro's audio stream: the mixer's device 1.
#pragma once

// Registers the live output device with the mixer (platform/audio.h).
// Called by allegro_register() before platform_init.
//
// The device is usable only when Allegro is installed (the window backend
// installs it before platform_init's audio step) and a real sound driver,
// not Allegro's "no sound" one, can be installed.
void allegro_audio_register();
