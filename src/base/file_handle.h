// Files and directories that close themselves: a handle held in one of
// these is closed on every way out of the scope that opened it.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

// The reason (an errno value of our own) given when a name that must be a
// regular file is something else: a FIFO, a device, a socket.
constexpr int FILE_NOT_REGULAR = 0x4000;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
// An open stdio file, or empty.
using FileHandle = std::unique_ptr<FILE, FileCloser>;

inline FileHandle file_open(const char* path, const char* mode) { return FileHandle(std::fopen(path, mode)); }

// Opens an existing regular file for reading, never blocking: a FIFO or a
// device at the name is refused (errno FILE_NOT_REGULAR), a directory too
// (EISDIR). Empty with errno set when it cannot be read.
inline FileHandle file_open_regular(const char* path) {
    if (!path) {
        errno = ENOENT;
        return {};
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = FILE_NOT_REGULAR;
    else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    FILE* f = error ? nullptr : fdopen(fd, "rb");
    if (!f) {
        if (!error) error = errno;
        close(fd);
        errno = error;
        return {};
    }
    return FileHandle(f);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
// An open directory, or empty.
using DirHandle = std::unique_ptr<DIR, DirCloser>;

inline DirHandle dir_open(const char* path) { return DirHandle(opendir(path)); }
