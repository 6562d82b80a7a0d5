package dev.kiveu.check;

import dev.kiveu.KivEndUser;
import dev.kiveu.KivProductInfo;
import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * What a Java installer does with nothing but the jar on its class path:
 *   use             a lookup and a cipher round trip
 *   twice [EMULATOR] the same in two JVMs started at once (under EMULATOR, for a JVM
 *                   that itself runs under it)
 *   refused TEXT    loading fails with an UnsatisfiedLinkError that says TEXT
 * Exits 0 when all went as expected.
 */
public final class AllPlatformJarCheck {
    private AllPlatformJarCheck() {}

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "use":
                use();
                break;
            case "twice":
                twice(args.length > 1 ? args[1] : null);
                break;
            case "refused":
                refused(args[1]);
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    private static void use() throws IOException {
        final Path file = Files.createTempFile("kiveu-check-", ".sif");
        try {
            final ByteBuffer image = ByteBuffer.allocate(32 + 94).order(ByteOrder.LITTLE_ENDIAN);
            image.put("Tarvo KIV SIF   ".getBytes(StandardCharsets.US_ASCII)).putInt(1).putInt(0).putInt(0).putInt(0);
            image.putInt(94).putInt(1002).putInt(92).putShort((short) 7).putInt(3);
            Files.write(file, image.array());
            final KivProductInfo product = new KivProductInfo();
            check(KivEndUser.getKivProductInfo(1002, file.toString(), product) == KivEndUser.KIV_OK, "lookup");
            check(product.productIdentifier == 7 && product.productRevision == 3, "the record");
        } finally {
            Files.delete(file);
        }
        final long[] handle = new long[1];
        check(KivEndUser.init(0, handle) == KivEndUser.KIV_OK, "init");
        final char[] digits = "0123456789".toCharArray();
        check(KivEndUser.doEncrypt(handle[0], digits) == KivEndUser.KIV_OK, "encrypt");
        check(!Arrays.equals(digits, "0123456789".toCharArray()), "encrypted");
        check(KivEndUser.doDecrypt(handle[0], digits) == KivEndUser.KIV_OK, "decrypt");
        check(Arrays.equals(digits, "0123456789".toCharArray()), "round trip");
        check(KivEndUser.exit(handle[0]) == KivEndUser.KIV_OK, "exit");
        System.out.println("the jar's own library: lookup and cipher round trip work");
    }

    private static void twice(String emulator) throws Exception {
        final List<String> command = new ArrayList<String>();
        if (emulator != null) {
            // The emulated JVM's spawn helper is a program of the emulated
            // machine, which this one cannot start: fork and start the
            // emulator itself instead.
            System.setProperty("jdk.lang.Process.launchMechanism", "FORK");
            command.add(emulator);
        }
        command.add(System.getProperty("java.home") + File.separator + "bin" + File.separator + "java");
        command.addAll(Arrays.asList("-cp", System.getProperty("java.class.path"), AllPlatformJarCheck.class.getName(),
                "use"));
        final List<Process> processes = new ArrayList<Process>();
        for (int i = 0; i < 2; ++i) {
            processes.add(new ProcessBuilder(command).inheritIO().start());
        }
        for (Process process : processes) {
            check(process.waitFor() == 0, "a JVM started beside another");
        }
        System.out.println("two JVMs loading at once: both work");
    }

    private static void refused(String text) {
        try {
            KivEndUser.exit(0L);
        } catch (UnsatisfiedLinkError error) {
            check(error.getMessage().contains(text), "the error says \"" + text + "\": " + error.getMessage());
            System.out.println("refused as it should be: " + error.getMessage());
            return;
        }
        check(false, "the library loaded, but should have been refused");
    }

    private static void check(boolean condition, String what) {
        if (!condition) {
            System.err.println("failed: " + what);
            System.exit(1);
        }
    }
}
