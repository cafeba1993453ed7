// mazerec-lore: a learner file as text; anything else refused with status 1.
#include "learn_fixture.h"
#include "support/process.h"

namespace {

using proc::Output;

// The binary's path is quoted, but the arguments reach the shell as they are, so one string can
// name several files. The 2>&1 joins error output to the normal text, and the tests look for both
// in one place.
Output lore(const std::string& args) {
    return proc::run_status(std::string("'") + MAZEREC_BINARY_DIR + "/mazerec-lore' " + args + " 2>&1");
}

class LoreTool : public LearnTest {};

TEST_F(LoreTool, ShowsVersionDipBytesAndRoutesBestFirst) {
    LearnTable* t = table_new();
    table_add_dip(t, 0xc9);
    // Two inserts give three routes, because the table already holds the empty route, with left
    // and right untried. Its score of 0 puts it last. The star falls on the 17-point route, the
    // one inserted last.
    table_insert(t, make_path({DIR_RIGHT, DIR_UP, DIR_LEFT}, 4321, DIR_DOWN | DIR_UP));
    table_insert(t, make_path({DIR_DOWN}, 17, 0));
    ASSERT_EQ(table_save(t, "pacman.E01"), 1);
    table_free(t);
    const Output out = lore(folder + "/pacman.E01");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, folder +
                            "/pacman.E01: learner file version 02\n"
                            "DIP switch bytes: c9\n"
                            "3 routes, best first\n"
                            "    1  score      4321 untried UD     3 moves RUL\n"
                            "    2* score        17 untried -      1 moves D\n"
                            "    3  score         0 untried LR     0 moves \n");
}

TEST_F(LoreTool, ForeignFilesGetOneLineAndStatusOne) {
    write_bytes("tape", {'M', 'A', 'Z', 'E', 'T', 'A', 'P', 'E', '0', '2', 0, 0});
    write_bytes("v1", {'M', 'A', 'Z', 'E', 'L', 'O', 'R', 'E', '0', '1', 0, 0, 0, 0, 0, 0});
    // The version 1 file stands between two refused ones and is still shown, so a refusal sets the
    // status without ending the run.
    const Output out = lore(folder + "/tape " + folder + "/v1 " + folder + "/missing");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("/tape: not a learner file\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("/v1: learner file version 01\nDIP switch bytes: none\n0 routes"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("/missing: cannot be opened\n"), std::string::npos) << out.text;
    EXPECT_EQ(lore("").status, 1);
}

}  // namespace
