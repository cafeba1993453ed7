/*
 * Words file failures and prints each distinct one once per run. Saves and reads both go through
 * say_once, which builds a key and checks it against `save_report_state.said`; report_once shares
 * that set and also passes the text to log_text.
 */
#include "base/save_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"
#include "base/log.h"

SaveReportState save_report_state{};

void save_report_state_reset() { save_report_state = SaveReportState{}; }

const char* save_reason(int error) {
    if (error == FILE_NOT_REGULAR) return "not a regular file";
    return std::strerror(error);
}

namespace {

// The key is action, path and error with NULs between, so adjacent parts cannot run together.
// `kind` is not in it: one path failing for one reason under two kinds is said once.
void say_once(const char* what, const char* kind, const char* path, int error, bool to_log) {
    std::string key = what;
    key += '\0';
    key += path ? path : "";
    key += '\0';
    key += std::to_string(error);
    if (save_report_state.said.count(key)) return;
    char line[1024];
    std::snprintf(line, sizeof line, "%s the %s %s: %s\n", what, kind ? kind : "file", path ? path : "",
                  save_reason(error));
    if (to_log) {
        // report_once inserts the key itself; inserting it earlier would make it stay silent.
        report_once(key, line);
        return;
    }
    save_report_state.said.insert(key);
    std::fputs(line, stderr);
    std::fflush(stderr);
}

}  // namespace

bool report_once(const std::string& key, const std::string& text) {
    if (!save_report_state.said.insert(key).second) return false;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    log_text(text.c_str());
    return true;
}

void save_report_failure(const char* kind, const char* path, int error, bool to_log) {
    save_report_state.failures++;
    say_once("unable to write", kind, path, error, to_log);
}

void read_report_failure(const char* kind, const char* path, int error) {
    if (error == ENOENT || error == 0) return;
    say_once("ignoring", kind, path, error, true);
}

int save_whole_file(const char* kind, const char* path, const void* data, size_t size) {
    if (atomic_save_file(path, data, size) == 0) return 0;
    // Kept because the printing in between may change errno, which the caller reads.
    const int error = errno;
    save_report_failure(kind, path, error);
    errno = error;
    return 1;
}
