// The program entry and the machine's life cycle: the command line, the
// listings, and building and releasing the emulated machine.
#pragma once
#include "base/descriptors.h"

// The cheat switch ("-cheat"); consulted once, while copying the input ports.
extern bool cheat_enabled;

// The program entry body: reads the command line, answers help and listings,
// builds the machine, brings up the platform and runs the game. Returns the
// process exit status, 0 or 1. Arguments beginning with "/" are rewritten in
// place to begin with "-".
int mazerec_main(int argc, char** argv);

// The values of the options checked before anything starts ("-frames" a
// positive decimal number, "-wav" and "-keys" followed by a name), so that a
// mistyped value stops the run at once: 0 when all are good, else 1 after
// printing what is wrong.
int options_check(int argc, char** argv);
// "-seed N" (the deck seeds the learner's generator with N at every game
// start) and "-learnlog FILE" (the learner's CSV row per game). Prints what
// is wrong and returns 1 for a -seed that is not a decimal number.
int learner_parse_options(int argc, char** argv);
// Whether `arg` is the slash form of one of the program's options ("/list");
// a path such as "/tmp" or "/tmp/keys.txt" is not.
bool is_slash_option(const char* arg);
// Rewrites the slash form of every option to its dash form, in place; the
// argument after an option that takes a value is left as it is.
void apply_slash_forms(int argc, char** argv);

// Builds the machine for `game`: orientation, input port copy, ROMs, samples,
// CPU spaces. 0 on success, 1 on failure (the failing step prints why).
int machine_build(const char* game, int argc, char** argv);

// The steps of machine_build after the game lookup, for a given entry
// (skip_frames and the cheat switch are left as they are).
int machine_build_entry(const GameEntry* entry, int argc, char** argv);

// Frees what machine_build built; safe after a partial build and when
// nothing was built.
void machine_release();

// The entry of `supported_games` whose short name is exactly `name`, or null.
const GameEntry* game_find(const char* name);

// The orientation bits that `view_flags` becomes under the "-ror", "-rol",
// "-flipx" and "-flipy" options among the arguments (argv[1..argc-1]).
int apply_orientation_options(int view_flags, int argc, char** argv);
