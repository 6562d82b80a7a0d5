package dev.kiveu;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The loader's choices, against a host of the test's own: which properties
 * it reads, what it loads, where the jar's copy goes and when it is removed,
 * and which versions it refuses. Nothing here loads a library, except where
 * a test says it uses the JVM's own loading.
 */
class NativeLoaderTest {
    private static final String JAR_VERSION = "1.6.0.2";
    private static final byte[] LIBRARY_BYTES = "a library's bytes".getBytes(StandardCharsets.US_ASCII);

    @TempDir Path temp;

    /** A host that records what the loader does and answers as the test says. */
    private final class FakeHost implements NativeLoader.Host {
        final Map<String, String> properties = new HashMap<String, String>();
        final Map<String, byte[]> resources = new HashMap<String, byte[]>();
        final List<String> calls = new ArrayList<String>();
        final List<String> resourcesAsked = new ArrayList<String>();
        /** A resource whose stream fails after its first bytes, as a full disk fails a copy. */
        String failsHalfWay;
        String libraryVersion = JAR_VERSION;
        String jarVersion = JAR_VERSION;
        boolean windows;
        long now = 1_800_000_000_000L;
        UnsatisfiedLinkError loadLibraryFails = new UnsatisfiedLinkError("no kiveu in java.library.path");
        UnsatisfiedLinkError loadFails;
        /** What was at the extracted file when it was loaded: its bytes, its folder's permissions. */
        byte[] loadedBytes;
        Set<PosixFilePermission> folderPermissions;
        Path loadedFile;
        boolean versionAsked;

        FakeHost() {
            properties.put("os.name", "Linux");
            properties.put("os.arch", "amd64");
            properties.put("java.library.path", "/nowhere");
        }

        @Override
        public String property(String name) {
            return properties.get(name);
        }

        @Override
        public void load(String file) {
            calls.add("load " + file);
            final Path path = new File(file).toPath();
            if (Files.exists(path)) {
                try {
                    loadedFile = path;
                    loadedBytes = Files.readAllBytes(path);
                    folderPermissions = Files.getPosixFilePermissions(path.getParent());
                } catch (IOException | UnsupportedOperationException e) {
                    throw new AssertionError(e);
                }
            }
            if (loadFails != null) {
                throw loadFails;
            }
        }

        @Override
        public void loadLibrary(String name) {
            calls.add("loadLibrary " + name);
            if (loadLibraryFails != null) {
                throw loadLibraryFails;
            }
        }

        @Override
        public String mapLibraryName(String name) {
            return windows ? name + ".dll" : "lib" + name + ".so";
        }

        @Override
        public InputStream resource(String name) {
            resourcesAsked.add(name);
            final byte[] bytes = resources.get(name);
            if (name.equals(failsHalfWay)) {
                return new InputStream() {
                    private int given;

                    @Override
                    public int read() throws IOException {
                        if (given == 5) {
                            throw new IOException("No space left on device");
                        }
                        return bytes[given++];
                    }
                };
            }
            return bytes == null ? null : new ByteArrayInputStream(bytes);
        }

        @Override
        public String libraryVersion() {
            versionAsked = true;
            return libraryVersion;
        }

        @Override
        public String jarVersion() {
            return jarVersion;
        }

        @Override
        public boolean windows() {
            return windows;
        }

        @Override
        public long currentTimeMillis() {
            return now;
        }

        @Override
        public Path temporaryFolder() {
            return temp;
        }
    }

    /** A native in the jar with the record of its size and SHA-256 beside it. */
    private static void putNative(FakeHost host, String resource, byte[] bytes) {
        host.resources.put(resource, bytes);
        host.resources.put(resource + NativeLoader.RECORD_SUFFIX, (sha256(bytes) + " " + bytes.length + "\n")
                .getBytes(StandardCharsets.US_ASCII));
    }

    private static String sha256(byte[] bytes) {
        try {
            final StringBuilder hex = new StringBuilder();
            for (byte b : java.security.MessageDigest.getInstance("SHA-256").digest(bytes)) {
                hex.append(String.format("%02x", b & 0xFF));
            }
            return hex.toString();
        } catch (java.security.NoSuchAlgorithmException e) {
            throw new AssertionError(e);
        }
    }

