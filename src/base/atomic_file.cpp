#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTempMark = ".mazerec-tmp-";
constexpr size_t kNameMax = 255;

std::string folder_of(const std::string& p) {
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string name_of(const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Where the contents of `path` go: symbolic links followed to the file they
// name (which need not exist). `st` is filled when that file exists.
struct Target {
    std::string path;
    bool exists = false;
    struct stat st {};
};

// Returns 0 with t filled, or -1 with errno set. After the stat() check, links are walked by hand,
// because a file that does not exist yet still needs its final path.
int resolve(const char* path, Target* t) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // A device, a FIFO or a socket, however it is reached (also through
    // links that name no path, as /dev/stdout does when it is a pipe), is
    // written through the name given.
    struct stat followed {};
    if (stat(path, &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
        t->path = path;
        t->exists = true;
        t->st = followed;
        return 0;
    }
    std::string p = path;
    // Each pass looks at one name, so 39 links in a row still resolve; a 40th, and so any loop,
    // gives ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return -1;
            t->path = p;
            t->exists = false;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            t->path = p;
            t->exists = true;
            t->st = st;
            break;
        }
        char buf[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n < 0) return -1;
        // A filled buffer may hold a link text that was cut off, so it is refused.
        if (n == 0 || static_cast<size_t>(n) >= sizeof buf - 1) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string link(buf, static_cast<size_t>(n));
        // A relative link counts from the link's own folder: "a/l" pointing to "../x" becomes
        // "a/../x".
        if (link[0] == '/' || p.find('/') == std::string::npos)
            p = link;
        else
            p = folder_of(p) + "/" + link;
        if (hop == 39) {
            errno = ELOOP;
            return -1;
        }
    }
    if (t->exists && S_ISDIR(t->st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // A path such as "new/" that does not exist gets this far, yet names no file to create.
    if (name_of(t->path).empty()) {
        errno = EISDIR;
        return -1;
    }
    return 0;
}

bool is_direct(const Target& t) { return t.exists && !S_ISREG(t.st.st_mode); }

// umask() reports the old mask only by setting a new one, so it is put straight back. A mask of
// 022 gives 0666 & ~022 = 0644.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A new temporary file beside the target, created exclusively. -1 on failure.
int make_temp(const Target& t, std::string* temp) {
    std::string base = name_of(t.path);
    const std::string tail = std::string(kTempMark) + std::to_string(getpid()) + "-XXXXXX";
    if (1 + base.size() + tail.size() > kNameMax) base.resize(kNameMax - 1 - tail.size());
    std::string name = folder_of(t.path) + "/." + base + tail;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // An existing file keeps its owner and group where we may give them
    // (each on its own: a user may give a group of their own but never an
    // owner), then its permission bits (after the owner: a change of owner
    // clears the set-id bits); a new file gets the usual mode.
    if (t.exists) {
        if (fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
            [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), t.st.st_gid);
        }
    }
    const mode_t mode = t.exists ? (t.st.st_mode & 07777) : new_file_mode();
    fchmod(fd, mode);
    *temp = name;
    return fd;
}

// write() may take only part of the data: if it takes 4 bytes of 10, the loop goes on with the
// other 6. A result of 0 becomes EIO, since retrying it could loop forever.
int write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) {
            errno = EIO;
            return -1;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// The folder records the rename, so it needs its own sync to survive a crash. Failures are ignored
// because the file is already in place.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Closes and removes a temporary file, keeping errno.
void discard(int fd, const std::string& temp) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    errno = saved;
}

// Flushes and closes a finished temporary file. 0 on success; otherwise the
// file is removed.
int finish_temp(int fd, const std::string& temp) {
    const int synced = fsync(fd);
    // close() may overwrite errno, and the reason the sync failed is the one to report.
    const int sync_errno = errno;
    const int closed = close(fd);  // closed whether or not the flush worked
    if (synced != 0 || closed != 0) {
        if (synced != 0) errno = sync_errno;
        discard(-1, temp);
        return -1;
    }
    return 0;
}

