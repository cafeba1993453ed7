// The log that "-log" opens ("error.log"). Every line written to it goes
// through log_printf, which keeps it useful and bounded: a line repeated
// right after itself is counted and folded into "... repeated N times", and
// once the log reaches LOG_SIZE_CAP bytes it says that it stopped and takes
// nothing more. Nothing is written while no log is open.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint64_t LOG_SIZE_CAP = 8u << 20;  // 8 MB

struct LogState {
    FILE* file;        // the log these counts are about (a new log_file starts afresh)
    std::string last;  // the last line written
    long repeats;      // times it came again since it was written
    uint64_t written;  // bytes written
    bool stopped;      // the cap was reached
    long dropped;      // lines not written since
    std::string path;  // the name it was opened with, for a failure's report
};
extern LogState log_state;

// Opens the log (created, or emptied when it exists) as `log_file`; 0 on
// success. It never blocks: something at the name that is not a regular
// file (a FIFO, a device) is refused. A log that cannot be opened, or whose
// writing fails later, is said once on standard error. log_close() closes
// it after writing what is pending.
int log_open(const char* path);
void log_close();
// Back to the program-start state (closes an open log).
void log_reset();

// One or more whole lines, printf-style; each call is one message.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message given as text.
void log_text(const char* text);