    private static UnsatisfiedLinkError refused(FakeHost host) {
        return assertThrows(UnsatisfiedLinkError.class, () -> NativeLoader.load(host));
    }

    private static void assertMentions(String message, String... parts) {
        for (String part : parts) {
            assertTrue(message.contains(part), () -> "\"" + message + "\" should mention \"" + part + "\"");
        }
    }

    private List<Path> extractedFolders() throws IOException {
        final List<Path> found = new ArrayList<Path>();
        try (java.util.stream.Stream<Path> entries = Files.list(temp)) {
            entries.filter(p -> p.getFileName().toString().startsWith(NativeLoader.TEMP_PREFIX)).forEach(found::add);
        }
        return found;
    }

    @Test
    void preloadedTrueLoadsNothingAndStillChecksTheVersion() {
        for (String value : new String[] {"true", "TRUE", "True"}) {
            final FakeHost host = new FakeHost();
            host.properties.put("kiveu.preloaded", value);
            host.properties.put("kiveu.library", "/should/not/be/loaded.so");
            NativeLoader.load(host);
            assertEquals(new ArrayList<String>(), host.calls, value);
            assertTrue(host.versionAsked, value);

            host.libraryVersion = "1.6.0.1";
            assertMentions(refused(host).getMessage(), "the library the host loaded", "1.6.0.1", JAR_VERSION);
        }
    }

    @Test
    void preloadedOtherThanTrueLoadsAsUsual() {
        for (String value : new String[] {null, "false", "", "yes", "1"}) {
            final FakeHost host = new FakeHost();
            if (value != null) {
                host.properties.put("kiveu.preloaded", value);
            }
            host.loadLibraryFails = null;
            NativeLoader.load(host);
            assertEquals(List.of("loadLibrary kiveu"), host.calls, String.valueOf(value));
        }
    }

    @Test
    void aNamedLibraryIsLoadedAloneAndItsFailureKeepsTheCause() {
        final FakeHost host = new FakeHost();
        host.properties.put("kiveu.library", "/opt/kiveu/libkiveu.so");
        host.loadLibraryFails = null;
        NativeLoader.load(host);
        assertEquals(List.of("load /opt/kiveu/libkiveu.so"), host.calls, "java.library.path is not tried");

        final FakeHost failing = new FakeHost();
        failing.properties.put("kiveu.library", "/opt/kiveu/libkiveu.so");
        failing.loadFails = new UnsatisfiedLinkError("invalid ELF header");
        failing.loadLibraryFails = null;
        final UnsatisfiedLinkError error = refused(failing);
        assertSame(failing.loadFails, error.getCause());
        assertMentions(error.getMessage(), "kiveu.library=/opt/kiveu/libkiveu.so", "invalid ELF header");
        assertEquals(List.of("load /opt/kiveu/libkiveu.so"), failing.calls, "nothing else is tried then");
        assertTrue(failing.resourcesAsked.isEmpty());

        final FakeHost stale = new FakeHost();
        stale.properties.put("kiveu.library", "/opt/kiveu/libkiveu.so");
        stale.libraryVersion = "1.5.0.0";
        assertMentions(refused(stale).getMessage(), "/opt/kiveu/libkiveu.so", "1.5.0.0", JAR_VERSION);
    }

    @Test
    void anEmptyLibraryPropertyIsNotAName() {
        final FakeHost host = new FakeHost();
        host.properties.put("kiveu.library", "");
        host.loadLibraryFails = null;
        NativeLoader.load(host);
        assertEquals(List.of("loadLibrary kiveu"), host.calls);
    }

