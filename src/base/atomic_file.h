// Writing a file whole: the new contents go to a temporary file beside the
// target, which replaces the old file only once it is completely written and
// flushed to disk, so a crash, a full disk or a size limit never leaves a
// torn file in place of a good one. Every file the program writes goes
// through here.
//
// Where the contents go:
// - the target is a symbolic link (or a chain of them): the file the link
//   points to is written (beside it, renamed over it); the link stays;
// - the target is a regular file or does not exist: a temporary file is
//   created new (never opened through an existing name or link) in the
//   target's own folder, written, flushed and synced, then renamed over the
//   target; an existing target keeps its permission bits;
// - the target exists and is not a regular file (a device, a FIFO): it is
//   written directly and never replaced ("-wav /dev/stdout" streams);
//   atomic_write_file never waits for a FIFO's reader (none there: ENXIO),
//   a stream does (a sound file's reader may come later);
// - a directory is refused (EISDIR);
// - the program's own files at fixed names (tapes, learner files, the high
//   score, the settings) are saved with atomic_save_file, which refuses a
//   target that is not a regular file (FILE_NOT_REGULAR): a FIFO there
//   never blocks a save, a device is never written.
//
// The file put in place of an existing one takes its permission bits and,
// where the process may give them (root, or a group of its own), its owner
// and group. A target with more than one hard link is replaced under the
// name written: its other names keep the old contents.
//
// The temporary file is named ".NAME.mazerec-tmp-PID-XXXXXX" after the
// target's NAME and the writing process's PID; atomic_file_sweep() removes
// such files left by runs of ours that died before they could clean up, and
// nothing else.
//
// Failures return nonzero with errno set to the system's reason; the old
// file, if any, is then left as it was and no temporary file remains.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_handle.h"

// 0 on success; nonzero when the file could not be written.
int atomic_write_file(const char* path, const void* data, size_t size);
// The same for a file that must be a regular file: an existing target that
// is not (a FIFO, a device, a socket) is refused with errno FILE_NOT_REGULAR.
int atomic_save_file(const char* path, const void* data, size_t size);

// Writes a new file under the first name of make_name(n), n = *number,
// *number + 1, ..., that does not exist yet. A name is claimed atomically
// (it is never replaced, even when another process creates it at the same
// moment): a taken name moves on to the next number. On success *number is
// the number used and `written` (when given) the name. At most `tries`
// numbers are tried. 0 on success, else nonzero with errno set.
int atomic_write_new_file(std::string (*make_name)(int), int* number, const void* data, size_t size,
                          std::string* written = nullptr, int tries = 100000);

// A file written bit by bit (a sound file) that replaces its target only when
// committed, with the same rules as atomic_write_file.
struct AtomicStream {
    int fd = -1;
    bool direct = false;  // writing straight into a device or FIFO
    int error = 0;        // the first errno met; 0 while all is well
    std::string target;   // the file that gets replaced (links resolved)
    std::string temp;     // the temporary file, empty when direct
};

// 0 when the stream is open; nonzero with errno set.
int atomic_stream_open(AtomicStream* s, const char* path);
// Appends; after the first failure it does nothing (s->error keeps why).
// 0 while all is well.
int atomic_stream_write(AtomicStream* s, const void* data, size_t size);
// Writes at an offset of a file being written, where that is possible (not
// on a FIFO or a terminal: then it does nothing). 0 while all is well.
int atomic_stream_write_at(AtomicStream* s, uint64_t offset, const void* data, size_t size);
// True when write_at can rewrite earlier bytes.
bool atomic_stream_seekable(const AtomicStream* s);
// Flushes, syncs and puts the file in place. 0 on success; otherwise the old
// target stays, the temporary file is removed and errno is set.
int atomic_stream_commit(AtomicStream* s);
// Throws what was written away (the target is left as it was).
void atomic_stream_abort(AtomicStream* s);

// Removes the temporary files that runs of ours left in `folder` when they
// died (the process named in the file's name no longer exists; regular files
// owned by this user only). Returns the number removed.
int atomic_file_sweep(const char* folder);

// The folder a path's file lies in ("." for a bare name), links resolved.
std::string atomic_file_folder(const char* path);
