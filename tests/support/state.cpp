// Every process-wide record's reset, in one place.
#include "support/state.h"

#include "frontend/records.h"

namespace support {

void reset_all_state() { reset_all_records(); }

}  // namespace support
