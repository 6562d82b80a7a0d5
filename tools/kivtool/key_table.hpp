// The entries of an image or a JSON input by key, in one table of 8 bytes
// an entry: the key and a place that grows with the entry's position (its
// index, or its byte offset), sorted by key and place unless they came so.
// Check and build find repeated keys in it (a lookup only ever finds a
// key's first entry), diff the entry a lookup of each key finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kivtool {

struct RepeatedKey {
    std::uint32_t place = 0;       // the entry that repeats the key
    std::uint32_t firstPlace = 0;  // the entry a lookup finds
    std::int32_t key = 0;
};

struct RepeatedKeys {
    std::size_t count = 0;           // entries whose key an earlier entry has
    std::vector<RepeatedKey> first;  // the first few of them, in entry order
};

class KeyTable {
public:
    void add(std::int32_t key, std::uint32_t place) {
        entries_.push_back((std::uint64_t{static_cast<std::uint32_t>(key) ^ 0x80000000U} << 32U) | place);
    }
    // Room for the entries an image of `bytes` holds when each is 94 bytes
    // long, so that the table never holds two copies while it grows.
    void reserveFor(std::int64_t bytes);
    // Sorts the table by key and place, unless it is already.
    void sort();
    // The repeats, the first `examples` of them in entry order (sorts first).
    RepeatedKeys repeats(std::size_t examples);
    // How many places held come before `place`: an entry's index from its offset.
    [[nodiscard]] std::size_t countBefore(std::uint32_t place) const noexcept;

    [[nodiscard]] std::span<const std::uint64_t> entries() const noexcept { return entries_; }
    static std::int32_t keyOf(std::uint64_t entry) noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32U) ^ 0x80000000U);
    }
    static std::uint32_t placeOf(std::uint64_t entry) noexcept { return static_cast<std::uint32_t>(entry); }

private:
    std::vector<std::uint64_t> entries_;
};

}  // namespace kivtool
