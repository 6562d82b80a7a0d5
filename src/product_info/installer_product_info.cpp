// The record's defaults.
#include <cstring>

#include "kiveu.h"
#include "product_info/sif/sif_format.hpp"

namespace kiv {
namespace {

constexpr std::int32_t kUnsetValue = -16;

// Every member, and only the members: the alignment gaps are left alone.
void setProductInfoDefaults(InstallerProductInfo& info) noexcept {
    auto* record = reinterpret_cast<std::uint8_t*>(&info);
    for (const sif::ProductField& field : sif::kProductFields) {
        std::memset(record + field.recordOffset, 0, field.memberSize);
    }
    info.structureSize = KIV_PRODUCT_INFO_SIZE;
    info.productRevision = kUnsetValue;
    info.seatNumber = kUnsetValue;
    info.expirationValue = kUnsetValue;
}

}  // namespace
}  // namespace kiv

extern "C" KIV_EXPORT InstallerProductInfo* KIV_CALL
kivInst_InstallerProductInfo_constructor(InstallerProductInfo* info) {
    if (info != nullptr) {
        kiv::setProductInfoDefaults(*info);
    }
    return info;
}
