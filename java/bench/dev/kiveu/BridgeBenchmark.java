package dev.kiveu;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * The Java bridge's cost per call, measured from Java in a warmed-up loop,
 * beside its floors in the same JVM run: a native method of the same
 * signature that does nothing (the cost of a JNI call), the C file lookup
 * called from Java with a path made beforehand, and a lean doEncrypt that
 * works on the array in place. Not a test.
 *
 * <p>Run: java -Dkiveu.library=PATH -Dkiveu.bench.natives=PATH -cp kiveu.jar:kiveu-bench.jar
 * dev.kiveu.BridgeBenchmark
 */
public final class BridgeBenchmark {
    private static volatile long sink;

    private BridgeBenchmark() {}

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

    private static void row(String what, double nanos, String floorName, double floor, String goal) {
        System.out.printf("%-36s %10.1f  %-34s %10.1f %8.2f  %s%n", what, nanos, floorName, floor, nanos / floor, goal);
    }

    public static void main(String[] args) throws IOException {
        System.load(System.getProperty("kiveu.bench.natives"));
        long[] handles = new long[1];
        if (KivEndUser.init(0, handles) != KivEndUser.KIV_OK) {
            throw new IllegalStateException("init failed");
        }
        final long handle = handles[0];
        final char[] digits = "012345678901234567890123".toCharArray();
        final String path = sampleDatabase().toString();
        final byte[] cPath = (path + "\0").getBytes(java.nio.charset.StandardCharsets.UTF_8);
        final KivProductInfo info = new KivProductInfo();
        final KivVersionInfo version = new KivVersionInfo();

        // Encrypt then decrypt, so that the digits stay the same: two calls an iteration.
        double encrypt = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += KivEndUser.doEncrypt(handle, digits) + KivEndUser.doDecrypt(handle, digits);
            }
            return total;
        }, 200_000) / 2;
        double critical = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += BenchNatives.criticalEncrypt(handle, digits) + BenchNatives.criticalDecrypt(handle, digits);
            }
            return total;
        }, 200_000) / 2;
        double emptyEncrypt = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += BenchNatives.emptyEncrypt(handle, digits);
            }
            return total;
        }, 200_000);
        double lookup = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += KivEndUser.getKivProductInfo(1002, path, info);
            }
            return total;
        }, 20_000);
        double cLookup = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += BenchNatives.cLookup(1002, cPath);
            }
            return total;
        }, 20_000);
        double emptyLookup = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += BenchNatives.emptyLookup(1002, path, info);
            }
            return total;
        }, 200_000);
        double getVersion = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += KivEndUser.getVersion(version);
            }
            return total;
        }, 50_000);
        double emptyVersion = nanosPerCall(n -> {
            long total = 0;
            for (int i = 0; i < n; ++i) {
                total += BenchNatives.emptyVersion(version);
            }
            return total;
        }, 200_000);
        KivEndUser.exit(handle);

        System.out.printf("%-36s %10s  %-34s %10s %8s  %s%n", "call from Java", "ns/call", "floor", "ns/call", "ratio",
                "goal");
        row("doEncrypt, 24 digits", encrypt, "lean in-place doEncrypt", critical, "<= 1.2");
        row("doEncrypt, 24 digits", encrypt, "empty native method", emptyEncrypt, "");
        row("getKivProductInfo, one-entry file", lookup, "C lookup from Java + empty native", cLookup + emptyLookup,
                "<= 1.1");
        row("getVersion", getVersion, "empty native method", emptyVersion, "<= 30");
    }
}
