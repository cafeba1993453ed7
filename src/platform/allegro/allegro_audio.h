// Live sound through Allegro's audio stream: the mixer's device 1.
#pragma once

// Registers the live output device with the mixer (platform/audio.h).
// Called by allegro_register() before platform_init.
//
// Note for the rest of the Allegro backend: the device menu runs in
// platform_init's audio step, before the step that installs Allegro, and
// probing the sound driver needs Allegro installed. So this device installs
// Allegro itself when `system_driver` is still null. Installing Allegro a
// second time fails (allegro_init returns -1), so install it only when
// `system_driver` is null.
void allegro_audio_register();
