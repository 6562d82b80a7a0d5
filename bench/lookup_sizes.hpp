// The image sizes and entry mixes the lookup benchmarks run, shared with the
// table printed after them.
#pragma once

#include <cstdint>

namespace kiv::bench {

enum class EntryMix : std::int64_t {
    Usual = 0,  // every entry 94 bytes
    Mixed = 1,  // entries of 94 to 300 bytes
};

// 6 entries is the typical installer database; 10 M is about 1 GB.
inline constexpr std::int64_t kLookupSizes[] = {6, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

}  // namespace kiv::bench
