// Turns a SIF image in memory into a table of its entries.
#pragma once

#include <cstdint>
#include <vector>

#include "kiveu.h"
#include "product_info/memory_blocks.hpp"

namespace kiv {

struct ProductInfoEntry {
    InstallerProductInfo info;
    std::int32_t installerScenarioKey;
};

// Entries in image order; owned and discarded by whoever asked for the parse.
using ProductInfoTable = std::vector<ProductInfoEntry, TableAllocator<ProductInfoEntry>>;

// Parses `length` bytes at `image` into `table`.
// A header failure (KIV_ERR_BUFFER, KIV_ERR_MAGIC, KIV_ERR_VERSION) leaves the
// table as it was given. Once the header is accepted the table is emptied and
// refilled; after an entry failure (KIV_ERR_BUFFER) it holds the entries read
// before the failing one, and after KIV_ERR_NO_MEMORY it is empty.
// An entry length of zero or below is rejected with KIV_ERR_BUFFER: it could
// not move the parse forward.
KivResult parse(const std::uint8_t* image, std::int32_t length, ProductInfoTable& table) noexcept;

// What parsing the image and taking the first entry that carries `key` from
// the table gives (the same result codes, the same record), in one pass that
// keeps no table: only the match is decoded. `info` is written only on
// KIV_OK.
KivResult findFirstEntry(const std::uint8_t* image, std::int32_t length, std::int32_t key,
                         InstallerProductInfo& info) noexcept;

}  // namespace kiv
