package dev.kiveu;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/** Finds and loads the native library in the order KivEndUser documents. */
final class NativeLoader {
    static final String NAME = "kiveu";
    static final String NATIVE_FOLDER = "dev/kiveu/native/";
    static final String TEMP_PREFIX = "kiveu-native-";
    /** Beside each native: "SHA-256-IN-HEX SIZE", recorded when the jar was made. */
    static final String RECORD_SUFFIX = ".sha256";
    static final long LEFTOVER_AGE_MILLIS = 10L * 60 * 1000;

    /**
     * What loading asks of the JVM and the system. The JVM's own is {@link JvmHost};
     * the tests give the loader one of their own, with a clock they set.
     */
    interface Host {
        String property(String name);

        /** System.load: throws UnsatisfiedLinkError when the file is no loadable library. */
        void load(String file);

        /** System.loadLibrary. */
        void loadLibrary(String name);

        String mapLibraryName(String name);

        /** The jar's resource of that name, or null. */
        InputStream resource(String name);

        /** The loaded library's fileVersion as "a.b.c.d", or null when it cannot be read. */
        String libraryVersion();

        /** The jar's Implementation-Version, or null when the classes carry none. */
        String jarVersion();

        /** Whether a loaded library's file cannot be removed (Windows). */
        boolean windows();

        long currentTimeMillis();

        Path temporaryFolder();
    }

    private NativeLoader() {}

    static void load() {
        load(new JvmHost());
    }

    static void load(Host host) {
        if (Boolean.parseBoolean(host.property(KivEndUser.PRELOADED_PROPERTY))) {
            checkVersion(host, "the library the host loaded");
            return;
        }
        final String file = host.property(KivEndUser.LIBRARY_PROPERTY);
        if (file != null && !file.isEmpty()) {
            try {
                host.load(file);
            } catch (UnsatisfiedLinkError cause) {
                throw failure(host, KivEndUser.LIBRARY_PROPERTY + "=" + file + ": " + cause.getMessage(), cause);
            }
            checkVersion(host, file);
            return;
        }
        final String mapped = host.mapLibraryName(NAME);
        final List<String> tried = new ArrayList<String>();
        try {
            host.loadLibrary(NAME);
        } catch (UnsatisfiedLinkError cause) {
            tried.add(mapped + " on java.library.path=" + host.property("java.library.path") + " ("
                    + cause.getMessage() + ")");
        }
        if (tried.isEmpty()) {
            checkVersion(host, mapped + " on java.library.path");
            return;
        }
        final String platform = platform(host.property("os.name"), host.property("os.arch"));
        if (platform == null) {
            tried.add("the jar's copy: the jar has none for this platform");
            throw failure(host, String.join("; ", tried), null);
        }
        final String resource = resourceName(platform, mapped);
        final InputStream in = host.resource(resource);
        if (in == null) {
            tried.add("the jar's copy " + resource + ": not in the jar");
            throw failure(host, String.join("; ", tried), null);
        }
        final String record;
        try {
            record = recordOf(host, resource);
        } catch (IOException cause) {
            closeQuietly(in);
            tried.add("the jar's copy " + resource + ": cannot read its record " + resource + RECORD_SUFFIX + " ("
                    + cause + ")");
            throw failure(host, String.join("; ", tried), cause);
        }
        if (record == null) {
            closeQuietly(in);
            tried.add("the jar's copy " + resource + ": the jar records no size and SHA-256 of it ("
                    + resource + RECORD_SUFFIX + ")");
            throw failure(host, String.join("; ", tried), null);
        }
        final Path extracted;
        try {
            extracted = extract(host, in, mapped);
        } catch (IOException cause) {
            tried.add("the jar's copy " + resource + ": cannot copy it to a temporary file (" + cause + ")");
            throw failure(host, String.join("; ", tried), cause);
        }
        // A copy cut short or altered is never loaded: loading a cut library
        // can bring the JVM down instead of failing.
        final String found;
        try {
            found = recordOfFile(extracted);
        } catch (IOException cause) {
            forget(extracted);
            tried.add("the jar's copy " + resource + ": cannot read the copy back (" + cause + ")");
            throw failure(host, String.join("; ", tried), cause);
        }
        if (!found.equals(record)) {
            forget(extracted);
            tried.add("the jar's copy " + resource + ": the copy is not what the jar recorded (SHA-256 and size "
                    + found + ", recorded " + record + ")");
            throw failure(host, String.join("; ", tried), null);
        }
        try {
            host.load(extracted.toString());
        } catch (UnsatisfiedLinkError cause) {
            tried.add("the jar's copy " + resource + " (" + cause.getMessage() + ")");
            throw failure(host, String.join("; ", tried), cause);
        } finally {
            forget(extracted);
        }
        checkVersion(host, "the jar's copy " + resource);
    }

