// Checks made on a file name the user gives before anything starts, so that
// a name that can never be written stops the run at once with the reason
// instead of after the ROM report or hours of play.
#pragma once
#include <string>

// Why a file could not be written at `path` by the whole-file writer (its
// folder missing or not writable, a directory in its place, a device or FIFO
// that is not writable), as the system words it; "" when nothing stands in
// the way.
std::string write_problem(const char* path);
