// Saying so when a file could not be saved. Every save of the program (tapes,
// learner files, the learner's CSV, the high score, the settings, the log,
// snapshots, the sound file) reports its failure here: one line on standard
// error and in the log,
//     unable to write the KIND FILE: REASON
// once per file and reason for the whole run (a save that fails again every
// game or every frame says it once), and the run goes on. The whole-file
// writer has then left the old file as it was.
#pragma once
#include <cstddef>
#include <set>
#include <string>

struct SaveReportState {
    std::set<std::string> said;  // file and reason of every line written
    long failures;               // failed saves reported, repeats included
};
extern SaveReportState save_report_state;
void save_report_state_reset();

// The reason of an errno as the line shows it (also the writer's own
// codes, such as a file that is not a regular file).
const char* save_reason(int error);

// Reports a failed save of `path`, a file of kind `kind` ("tape",
// "learner file", "high-score file", ...), for the reason `error` (an errno).
// `to_log` false: on standard error only (for the log itself).
void save_report_failure(const char* kind, const char* path, int error, bool to_log = true);

// Writes a file of the program's own at a fixed name whole (the whole-file
// writer's atomic_save_file: something there that is not a regular file is
// refused) and reports a failure as above. 0 on success; nonzero with errno
// set when it failed.
int save_whole_file(const char* kind, const char* path, const void* data, size_t size);

// A file that is there but cannot be read (not a regular file, no
// permission, ...): "ignoring the KIND FILE: REASON", said as a failed save
// is (once per file and reason, on standard error and in the log). A missing
// file (ENOENT) is normal and says nothing.
void read_report_failure(const char* kind, const char* path, int error);

// Says `text` (whole lines) on standard error and in the log the first time
// `key` is given in the run; true when it was said.
bool report_once(const std::string& key, const std::string& text);
