// An argv for the program's option parsers: "mazerec" followed by the given
// words, as writable strings (the parsers may rewrite them in place).
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

struct Args {
    std::vector<std::string> words;

    Args() : Args(std::vector<std::string>{}) {}
    Args(std::initializer_list<const char*> list)
        : Args(std::vector<std::string>(list.begin(), list.end())) {}
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        words.insert(words.begin(), "mazerec");
        point();
    }
    // A copy points at its own strings.
    Args(const Args& other) : words(other.words) { point(); }
    Args& operator=(const Args& other) {
        words = other.words;
        point();
        return *this;
    }

    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return ptrs.data(); }

private:
    std::vector<char*> ptrs;
    void point() {
        ptrs.clear();
        for (std::string& s : words) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
};