    /**
     * The jar's folder name for a JVM's os.name and os.arch, or null when it carries
     * none. A 64-bit JVM is never given a 32-bit library, nor the other way round, and only
     * a Linux JVM on 64-bit ARM is given the ARM one.
     */
    static String platform(String osName, String osArch) {
        final String os = osName == null ? "" : osName.toLowerCase(Locale.ROOT);
        final String arch = osArch == null ? "" : osArch.toLowerCase(Locale.ROOT);
        final boolean x86 = arch.equals("x86") || arch.matches("i[3-6]86");
        final boolean x8664 = arch.equals("amd64") || arch.equals("x86_64");
        final boolean arm64 = arch.equals("aarch64") || arch.equals("arm64");
        if (os.startsWith("linux")) {
            return x8664 ? "linux-x86_64" : x86 ? "linux-x86" : arm64 ? "linux-aarch64" : null;
        }
        if (os.startsWith("windows")) {
            return x8664 ? "windows-x86_64" : x86 ? "windows-x86" : null;
        }
        return null;
    }

    /** Where the jar keeps its copy of the library for a platform. */
    static String resourceName(String platform, String mappedName) {
        return NATIVE_FOLDER + platform + "/" + mappedName;
    }

    /**
     * Copies the library into a folder of its own (only this user may read
     * it, and its name is unique), so that JVMs loading at the same time
     * never share a file.
     */
    private static Path extract(Host host, InputStream in, String fileName) throws IOException {
        try {
            if (host.windows()) {
                removeLeftovers(host.temporaryFolder(), host.currentTimeMillis());
            }
            final Path folder = Files.createTempDirectory(host.temporaryFolder(), TEMP_PREFIX);
            final Path file = folder.resolve(fileName);
            try {
                Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
            } catch (IOException | RuntimeException failed) {
                // A copy cut short (a full disk) is removed with its folder.
                Files.deleteIfExists(file);
                Files.deleteIfExists(folder);
                throw failed;
            }
            return file;
        } finally {
            in.close();
        }
    }

    private static void closeQuietly(InputStream in) {
        try {
            in.close();
        } catch (IOException ignored) {
            // Only the jar's stream: nothing was written through it.
        }
    }

    /** The jar's record of a native, trimmed, or null when it has none. */
    private static String recordOf(Host host, String resource) throws IOException {
        final InputStream in = host.resource(resource + RECORD_SUFFIX);
        if (in == null) {
            return null;
        }
        try {
            final byte[] bytes = new byte[200];
            int length = 0;
            for (int got; length < bytes.length && (got = in.read(bytes, length, bytes.length - length)) > 0; ) {
                length += got;
            }
            return new String(bytes, 0, length, "US-ASCII").trim();
        } finally {
            in.close();
        }
    }

    /** A file's SHA-256 in lower-case hex and its size, as the jar records them. */
    static String recordOfFile(Path file) throws IOException {
        final MessageDigest digest;
        try {
            digest = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException every) {
            throw new IOException("this JVM has no SHA-256", every);
        }
        long size = 0;
        final InputStream in = Files.newInputStream(file);
        try {
            final byte[] buffer = new byte[65536];
            for (int got; (got = in.read(buffer)) > 0; ) {
                digest.update(buffer, 0, got);
                size += got;
            }
        } finally {
            in.close();
        }
        final StringBuilder text = new StringBuilder();
        for (byte b : digest.digest()) {
            text.append(String.format("%02x", b & 0xFF));
        }
        return text.append(' ').append(size).toString();
    }

