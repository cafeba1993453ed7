// Temporary stand-in until the live audio device is in the tree.
__attribute__((weak)) void allegro_audio_register() {}
