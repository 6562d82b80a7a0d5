package dev.kiveu;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.function.IntSupplier;
import org.junit.jupiter.api.Test;

/**
 * Each bridge method that allocates, run with its first, second, ... allocation failing until it
 * runs through: every failing run returns 17 and leaves the caller's array as it was. The cipher
 * works on the stack and allocates nothing.
 */
class AllocationSweepTest {
    private interface Check {
        void run();
    }

    /** Returns how many runs reached the failure. */
    private static long sweep(IntSupplier operation, Check untouched) {
        for (long n = 1; n <= 64; ++n) {
            FailingAllocations.failNth(n);
            int result = operation.getAsInt();
            boolean reached = FailingAllocations.allocationsSinceArmed() >= n;
            FailingAllocations.failNth(0);
            if (!reached) {
                assertEquals(KivEndUser.KIV_OK, result, "run " + n + " reached no failure");
                return n - 1;
            }
            assertEquals(KivEndUser.KIV_ERR_NO_MEMORY, result, "allocation " + n + " failed");
            untouched.run();
        }
        fail("the operation never ran through");
        return -1;
    }

    @Test
    void cipherAllocatesNothing() {
        for (boolean encrypt : new boolean[] {true, false}) {
            char[] digits = "0123456789".toCharArray();
            char[] before = digits.clone();
            long failing =
                    sweep(
                            () ->
                                    encrypt
                                            ? KivEndUser.doEncrypt(0, digits)
                                            : KivEndUser.doDecrypt(0, digits),
                            () -> assertArrayEquals(before, digits));
            assertEquals(0, failing, "the cipher allocates");
        }
    }

    @Test
    void handleCreation() {
        long[] handle = {0x5A5A5A5AL};
        long failing =
                sweep(
                        () -> KivEndUser.init(0, handle),
                        () -> assertEquals(0x5A5A5A5AL, handle[0]));
        assertEquals(1, failing);
        assertEquals(KivEndUser.KIV_OK, KivEndUser.exit(handle[0]));
    }
}
