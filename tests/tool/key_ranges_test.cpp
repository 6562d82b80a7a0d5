// Entries in key order a range at a time: the ranges together give each
// walk's entries in key order exactly once, no range holds more than its
// budget, a key too many to hold keeps its first entries, and a visit can
// end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "key_ranges.hpp"

namespace {

using kivtool::KeyedEntry;

// The walk holds a reference, so the vector must outlive it, and a later walk sees keys added
// since. Each call starts again from the first key, which lets one walk be used for counting and
// then for collecting.
kivtool::KeyWalk walkOf(const std::vector<std::int32_t>& keys) {
    return [&keys](const kivtool::KeyVisit& visit) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            visit(keys[i], static_cast<std::uint32_t>(i * 10));  // places that only grow, as offsets do
        }
    };
}

// The expected answer, made the plain way with everything in memory. Keys {4, 1, 4} give (1, 10),
// (4, 0), (4, 20).
std::vector<KeyedEntry> sortedWhole(const std::vector<std::int32_t>& keys) {
    std::vector<KeyedEntry> entries;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        entries.push_back({keys[i], static_cast<std::uint32_t>(i * 10)});
    }
    // The sort must be stable: it compares keys alone, and entries of equal key have to stay in
    // walk order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KeyedEntry& a, const KeyedEntry& b) { return a.key < b.key; });
    return entries;
}

TEST(KeyRanges, TwoWalksInKeyOrderOnceEachWithinTheBudget) {
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
    std::mt19937 random(20261225);
    std::uniform_int_distribution<std::int32_t> any(kLowest, kHighest);
    std::vector<std::int32_t> spread(20000);
    std::generate(spread.begin(), spread.end(), [&] { return any(random); });
    // Both ends of the key range, one of them twice, and the two sides of zero, which random keys
    // would hardly hit.
    spread.insert(spread.end(), {kLowest, kHighest, kLowest, 0, -1});
    std::vector<std::int32_t> small(30000);
    for (std::size_t i = 0; i < small.size(); ++i) {
        // 30000 entries over 9000 keys: keys 0 to 2999 come four times and the rest three times.
        small[i] = static_cast<std::int32_t>(i % 9000);
    }
    std::shuffle(small.begin(), small.end(), random);
    std::vector<std::int32_t> inOrder(5000);
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        // Keys already in order, in runs of three: 0, 0, 0, 1, 1, 1 and so on.
        inOrder[i] = static_cast<std::int32_t>(i / 3);
    }
    const std::vector<std::int32_t> none;

    struct Case {
        const char* name;
        const std::vector<std::int32_t>* a;
        const std::vector<std::int32_t>* b;
    };
    const Case cases[] = {
        {"spread against small", &spread, &small},
        {"small against in order", &small, &inOrder},
        {"in order against none", &inOrder, &none},
        {"none against none", &none, &none},
    };
    for (const Case& c : cases) {
        for (const std::size_t budget : {kivtool::kKeyRangeBudget, std::size_t{4000}, std::size_t{700}}) {
            const std::string what = std::string(c.name) + ", budget " + std::to_string(budget);
            const kivtool::KeyWalk walks[] = {walkOf(*c.a), walkOf(*c.b)};
            const kivtool::KeyRanges ranges(walks, budget);
            std::vector<KeyedEntry> gotA;
            std::vector<KeyedEntry> gotB;
            // 64 bits wide so that it can start one below the lowest key; otherwise a first range
            // holding that key would fail the check for a greater one.
            std::int64_t highestSoFar = std::int64_t{kLowest} - 1;
            ranges.visit([&](std::span<const kivtool::RangeEntries> entries) {
                EXPECT_EQ(entries.size(), 2U) << what;
                // The budget is for both walks together, not for each.
                EXPECT_LE(entries[0].byKey.size() + entries[1].byKey.size(), budget) << what;
                EXPECT_EQ(entries[0].notKept + entries[1].notKept, 0U) << what;
                // Starting from the opposite limits lets a range with no entries pass the check
                // and leave highestSoFar as it was.
                std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
                std::int64_t highest = std::numeric_limits<std::int64_t>::min();
                for (const auto& side : entries) {
                    for (const KeyedEntry& entry : side.byKey) {
                        lowest = std::min<std::int64_t>(lowest, entry.key);
                        highest = std::max<std::int64_t>(highest, entry.key);
                    }
                }
                // Strictly greater, so a key may not be split between two ranges either.
                EXPECT_GT(lowest, highestSoFar) << what << ": ranges overlap or come out of order";
                highestSoFar = std::max(highestSoFar, highest);
                gotA.insert(gotA.end(), entries[0].byKey.begin(), entries[0].byKey.end());
                gotB.insert(gotB.end(), entries[1].byKey.begin(), entries[1].byKey.end());
                return true;
            });
            for (const auto& [got, keys] : {std::pair{&gotA, c.a}, std::pair{&gotB, c.b}}) {
                const std::vector<KeyedEntry> expected = sortedWhole(*keys);
                // Sizes first, and fatally, because the loop below indexes both vectors.
                ASSERT_EQ(got->size(), expected.size()) << what;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_EQ((*got)[i].key, expected[i].key) << what << ", entry " << i;
                    // Among equal keys only the place shows that the walk's order was kept.
                    ASSERT_EQ((*got)[i].place, expected[i].place) << what << ", entry " << i;
                }
            }
            // A small budget must really split the work: 50005 entries at 700 a range need at
            // least 72 ranges.
            if (budget < kivtool::kKeyRangeBudget && c.a->size() + c.b->size() > budget) {
                EXPECT_GT(ranges.rangeCount(), 1U) << what;
            }
        }
    }
}

