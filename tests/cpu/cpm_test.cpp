// CP/M programs assembled at test time with z80asm and run on the core
// through the CP/M runner, as a library call and as the mazerec-cpm tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../bench/z80_mix_program.h"
#include "cpu/cpm.h"
#include "support/process.h"

namespace {

// Scratch files of this process (test programs run in parallel).
std::string scratch(const std::string& name) {
    return testing::TempDir() + "mazerec_cpm_" + std::to_string(getpid()) + "_" + name;
}

// Runs a program to its end; its exit status, with its output (standard
// output and error) in *output.
int run_program(const std::vector<std::string>& args, std::string* output = nullptr) {
    // Each call uses this same path, so the text has to be copied into *output before the next
    // program is run.
    const std::string out_path = scratch("output.txt");
    const pid_t pid = proc::spawn(args, "", out_path, {});
    // When the program can't be started the result is -1 and *output keeps its old contents.
    if (pid < 0) return -1;
    const int status = proc::reap(pid, std::chrono::minutes(2));
    if (output) {
        std::ifstream in(out_path, std::ios::binary);
        output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return status;
}

// Carries a program from source text to result: assemble makes a .COM file and run hands it to
// cpm_run_file. Assembled files are listed in files, and TearDown deletes them together with the
// shared output file.
class CpmPrograms : public ::testing::Test {
protected:
    std::vector<std::string> files;

    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
        std::remove(scratch("output.txt").c_str());
    }

    void SetUp() override {
        // A skip in SetUp leaves out the whole test body, including checks that need no assembler;
        // TearDown still runs.
        if (!proc::have("z80asm")) GTEST_SKIP() << "z80asm is not installed";
    }

    // Assembles `source` into a .COM file and returns its path ("" on failure).
    std::string assemble(const std::string& name, const std::string& source) {
        std::string base = scratch(name);
        {
            // The inner scope closes the stream, so the source is completely on disk before z80asm
            // opens it.
            std::ofstream out(base + ".asm");
            out << source;
        }
        std::string listing;
        int rc = run_program({"/usr/bin/env", "z80asm", "-i", base + ".asm", "-o", base + ".com"}, &listing);
        // Deleted before the exit status is looked at, so the source goes away on failure too.
        std::remove((base + ".asm").c_str());
        if (rc != 0) {
            ADD_FAILURE() << "z80asm failed on " << name << ":\n" << listing;
            return "";
        }
        files.push_back(base + ".com");
        return base + ".com";
    }

    CpmRun run(const std::string& name, const std::string& source, std::string* output,
               uint64_t limit = 100000000) {
        // A failure in assemble is recorded but doesn't stop the test; the run then goes on with
        // the empty path.
        std::string path = assemble(name, source);
        CpmOptions options{nullptr, output, limit};
        return cpm_run_file(path.c_str(), options);
    }
};

// BDOS function 9 prints the text at DE up to the '$', function 2 prints the character in E, and
// the jump to 0 ends the program.
const char* hello_source = R"(
	org	0x100
	ld	de, msg
	ld	c, 9
	call	5
	ld	e, '!'
	ld	c, 2
	call	5
	jp	0
msg:	db	"Hello, world$"
)";

// Prints a byte as two hex digits through BDOS 2 (the DAA digit trick).
const char* print_hex = R"(
prhex:	push	af
	rrca
	rrca
	rrca
	rrca
	call	prdig
	pop	af
prdig:	and	0x0f
	add	a, 0x90
	daa
	adc	a, 0x40
	daa
	ld	e, a
	ld	c, 2
	jp	5
)";

TEST_F(CpmPrograms, BdosOutputAndCounts) {
    std::string output;
    CpmRun r = run("hello", hello_source, &output);
    EXPECT_EQ(r.status, CPM_DONE);
    EXPECT_EQ(output, "Hello, world!");
    // The program's own 7 instructions take 10+7+17+7+7+17+10 = 75 T-states; the other 7
    // instructions and 73 T-states are spent in the stubs.
    EXPECT_EQ(r.tstates, 148u);  // every instruction, the stubs at 5 and 0 included
    EXPECT_EQ(r.instructions, 14u);
}

