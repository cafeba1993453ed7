// Numbers the user gives: decimal digits only, within the option's range.
#include <gtest/gtest.h>

#include "base/number.h"

namespace {

// Each row runs through parse_decimal, which returns 0 when it takes the text and 1 when it
// refuses.
TEST(Number, OnlyDecimalDigitsWithinTheRangeAreTaken) {
    struct Case {
        const char* text;
        long long min, max;
        bool taken;
        long long value;
    };
    // The range of the "-3" row includes -3, so only the sign can refuse it; the 23-digit row is
    // beyond 64 bits, so an overflow must not wrap into range.
    const Case cases[] = {
        {"0", 0, 10, true, 0},
        {"4294967295", 0, 0xffffffffll, true, 0xffffffffll},
        {"4294967296", 0, 0xffffffffll, false, 0},
        {"0", 1, 10, false, 0},
        {"", 0, 10, false, 0},
        {nullptr, 0, 10, false, 0},
        {"-3", -5, 10, false, 0},
        {"+3", 0, 10, false, 0},
        {" 3", 0, 10, false, 0},
        {"3 ", 0, 10, false, 0},
        {"0x10", 0, 100, false, 0},
        {"12a", 0, 100, false, 0},
        {"99999999999999999999999", 0, 0x7fffffffffffffffll, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : "null");
        // No row expects -7, so a stray write shows.
        long long out = -7;
        EXPECT_EQ(parse_decimal(c.text, c.min, c.max, &out), c.taken ? 0 : 1);
        EXPECT_EQ(out, c.taken ? c.value : -7) << "a refused number leaves the result alone";
    }
}

}  // namespace
