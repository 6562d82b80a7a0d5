package dev.kiveu;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * The Java bridge's cost per call, measured from Java in a warmed-up loop: doEncrypt and
 * getKivProductInfo beside Java methods of the same shape that do no native work. Not a test.
 *
 * <p>Run: java -Dkiveu.library=PATH -cp kiveu.jar:kiveu-bench.jar dev.kiveu.BridgeBenchmark
 */
public final class BridgeBenchmark {
    private static volatile long sink;

    private BridgeBenchmark() {}

    /** A Java method shaped like doEncrypt: same arguments, touches the array, no native work. */
    static int encryptShape(long handle, char[] digits) {
        return digits[0] + (int) handle;
    }

    /** A Java method shaped like getKivProductInfo: same arguments, writes one field. */
    static int lookupShape(int key, String path, KivProductInfo info) {
        info.structureSize = key;
        return path.length();
    }

    private interface Call {
        long run(int iterations);
    }

    /** Median nanoseconds per call over several rounds, after a warm-up. */
    private static double nanosPerCall(Call call, int iterations) {
        for (int i = 0; i < 5; ++i) {
            sink += call.run(iterations);
        }
        double[] rounds = new double[9];
        for (int r = 0; r < rounds.length; ++r) {
            long start = System.nanoTime();
            sink += call.run(iterations);
            rounds[r] = (double) (System.nanoTime() - start) / iterations;
        }
        Arrays.sort(rounds);
        return rounds[rounds.length / 2];
    }

    private static Path sampleDatabase() throws IOException {
        ByteBuffer image = ByteBuffer.allocate(32 + 94).order(ByteOrder.LITTLE_ENDIAN);
        image.put("Tarvo KIV SIF   ".getBytes(java.nio.charset.StandardCharsets.US_ASCII));
        image.putInt(1).putInt(0).putInt(0).putInt(0);
        image.putInt(94).putInt(1002).putInt(92);
        while (image.hasRemaining()) {
            image.put((byte) 1);
        }
        Path file = Files.createTempFile("kiveu-bench", ".sif");
        file.toFile().deleteOnExit();
        Files.write(file, image.array());
        return file;
    }

    public static void main(String[] args) throws IOException {
        long[] handles = new long[1];
        if (KivEndUser.init(0, handles) != KivEndUser.KIV_OK) {
            throw new IllegalStateException("init failed");
        }
        long handle = handles[0];
        char[] digits = "012345678901234567890123".toCharArray();
        String path = sampleDatabase().toString();
        KivProductInfo info = new KivProductInfo();

        double encrypt =
                nanosPerCall(
                        n -> {
                            long total = 0;
                            for (int i = 0; i < n; ++i) {
                                // Encrypt then decrypt, so that the digits stay the same.
                                total += KivEndUser.doEncrypt(handle, digits);
                                total += KivEndUser.doDecrypt(handle, digits);
                            }
                            return total;
                        },
                        200_000)
                        / 2;
        double encryptJava =
                nanosPerCall(
                        n -> {
                            long total = 0;
                            for (int i = 0; i < n; ++i) {
                                total += encryptShape(handle, digits);
                                total += encryptShape(handle, digits);
                            }
                            return total;
                        },
                        200_000)
                        / 2;
        double lookup =
                nanosPerCall(
                        n -> {
                            long total = 0;
                            for (int i = 0; i < n; ++i) {
                                total += KivEndUser.getKivProductInfo(1002, path, info);
                            }
                            return total;
                        },
                        20_000);
        double lookupJava =
                nanosPerCall(
                        n -> {
                            long total = 0;
                            for (int i = 0; i < n; ++i) {
                                total += lookupShape(1002, path, info);
                            }
                            return total;
                        },
                        20_000);
        KivEndUser.exit(handle);

        System.out.printf("%-44s %10s %12s %10s%n", "call from Java", "ns/call", "Java shape", "ratio");
        System.out.printf("%-44s %10.1f %12.2f %10.0f%n", "doEncrypt (24 digits)", encrypt, encryptJava,
                encrypt / encryptJava);
        System.out.printf("%-44s %10.1f %12.2f %10.0f%n", "getKivProductInfo (one-entry file)", lookup,
                lookupJava, lookup / lookupJava);
    }
}
