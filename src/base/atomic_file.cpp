#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int atomic_write_file(const char* path, const void* data, size_t size) {
    std::string tmp = std::string(path) + ".tmpXXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return 1;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            unlink(tmp.c_str());
            return 1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Files we write are ordinary user files: give them the usual mode.
    fchmod(fd, 0644 & ~[] { mode_t m = umask(0); umask(m); return m; }());
    const int synced = fsync(fd);
    const int closed = close(fd);  // closed whether or not the flush worked
    if (synced != 0 || closed != 0) {
        unlink(tmp.c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return 1;
    }
    return 0;
}
