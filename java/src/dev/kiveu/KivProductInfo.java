package dev.kiveu;

/**
 * One product configuration, as {@link KivEndUser#getKivProductInfo} fills it. Each bitmap is
 * its 8 stored bytes read as a little-endian {@code long}; the values are stored bits, so a
 * 16-bit 0xFFFF reads as -1 and a bitmap whose last byte is 0x80 or above is negative.
 */
public class KivProductInfo {
    public int structureSize;
    public short productIdentifier;
    public int productRevision;
    public short productPlatformsControlValue;
    public long productPlatformsBitmap;
    public short productLocalesControlValue;
    public long productLocalesBitmap;
    public short defaultProductLocaleControlValue;
    public long defaultProductLocaleBitmap;
    public int seatNumber;
    public short productAttributesControlValue;
    public long productAttributesBitmap;
    public short deliveryMethodsControlValue;
    public long deliveryMethodsBitmap;
    public short expirationType;
    public int expirationValue;
    public short customerAttributesControlValue;
    public long customerAttributesBitmap;
    public short customerIdentifier;
    public short oemIdentifier;
    public short oemRelease;

    /** Every field by name, in the record's order, each bitmap as 16 hex digits. */
    @Override
    public String toString() {
        StringBuilder text = new StringBuilder("KivProductInfo{");
        text.append("structureSize=").append(structureSize);
        text.append(", productIdentifier=").append(productIdentifier);
        text.append(", productRevision=").append(productRevision);
        text.append(", productPlatformsControlValue=").append(productPlatformsControlValue);
        text.append(", productPlatformsBitmap=").append(hex(productPlatformsBitmap));
        text.append(", productLocalesControlValue=").append(productLocalesControlValue);
        text.append(", productLocalesBitmap=").append(hex(productLocalesBitmap));
        text.append(", defaultProductLocaleControlValue=").append(defaultProductLocaleControlValue);
        text.append(", defaultProductLocaleBitmap=").append(hex(defaultProductLocaleBitmap));
        text.append(", seatNumber=").append(seatNumber);
        text.append(", productAttributesControlValue=").append(productAttributesControlValue);
        text.append(", productAttributesBitmap=").append(hex(productAttributesBitmap));
        text.append(", deliveryMethodsControlValue=").append(deliveryMethodsControlValue);
        text.append(", deliveryMethodsBitmap=").append(hex(deliveryMethodsBitmap));
        text.append(", expirationType=").append(expirationType);
        text.append(", expirationValue=").append(expirationValue);
        text.append(", customerAttributesControlValue=").append(customerAttributesControlValue);
        text.append(", customerAttributesBitmap=").append(hex(customerAttributesBitmap));
        text.append(", customerIdentifier=").append(customerIdentifier);
        text.append(", oemIdentifier=").append(oemIdentifier);
        text.append(", oemRelease=").append(oemRelease);
        return text.append('}').toString();
    }

    /** The bitmap's 64 bits as kivtool prints them: 0x and 16 hex digits. */
    private static String hex(long bitmap) {
        return String.format("0x%016x", bitmap);
    }
}
