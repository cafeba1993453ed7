// Writing a file whole: the new contents go to a temporary file beside the
// target, which replaces the old file only once it is completely written, so
// a crash or a full disk never leaves a torn file in place of a good one.
#pragma once
#include <cstddef>

// 0 on success; nonzero when the file could not be written (the old file,
// if any, is then left as it was).
int atomic_write_file(const char* path, const void* data, size_t size);
