/*
 * Text is checked digit by digit and then against a range, and a refusal quotes the offending text
 * in escaped form, so control bytes never reach the message raw.
 */
#include "base/number.h"

#include <cstdio>

int parse_decimal(const char* text, long long min, long long max, long long* out) {
    if (!text || !*text) return 1;
    unsigned long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 1;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Tested after each digit, this keeps the next step at or below 10^19 + 9, which 64
        // unsigned bits hold, and makes the signed casts below exact.
        if (value > 1000000000000000000ull) return 1;  // past any limit we use
    }
    if (static_cast<long long>(value) < min || static_cast<long long>(value) > max) return 1;
    if (out) *out = static_cast<long long>(value);
    return 0;
}

std::string number_refused(const char* option, const char* text, long long min, long long max) {
    std::string m = std::string(option) + " needs a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max);
    if (!text) return m;
    return m + ", not \"" + shown_text(text) + "\"";
}

std::string shown_text(const std::string& text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Tested between source bytes, never inside an escape: at 39 characters with a limit of
        // 40, a four-character escape still goes in whole, giving 43 before the dots.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
