// Functions of the platform and CPU areas that the input ports call, declared
// here until their own headers are in the tree.
#pragma once

int key_down(int code);
int joy_down(int code);
int trackball_read(int axis);
void trackball_recentre_x();
void trackball_recentre_y();

int cpu_geticycles();
int cpu_getframecycles();
