// The byte form of a save state's sections: a writer that appends
// little-endian values to a buffer (no allocation once the buffer has the
// capacity) and a bounded reader that never reads past its end. Every
// subsystem that owns a state record writes and reads its own section with
// these, next to the record's reset; src/state puts the sections together.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes from the start of `out`, over what it held; finish() cuts it to
// what was written. The buffer grows only when a state outgrows it, so a
// buffer used before takes the next state without allocating.
class StateWriter {
public:
    explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
    void bytes(const void* data, size_t n) {
        if (n == 0) return;
        std::memcpy(room(n), data, n);
        pos_ += n;
    }
    void u8(uint32_t v) { put(v, 1); }
    void u16(uint32_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void i64(int64_t v) { put(static_cast<uint64_t>(v), 8); }
    // Arrays of 32- and 64-bit values, each as i32 / i64 above.
    void i32s(const int32_t* v, size_t n) {
        if constexpr (std::endian::native == std::endian::little) {
            bytes(v, 4 * n);
        } else {
            for (size_t i = 0; i < n; ++i) i32(v[i]);
        }
    }
    void i64s(const int64_t* v, size_t n) {
        if constexpr (std::endian::native == std::endian::little) {
            bytes(v, 8 * n);
        } else {
            for (size_t i = 0; i < n; ++i) i64(v[i]);
        }
    }
    size_t size() const { return pos_; }
    // Writes a u16 / u32 at an earlier position (a count or a length filled
    // in afterwards).
    void patch_u16(size_t at, uint32_t v) {
        out_[at] = static_cast<uint8_t>(v);
        out_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void patch_u32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The buffer holds exactly what was written.
    void finish() { out_.resize(pos_); }

private:
    uint8_t* room(size_t n) {
        if (pos_ + n > out_.size()) {
            // Within the capacity the buffer has, it never allocates.
            const size_t want = pos_ + n;
            out_.resize(want <= out_.capacity() ? out_.capacity()
                                                : std::max<size_t>({want, 2 * out_.size(), 1024}));
        }
        return out_.data() + pos_;
    }
    void put(uint64_t v, int n) {
        uint8_t* p = room(static_cast<size_t>(n));
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &v, static_cast<size_t>(n));  // the low bytes first, as written below
        } else {
            for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
        pos_ += static_cast<size_t>(n);
    }
    std::vector<uint8_t>& out_;
    size_t pos_ = 0;
};

// Reads from [data, data + size). A read past the end fails the reader for
// good (ok() false) and yields zeros, so a section's load reads on and
// looks at ok() once.
class StateReader {
public:
    StateReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    bool ok() const { return ok_; }
    size_t left() const { return left_; }
    const uint8_t* here() const { return p_; }
    void fail() { ok_ = false; }
    bool bytes(void* dst, size_t n) {
        if (!take(n)) {
            if (dst && n) std::memset(dst, 0, n);
            return false;
        }
        if (dst && n) std::memcpy(dst, p_ - n, n);
        return true;
    }
    bool skip(size_t n) { return take(n); }
    uint32_t u8() { return static_cast<uint32_t>(get(1)); }
    uint32_t u16() { return static_cast<uint32_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    int32_t i32() { return static_cast<int32_t>(get(4)); }
    int64_t i64() { return static_cast<int64_t>(get(8)); }

private:
    bool take(size_t n) {
        if (!ok_ || n > left_) {
            ok_ = false;
            left_ = 0;
            return false;
        }
        p_ += n;
        left_ -= n;
        return true;
    }
    uint64_t get(int n) {
        if (!take(static_cast<size_t>(n))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p_[i - n]) << (8 * i);
        return v;
    }
    const uint8_t* p_;
    size_t left_;
    bool ok_ = true;
};

// A section's load runs twice over the same bytes: first with apply false,
// to check everything and change nothing, then (when every section passed)
// with apply true. It returns false with a one-line reason in `why` when the
// bytes are not a section it can take; a reader that ran out counts as a
// short section (the caller says so).
using StateSectionSave = void (*)(StateWriter& w);
using StateSectionLoad = bool (*)(StateReader& r, int version, bool apply, std::string& why);

// CRC-32 (the common reflected 0xEDB88320 form), continued from `crc`
// (0 to start).
uint32_t crc32_update(uint32_t crc, const void* data, size_t size);
