// The allocation-failure hook for Java tests, compiled only into the test
// build of the library that the allocation sweep loads.
#include "dev_kiveu_FailingAllocations.h"
#include "common/fault_injection.hpp"

JNIEXPORT void JNICALL Java_dev_kiveu_FailingAllocations_failNth(JNIEnv* /*env*/, jclass /*type*/, jlong n) {
    kiv::fault_injection::failNthAllocation(static_cast<std::uint64_t>(n));
}

JNIEXPORT jlong JNICALL Java_dev_kiveu_FailingAllocations_allocationsSinceArmed(JNIEnv* /*env*/, jclass /*type*/) {
    return static_cast<jlong>(kiv::fault_injection::allocationsSinceArmed());
}
