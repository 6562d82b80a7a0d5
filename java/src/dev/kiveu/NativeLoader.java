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
    private static final String NAME = "kiveu";
    private static final String NATIVE_FOLDER = "dev/kiveu/native/";
    private static final String TEMP_PREFIX = "kiveu-native-";
    private static final long LEFTOVER_AGE_MILLIS = 10L * 60 * 1000;

    private NativeLoader() {}

    static void load() {
        if (Boolean.getBoolean(KivEndUser.PRELOADED_PROPERTY)) {
            checkVersion("the library the host loaded");
            return;
        }
        final String file = System.getProperty(KivEndUser.LIBRARY_PROPERTY);
        if (file != null && !file.isEmpty()) {
            try {
                System.load(file);
            } catch (UnsatisfiedLinkError cause) {
                throw failure(KivEndUser.LIBRARY_PROPERTY + "=" + file + ": " + cause.getMessage(), cause);
            }
            checkVersion(file);
            return;
        }
        final List<String> tried = new ArrayList<String>();
        try {
            System.loadLibrary(NAME);
            checkVersion(System.mapLibraryName(NAME) + " on java.library.path");
            return;
        } catch (UnsatisfiedLinkError cause) {
            tried.add(System.mapLibraryName(NAME) + " on java.library.path="
                    + System.getProperty("java.library.path") + " (" + cause.getMessage() + ")");
        }
        final String platform = platform();
        if (platform == null) {
            tried.add("the jar's copy: the jar has none for this platform");
            throw failure(String.join("; ", tried), null);
        }
        final String resource = NATIVE_FOLDER + platform + "/" + System.mapLibraryName(NAME);
        final InputStream in = NativeLoader.class.getClassLoader() == null
                ? null : NativeLoader.class.getClassLoader().getResourceAsStream(resource);
        if (in == null) {
            tried.add("the jar's copy " + resource + ": not in the jar");
            throw failure(String.join("; ", tried), null);
        }
        final Path extracted;
        try {
            extracted = extract(in, System.mapLibraryName(NAME));
        } catch (IOException cause) {
            tried.add("the jar's copy " + resource + ": cannot copy it to a temporary file (" + cause + ")");
            throw failure(String.join("; ", tried), null);
        }
        try {
            System.load(extracted.toString());
        } catch (UnsatisfiedLinkError cause) {
            tried.add("the jar's copy " + resource + " (" + cause.getMessage() + ")");
            throw failure(String.join("; ", tried), cause);
        } finally {
            forget(extracted);
        }
        checkVersion("the jar's copy " + resource);
    }

    /** The jar's folder name for this JVM's platform, or null when it carries none. */
    static String platform() {
        final String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        final String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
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

    /**
     * Copies the library into a folder of its own (only this user may read
     * it, and its name is unique), so that JVMs loading at the same time
     * never share a file.
     */
    private static Path extract(InputStream in, String fileName) throws IOException {
        removeLeftovers();
        final Path folder = Files.createTempDirectory(TEMP_PREFIX);
        final Path file = folder.resolve(fileName);
        try {
            Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
        } finally {
            in.close();
        }
        return file;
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
     * Only on Windows, where a loaded DLL outlives the JVM's deletes; only
     * folders older than ten minutes, so that a JVM never removes what
     * another has just extracted and not yet loaded.
     */
    private static void removeLeftovers() {
        if (File.separatorChar != '\\') {
            return;
        }
        final Path temp = Paths.get(System.getProperty("java.io.tmpdir"));
        final long old = System.currentTimeMillis() - LEFTOVER_AGE_MILLIS;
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
    private static void checkVersion(String where) {
        final Package pkg = NativeLoader.class.getPackage();
        final String expected = pkg == null ? null : pkg.getImplementationVersion();
        if (expected == null) {
            return;
        }
        final KivVersionInfo info = new KivVersionInfo();
        try {
            KivEndUser.getVersion(info);
        } catch (LinkageError staleClass) {
            // A KivVersionInfo without some field: the fields before it are set.
        }
        if (info.fileVersion == null || info.fileVersion.length != 4) {
            return;
        }
        final String found = info.fileVersion[0] + "." + info.fileVersion[1] + "." + info.fileVersion[2] + "."
                + info.fileVersion[3];
        if (!found.equals(expected)) {
            throw new UnsatisfiedLinkError("the " + NAME + " library loaded from " + where + " is version " + found
                    + ", but this kiveu jar is version " + expected + ": use the library of the jar's version");
        }
    }

    private static UnsatisfiedLinkError failure(String tried, Throwable cause) {
        final UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load the " + NAME + " library ("
                + System.mapLibraryName(NAME) + ") for os.name=" + System.getProperty("os.name") + ", os.arch="
                + System.getProperty("os.arch") + "; tried: " + tried);
        if (cause != null) {
            error.initCause(cause);
        }
        return error;
    }
}
