// CPU queries the input ports call, declared here until the CPU area's
// header is in the tree.
#pragma once

int cpu_geticycles();
int cpu_getframecycles();
