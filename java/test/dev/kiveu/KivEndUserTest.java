package dev.kiveu;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class KivEndUserTest {
    private static final boolean JVM_32_BIT = "32".equals(System.getProperty("sun.arch.data.model"));

    @TempDir Path folder;

    private static char[] chars(String s) {
        return s.toCharArray();
    }

    @Test
    void initStoresAHandleThatExitDestroys() {
        long[] handle = new long[1];
        assertEquals(KivEndUser.KIV_OK, KivEndUser.init(0, handle));
        assertNotEquals(0L, handle[0]);
        if (JVM_32_BIT) {
            assertEquals((long) (int) handle[0], handle[0], "the pointer is stored sign-extended");
        }
        assertEquals(KivEndUser.KIV_OK, KivEndUser.exit(handle[0]));
    }

    @Test
    void exitTakesTheLow32BitsOnA32BitJvm() {
        assumeTrue(JVM_32_BIT, "on a 64-bit JVM all 64 bits are the pointer");
        long[] handle = new long[1];
        assertEquals(KivEndUser.KIV_OK, KivEndUser.init(-1, handle));
        assertEquals(KivEndUser.KIV_OK, KivEndUser.exit((handle[0] & 0xFFFFFFFFL) | 0x1234567800000000L));
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.exit(0xFFFFFFFF00000000L));
    }

    @Test
    void exitOfZeroIsRefused() {
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.exit(0L));
    }

    @Test
    void exitOfALongWhoseLow32BitsAreZeroIsRefusedOnEveryJvm() {
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.exit(0x100000000L));
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.exit(0xFFFFFFFF00000000L));
    }

    @Test
    void initRefusesAMissingOrEmptyArray() {
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.init(0, null));
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.init(0, new long[0]));
    }

    @Test
    void encryptThenDecryptRestoresTheDigits() {
        long[] handle = new long[1];
        assertEquals(KivEndUser.KIV_OK, KivEndUser.init(0, handle));
        char[] digits = chars("0123456789");
        assertEquals(KivEndUser.KIV_OK, KivEndUser.doEncrypt(handle[0], digits));
        assertEquals("7215904420", new String(digits));
        assertEquals(KivEndUser.KIV_OK, KivEndUser.doDecrypt(handle[0], digits));
        assertEquals("0123456789", new String(digits));
        assertEquals(KivEndUser.KIV_OK, KivEndUser.exit(handle[0]));
    }

    @Test
    void lengthsUpTo24AreServedAndTheHandleIsNotExamined() {
        char[] empty = new char[0];
        assertEquals(KivEndUser.KIV_OK, KivEndUser.doEncrypt(0L, empty));
        assertEquals(KivEndUser.KIV_OK, KivEndUser.doDecrypt(0L, empty));
        char[] four = chars("0123");
        assertEquals(KivEndUser.KIV_OK, KivEndUser.doEncrypt(0L, four));
        assertEquals("7215", new String(four));
        char[] full = chars("000000000000000000000000");
        assertEquals(KivEndUser.KIV_OK, KivEndUser.doEncrypt(0L, full));
        assertEquals("762671067561015215511617", new String(full));
    }

    @Test
    void rejectedArraysKeepEveryElement() {
        char[] tooLong = chars("1234567890123456789012345");
        char[] wideAmongTooMany = chars("1234567890123456789012345");
        wideAmongTooMany[3] = '\u0131';
        char[] letter = chars("12x4");
        char[] wideDigit = chars("0123");
        wideDigit[1] = '\u0131';  // low byte is '1', but the char is no digit
        char[] highByte = chars("01\u00B23");
        for (char[] rejected : new char[][] {tooLong, wideAmongTooMany, letter, wideDigit, highByte}) {
            char[] before = rejected.clone();
            assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.doEncrypt(0L, rejected));
            assertArrayEquals(before, rejected);
            assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.doDecrypt(0L, rejected));
            assertArrayEquals(before, rejected);
        }
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.doEncrypt(0L, null));
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.doDecrypt(0L, null));
    }

    @Test
    void versionFieldsAreAssigned() {
        KivVersionInfo v = new KivVersionInfo();
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getVersion(v));
        assertEquals("KIV", v.productName);
        assertArrayEquals(new int[] {1, 6, 0, 2}, v.productVersion);
        assertArrayEquals(new int[] {1, 6, 0, 2}, v.fileVersion);
        assertNotSameArrays(v.productVersion, v.fileVersion);
        assertEquals("1.60x2, EndUser, Release", v.productVersionString);
        assertEquals("1.60x2, EndUser, Release", v.fileVersionString);
        assertEquals("KIV.DLL", v.originalFileName);
        assertEquals("KIV", v.internalName);
        assertEquals(128, v.fileBuildType);
        assertEquals("en-US", v.locale);
        assertEquals("KIV Dynamic Library", v.description);
        assertNotEquals("", v.companyName);
        assertNotEquals("", v.copyright);
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.getVersion(null));
    }

    private static void assertNotSameArrays(int[] a, int[] b) {
        if (a == b) {
            throw new AssertionError("each version gets an array of its own");
        }
    }

    /** A SIF image: header, then one entry per key, each from {@code entry(seed)}. */
    private static byte[] image(int... keys) {
        ByteBuffer b = ByteBuffer.allocate(32 + 94 * keys.length).order(ByteOrder.LITTLE_ENDIAN);
        b.put("Tarvo KIV SIF   ".getBytes(StandardCharsets.US_ASCII)).putInt(1).putInt(0).putInt(0).putInt(0);
        for (int key : keys) {
            b.putInt(94).putInt(key).putInt(200 + key).putShort((short) -1).putInt(key * 10);
            for (int group = 0; group < 3; ++group) {
                b.putShort((short) (group + 1)).put(bitmap(group));
            }
            b.putInt(25);
            for (int group = 3; group < 5; ++group) {
                b.putShort((short) (group + 1)).put(bitmap(group));
            }
            b.putShort((short) 2).putInt(30);
            b.putShort((short) 7).put(bitmap(5));
            b.putShort((short) 0x7FFF).putShort((short) 12).putShort((short) -4);
        }
        return b.array();
    }

    /** Bitmap bytes whose last byte is 0x80 or above, so the long is negative. */
    private static byte[] bitmap(int group) {
        byte[] bytes = new byte[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = (byte) (0x10 * group + i + (i == 7 ? 0x80 : 0));
        }
        return bytes;
    }

    private static long littleEndian(byte[] bytes) {
        return ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN).getLong();
    }

    private Path write(byte[] image) throws IOException {
        Path file = folder.resolve("products.sif");
        Files.write(file, image);
        return file;
    }

    /** A subclass whose own fields hide two of the record's. */
    static class ProductWithOwnSeats extends KivProductInfo {
        public int seatNumber;
        public short oemRelease;
    }

    /** The same of the version record. */
    static class VersionWithOwnName extends KivVersionInfo {
        public String productName;
    }

    @Test
    void aSubclassThatDeclaresAFieldOfTheSameNameGetsItsOwnFieldWritten() throws IOException {
        Path file = write(image(5));
        ProductWithOwnSeats p = new ProductWithOwnSeats();
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getKivProductInfo(5, file.toString(), p));
        assertEquals(25, p.seatNumber, "the subclass's own field");
        assertEquals((short) -4, p.oemRelease, "the subclass's own field");
        assertEquals(0, ((KivProductInfo) p).seatNumber, "the hidden field is not the one written");
        assertEquals(205, p.structureSize, "the fields it inherits are written too");
        assertEquals((short) -1, p.productIdentifier);

        VersionWithOwnName v = new VersionWithOwnName();
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getVersion(v));
        assertEquals("KIV", v.productName);
        assertEquals(null, ((KivVersionInfo) v).productName);
        assertEquals("en-US", v.locale);

        // The record classes themselves still get their fields.
        KivProductInfo plain = new KivProductInfo();
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getKivProductInfo(5, file.toString(), plain));
        assertEquals(25, plain.seatNumber);
    }

    @Test
    void productFieldsAreAssignedFromTheFirstMatchingEntry() throws IOException {
        Path file = write(image(5, 9, 5));
        KivProductInfo p = new KivProductInfo();
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getKivProductInfo(9, file.toString(), p));
        assertEquals(209, p.structureSize);
        assertEquals((short) -1, p.productIdentifier);
        assertEquals(90, p.productRevision);
        assertEquals(1, p.productPlatformsControlValue);
        assertEquals(littleEndian(bitmap(0)), p.productPlatformsBitmap);
        assertEquals(2, p.productLocalesControlValue);
        assertEquals(littleEndian(bitmap(1)), p.productLocalesBitmap);
        assertEquals(3, p.defaultProductLocaleControlValue);
        assertEquals(littleEndian(bitmap(2)), p.defaultProductLocaleBitmap);
        assertEquals(25, p.seatNumber);
        assertEquals(4, p.productAttributesControlValue);
        assertEquals(littleEndian(bitmap(3)), p.productAttributesBitmap);
        assertEquals(5, p.deliveryMethodsControlValue);
        assertEquals(littleEndian(bitmap(4)), p.deliveryMethodsBitmap);
        assertEquals(2, p.expirationType);
        assertEquals(30, p.expirationValue);
        assertEquals(7, p.customerAttributesControlValue);
        assertEquals(littleEndian(bitmap(5)), p.customerAttributesBitmap);
        assertEquals(0x7FFF, p.customerIdentifier);
        assertEquals(12, p.oemIdentifier);
        assertEquals(-4, p.oemRelease);
        assertEquals(0x8706050403020100L, p.productPlatformsBitmap, "a last byte of 0x80 or above reads negative");

        assertEquals(KivEndUser.KIV_OK, KivEndUser.getKivProductInfo(5, file.toString(), p));
        assertEquals(205, p.structureSize, "the first entry with the key wins");
    }

    @Test
    void aFailedLookupAssignsTheDefaults() throws IOException {
        Path file = write(image(1));
        KivProductInfo p = new KivProductInfo();
        p.structureSize = 1;
        p.productPlatformsBitmap = 99;
        assertEquals(KivEndUser.KIV_ERR_NOT_FOUND, KivEndUser.getKivProductInfo(2, file.toString(), p));
        assertEquals(92, p.structureSize);
        assertEquals(-16, p.productRevision);
        assertEquals(-16, p.seatNumber);
        assertEquals(-16, p.expirationValue);
        assertEquals(0, p.productPlatformsBitmap);
        assertEquals(0, p.oemRelease);

        p.seatNumber = 7;
        assertEquals(KivEndUser.KIV_ERR_OPEN, KivEndUser.getKivProductInfo(2, null, p));
        assertEquals(-16, p.seatNumber, "a null path leaves the defaults too");
        p.seatNumber = 7;
        assertEquals(KivEndUser.KIV_ERR_OPEN, KivEndUser.getKivProductInfo(2, "a\u0000b", p));
        assertEquals(-16, p.seatNumber, "so does a name that no file can have");
    }

    @Test
    void filesAreFoundByTheCharactersOfTheirPath() throws IOException {
        // Beside names of every script, the characters at each edge of UTF-8's
        // 1-, 2-, 3- and 4-byte forms.
        String[] names = {"Jos\u00e9", "\u041f\u0440\u0438\u0432\u0435\u0442", "\u65e5\u672c\u8a9e",
                          "smile \uD83D\uDE00", "edge \u007F\u0080", "edge \u07FF", "edge \u0800",
                          "edge \uFFFF", "edge \uD800\uDC00", "edge \uDBFF\uDFFF"};
        for (String name : names) {
            Path file = Files.createDirectories(folder.resolve(name)).resolve("products.sif");
            Files.write(file, image(3));
            KivProductInfo p = new KivProductInfo();
            assertEquals(KivEndUser.KIV_OK, KivEndUser.getKivProductInfo(3, file.toString(), p), name);
            assertEquals(203, p.structureSize, name);
        }
    }

    @Test
    void lookupFailuresCarryTheLibraryCodes() throws IOException {
        KivProductInfo p = new KivProductInfo();
        String missing = folder.resolve("absent.sif").toString();
        assertEquals(KivEndUser.KIV_ERR_OPEN, KivEndUser.getKivProductInfo(1, missing, p));
        assertEquals(KivEndUser.KIV_ERR_OPEN, KivEndUser.getKivProductInfo(1, null, p));
        assertEquals(KivEndUser.KIV_ERR_BAD_ARGUMENT, KivEndUser.getKivProductInfo(1, missing, null));
        byte[] badMagic = image(1);
        badMagic[0] = 't';
        assertEquals(KivEndUser.KIV_ERR_MAGIC, KivEndUser.getKivProductInfo(1, write(badMagic).toString(), p));
        byte[] cut = Arrays.copyOf(image(1, 2), 32 + 94 + 50);
        assertEquals(KivEndUser.KIV_ERR_BUFFER, KivEndUser.getKivProductInfo(1, write(cut).toString(), p));
    }

    @Test
    void eachResultCodeIsNamedAfterItsConstantAndNothingElseIsNamed() throws IllegalAccessException {
        List<Integer> codes = new ArrayList<>();
        for (Field constant : KivEndUser.class.getFields()) {
            if (constant.getName().startsWith("KIV_") && constant.getType() == int.class
                    && Modifier.isStatic(constant.getModifiers())) {
                int code = constant.getInt(null);
                codes.add(code);
                assertEquals(constant.getName(), KivEndUser.resultName(code));
            }
        }
        assertEquals(9, codes.size(), "the nine codes of kiveu.h");
        for (int other : new int[] {1, 3, 5, 11, 19, -1, -16, 256 + 16, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            assertEquals("unknown result code", KivEndUser.resultName(other), "value " + other);
        }
    }

    /** What toString must show of a field: its name, =, and its value as it is printed. */
    private static String shown(Object record, Field field) throws IllegalAccessException {
        Object value = field.get(record);
        if (field.getType() == long.class) {
            return field.getName() + "=" + String.format("0x%016x", (Long) value);
        }
        if (value instanceof int[]) {
            return field.getName() + "=" + Arrays.toString((int[]) value);
        }
        if (value instanceof String) {
            return field.getName() + "=\"" + value + "\"";
        }
        return field.getName() + "=" + value;
    }

    /** Each declared field, in the order it is declared, as shown() spells it. */
    private static void assertShowsEveryField(Object record) throws IllegalAccessException {
        String text = record.toString();
        int from = 0;
        for (Field field : record.getClass().getDeclaredFields()) {
            if (Modifier.isStatic(field.getModifiers())) {
                continue;
            }
            String expected = shown(record, field);
            int at = text.indexOf(expected, from);
            assertNotEquals(-1, at, text + " lacks " + expected + " after position " + from);
            from = at + expected.length();
        }
    }

    @Test
    void recordsShowEveryFieldBitmapsInHex() throws IOException, IllegalAccessException {
        KivProductInfo p = new KivProductInfo();
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getKivProductInfo(9, write(image(5, 9)).toString(), p));
        assertShowsEveryField(p);
        assertEquals(true, p.toString().contains("productPlatformsBitmap=0x8706050403020100"), p.toString());
        assertEquals(true, p.toString().startsWith("KivProductInfo{structureSize=209, "), p.toString());

        KivVersionInfo v = new KivVersionInfo();
        assertShowsEveryField(v);
        assertEquals(KivEndUser.KIV_OK, KivEndUser.getVersion(v));
        assertShowsEveryField(v);
        assertEquals(true, v.toString().contains("productVersion=[1, 6, 0, 2]"), v.toString());
    }
}
