// The FM chip: its port from "BLASTER", start-up and silencing writes, all
// recorded in order since this system has no direct port access.
#include "platform/fm.h"

#include <cstdio>
#include <cstdlib>

FmState fm_state;

namespace {

void port_op(int port, int value, int is_read) {
    if (fm_state.op_count >= FM_MAX_OPS) {
        ++fm_state.ops_dropped;
        return;
    }
    fm_state.ops[fm_state.op_count++] =
        FmPortOp{static_cast<uint16_t>(port), static_cast<uint8_t>(value), static_cast<uint8_t>(is_read)};
}

void out_byte(int port, int value) { port_op(port, value, 0); }

void delay(int reads) {
    for (int i = 0; i < reads; ++i) port_op(FM_DELAY_PORT, 0, 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void fm_state_reset() { fm_state = FmState{}; }

int fm_port_from_blaster(const char* text, int* port) {
    if (!text) return 0;
    const char* p = text;
    while (*p && *p != 'A' && *p != 'a') ++p;
    if (!*p) return 0;
    ++p;
    // Hexadecimal digits up to the next space or the end; anything that is
    // not a digit ends the number too. Ports are 16-bit.
    unsigned value = 0;
    for (; *p && *p != ' '; ++p) {
        const int d = hex_digit(*p);
        if (d < 0) break;
        value = ((value << 4) | static_cast<unsigned>(d)) & 0xffffu;
    }
    if (port) *port = static_cast<int>(value);
    return 1;
}

void fm_write(int bank, int reg, int value) {
    const int select = fm_state.base_port + 2 * (bank ? 1 : 0);
    out_byte(select, reg & 0xff);
    delay(FM_DELAYS_AFTER_INDEX);
    out_byte(select + 1, value & 0xff);
    delay(FM_DELAYS_AFTER_DATA);
}

void fm_init() {
    fm_write(1, 0x05, 0x01);  // OPL3 mode on
    fm_write(1, 0x04, 0x3f);  // all six four-operator pairs connected
    fm_state.in_use = 1;
}

void fm_shutdown() {
    if (!fm_state.in_use) return;
    for (int bank = 0; bank < 2; ++bank) {
        fm_write(bank, 0x00, 0);
        for (int r = 0xff; r >= 0x01; --r) fm_write(bank, r, 0);
    }
    fm_state.in_use = 0;
}

int fm_open_with(const char* blaster, int* fm_disabled) {
    if (fm_disabled && *fm_disabled) return 0;
    if (!blaster) {
        std::printf("\nBLASTER variable not found, disabling fm sound!\n");
        if (fm_disabled) *fm_disabled = 1;
        return 0;
    }
    int port = 0;
    if (!fm_port_from_blaster(blaster, &port)) return 0;
    fm_state.base_port = port;
    fm_init();
    return 1;
}

int fm_open(int* fm_disabled) {
    if (fm_disabled && *fm_disabled) return 0;
    return fm_open_with(std::getenv("BLASTER"), fm_disabled);
}
