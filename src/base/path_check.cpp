// Start-up checks of file names the user gives.
#include "base/path_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"

std::string write_problem(const char* path) {
    if (!path || !*path) return std::strerror(ENOENT);
    struct stat st {};
    if (::stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        // A device or a FIFO is written into directly.
        if (!S_ISREG(st.st_mode)) return ::access(path, W_OK) == 0 ? "" : std::strerror(errno);
    }
    // A regular file is replaced by a new one made in its folder.
    const std::string folder = atomic_file_folder(path);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0) return std::strerror(errno);
    if (!S_ISDIR(fst.st_mode)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return "";
}
