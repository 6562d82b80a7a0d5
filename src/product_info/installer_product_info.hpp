// Defaults of the product-information record.
#pragma once

#include <cstdint>

#include "kiveu.h"

namespace kiv {

inline constexpr std::int32_t kUnsetValue = -16;

// Writes the defaults into every member of `info`; the alignment gaps are left alone.
void setProductInfoDefaults(InstallerProductInfo& info) noexcept;

}  // namespace kiv
