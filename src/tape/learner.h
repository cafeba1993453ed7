// The learning player: plays by itself in the deck's learn modes, treats a
// level as a tree of decisions at maze junctions, keeps its routes in
// per-level tables ("<game>.Enn" exploration, "<game>.Bnn" winning routes)
// and chooses for itself where no stored route leads.
#pragma once

// Called by the deck (see deck.h):
void learner_begin(const char* name);     // at the deck's start of the learner
int learner_level_start(int level, int wins);
void learner_frame();                     // every drawn frame while it runs
int learner_feed(int value);              // port 0 in READY and PLAY while it runs
void learner_penalties();                 // every hook call, in every mode
void learner_shutdown();                  // when the deck stops it
// The phase letter's state: 1 while replaying a stored path ("P"), else 0 ("E").
int learner_replaying();

// Process-wide reset of the learner's state (releases its tables).
void learner_state_reset();
