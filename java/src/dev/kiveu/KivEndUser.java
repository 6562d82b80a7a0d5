package dev.kiveu;

/**
 * The kiveu library for Java installers: product information from a SIF
 * database, the library's version record and the digit cipher.
 *
 * <p>Every method returns the library's result code: 0 on success, otherwise
 * one of the codes below. The native library is loaded once, when this class
 * is first used, from the first of these that applies:
 * <ol>
 *   <li>nothing, when the system property {@code kiveu.preloaded} is
 *       {@code true} (a host that loaded the library itself);
 *   <li>the file named by the system property {@code kiveu.library}, when it
 *       is set (nothing else is tried then);
 *   <li>{@code kiveu} from {@code java.library.path};
 *   <li>the jar's own copy for this {@code os.name} and {@code os.arch}
 *       ({@code dev/kiveu/native/linux-x86_64}, {@code linux-x86},
 *       {@code linux-aarch64}, {@code windows-x86}, {@code windows-x86_64}:
 *       the all-platform jar carries all five), copied to a private
 *       temporary folder first.
 * </ol>
 * A library of another version than the jar's is refused.
 */
public final class KivEndUser {
    public static final int KIV_OK = 0;
    public static final int KIV_ERR_BUFFER = 4;
    public static final int KIV_ERR_OPEN = 12;
    public static final int KIV_ERR_READ = 13;
    public static final int KIV_ERR_MAGIC = 14;
    public static final int KIV_ERR_VERSION = 15;
    public static final int KIV_ERR_NOT_FOUND = 16;
    public static final int KIV_ERR_NO_MEMORY = 17;
    public static final int KIV_ERR_BAD_ARGUMENT = 18;

    /** The system property that names the library file to load. */
    public static final String LIBRARY_PROPERTY = "kiveu.library";

    /** The system property a host sets to {@code true} when it has loaded the library itself. */
    public static final String PRELOADED_PROPERTY = "kiveu.preloaded";

    private static final String LIBRARY_NAME = "kiveu";

    static {
        NativeLoader.load();
    }

    private KivEndUser() {}

    /**
     * The name of a result code, as the C library's {@code kiv_result_name} gives it:
     * {@code "KIV_OK"}, {@code "KIV_ERR_NOT_FOUND"} and so on, the names of the constants above;
     * {@code "unknown result code"} for any other value. Never null.
     */
    public static String resultName(int result) {
        switch (result) {
            case KIV_OK: return "KIV_OK";
            case KIV_ERR_BUFFER: return "KIV_ERR_BUFFER";
            case KIV_ERR_OPEN: return "KIV_ERR_OPEN";
            case KIV_ERR_READ: return "KIV_ERR_READ";
            case KIV_ERR_MAGIC: return "KIV_ERR_MAGIC";
            case KIV_ERR_VERSION: return "KIV_ERR_VERSION";
            case KIV_ERR_NOT_FOUND: return "KIV_ERR_NOT_FOUND";
            case KIV_ERR_NO_MEMORY: return "KIV_ERR_NO_MEMORY";
            case KIV_ERR_BAD_ARGUMENT: return "KIV_ERR_BAD_ARGUMENT";
            default: return "unknown result code";
        }
    }

    /**
     * Creates a handle and stores it in {@code handle[0]}.
     *
     * @param reserved ignored
     * @param handle an array of at least one element
     * @return 0; 17 when no handle can be allocated; 18 for a null or empty array
     */
    public static native int init(int reserved, long[] handle);

    /**
     * Destroys a handle made by {@link #init}.
     *
     * @return 0, or 18 for a zero handle
     */
    public static native int exit(long handle);

    /**
     * Encrypts up to 24 decimal digits in place. A rejected array is left exactly as it was.
     *
     * @return 0; 18 when the array is null, longer than 24, or holds a char other than '0'-'9';
     *     17 when the library runs out of memory
     */
    public static native int doEncrypt(long handle, char[] digits);

    /** Decrypts what {@link #doEncrypt} made, with the same results. */
    public static native int doDecrypt(long handle, char[] digits);

    /**
     * Fills {@code info} with the library's version record.
     *
     * @return 0, or 18 for a null object
     */
    public static native int getVersion(KivVersionInfo info);

    /**
     * Looks {@code installerScenarioKey} up in the SIF file at {@code path} and assigns the
     * record of the first entry carrying it to {@code info}. After a failed lookup the fields
     * hold the record's defaults.
     *
     * @return 0; 12 for a null path or a file that cannot be opened; 4, 13, 14, 15, 16 or 17
     *     as the library's file lookup; 18 for a null object
     */
    public static native int getKivProductInfo(int installerScenarioKey, String path, KivProductInfo info);
}
