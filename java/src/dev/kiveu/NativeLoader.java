package dev.kiveu;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/** Finds and loads the native library in the order KivEndUser documents. */
final class NativeLoader {
    static final String NAME = "kiveu";
    static final String NATIVE_FOLDER = "dev/kiveu/native/";
    static final String TEMP_PREFIX = "kiveu-native-";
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
        final Path extracted;
        try {
            extracted = extract(host, in, mapped);
        } catch (IOException cause) {
            tried.add("the jar's copy " + resource + ": cannot copy it to a temporary file (" + cause + ")");
            throw failure(host, String.join("; ", tried), cause);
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
     * none. A 64-bit JVM is never given a 32-bit library, nor the other way round.
     */
    static String platform(String osName, String osArch) {
        final String os = osName == null ? "" : osName.toLowerCase(Locale.ROOT);
        final String arch = osArch == null ? "" : osArch.toLowerCase(Locale.ROOT);
        final boolean x86 = arch.equals("x86") || arch.matches("i[3-6]86");
        final boolean x8664 = arch.equals("amd64") || arch.equals("x86_64");
        if (os.startsWith("linux")) {
            return x8664 ? "linux-x86_64" : x86 ? "linux-x86" : null;
        }
        if (os.startsWith("windows") && x86) {
            return "windows-x86";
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
            Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
            return file;
        } finally {
            in.close();
        }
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
