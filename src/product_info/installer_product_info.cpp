#include "product_info/installer_product_info.hpp"

#include <cstring>

namespace kiv {

void setProductInfoDefaults(InstallerProductInfo& info) noexcept {
    info.structureSize = KIV_PRODUCT_INFO_SIZE;
    info.productIdentifier = 0;
    info.productRevision = kUnsetValue;
    info.productPlatformsControlValue = 0;
    std::memset(info.productPlatformsBitmap, 0, sizeof info.productPlatformsBitmap);
    info.productLocalesControlValue = 0;
    std::memset(info.productLocalesBitmap, 0, sizeof info.productLocalesBitmap);
    info.defaultProductLocaleControlValue = 0;
    std::memset(info.defaultProductLocaleBitmap, 0, sizeof info.defaultProductLocaleBitmap);
    info.seatNumber = kUnsetValue;
    info.productAttributesControlValue = 0;
    std::memset(info.productAttributesBitmap, 0, sizeof info.productAttributesBitmap);
    info.deliveryMethodsControlValue = 0;
    std::memset(info.deliveryMethodsBitmap, 0, sizeof info.deliveryMethodsBitmap);
    info.expirationType = 0;
    info.expirationValue = kUnsetValue;
    info.customerAttributesControlValue = 0;
    std::memset(info.customerAttributesBitmap, 0, sizeof info.customerAttributesBitmap);
    info.customerIdentifier = 0;
    info.oemIdentifier = 0;
    info.oemRelease = 0;
}

}  // namespace kiv

extern "C" KIV_EXPORT InstallerProductInfo* KIV_CALL
kivInst_InstallerProductInfo_constructor(InstallerProductInfo* info) {
    if (info != nullptr) {
        kiv::setProductInfoDefaults(*info);
    }
    return info;
}
