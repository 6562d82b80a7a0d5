// Repeated keys as check and build find them, against a map of every key:
// keys in order and out of it, near and far repeats, the extremes, and one
// key only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "key_table.hpp"

namespace {

kivtool::RepeatedKeys byMap(const std::vector<std::int32_t>& keys, std::size_t examples) {
    kivtool::RepeatedKeys repeated;
    std::map<std::int32_t, std::size_t> firstWith;
    for (std::size_t index = 0; index < keys.size(); ++index) {
        const auto [at, isNew] = firstWith.emplace(keys[index], index);
        if (!isNew && ++repeated.count <= examples) {
            repeated.first.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(at->second), keys[index]});
        }
    }
    return repeated;
}

TEST(RepeatedKeys, FindsWhatAMapOfEveryKeyFinds) {
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
    std::mt19937 random(20261224);
    std::vector<std::vector<std::int32_t>> cases;
    // Distinct keys that share their low bits: none repeats.
    std::vector<std::int32_t> sameLowBits;
    for (std::int32_t group = -1024; group < 1024; ++group) {
        sameLowBits.push_back(group * (1 << 21) + 12345);
    }
    std::shuffle(sameLowBits.begin(), sameLowBits.end(), random);
    cases.push_back(sameLowBits);
    // Many keys, some repeated near and far, in no order.
    std::vector<std::int32_t> mixed;
    std::uniform_int_distribution<std::int32_t> any(kLowest, kHighest);
    for (int i = 0; i < 300000; ++i) {
        mixed.push_back(i % 7 == 0 && !mixed.empty() ? mixed[random() % mixed.size()] : any(random));
    }
    mixed.insert(mixed.end(), {kLowest, kHighest, 0, -1, kHighest, kLowest, 0});
    cases.push_back(mixed);
    // Small keys out of order, as most databases have them: all share their
    // high bits.
    std::vector<std::int32_t> small(50000);
    for (std::size_t i = 0; i < small.size(); ++i) {
        small[i] = static_cast<std::int32_t>(i % 40000);
    }
    std::shuffle(small.begin(), small.end(), random);
    cases.push_back(small);
    cases.push_back(std::vector<std::int32_t>(100000, 42));             // one key only
    cases.push_back({7, 7, 7, 7, 7, 7, 7, 3, 7, 7});                    // one key, out of order
    cases.push_back({5, kHighest, kLowest, kHighest, 5, kLowest, -5});  // the extremes
    cases.push_back({3, 1, 2});                                         // none repeats
    cases.push_back({1, 1, 2, 2, 2, 3});                                // in order

    for (const auto& keys : cases) {
        for (const std::size_t examples : {std::size_t{0}, std::size_t{3}, std::size_t{100}}) {
            kivtool::KeyTable table;
            for (std::size_t index = 0; index < keys.size(); ++index) {
                table.add(keys[index], static_cast<std::uint32_t>(index));
            }
            const kivtool::RepeatedKeys found = table.repeats(examples);
            const kivtool::RepeatedKeys expected = byMap(keys, examples);
            const std::string what = std::to_string(keys.size()) + " keys";
            EXPECT_EQ(found.count, expected.count) << what;
            ASSERT_EQ(found.first.size(), expected.first.size()) << what;
            for (std::size_t i = 0; i < found.first.size(); ++i) {
                EXPECT_EQ(found.first[i].place, expected.first[i].place) << what;
                EXPECT_EQ(found.first[i].firstPlace, expected.first[i].firstPlace) << what;
                EXPECT_EQ(found.first[i].key, expected.first[i].key) << what;
            }
            EXPECT_EQ(table.countBefore(static_cast<std::uint32_t>(keys.size() / 2)), keys.size() / 2) << what;
        }
    }
}

}  // namespace
