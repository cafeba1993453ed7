// The log stays useful and bounded: repeats folded, a size cap, the texts
// of the lines kept.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/descriptors.h"
#include "base/log.h"
#include "frontend/frontend_helpers.h"
#include "support/process.h"

namespace {

using proc::slurp;

// Both tests write a real log in a scratch folder, close it, and compare the bytes on disk. The
// close matters, because counts still pending, of repeats or of messages dropped after the cap,
// are written then. The first feeds runs of equal lines, the second distinct lines until the log
// stops itself.
TEST(Log, RepeatedLinesAreFoldedAndTheTextsKept) {
    fe_test::ScratchDir dir;
    log_printf("not open: %d\n", 1);  // nothing happens
    ASSERT_EQ(log_open("error.log"), 0);
    for (int i = 0; i < 5; ++i)
        log_printf("CPU #%d PC %04x: warning - read unmapped memory address %04x\n", 0, 0x12, 0x5000);
    log_text("LED 0 =    1\n");
    log_text("LED 0 =    1\n");
    log_text("other\n");
    log_text("last\n");
    log_text("last\n");
    log_text("last\n");
    log_close();
    EXPECT_EQ(slurp("error.log"),
              "CPU #0 PC 0012: warning - read unmapped memory address 5000\n"
              "... repeated 4 times\n"
              "LED 0 =    1\n"
              "... repeated 1 times\n"
              "other\n"
              "last\n"
              "... repeated 2 times\n")
        << "repeats at the end are counted at the close";
    EXPECT_EQ(log_file, nullptr);
}

TEST(Log, StopsAtItsCapAndSaysSo) {
    fe_test::ScratchDir dir;
    ASSERT_EQ(log_open("error.log"), 0);
    long lines = 0;
    // The changing number makes each line differ from the last, so folding cannot keep the file
    // from growing to the cap.
    while (!log_state.stopped)
        log_printf("CPU #0 PC %04lx: warning - line %ld\n", lines & 0xffff, lines), ++lines;
    for (int i = 0; i < 10; ++i) log_printf("after %d\n", i);
    log_close();
    const std::string log = slurp("error.log");
    EXPECT_LE(log.size(), LOG_SIZE_CAP + 200);
    EXPECT_GT(log.size(), LOG_SIZE_CAP - 100);
    const std::string tail = log.substr(log.size() - 200);
    // Eleven is the message that found no room and set the stop, plus the ten sent after it.
    EXPECT_NE(tail.find("... the log stopped here: it reached its limit of 8388608 bytes\n"
                        "... 11 more messages were not written\n"),
              std::string::npos)
        << tail;
}

}  // namespace
