// Every process-wide record of the program in one reset: what a second run
// in the same process (a session opened again, a test) starts from.
#pragma once

// Puts every subsystem's state records back as they are at the program's
// start: no machine, no backend, default options, an idle deck. The board
// driver's own records (its latches, the high-score delay, the sound chip)
// are not among them: the frontend reaches the board only through its
// descriptor tables (the tests' fixtures reset those besides).
void reset_all_records();