TEST_F(CpmPrograms, ReturnToTheCommandProcessorEndsTheRun) {
    std::string output;
    CpmRun r =
        run("ret", "\torg 0x100\n\tld e, 'x'\n\tld c, 2\n\tcall 5\n\tld c, 77\n\tcall 5\n\tret\n", &output);
    EXPECT_EQ(r.status, CPM_DONE);
    EXPECT_EQ(output, "x");  // unknown BDOS functions do nothing
}

TEST_F(CpmPrograms, BcdFibonacciWithDaa) {
    // D and E hold two neighbouring terms in BCD. DAA corrects each sum to decimal: 05 + 08 gives
    // 0D, which becomes 13. BC and DE are pushed because printing overwrites C and E. Eleven
    // passes end at 89, the last term that fits two digits.
    std::string source = std::string(R"(
	org	0x100
	ld	d, 1
	ld	e, 1
	ld	b, 11
loop:	ld	a, d
	push	bc
	push	de
	call	prhex
	ld	e, ' '
	ld	c, 2
	call	5
	pop	de
	pop	bc
	ld	a, d
	add	a, e
	daa
	ld	d, e
	ld	e, a
	djnz	loop
	jp	0
)") + print_hex;
    std::string output;
    EXPECT_EQ(run("fib", source, &output).status, CPM_DONE);
    EXPECT_EQ(output, "01 01 02 03 05 08 13 21 34 55 89 ");
}

// The program first builds 256 four-byte entries, low byte first; C counts them and ends the loop
// when it wraps to 0. For each character, update takes the entry at (low CRC byte XOR character) *
// 4 and XORs it in while moving the CRC down one byte. The CRC starts as all ones and is
// complemented while printing, from crc+3 down, so the high byte comes first.
TEST_F(CpmPrograms, Crc32CheckValue) {
    // Table-driven CRC-32 of "123456789": shifts, rotates through carry,
    // XOR, 16-bit adds, (IX+d) stores and indexed loads.
    std::string source = std::string(R"(
	org	0x100
	ld	hl, (6)
	ld	sp, hl
	ld	ix, table
	ld	c, 0
mt1:	ld	b, 8
	ld	l, c
	ld	h, 0
	ld	de, 0
mt2:	srl	d
	rr	e
	rr	h
	rr	l
	jr	nc, mt3
	ld	a, d
	xor	0xed
	ld	d, a
	ld	a, e
	xor	0xb8
	ld	e, a
	ld	a, h
	xor	0x83
	ld	h, a
	ld	a, l
	xor	0x20
	ld	l, a
mt3:	djnz	mt2
	ld	(ix+0), l
	ld	(ix+1), h
	ld	(ix+2), e
	ld	(ix+3), d
	ld	de, 4
	add	ix, de
	inc	c
	jr	nz, mt1
	ld	hl, text
	ld	b, 9
next:	ld	a, (hl)
	push	hl
	push	bc
	call	update
	pop	bc
	pop	hl
	inc	hl
	djnz	next
	ld	hl, crc+3
	ld	b, 4
out:	ld	a, (hl)
	cpl
	push	hl
	push	bc
	call	prhex
	pop	bc
	pop	hl
	dec	hl
	djnz	out
	jp	0
update:	ld	hl, crc
	xor	(hl)
	ld	l, a
	ld	h, 0
	add	hl, hl
	add	hl, hl
	ld	de, table
	add	hl, de
	ex	de, hl
	ld	hl, crc+1
	ld	b, 3
shift:	ld	a, (de)
	xor	(hl)
	dec	hl
	ld	(hl), a
	inc	hl
	inc	hl
	inc	de
	djnz	shift
	ld	a, (de)
	dec	hl
	ld	(hl), a
	ret
text:	db	"123456789"
crc:	db	0xff, 0xff, 0xff, 0xff
)") + print_hex + "\ntable:\tds 1024\n";
    std::string output;
    EXPECT_EQ(run("crc", source, &output).status, CPM_DONE);
    // CBF43926 is the standard check value for this CRC. It also exercises the letters in prhex:
    // for digit B, 0B + 90 = 9B, DAA gives 01 with carry, and adding 40 plus the carry gives 42,
    // the code of 'B'.
    EXPECT_EQ(output, "CBF43926");
}

