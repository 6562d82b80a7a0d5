// Product records and SIF entries as text: one field a line for a record, a
// table for a whole image.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "sif_image.hpp"

namespace kivtool {

// "01 02 ... 08" (with a separator) or "0102...08".
std::string hexBytes(const std::array<std::uint8_t, 8>& bytes, const char* separator);

// "name: value" lines; a bitmap shows its bytes in stored order and its
// little-endian 64-bit value.
void printRecord(std::ostream& out, const InstallerProductInfo& record);

// A header line, then one line per entry: index, offset, length, key and
// every field (bitmaps as 16 hex digits in stored order).
void printEntryTable(std::ostream& out, std::span<const SifEntry> entries);

}  // namespace kivtool
