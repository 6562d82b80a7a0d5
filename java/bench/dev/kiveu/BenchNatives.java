package dev.kiveu;

/**
 * The floors the bridge benchmark measures it against, in a small library of
 * their own (kiveu_bench_natives): native methods of the bridge's shapes that
 * do nothing, the C file lookup called with a path the caller made, and a
 * lean version of doEncrypt that works on the array in place.
 */
final class BenchNatives {
    private BenchNatives() {}

    static native int emptyEncrypt(long handle, char[] digits);

    static native int emptyLookup(int key, String path, KivProductInfo info);

    static native int emptyVersion(KivVersionInfo info);

    /** kivInst_getKivProductInfo on a NUL-terminated path, into a record of its own. */
    static native int cLookup(int key, byte[] path);

    /** doEncrypt's work through GetPrimitiveArrayCritical: no copies but a 24-byte one on the stack. */
    static native int criticalEncrypt(long handle, char[] digits);

    /** The same for doDecrypt. */
    static native int criticalDecrypt(long handle, char[] digits);
}
