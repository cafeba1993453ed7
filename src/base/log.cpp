/*
 * Writes messages to the stdio stream `log_file`, folding repeats and stopping at a size cap.
 * log_printf formats its arguments and hands the text to log_text, which decides from `log_state`
 * whether to drop it, count it as a repeat or pass it to put, where bytes are written and counted.
 * Pending counts reach the file with the next different message or in log_close. Write failures go
 * to standard error through save_report_failure with `to_log` false, so a failing log is not asked
 * to log its own failure.
 */
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "base/descriptors.h"
#include "base/file_handle.h"
#include "base/save_report.h"

LogState log_state{};

namespace {

// A write to the log that failed (a full disk, a size limit): said once,
// on the console only.
void write_failed(int error) { save_report_failure("log", log_state.path.c_str(), error, false); }

void put(const char* text, size_t n) {
    if (!log_file || n == 0) return;
    if (std::fwrite(text, 1, n, log_file) != n) write_failed(errno);
    log_state.written += n;
}

void flush_repeats() {
    if (log_state.repeats == 0) return;
    char note[64];
    const int n = std::snprintf(note, sizeof note, "... repeated %ld times\n", log_state.repeats);
    log_state.repeats = 0;
    if (n > 0) put(note, static_cast<size_t>(n));
}

}  // namespace

int log_open(const char* path) {
    log_close();
    if (!path) return 1;
    // Opened without blocking and checked before it is emptied: a FIFO or a
    // device at the name is left alone.
    int error = 0;
    struct stat st {};
    // A directory is let through so that open fails with its own reason (EISDIR). Other
    // non-regular files are not opened at all, since opening a device can itself have effects.
    const bool special = stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    const int fd = special ? -1 : open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (special || (fd < 0 && errno == ENXIO))  // ENXIO: a FIFO that appeared meanwhile
        error = FILE_NOT_REGULAR;
    else if (fd < 0)
        error = errno;
    else if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = FILE_NOT_REGULAR;
    else if (ftruncate(fd, 0) != 0)
        error = errno;
    else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (!error && !(log_file = fdopen(fd, "w"))) error = errno;
    if (error) {
        if (fd >= 0) close(fd);
        save_report_failure("log", path, error, false);
        return 1;
    }
    log_state.file = log_file;
    log_state.path = path;
    return 0;
}

void log_close() {
    if (log_file) {
        // The counts belong to `log_state.file`; if `log_file` now points to another stream, they
        // are not written into it.
        if (log_state.file == log_file) flush_repeats();
        if (log_state.file == log_file && log_state.dropped > 0)
            std::fprintf(log_file, "... %ld more messages were not written\n", log_state.dropped);
        if (std::fclose(log_file) != 0) write_failed(errno);
        log_file = nullptr;
    }
    // Cleared last, because write_failed still takes the path from here when fclose fails.
    log_state = LogState{};
}

void log_reset() { log_close(); }

void log_text(const char* text) {
    if (!log_file || !text) return;
    if (log_state.file != log_file) {
        log_state = LogState{};
        log_state.file = log_file;
    }
    if (log_state.stopped) {
        ++log_state.dropped;
        return;
    }
    // Before anything is written `last` is empty, and an empty first message would match it. For
    // "a", "a", "a", "b" the count reaches 2 and is noted ahead of "b".
    if (log_state.written > 0 && log_state.last == text) {
        ++log_state.repeats;
        return;
    }
    // Done before the size test, so that the note's own bytes count towards the cap.
    flush_repeats();
    const std::string line = text;
    if (log_state.written + line.size() > LOG_SIZE_CAP) {
        char note[128];
        const int n =
            std::snprintf(note, sizeof note, "... the log stopped here: it reached its limit of %llu bytes\n",
                          static_cast<unsigned long long>(LOG_SIZE_CAP));
        if (n > 0) put(note, static_cast<size_t>(n));
        std::fflush(log_file);
        log_state.stopped = true;
        // The message that did not fit is the first one dropped.
        log_state.dropped = 1;
        return;
    }
    put(line.data(), line.size());
    log_state.last = line;
}

void log_printf(const char* format, ...) {
    if (!log_file) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return;
    // `n` leaves out the terminator: 511 characters fit in `buf`, 512 take the 513-byte string
    // below.
    if (static_cast<size_t>(n) < sizeof buf) {
        log_text(buf);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up `args`, so the list is started again.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    log_text(big.c_str());
}
