// Snapshots: F12 saves the emulated screen as snapNNNN.pcx in the current
// directory, with the palette as it is at that moment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Bitmap;

struct SnapshotState {
    int counter = 0;          // the number of the next name to try; never reset by a run
    long written = 0;         // pictures written since the program started
    char last_name[32] = "";  // the name of the last one written
};
extern SnapshotState snapshot_state;
void snapshot_state_reset();  // counter back to 0 (tests)

// Writes the emulated screen under the first free "snap%04d.pcx" from the
// counter on (a name is free when nothing of that name exists; it is
// claimed atomically, so a second instance in the same folder takes the next
// number), advances the counter past it and waits for F12 to be released.
// The name goes to the log ("-log"); the run loop shows it in a window for a
// moment.
void snapshot_save();

// "snap%04d.pcx" of a number.
std::string snapshot_name(int number);

// The PCX file of `height` rows of `width` pens, as pcx_write writes it, into
// `out`. 0 on success.
int pcx_encode(std::vector<uint8_t>* out, uint8_t* const* rows, int width, int height,
               const uint8_t (*palette6)[3]);

// Writes a Bitmap as a 256-colour PCX file (version 5, run-length encoded,
// one 8-bit plane, the palette after the picture). `palette6` holds 256
// entries of 6-bit r, g, b. The file is written under a temporary name and
// renamed over `path`. 0 on success.
int pcx_write(const char* path, const Bitmap* bitmap, const uint8_t (*palette6)[3]);