TEST_F(CpmPrograms, RunsThatCannotFinish) {
    std::string output;
    // With interrupts disabled nothing can wake the HALT, so the run is reported as halted instead
    // of using up its limit.
    CpmRun halted = run("halt", "\torg 0x100\n\tdi\n\thalt\n", &output);
    EXPECT_EQ(halted.status, CPM_HALTED);
    // JR takes 12 T-states and 1000000 is no multiple of 12, so whole instructions overshoot the
    // limit; hence the test for at least that many.
    CpmRun spin = run("spin", "\torg 0x100\nloop:\tjr loop\n", &output, 1000000);
    EXPECT_EQ(spin.status, CPM_LIMIT);
    EXPECT_GE(spin.tstates, 1000000u);

    CpmOptions options{nullptr, nullptr, 0};
    EXPECT_EQ(cpm_run_image(nullptr, 0, options).status, CPM_BAD_PROGRAM);
    // One byte over the largest program is refused with the same status as a null image, a missing
    // file and a directory.
    std::vector<uint8_t> huge(CPM_MAX_PROGRAM + 1, 0);
    EXPECT_EQ(cpm_run_image(huge.data(), huge.size(), options).status, CPM_BAD_PROGRAM);
    EXPECT_EQ(cpm_run_file((testing::TempDir() + "no-such-program.com").c_str(), options).status,
              CPM_BAD_PROGRAM);
    EXPECT_EQ(cpm_run_file(testing::TempDir().c_str(), options).status, CPM_BAD_PROGRAM);  // a directory
}

TEST_F(CpmPrograms, TheToolPrintsOutputAndTheCountLine) {
    std::string tool = std::string(MAZEREC_BINARY_DIR) + "/mazerec-cpm";
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "mazerec-cpm is not built";
    std::string path = assemble("tool_hello", hello_source);
    std::string output;
    EXPECT_EQ(run_program({tool, path}, &output), 0);
    // rfind from position 0 is a "starts with" test. The elapsed time differs from run to run, so
    // only the text before it and the ending are compared.
    EXPECT_EQ(output.rfind("Hello, world!\n148 T-states, 14 instructions, ", 0), 0u) << output;
    EXPECT_EQ(output.back(), '\n');
    // " seconds\n" is 9 characters long, so finding it at size - 9 means that the output ends with
    // it.
    EXPECT_EQ(output.find(" seconds\n"), output.size() - 9);
    EXPECT_EQ(run_program({tool}, &output), 1);
    EXPECT_EQ(output, "usage: mazerec-cpm program.com [-limit tstates]\n");
    EXPECT_EQ(run_program({tool, path + ".missing"}, &output), 1);

    std::string spin = assemble("tool_spin", "\torg 0x100\nloop:\tjr loop\n");
    // Exit status 2 tells a run cut off by its limit from status 1, which stands for bad arguments
    // or an unusable program.
    EXPECT_EQ(run_program({tool, spin, "-limit", "100000"}, &output), 2);
    EXPECT_NE(output.find("T-state limit reached"), std::string::npos) << output;
    // Anything but a positive decimal number is refused, never "no limit".
    for (const char* bad : {"lots", "0", "-5", "", "1e6", "0x100", "100000x", "1000000000000000001",
                            "99999999999999999999999"}) {
        // Names the value in a failure message. Among the values are numbers with trailing
        // characters, one just above the maximum, and one too big for 64 bits, so neither a partly
        // read nor an overflowing number may pass.
        SCOPED_TRACE(bad);
        EXPECT_EQ(run_program({tool, spin, "-limit", bad}, &output), 1);
        EXPECT_EQ(output.rfind("mazerec-cpm: -limit needs a whole number from 1 to 1000000000000000000", 0),
                  0u)
            << output;
    }
    EXPECT_EQ(run_program({tool, spin, "-limit"}, &output), 1) << "a missing value too";
}

