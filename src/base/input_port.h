// The InputPort record: one entry of a game's input and DIP switch table.
// The table walk, defaults and the per-frame rebuild live in input_ports.h/.cpp.
#pragma once
#include <cstdint>

// Entry kinds (bits 0-15 of `kind`).
enum : uint32_t {
    PORT_LIST_END = 1,
    PORT_START = 2,
    IPK_JOY_UP = 3,
    IPK_JOY_DOWN = 4,
    IPK_JOY_LEFT = 5,
    IPK_JOY_RIGHT = 6,
    IPK_RSTICK_UP = 7,
    IPK_RSTICK_DOWN = 8,
    IPK_RSTICK_LEFT = 9,
    IPK_RSTICK_RIGHT = 10,
    IPK_LSTICK_UP = 11,
    IPK_LSTICK_DOWN = 12,
    IPK_LSTICK_LEFT = 13,
    IPK_LSTICK_RIGHT = 14,
    IPK_BUTTON1 = 15,
    IPK_BUTTON2 = 16,
    IPK_BUTTON3 = 17,
    IPK_BUTTON4 = 18,
    IPK_BUTTON5 = 19,
    IPK_DIAL = 23,
    IPK_TRACKBALL_X = 24,
    IPK_TRACKBALL_Y = 25,
    IPK_COIN1 = 26,
    IPK_COIN2 = 27,
    IPK_COIN3 = 28,
    IPK_COIN4 = 29,
    IPK_START1 = 30,
    IPK_START2 = 31,
    IPK_TILT = 35,
    IPK_DIP_NAME = 36,
    IPK_DIP_SETTING = 37,
    IPK_BLANKING = 38,
    IPK_OTHER = 39,
};

// Player bits (16-17) and flags in `kind`.
constexpr uint32_t IPK_KIND_MASK = 0xffff;
constexpr uint32_t IPK_PLAYER_SHIFT = 16;
constexpr uint32_t IPK_PLAYER2 = 1u << 16, IPK_PLAYER3 = 2u << 16, IPK_PLAYER4 = 3u << 16;
constexpr uint32_t IPF_FOURWAY = 0x80000;
constexpr uint32_t IPF_IMPULSE = 0x100000;
constexpr uint32_t IPF_FLIPFLOP = 0x200000;
constexpr uint32_t IPF_INVERT = 0x400000;
constexpr uint32_t IPF_CHEATONLY = 0x40000000;
constexpr uint32_t IPF_INERT = 0x80000000;

// `label` value that stands for the name of the kind in `standard_controls`.
#define IP_NAME_DEFAULT (reinterpret_cast<const char*>(static_cast<intptr_t>(-1)))
// `key` / `joy` values.
constexpr int IP_KEY_DEFAULT = -1, IP_KEY_NONE = -2;
constexpr int IP_JOY_DEFAULT = -1, IP_JOY_NONE = -2;

struct InputPort {
    uint8_t owned_bits;
    uint8_t base_value;
    uint32_t kind;
    const char* label;
    int32_t key;
    int32_t joy;
    int32_t amount;
};