    /** The JVM's own loading, of a file that is no library: the JVM's reason is kept. */
    @Test
    void aFileThatIsNoLibraryIsRefusedWithTheJvmsReason() throws IOException {
        final Path text = Files.write(temp.resolve("libkiveu.so"), "not a library".getBytes(StandardCharsets.US_ASCII));
        final NativeLoader.Host jvm = new NativeLoader.JvmHost() {
            @Override
            public String property(String name) {
                return "kiveu.library".equals(name) ? text.toString() : super.property(name);
            }
        };
        final UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class, () -> NativeLoader.load(jvm));
        assertMentions(error.getMessage(), "kiveu.library=" + text);
        assertTrue(error.getCause() instanceof UnsatisfiedLinkError, "the JVM's own error is the cause");
        assertMentions(error.getMessage(), error.getCause().getMessage());
    }

    @Test
    void aLibraryOnTheLibraryPathOfAnotherVersionIsRefusedNamingBoth() {
        final FakeHost host = new FakeHost();
        host.loadLibraryFails = null;
        host.libraryVersion = "1.7.0.0";
        putNative(host, "dev/kiveu/native/linux-x86_64/libkiveu.so", LIBRARY_BYTES);
        final UnsatisfiedLinkError error = refused(host);
        assertMentions(error.getMessage(), "libkiveu.so on java.library.path", "version 1.7.0.0", "version " + JAR_VERSION);
        assertEquals(List.of("loadLibrary kiveu"), host.calls, "the jar's copy is not loaded beside it");

        host.libraryVersion = JAR_VERSION;
        NativeLoader.load(host);
    }

    @Test
    void theVersionIsCheckedOnlyWhenBothAreKnown() {
        final FakeHost noJarVersion = new FakeHost();
        noJarVersion.loadLibraryFails = null;
        noJarVersion.jarVersion = null;   // classes run from a folder, not the jar
        noJarVersion.libraryVersion = "9.9.9.9";
        NativeLoader.load(noJarVersion);

        final FakeHost unreadable = new FakeHost();
        unreadable.loadLibraryFails = null;
        unreadable.libraryVersion = null;  // a stale record class
        NativeLoader.load(unreadable);
    }

    @Test
    void platformsAreTheJvmsOwn() {
        final String[][] cases = {
            {"Linux", "amd64", "linux-x86_64"},
            {"Linux", "x86_64", "linux-x86_64"},
            {"linux", "AMD64", "linux-x86_64"},
            {"Linux", "i386", "linux-x86"},
            {"Linux", "i486", "linux-x86"},
            {"Linux", "i586", "linux-x86"},
            {"Linux", "i686", "linux-x86"},
            {"Linux", "x86", "linux-x86"},
            {"Windows 10", "x86", "windows-x86"},
            {"Windows Server 2019", "x86", "windows-x86"},
            {"Windows 11", "amd64", "windows-x86_64"},   // never the 32-bit DLL
            {"Windows 10", "x86_64", "windows-x86_64"},
            {"Windows 11", "AMD64", "windows-x86_64"},
            {"Windows 10", "i686", "windows-x86"},
            {"Linux", "aarch64", "linux-aarch64"},
            {"Linux", "arm64", "linux-aarch64"},
            {"linux", "AARCH64", "linux-aarch64"},
            {"Windows 10", "aarch64", null},           // no Windows ARM build
            {"Windows 11", "arm64", null},
            {"Mac OS X", "aarch64", null},
            {"Linux", "arm", null},                   // 32-bit ARM
            {"Linux", "aarch32", null},
            {"Linux", "armv7l", null},
            {"Linux", "aarch64_be", null},
            {"Linux", "i786", null},
            {"Linux", "x86_32", null},
            {"Linux", "ppc64le", null},
            {"Mac OS X", "x86_64", null},
            {"SunOS", "x86", null},
            {"FreeBSD", "amd64", null},
            {null, null, null},
            {"", "", null},
        };
        for (String[] c : cases) {
            assertEquals(c[2], NativeLoader.platform(c[0], c[1]), c[0] + " / " + c[1]);
        }
    }

    @Test
    void theJarsCopyIsLoadedFromAPrivateFolderThatIsGoneAfterwards() throws IOException {
        final FakeHost host = new FakeHost();
        putNative(host, "dev/kiveu/native/linux-x86_64/libkiveu.so", LIBRARY_BYTES);
        NativeLoader.load(host);

        assertEquals(List.of("dev/kiveu/native/linux-x86_64/libkiveu.so",
                "dev/kiveu/native/linux-x86_64/libkiveu.so" + NativeLoader.RECORD_SUFFIX), host.resourcesAsked);
        assertEquals(2, host.calls.size(), host.calls.toString());
        assertEquals("loadLibrary kiveu", host.calls.get(0));
        assertEquals("load " + host.loadedFile, host.calls.get(1));
        assertArrayEquals(LIBRARY_BYTES, host.loadedBytes, "the copy is the jar's bytes");
        assertEquals("libkiveu.so", host.loadedFile.getFileName().toString());
        final Path folder = host.loadedFile.getParent();
        assertEquals(temp, folder.getParent());
        assertTrue(folder.getFileName().toString().startsWith(NativeLoader.TEMP_PREFIX));
        assertEquals(PosixFilePermissions.fromString("rwx------"), host.folderPermissions, "this user's only");
        assertFalse(Files.exists(folder), "the folder is removed once the library is loaded");
        assertEquals(new ArrayList<Path>(), extractedFolders());
        assertTrue(host.versionAsked);

        final Path first = host.loadedFile;
        NativeLoader.load(host);
        assertNotEquals(first.getParent(), host.loadedFile.getParent(), "every load has a folder of its own");
    }

    @Test
    void eachPlatformAsksForItsOwnResource() {
        final String[][] cases = {
            {"Linux", "amd64", "false", "dev/kiveu/native/linux-x86_64/libkiveu.so"},
            {"Linux", "i686", "false", "dev/kiveu/native/linux-x86/libkiveu.so"},
            {"Linux", "aarch64", "false", "dev/kiveu/native/linux-aarch64/libkiveu.so"},
            {"Windows 10", "x86", "true", "dev/kiveu/native/windows-x86/kiveu.dll"},
            {"Windows 11", "amd64", "true", "dev/kiveu/native/windows-x86_64/kiveu.dll"},
        };
        for (String[] c : cases) {
            final FakeHost host = new FakeHost();
            host.properties.put("os.name", c[0]);
            host.properties.put("os.arch", c[1]);
            host.windows = Boolean.parseBoolean(c[2]);
            final UnsatisfiedLinkError error = refused(host);
            assertEquals(List.of(c[3]), host.resourcesAsked);
            assertMentions(error.getMessage(), c[3] + ": not in the jar", "os.name=" + c[0], "os.arch=" + c[1],
                    "no kiveu in java.library.path", "java.library.path=/nowhere");
        }
    }

    @Test
    void aPlatformTheJarLacksNamesWhatWasTried() {
        final FakeHost host = new FakeHost();
        host.properties.put("os.name", "Windows 11");
        host.properties.put("os.arch", "aarch64");
        host.windows = true;
        putNative(host, "dev/kiveu/native/windows-x86/kiveu.dll", LIBRARY_BYTES);
        putNative(host, "dev/kiveu/native/windows-x86_64/kiveu.dll", LIBRARY_BYTES);
        final UnsatisfiedLinkError error = refused(host);
        assertTrue(host.resourcesAsked.isEmpty(), "an ARM JVM is handed neither x86 DLL");
        assertEquals(List.of("loadLibrary kiveu"), host.calls);
        assertMentions(error.getMessage(), "kiveu.dll", "os.name=Windows 11", "os.arch=aarch64",
                "the jar has none for this platform");
    }

    @Test
    void aCopyCutShortOrAlteredOrUnrecordedIsNeverLoaded() throws IOException {
        final String resource = "dev/kiveu/native/linux-x86_64/libkiveu.so";
        final byte[] altered = LIBRARY_BYTES.clone();
        altered[3] ^= 1;
        final String[][] cases = {
            // what the jar holds, what it records, what the refusal says
            {"cut", new String(LIBRARY_BYTES, 0, 10, StandardCharsets.US_ASCII), "whole",
                "the copy is not what the jar recorded"},
            {"altered", new String(altered, StandardCharsets.US_ASCII), "whole",
                "the copy is not what the jar recorded"},
            {"unrecorded", new String(LIBRARY_BYTES, StandardCharsets.US_ASCII), "none",
                "the jar records no size and SHA-256 of it"},
        };
        for (String[] c : cases) {
            final FakeHost host = new FakeHost();
            putNative(host, resource, LIBRARY_BYTES);
            host.resources.put(resource, c[1].getBytes(StandardCharsets.US_ASCII));
            if (c[2].equals("none")) {
                host.resources.remove(resource + NativeLoader.RECORD_SUFFIX);
            }
            final UnsatisfiedLinkError error = refused(host);
            assertEquals(List.of("loadLibrary kiveu"), host.calls, c[0] + ": never loaded");
            assertMentions(error.getMessage(), resource, c[3]);
            assertEquals(new ArrayList<Path>(), extractedFolders(), c[0] + ": no folder left");
        }
    }

    @Test
    void aCopyThatFailsHalfWayLeavesNoFolder() throws IOException {
        final FakeHost host = new FakeHost();
        putNative(host, "dev/kiveu/native/linux-x86_64/libkiveu.so", LIBRARY_BYTES);
        host.failsHalfWay = "dev/kiveu/native/linux-x86_64/libkiveu.so";
        final UnsatisfiedLinkError error = refused(host);
        assertMentions(error.getMessage(), "cannot copy it to a temporary file", "No space left on device");
        assertTrue(error.getCause() instanceof IOException);
        assertEquals(List.of("loadLibrary kiveu"), host.calls);
        assertEquals(new ArrayList<Path>(), extractedFolders(), "the cut copy and its folder are gone");
    }

    @Test
    void aCopyThatDoesNotLoadKeepsTheCauseAndLeavesNoFolder() throws IOException {
        final FakeHost host = new FakeHost();
        putNative(host, "dev/kiveu/native/linux-x86_64/libkiveu.so", LIBRARY_BYTES);
        host.loadFails = new UnsatisfiedLinkError("file too short");
        final UnsatisfiedLinkError error = refused(host);
        assertSame(host.loadFails, error.getCause());
        assertMentions(error.getMessage(), "dev/kiveu/native/linux-x86_64/libkiveu.so", "file too short");
        assertEquals(new ArrayList<Path>(), extractedFolders());
    }

    @Test
    void aCopyThatCannotBeWrittenIsRefusedWithItsReason() throws IOException {
        final FakeHost host = new FakeHost();
        putNative(host, "dev/kiveu/native/linux-x86_64/libkiveu.so", LIBRARY_BYTES);
        Files.delete(temp);  // no temporary folder to copy into
        final UnsatisfiedLinkError error = refused(host);
        assertMentions(error.getMessage(), "cannot copy it to a temporary file");
        assertTrue(error.getCause() instanceof IOException);
        assertNull(host.loadedFile);
        Files.createDirectories(temp);
    }

    private Path leftover(String name, long modified) throws IOException {
        final Path folder = Files.createDirectory(temp.resolve(name));
        Files.write(folder.resolve("kiveu.dll"), LIBRARY_BYTES);
        assertTrue(folder.toFile().setLastModified(modified));
        return folder;
    }

    /** On Windows a loaded DLL stays; the next JVM removes what is old enough, and nothing younger. */
    @Test
    void windowsLeftoversAreRemovedOnlyWhenOlderThanTenMinutes() throws IOException {
        final long now = 1_800_000_000_000L;
        final long tenMinutes = 10L * 60 * 1000;
        final Path old = leftover("kiveu-native-old", now - tenMinutes - 1000);
        final Path exactlyTen = leftover("kiveu-native-ten", now - tenMinutes);
        final Path fresh = leftover("kiveu-native-fresh", now - tenMinutes + 1000);
        final Path justMade = leftover("kiveu-native-now", now);
        final Path other = leftover("other-old", now - 100 * tenMinutes);

        final FakeHost host = new FakeHost();
        host.properties.put("os.name", "Windows 10");
        host.properties.put("os.arch", "x86");
        host.windows = true;
        host.now = now;
        putNative(host, "dev/kiveu/native/windows-x86/kiveu.dll", LIBRARY_BYTES);
        NativeLoader.load(host);

        assertFalse(Files.exists(old));
        assertFalse(Files.exists(exactlyTen));
        assertTrue(Files.exists(fresh.resolve("kiveu.dll")), "another JVM's fresh folder is never removed");
        assertTrue(Files.exists(justMade.resolve("kiveu.dll")));
        assertTrue(Files.exists(other.resolve("kiveu.dll")), "only the loader's own folders");
    }
}
