package dev.kiveu;

/**
 * The library's allocation-failure hook, reachable only in the test build of the library that
 * the allocation sweep loads.
 */
final class FailingAllocations {
    static {
        // The natives live in the library KivEndUser loads: load it first.
        try {
            Class.forName("dev.kiveu.KivEndUser", true, FailingAllocations.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private FailingAllocations() {}

    /** Makes the n-th allocation of the library from now on fail, once; 0 turns that off. */
    static native void failNth(long n);

    /** How many allocations the library asked for since {@link #failNth}. */
    static native long allocationsSinceArmed();
}
