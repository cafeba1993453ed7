// Every process-wide record's reset, in one place.
#include "support/state.h"

#include "drivers/pacman/hiscore.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "frontend/records.h"

namespace support {

void reset_all_state() {
    reset_all_records();
    // the board driver's records
    pacboard_state_reset();
    hiscore_state_reset();
    wavesound_state_reset();
}

}  // namespace support
