// Snapshots: F12 saves the emulated screen as snapNNNN.pcx in the current
// directory, with the palette as it is at that moment.
#pragma once
#include <cstdint>

struct Bitmap;

struct SnapshotState {
    int counter;  // the number of the next name to try; never reset by a run
    long written;         // pictures written since the program started
    char last_name[32];   // the name of the last one written
};
extern SnapshotState snapshot_state;
void snapshot_reset();  // counter back to 0 (tests)

// Finds the first free "snap%04d.pcx" from the counter on, writes the
// emulated screen there, advances the counter and waits for F12 to be
// released. The name goes to the log ("-log"); the run loop shows it in a
// window for a moment.
void snapshot_save();

// Writes a Bitmap as a 256-colour PCX file (version 5, run-length encoded,
// one 8-bit plane, the palette after the picture). `palette6` holds 256
// entries of 6-bit r, g, b. The file is written under a temporary name and
// renamed over `path`. 0 on success.
int pcx_write(const char* path, const Bitmap* bitmap, const uint8_t (*palette6)[3]);
