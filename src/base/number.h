// Reading numbers given by the user (command-line options): one strict rule
// for every numeric option, so that "abc", "-1", "0x100", "300x" or "3e2"
// are refused instead of quietly becoming some other number.
#pragma once
#include <string>

// `text` must be decimal digits only (no sign, no spaces, no prefix, nothing
// after them) and the value within min..max. 0 and *out set on success;
// otherwise 1 and *out unchanged.
int parse_decimal(const char* text, long long min, long long max, long long* out);

// The message for an option whose value was refused: "-frames needs a whole
// number from 1 to 1000000000000, not "abc"" (the value escaped and cut).
std::string number_refused(const char* option, const char* text, long long min, long long max);

// A piece of outside text fit to be shown in a message: bytes that are not
// printable ASCII are written as \xNN, quotes and backslashes escaped, and
// the whole cut to about `limit` characters with "..." at the end.
std::string shown_text(const std::string& text, size_t limit = 40);
