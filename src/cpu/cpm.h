// A small CP/M machine for running .COM programs on the Z80 core: 64 KB of
// RAM mapped through the page tables, the program at 0x100, BDOS functions
// 2 (print the character in E) and 9 (print the string at DE up to '$')
// through address 5, and the end of the run at a jump to 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int CPM_LOAD_ADDRESS = 0x100;
constexpr int CPM_BDOS_ADDRESS = 0xff00;  // stack top as the program sees it
constexpr size_t CPM_MAX_PROGRAM = CPM_BDOS_ADDRESS - CPM_LOAD_ADDRESS;

enum CpmStatus {
    CPM_DONE = 0,         // the program jumped to 0
    CPM_BAD_PROGRAM = 1,  // empty, too large or unreadable
    CPM_HALTED = 2,       // HALT with interrupts off: it would never go on
    CPM_LIMIT = 3,        // the T-state limit was reached first
};

struct CpmRun {
    int status;
    uint64_t tstates;
    uint64_t instructions;
    double seconds;
};

struct CpmOptions {
    FILE* echo;            // program output goes here as it is produced (or null)
    std::string* capture;  // and is appended here (or null)
    uint64_t max_tstates;  // 0: no limit
};

// Runs a program image. The running machine's board and region 0 are
// borrowed for the run and given back afterwards.
CpmRun cpm_run_image(const uint8_t* program, size_t size, const CpmOptions& options);
// Reads the .COM file and runs it; CPM_BAD_PROGRAM when it cannot be read.
CpmRun cpm_run_file(const char* path, const CpmOptions& options);
