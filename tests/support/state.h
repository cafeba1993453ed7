// One call that puts every process-wide record back to where the program
// starts, so a fixture gets a clean process whatever ran before it.
#pragma once

namespace support {

// Resets every record of every subsystem. It frees nothing a test built
// (release the machine first); the display and the audio records close what
// they hold, as their own resets do.
void reset_all_state();

}  // namespace support
