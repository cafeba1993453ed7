// Files and directories that close themselves: a handle held in one of
// these is closed on every way out of the scope that opened it.
#pragma once
#include <dirent.h>

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
// An open stdio file, or empty.
using FileHandle = std::unique_ptr<FILE, FileCloser>;

inline FileHandle file_open(const char* path, const char* mode) { return FileHandle(std::fopen(path, mode)); }

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
// An open directory, or empty.
using DirHandle = std::unique_ptr<DIR, DirCloser>;

inline DirHandle dir_open(const char* path) { return DirHandle(opendir(path)); }
