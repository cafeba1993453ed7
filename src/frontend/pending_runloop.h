// Functions of other areas that the run loop calls, declared here until
// their own headers are in the tree.
#pragma once

// CPU frame loop (cpu area).
int cpu_run_frames();
void cpu_request_reset();
