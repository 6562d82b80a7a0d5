package dev.kiveu;

/**
 * One product configuration, as {@link KivEndUser#getKivProductInfo} fills it. Each bitmap is
 * its 8 stored bytes read as a little-endian {@code long}; the values are stored bits, so a
 * 16-bit 0xFFFF reads as -1 and a bitmap whose last byte is 0x80 or above is negative.
 */
/** An older KivProductInfo that lacks oemRelease, as a stale jar might carry it. */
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
}
