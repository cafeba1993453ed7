// Calls into the active backend that tolerate a missing backend or a missing
// entry (a backend fills only what it has): they then do nothing and return
// a neutral value.
#pragma once
#include "platform/backend.h"

namespace be {

inline int key_down(int code) {
    const PlatformBackend* b = platform_backend();
    // 0 means the key is up, so with no keyboard a loop waiting for a release ends at once.
    return b && b->key_down ? b->key_down(code) : 0;
}
inline int key_read() {
    const PlatformBackend* b = platform_backend();
    // -1 rather than 0, because 0 lies within the scan code range; a loop draining the buffer
    // stops on it.
    return b && b->key_read ? b->key_read() : -1;
}
inline void key_clear() {
    const PlatformBackend* b = platform_backend();
    if (b && b->key_clear) b->key_clear();
}
inline void set_leds(int state) {
    const PlatformBackend* b = platform_backend();
    if (b && b->set_leds) b->set_leds(state);
}
inline void joy_poll(int* l, int* r, int* u, int* d, int buttons[4]) {
    const PlatformBackend* b = platform_backend();
    *l = *r = *u = *d = 0;
    // Cleared before the call, so the caller reads no stale values when there is no entry. The
    // pointers must not be null, and `buttons` needs room for four ints.
    buttons[0] = buttons[1] = buttons[2] = buttons[3] = 0;
    if (b && b->joy_poll) b->joy_poll(l, r, u, d, buttons);
}
inline void mouse_get(int* x, int* y, int* buttons) {
    const PlatformBackend* b = platform_backend();
    *x = *y = *buttons = 0;
    if (b && b->mouse_get) b->mouse_get(x, y, buttons);
}
inline void mouse_set(int x, int y) {
    const PlatformBackend* b = platform_backend();
    if (b && b->mouse_set) b->mouse_set(x, y);
}
inline void mouse_range(int x1, int y1, int x2, int y2) {
    const PlatformBackend* b = platform_backend();
    // The headless table leaves this null, so there mouse_set keeps positions outside the range as
    // given.
    if (b && b->mouse_range) b->mouse_range(x1, y1, x2, y2);
}
inline void mouse_speed(int xs, int ys) {
    const PlatformBackend* b = platform_backend();
    if (b && b->mouse_speed) b->mouse_speed(xs, ys);
}
inline void sleep_us(int64_t us) {
    const PlatformBackend* b = platform_backend();
    // Not just a delay: in the headless backend each call is a wait step, which can release held
    // keys or queue the next scripted press.
    if (b && b->sleep_us) b->sleep_us(us);
}
inline void palette_set(int pen, int r6, int g6, int b6) {
    const PlatformBackend* b = platform_backend();
    if (b && b->palette_set) b->palette_set(pen, r6, g6, b6);
}
inline void wait_retrace() {
    const PlatformBackend* b = platform_backend();
    if (b && b->wait_retrace) b->wait_retrace();
}
inline const char* last_error() {
    const PlatformBackend* b = platform_backend();
    // Falls back to empty text instead of null, so the result can go straight to "%s".
    return b && b->last_error ? b->last_error : "";
}

}  // namespace be
