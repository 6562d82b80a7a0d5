package dev.kiveu;

/**
 * Runs against a KivProductInfo without oemRelease: the bridge must stop at the missing field
 * and leave the JVM's NoSuchFieldError to the caller.
 */
public final class MissingFieldCheck {
    private MissingFieldCheck() {}

    public static void main(String[] args) {
        KivProductInfo info = new KivProductInfo();
        try {
            KivEndUser.getKivProductInfo(1, "no-such-file.sif", info);
        } catch (NoSuchFieldError expected) {
            if (info.structureSize != 92) {
                throw new AssertionError("the fields before the missing one were not assigned");
            }
            System.out.println("1 passed, 0 failed: NoSuchFieldError: " + expected.getMessage());
            return;
        }
        throw new AssertionError("no NoSuchFieldError for the missing oemRelease field");
    }
}
