package dev.kiveu;

import java.lang.reflect.Field;
import java.util.Arrays;
import java.util.List;

/**
 * Runs against a stale record class that lacks one field: the bridge must assign the fields
 * before it, stop there, leave every later field as it was and leave the JVM's
 * NoSuchFieldError pending for the caller.
 *
 * <p>Usage: {@code MissingFieldCheck product|version MISSING_FIELD}
 */
public final class MissingFieldCheck {
    private MissingFieldCheck() {}

    // The order in which the bridge assigns the fields.
    private static final List<String> PRODUCT_FIELDS = Arrays.asList(
            "structureSize", "productIdentifier", "productRevision", "productPlatformsControlValue",
            "productPlatformsBitmap", "productLocalesControlValue", "productLocalesBitmap",
            "defaultProductLocaleControlValue", "defaultProductLocaleBitmap", "seatNumber",
            "productAttributesControlValue", "productAttributesBitmap", "deliveryMethodsControlValue",
            "deliveryMethodsBitmap", "expirationType", "expirationValue", "customerAttributesControlValue",
            "customerAttributesBitmap", "customerIdentifier", "oemIdentifier", "oemRelease");
    private static final List<String> VERSION_FIELDS = Arrays.asList(
            "productName", "productVersion", "productVersionString", "originalFileName", "internalName",
            "fileVersion", "fileBuildType", "fileVersionString", "locale", "companyName", "description",
            "copyright");

    // A value no assignment by the bridge can give, per field type.
    private static Object unset(Class<?> type) {
        if (type == short.class) {
            return (short) 12345;
        } else if (type == int.class) {
            return 123456789;
        } else if (type == long.class) {
            return 1234567890123L;
        } else if (type == String.class) {
            return "unset";
        }
        return new int[] {12345};
    }

    private static boolean isUnset(Field field, Object object) throws IllegalAccessException {
        final Object value = field.get(object);
        final Object mark = unset(field.getType());
        return mark instanceof int[] ? Arrays.equals((int[]) mark, (int[]) value) : mark.equals(value);
    }

    public static void main(String[] args) throws Exception {
        final boolean product = args[0].equals("product");
        final String missing = args[1];
        final List<String> order = product ? PRODUCT_FIELDS : VERSION_FIELDS;
        final Object object = product ? new KivProductInfo() : new KivVersionInfo();
        for (Field field : object.getClass().getFields()) {
            field.set(object, unset(field.getType()));
        }
        try {
            if (product) {
                KivEndUser.getKivProductInfo(1, "no-such-file.sif", (KivProductInfo) object);
            } else {
                KivEndUser.getVersion((KivVersionInfo) object);
            }
            throw new AssertionError("no NoSuchFieldError for the missing field " + missing);
        } catch (NoSuchFieldError expected) {
            if (!expected.getMessage().contains(missing)) {
                throw new AssertionError("NoSuchFieldError names another field: " + expected.getMessage());
            }
            final int stop = order.indexOf(missing);
            for (int i = 0; i < order.size(); ++i) {
                if (i == stop) {
                    continue;
                }
                final Field field = object.getClass().getField(order.get(i));
                if (isUnset(field, object) != (i > stop)) {
                    throw new AssertionError(order.get(i) + (i > stop
                            ? " was assigned after the missing field " + missing
                            : " was not assigned before the missing field " + missing));
                }
            }
            System.out.println("1 passed, 0 failed: NoSuchFieldError: " + expected.getMessage());
        }
    }
}