int write_direct(const Target& t, const void* data, size_t size) {
    // Opened without waiting: a FIFO nobody reads fails at once (ENXIO)
    // instead of holding the program; the writing itself then blocks as
    // usual.
    const int fd = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        discard(fd, "");
        return 1;
    }
    if (write_all(fd, data, size) != 0) {
        discard(fd, "");
        return 1;
    }
    return close(fd) == 0 ? 0 : 1;
}

// Puts `temp` in place as `name` unless that name exists. 0 done, 1 the name
// is taken, -1 another failure.
int place_new(const std::string& temp, const std::string& name) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return 1;
    // These three are taken to mean that RENAME_NOREPLACE is not supported here; other errors are
    // final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // No exchange-free rename on this file system: a hard link claims the
    // name just as atomically.
    if (link(temp.c_str(), name.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    return errno == EEXIST ? 1 : -1;
}

// The bytes in a new temporary file beside the target, synced and closed;
// on failure nothing is left behind.
int write_temp(const Target& t, const void* data, size_t size, std::string* temp) {
    const int fd = make_temp(t, temp);
    if (fd < 0) return 1;
    if (write_all(fd, data, size) != 0) {
        discard(fd, *temp);
        return 1;
    }
    return finish_temp(fd, *temp);
}

}  // namespace

std::string atomic_file_folder(const char* path) {
    Target t;
    if (resolve(path, &t) != 0) return folder_of(path ? path : "");
    return folder_of(t.path);
}

namespace {

int write_whole(const char* path, const void* data, size_t size, bool regular_only) {
    Target t;
    if (resolve(path, &t) != 0) return 1;
    if (is_direct(t)) {
        if (!regular_only) return write_direct(t, data, size);
        errno = FILE_NOT_REGULAR;
        return 1;
    }
    std::string temp;
    if (write_temp(t, data, size, &temp) != 0) return 1;
    if (std::rename(temp.c_str(), t.path.c_str()) != 0) {
        discard(-1, temp);
        return 1;
    }
    sync_folder(folder_of(t.path));
    return 0;
}

}  // namespace

int atomic_write_file(const char* path, const void* data, size_t size) {
    return write_whole(path, data, size, false);
}

int atomic_save_file(const char* path, const void* data, size_t size) {
    return write_whole(path, data, size, true);
}

// The contents are written once, before a name is tried; only the name changes between tries. With
// *number at 3 and names 3 and 4 taken, the third try claims 5 and leaves *number at 5. Running
// out of tries gives EEXIST.
int atomic_write_new_file(std::string (*make_name)(int), int* number, const void* data, size_t size,
                          std::string* written, int tries) {
    if (!make_name || !number) {
        errno = EINVAL;
        return 1;
    }
    const std::string first = make_name(*number);
    Target t;
    t.path = first;  // the name itself: an existing entry of any kind is taken
    std::string temp;
    if (write_temp(t, data, size, &temp) != 0) return 1;
    for (int i = 0; i < tries; ++i) {
        const std::string name = i == 0 ? first : make_name(*number);
        if (folder_of(name) != folder_of(first)) break;  // the temporary file must be beside it
        const int r = place_new(temp, name);
        if (r == 0) {
            sync_folder(folder_of(name));
            if (written) *written = name;
            return 0;
        }
        if (r < 0) {
            discard(-1, temp);
            return 1;
        }
        ++*number;
    }
    errno = EEXIST;
    discard(-1, temp);
    return 1;
}

int atomic_stream_open(AtomicStream* s, const char* path) {
    *s = AtomicStream{};
    Target t;
    if (resolve(path, &t) != 0) return 1;
    s->target = t.path;
    if (is_direct(t)) {
        s->fd = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (s->fd < 0) return 1;
        s->direct = true;
        return 0;
    }
    s->fd = make_temp(t, &s->temp);
    return s->fd < 0 ? 1 : 0;
}