TEST(KeyRanges, AKeyTooManyToHoldKeepsItsFirstEntriesAndCountsTheRest) {
    std::vector<std::int32_t> keys(1000, 5);
    // Other keys stand among the fives, so places of key 5 skip from 90 to 120 and cannot be
    // guessed from a count alone.
    keys.insert(keys.begin() + 10, {9, 1});
    keys.push_back(2);
    const kivtool::KeyWalk walks[] = {walkOf(keys), walkOf(keys)};
    const kivtool::KeyRanges ranges(walks, 100);
    bool seenFive = false;
    ranges.visit([&](std::span<const kivtool::RangeEntries> entries) {
        for (const auto& side : entries) {
            // Key 5 must lead its range; the ranges of the other keys have room and may drop
            // nothing.
            if (side.byKey.empty() || side.byKey.front().key != 5) {
                EXPECT_EQ(side.notKept, 0U);
                continue;
            }
            seenFive = true;
            // Each side gets half of the budget of 100, so 1000 - 50 = 950 are counted but not
            // kept.
            EXPECT_EQ(side.notKept, 950U);
            // ASSERT macros return void and cannot be used in a lambda that returns bool, so a
            // wrong size is reported by hand and ends the visit before the indexing below.
            if (side.byKey.size() != 50U) {  // the budget shared by the two walks
                ADD_FAILURE() << side.byKey.size() << " entries of key 5 held";
                return false;
            }
            std::vector<std::uint32_t> expected;
            // The 50th five is keys[51], so the last place expected is 510.
            for (std::size_t i = 0; expected.size() < 50; ++i) {
                if (keys[i] == 5) {
                    expected.push_back(static_cast<std::uint32_t>(i * 10));
                }
            }
            for (std::size_t i = 0; i < 50; ++i) {
                EXPECT_EQ(side.byKey[i].place, expected[i]);
            }
        }
        return true;
    });
    // Without this the test would pass if no range held key 5.
    EXPECT_TRUE(seenFive);
}

// A file changed between the walks that count and those that collect (no
// reader can stop that) must not make a range hold more than was counted.
TEST(KeyRanges, AWalkThatBringsMoreThanItCountedHoldsNoMore) {
    std::vector<std::int32_t> keys{4, 1, 3, 2};
    const kivtool::KeyWalk walks[] = {[&](const kivtool::KeyVisit& visit) {
        walkOf(keys)(visit);
        // Added after the walk has finished, so the vector does not change while it is being read.
        keys.insert(keys.end(), {1, 2, 3, 4});  // each walk finds more
    }};
    const kivtool::KeyRanges ranges(walks, 100);
    std::size_t held = 0;
    std::size_t notKept = 0;
    ranges.visit([&](std::span<const kivtool::RangeEntries> entries) {
        held += entries[0].byKey.size();
        notKept += entries[0].notKept;
        return true;
    });
    // The counting walk finds 4 entries and the collecting walk 8: the 4 counted are held and the
    // 4 extra are only tallied.
    EXPECT_EQ(held, 4U);
    EXPECT_EQ(notKept, 4U);
}

TEST(KeyRanges, AVisitThatSaysEnoughEndsAndWalksNoFurther) {
    std::vector<std::int32_t> keys(3000);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // 7919 shares no factor with 3000, so every key from 0 to 2999 comes once, out of order.
        keys[i] = static_cast<std::int32_t>((i * 7919) % keys.size());
    }
    std::size_t walked = 0;
    const kivtool::KeyWalk walks[] = {[&](const kivtool::KeyVisit& visit) {
        ++walked;
        walkOf(keys)(visit);
    }};
    const kivtool::KeyRanges ranges(walks, 100);
    // 3000 entries at no more than 100 a range; there must be many ranges left for the early end
    // to skip.
    ASSERT_GE(ranges.rangeCount(), 30U);
    // Walks made while constructing the ranges are set aside, so that only those of the visit are
    // measured.
    const std::size_t counted = walked;
    std::size_t visits = 0;
    // Answers true for the first range and false for the second.
    ranges.visit([&](std::span<const kivtool::RangeEntries>) { return ++visits < 2; });
    EXPECT_EQ(visits, 2U);
    // One walk for each range visited, and none for the ranges after the stop.
    EXPECT_EQ(walked - counted, 2U);
}

}  // namespace
