// The key-script parser, on any text: whole, and read line by line from a
// stream as "-keys FILE" reads it. Both must agree, and what the writer
// makes of a script the parser took reads back as the same presses.
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const KeyScript whole = key_script_parse(text);
    FILE* f = fmemopen(const_cast<char*>(text.data()), size ? size : 1, "rb");
    if (!f) return 0;
    const KeyScript read = size ? key_script_read(f) : KeyScript{};
    std::fclose(f);
    if (whole.error_line != read.error_line || whole.presses.size() != read.presses.size()) std::abort();
    for (size_t i = 0; i < whole.presses.size(); ++i)
        if (whole.presses[i].frame != read.presses[i].frame ||
            whole.presses[i].code != read.presses[i].code || whole.presses[i].hold != read.presses[i].hold)
            std::abort();
    if (whole.error_line == 0) {
        const KeyScript again = key_script_parse(key_script_format(whole.presses, "again"));
        if (again.error_line != 0 || again.presses.size() != whole.presses.size()) std::abort();
        for (size_t i = 0; i < whole.presses.size(); ++i)
            if (whole.presses[i].frame != again.presses[i].frame ||
                whole.presses[i].code != again.presses[i].code ||
                whole.presses[i].hold != again.presses[i].hold)
                std::abort();
    }
    return 0;
}
