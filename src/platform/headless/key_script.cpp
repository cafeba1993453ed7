// The key script of the headless backend: "FRAME KEY [HOLD]" per line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "base/atomic_file.h"
#include "base/number.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"

namespace {

// A whole token of decimal digits as a non-negative number, or -1.
long parse_count(const std::string& token) {
    // The cap of 12 digits keeps the value at 999999999999 or below, which a 64-bit long holds, so
    // strtol cannot overflow there. A sign counts as a non-digit, so -1 can only mean a refused
    // token.
    if (token.empty() || token.size() > 12) return -1;
    for (char c : token)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::strtol(token.c_str(), nullptr, 10);
}

// The key code of a name (letter case ignored), or -1.
int code_of(const std::string& name) {
    if (name.empty()) return -1;
    const int code = key_code_from_name(name.c_str());
    // Code 0 is refused along with unknown names, so an accepted code is 1 to 127 and can index
    // the backend's 128-entry key arrays.
    if (code <= 0 || code >= KEY_CODE_COUNT) return -1;
    return code;
}

// Takes the half-open range [from, to) with one space between words, so a name typed with several
// spaces or tabs still matches. An empty range gives "", which code_of refuses.
std::string join(const std::vector<std::string>& tokens, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (!out.empty()) out += ' ';
        out += tokens[i];
    }
    return out;
}

}  // namespace

namespace {

// One line of a script (without its end of line). False after recording the
// error in `script`.
bool parse_line(std::string line, int number, KeyScript& script) {
    // Callers split at '\n' only, so a file with CR LF line ends leaves a '\r' here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Words are separated by white space (spaces, tabs, form feeds).
    std::vector<std::string> tokens;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        size_t end = at;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
        if (end > at) tokens.push_back(line.substr(at, end - at));
        at = end;
    }
    if (tokens.empty() || tokens[0][0] == '#') return true;

    // Drops the presses gathered so far, so a failed script never carries a partial list. It
    // returns false so that parse_line can return the call directly.
    auto fail = [&](const std::string& message) {
        script.presses.clear();
        script.error_line = number;
        script.error = message;
        return false;
    };
    // What is echoed of the line is escaped and cut.
    auto quoted = [](const std::string& text) {
        std::string q(1, '"');
        q.append(shown_text(text));
        q.push_back('"');
        return q;
    };
    const long frame = parse_count(tokens[0]);
    if (frame < 0) return fail("bad frame number " + quoted(tokens[0]));
    if (tokens.size() < 2) return fail("no key after the frame number");

    // The key name may itself hold a space ("MINUS PAD"), so try the
    // whole rest as a name first, then all but a trailing hold count.
    long hold = 1;
    // For "40 MINUS PAD 5" the whole rest "MINUS PAD 5" is no name, so the last word is split off:
    // "MINUS PAD" with hold 5. For "40 3" the rest is the key "3" and the hold stays 1.
    int code = code_of(join(tokens, 1, tokens.size()));
    if (code < 0 && tokens.size() >= 3) {
        const long h = parse_count(tokens.back());
        const int c = code_of(join(tokens, 1, tokens.size() - 1));
        // The hold is judged only once the words before it name a key; otherwise the message would
        // blame the hold for a misspelt key.
        if (c >= 0) {
            if (h < 1) return fail("bad hold " + quoted(tokens.back()) + " (frames, at least 1)");
            code = c;
            hold = h;
        }
    }
    if (code < 0) {
        // Picks the better message: "10 UP 3 4" starts with a known key, so "3 4" is reported as
        // the bad hold. With only two tokens this test repeats the failed lookup and falls through
        // to the unknown key.
        if (code_of(tokens[1]) >= 0)
            return fail("bad hold " + quoted(join(tokens, 2, tokens.size())) + " (frames, at least 1)");
        return fail("unknown key " + quoted(join(tokens, 1, tokens.size())));
    }
    if (script.presses.size() >= KEY_SCRIPT_MAX_PRESSES)
        return fail("more than " + std::to_string(KEY_SCRIPT_MAX_PRESSES) + " presses");
    script.presses.push_back(KeyPress{frame, code, hold});
    return true;
}

std::string too_long() { return "line longer than " + std::to_string(KEY_SCRIPT_MAX_LINE) + " bytes"; }

void finish(KeyScript& script) {
    // Stability matters: presses of the same frame keep their order in the script.
    std::stable_sort(script.presses.begin(), script.presses.end(),
                     [](const KeyPress& a, const KeyPress& b) { return a.frame < b.frame; });
}

}  // namespace

KeyScript key_script_parse(const std::string& text) {
    KeyScript script{};
    size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        ++number;
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Measured before the line is copied or split; a trailing '\r' counts towards the limit.
        if (end - at > KEY_SCRIPT_MAX_LINE) {
            script.presses.clear();
            script.error_line = number;
            script.error = too_long();
            return script;
        }
        if (!parse_line(text.substr(at, end - at), number, script)) return script;
        // Without a final '\n' this goes one past the size and ends the loop; with one, it lands
        // on the size, so no extra empty line is parsed.
        at = end + 1;
    }
    finish(script);
    return script;
}

KeyScript key_script_read(FILE* file) {
    KeyScript script{};
    std::string line;
    int number = 0;
    bool more = true;
    while (more) {
        line.clear();
        int c;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            // Checked before each byte is stored, so a stream without line ends stops at the limit
            // instead of filling memory. The number is raised only after a whole line, hence the +
            // 1.
            if (line.size() >= KEY_SCRIPT_MAX_LINE) {
                script.presses.clear();
                script.error_line = number + 1;
                script.error = too_long();
                return script;
            }
            line += static_cast<char>(c);
        }
        if (c == EOF) {
            more = false;
            if (std::ferror(file)) {
                script.presses.clear();
                // Zero means no error to the caller, so EIO stands in when errno was not set.
                script.read_errno = errno ? errno : EIO;
                return script;
            }
            // Empty here means the file ended right after a '\n' or held nothing; a last line
            // without '\n' is still parsed below.
            if (line.empty()) break;
        }
        ++number;
        if (!parse_line(line, number, script)) return script;
    }
    finish(script);
    return script;
}

std::string key_script_format(const std::vector<KeyPress>& presses, const std::string& comment) {
    std::string out;
    // Each line of the comment gets its own '#', so none of them can be read back as a press.
    std::istringstream lines(comment);
    std::string line;
    while (std::getline(lines, line)) out.append("# ").append(line).push_back('\n');
    for (const KeyPress& p : presses) {
        // The name must lead back to the same code: a name shared by two codes would replay as the
        // other key, so that press is skipped.
        if (p.code <= 0 || p.code >= KEY_CODE_COUNT || code_of(key_name(p.code)) != p.code) continue;
        out.append(std::to_string(p.frame)).push_back(' ');
        out.append(key_name(p.code));
        if (p.hold > 1) out.append(" ").append(std::to_string(p.hold));
        out.push_back('\n');
    }
    return out;
}

int key_script_write(const char* path, const std::vector<KeyPress>& presses, const std::string& comment) {
    const std::string text = key_script_format(presses, comment);
    return atomic_write_file(path, text.data(), text.size());
}
