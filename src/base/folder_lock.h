// One writer of learning and tapes per folder. A run that learns or records
// into a folder holds an advisory lock on the small file ".mazerec.lock" in
// it, which names the holder ("PID learning"); a second run that would write
// into the same files is told who holds it and does not start. The kernel
// releases the lock when its holder ends, however it ends, so a killed run
// never leaves the folder locked (the file itself stays, unlocked).
#pragma once
#include <string>

constexpr const char* FOLDER_LOCK_NAME = ".mazerec.lock";

struct FolderLockState {
    int fd;              // the held lock file, -1 when none is held
    std::string folder;  // the folder whose lock is held
};
extern FolderLockState folder_lock_state;
// Releases a held lock.
void folder_lock_state_reset();

struct FolderLockHolder {
    long pid = 0;       // 0 when the holder has not written its name yet
    std::string doing;  // "learning", "recording"
};

// Takes the lock of `folder` for this run, which is `doing` ("learning",
// "recording"). True when this run holds it (also when it already did, or
// when the folder has no usable lock file: a read-only folder, something
// that is not a regular file at the name; the saves then say their own
// failures). False when another running process holds it: `holder` then
// names it.
bool folder_lock_take(const char* folder, const char* doing, FolderLockHolder* holder);
// Lets go of a held lock (nothing when none is held).
void folder_lock_release();
// The line a refused run is told: "another Mazerec is learning in this
// folder (PID n)".
std::string folder_lock_refusal(const FolderLockHolder& holder);