// The benchmarks' instruction mix: the image they run is its source as
// assembled, and its CRC does not depend on what a reset leaves in the
// registers (the alternate set, IX, IY): every register it reads, it sets.
TEST_F(CpmPrograms, TheBenchmarkMixIsItsSourceAndSetsEveryRegisterItReads) {
    std::ifstream in(std::string(MAZEREC_SOURCE_DIR) + "/bench/cpm/mix.asm");
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    const std::string com = assemble("mix", source);
    ASSERT_FALSE(com.empty());
    std::ifstream built(com, std::ios::binary);
    std::vector<uint8_t> assembled((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
    while (!assembled.empty() && assembled.back() == 0) assembled.pop_back();
    EXPECT_EQ(assembled, std::vector<uint8_t>(mix_program, mix_program + sizeof mix_program))
        << "bench/z80_mix_program.h is not the assembled mix";

    std::vector<uint8_t> mix(mix_program, mix_program + sizeof mix_program);
    mix[MIX_PASSES_OFFSET] = 2;
    mix[MIX_PASSES_OFFSET + 1] = 0;
    // A loader at 0x100 that fills the registers with `f`, then moves the
    // mix down to 0x100 through a copy of itself at 0xe000 and starts it.
    auto preset = [&](uint8_t f) {
        std::vector<uint8_t> p = {
            0x31, 0x00, 0xe0,                                         // ld sp, 0xe000
            0xd9, 0x01, f,    f,    0x11, f,    f, 0x21, f, f, 0xd9,  // exx; ld bc, de, hl; exx
            0x01, f,    f,    0xc5, 0xf1, 0x08,                       // ld bc; push bc; pop af; ex af, af'
            0xdd, 0x21, f,    f,    0xfd, 0x21, f, f,                 // ld ix; ld iy
        };
        const size_t mover_at = 0x100 + p.size() + 14;
        const std::vector<uint8_t> mover = {0x21, 0, 0,    0x11, 0x00, 0x01, 0x01,
                                            0,    0, 0xed, 0xb0, 0xc3, 0x00, 0x01};
        const size_t mix_at = mover_at + mover.size();
        const std::vector<uint8_t> go = {0x21,
                                         uint8_t(mover_at),
                                         uint8_t(mover_at >> 8),
                                         0x11,
                                         0x00,
                                         0xe0,
                                         0x01,
                                         uint8_t(mover.size()),
                                         0x00,
                                         0xed,
                                         0xb0,
                                         0xc3,
                                         0x00,
                                         0xe0};
        p.insert(p.end(), go.begin(), go.end());
        p.insert(p.end(), mover.begin(), mover.end());
        p[mover_at - 0x100 + 1] = uint8_t(mix_at);
        p[mover_at - 0x100 + 2] = uint8_t(mix_at >> 8);
        p[mover_at - 0x100 + 7] = uint8_t(mix.size());
        p[mover_at - 0x100 + 8] = uint8_t(mix.size() >> 8);
        p.insert(p.end(), mix.begin(), mix.end());
        return p;
    };
    auto crc_line = [](const std::vector<uint8_t>& image) {
        std::string out;
        const CpmRun r = cpm_run_image(image.data(), image.size(), CpmOptions{nullptr, &out, 100000000});
        EXPECT_EQ(r.status, CPM_DONE);
        return out;
    };
    const std::string plain = crc_line(mix);
    EXPECT_EQ(plain.rfind("crc ", 0), 0u) << plain;
    EXPECT_EQ(crc_line(preset(0x00)), plain);
    EXPECT_EQ(crc_line(preset(0xff)), plain);
    EXPECT_EQ(crc_line(preset(0x5a)), plain);
}

}  // namespace