    /**
     * A loaded library needs no file on POSIX: it is removed at once. A
     * loaded DLL cannot be removed; it is left for the end of the JVM, and
     * what earlier runs left is removed by the next one.
     */
    private static void forget(Path file) {
        final File library = file.toFile();
        final File folder = file.getParent().toFile();
        if (!(library.delete() && folder.delete())) {
            folder.deleteOnExit();
            library.deleteOnExit();
        }
    }

    /**
     * What earlier JVMs left in {@code temp} on Windows: only folders older
     * than ten minutes at {@code now}, so that a JVM never removes what
     * another has just extracted and not yet loaded.
     */
    static void removeLeftovers(Path temp, long now) {
        final long old = now - LEFTOVER_AGE_MILLIS;
        try (DirectoryStream<Path> folders = Files.newDirectoryStream(temp, TEMP_PREFIX + "*")) {
            for (Path folder : folders) {
                if (folder.toFile().lastModified() > old) {
                    continue;
                }
                final File[] files = folder.toFile().listFiles();
                if (files != null) {
                    for (File file : files) {
                        file.delete();  // fails for a DLL another JVM has loaded: it stays
                    }
                }
                folder.toFile().delete();
            }
        } catch (IOException | SecurityException ignored) {
            // Leftovers are only clutter.
        }
    }

    /** Refuses a library whose version is not the jar's (when the jar names one). */
    private static void checkVersion(Host host, String where) {
        final String expected = host.jarVersion();
        if (expected == null) {
            return;
        }
        final String found = host.libraryVersion();
        if (found == null) {
            return;
        }
        if (!found.equals(expected)) {
            throw new UnsatisfiedLinkError("the " + NAME + " library loaded from " + where + " is version " + found
                    + ", but this kiveu jar is version " + expected + ": use the library of the jar's version");
        }
    }

    private static UnsatisfiedLinkError failure(Host host, String tried, Throwable cause) {
        final UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load the " + NAME + " library ("
                + host.mapLibraryName(NAME) + ") for os.name=" + host.property("os.name") + ", os.arch="
                + host.property("os.arch") + "; tried: " + tried);
        if (cause != null) {
            error.initCause(cause);
        }
        return error;
    }

    /** The running JVM. */
    static class JvmHost implements Host {
        @Override
        public String property(String name) {
            return System.getProperty(name);
        }

        @Override
        public void load(String file) {
            System.load(file);
        }

        @Override
        public void loadLibrary(String name) {
            System.loadLibrary(name);
        }

        @Override
        public String mapLibraryName(String name) {
            return System.mapLibraryName(name);
        }

        @Override
        public InputStream resource(String name) {
            final ClassLoader loader = NativeLoader.class.getClassLoader();
            return loader == null ? null : loader.getResourceAsStream(name);
        }

        @Override
        public String libraryVersion() {
            final KivVersionInfo info = new KivVersionInfo();
            try {
                KivEndUser.getVersion(info);
            } catch (LinkageError staleClass) {
                // A KivVersionInfo without some field: the fields before it are set.
            }
            if (info.fileVersion == null || info.fileVersion.length != 4) {
                return null;
            }
            return info.fileVersion[0] + "." + info.fileVersion[1] + "." + info.fileVersion[2] + "."
                    + info.fileVersion[3];
        }

        @Override
        public String jarVersion() {
            final Package pkg = NativeLoader.class.getPackage();
            return pkg == null ? null : pkg.getImplementationVersion();
        }

        @Override
        public boolean windows() {
            return File.separatorChar == '\\';
        }

        @Override
        public long currentTimeMillis() {
            return System.currentTimeMillis();
        }

        @Override
        public Path temporaryFolder() {
            return Paths.get(System.getProperty("java.io.tmpdir"));
        }
    }
}
