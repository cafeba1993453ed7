#include "tape/deck.h"

#include "input/input_ports.h"

void tape_deck_frame(Bitmap*) {}

int tape_port0_read(int offset)
{
    return port_handler_0(offset);
}

int tape_port1_read(int offset)
{
    return port_handler_1(offset);
}