int atomic_stream_write(AtomicStream* s, const void* data, size_t size) {
    // A stream that failed to open, or was already committed or aborted, has fd -1 and gives EBADF
    // unless an earlier error is on record.
    if (s->fd < 0 && !s->error) s->error = EBADF;
    if (s->error) return 1;
    if (write_all(s->fd, data, size) != 0) {
        s->error = errno;
        return 1;
    }
    return 0;
}

bool atomic_stream_seekable(const AtomicStream* s) {
    if (s->fd < 0) return false;
    if (!s->direct) return true;
    return lseek(s->fd, 0, SEEK_CUR) != static_cast<off_t>(-1);
}

int atomic_stream_write_at(AtomicStream* s, uint64_t offset, const void* data, size_t size) {
    if (s->fd < 0 && !s->error) s->error = EBADF;
    if (s->error) return 1;
    if (!atomic_stream_seekable(s)) return 0;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite() leaves the file position alone, so later atomic_stream_write calls go on
        // appending where they left off.
        const ssize_t n = pwrite(s->fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            s->error = n < 0 ? errno : EIO;
            return 1;
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int atomic_stream_commit(AtomicStream* s) {
    if (s->fd < 0 && !s->error) s->error = EBADF;
    if (s->error) {
        // The close() and unlink() in atomic_stream_abort may change errno, so the first error is
        // kept here and given back to the caller.
        const int e = s->error;
        atomic_stream_abort(s);
        s->error = e;
        errno = e;
        return 1;
    }
    const int fd = s->fd;
    // The descriptor is closed below on every path, so it is cleared first; an abort after the
    // commit then cannot close it again.
    s->fd = -1;
    if (s->direct) {
        if (close(fd) != 0) {
            s->error = errno;
            return 1;
        }
        return 0;
    }
    if (finish_temp(fd, s->temp) != 0 || std::rename(s->temp.c_str(), s->target.c_str()) != 0) {
        s->error = errno;
        // If finish_temp failed, the file is already gone; the second unlink is harmless, and
        // discard keeps errno.
        discard(-1, s->temp);
        s->temp.clear();
        return 1;
    }
    s->temp.clear();
    sync_folder(folder_of(s->target));
    return 0;
}

// Clears fd and temp, so a second call does nothing.
void atomic_stream_abort(AtomicStream* s) {
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
    if (!s->direct && !s->temp.empty()) unlink(s->temp.c_str());
    s->temp.clear();
}

int atomic_file_sweep(const char* folder) {
    if (!folder || !*folder) folder = ".";
    DIR* d = opendir(folder);
    if (!d) return 0;
    int removed = 0;
    const std::string dir = folder;
    while (dirent* e = readdir(d)) {
        // ".NAME.mazerec-tmp-PID-XXXXXX"
        const char* n = e->d_name;
        if (n[0] != '.') continue;
        const char* mark = nullptr;
        for (const char* m = std::strstr(n + 1, kTempMark); m; m = std::strstr(m + 1, kTempMark))
            mark = m;  // the last one: NAME may itself hold the mark
        if (!mark) continue;
        const char* digits = mark + std::strlen(kTempMark);
        const char* q = digits;
        while (*q >= '0' && *q <= '9') ++q;
        // One to nine digits, so the number fits a pid_t, then a dash and exactly the six
        // characters that mkostemp filled in.
        if (q == digits || q - digits > 9 || *q != '-' || std::strlen(q + 1) != 6) continue;
        const long pid = std::strtol(digits, nullptr, 10);
        if (pid <= 0 || pid == getpid()) continue;
        // Signal 0 sends nothing and only checks that the process exists. Only ESRCH shows it is
        // gone; EPERM means it exists but may not be signalled.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive (or not ours to tell)
        const std::string full = dir + "/" + n;
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (unlink(full.c_str()) == 0) ++removed;
    }
    closedir(d);
    return removed;
}
