/*
 * Keeps at most one folder lock per process: the open descriptor in folder_lock_state carries the
 * flock, and the file's text only tells others who has it. Taking a lock first lets go of one on a
 * different folder, then tries flock without waiting. The winner writes its PID and activity; a
 * loser reads them back for folder_lock_refusal.
 */
#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

FolderLockState folder_lock_state{-1, {}};

void folder_lock_state_reset() { folder_lock_release(); }

namespace {

// Parses "123 learning" into pid 123 and doing "learning". An empty file or a number that is not
// positive leaves the holder blank.
FolderLockHolder read_holder(int fd) {
    FolderLockHolder h;
    char buf[64] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return h;
    buf[n] = 0;
    char* end = nullptr;
    const long pid = std::strtol(buf, &end, 10);
    if (end == buf || pid <= 0) return h;
    h.pid = pid;
    while (*end == ' ') ++end;
    std::string doing = end;
    while (!doing.empty() && (doing.back() == '\n' || doing.back() == '\r')) doing.pop_back();
    // Only our own words are shown.
    if (doing == "learning" || doing == "recording") h.doing = doing;
    return h;
}

}  // namespace

bool folder_lock_take(const char* folder, const char* doing, FolderLockHolder* holder) {
    FolderLockState& s = folder_lock_state;
    const std::string dir = folder && *folder ? folder : ".";
    // Folders are compared as text, after null and empty have become ".".
    if (s.fd >= 0 && s.folder == dir) return true;
    folder_lock_release();
    const std::string path = dir + "/" + FOLDER_LOCK_NAME;
    // Never through a link, never blocking on a FIFO.
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            if (holder) *holder = read_holder(fd);
            close(fd);
            return false;
        }
        close(fd);
        return true;  // a file system without locks: nothing to go by
    }
    char line[64];
    const int n =
        std::snprintf(line, sizeof line, "%ld %s\n", static_cast<long>(getpid()), doing ? doing : "");
    // Emptied only now that the lock is held: O_TRUNC at the open would let a refused run wipe the
    // holder's name.
    if (ftruncate(fd, 0) == 0 && n > 0) {
        [[maybe_unused]] const ssize_t w = pwrite(fd, line, static_cast<size_t>(n), 0);
    }
    s.fd = fd;
    s.folder = dir;
    return true;
}

void folder_lock_release() {
    FolderLockState& s = folder_lock_state;
    // The text goes while the lock is still held, since after the close another run may have
    // written its own.
    if (s.fd >= 0) {
        // Emptied first: a holder that is gone names nobody.
        if (ftruncate(s.fd, 0) != 0) {
        }
        close(s.fd);  // closing the only descriptor lets go of the lock
    }
    s.fd = -1;
    s.folder.clear();
}

std::string folder_lock_refusal(const FolderLockHolder& holder) {
    std::string line = "another Mazerec is ";
    // An unknown activity is reported as learning.
    line += holder.doing.empty() ? "learning" : holder.doing;
    line += " in this folder";
    if (holder.pid > 0) line += " (PID " + std::to_string(holder.pid) + ")";
    return line;
}
