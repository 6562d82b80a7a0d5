// kiv_init and kiv_exit: creating and destroying handles.
#include <cstdint>
#include <new>

#include "common/allocation.hpp"
#include "kiveu.h"

extern "C" KIV_EXPORT KivResult KIV_CALL kiv_init(int32_t /*reserved*/, KivHandle* handleOut) {
    if (handleOut == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    // From the library's one allocator, like every other block it takes.
    void* block = kiv::allocateBlock(sizeof(KivDll));
    // Java callers keep a handle in a long of which a 32-bit JVM keeps the
    // low half, and a long whose low 32 bits are zero is no handle there: a
    // block at such an address is traded for another (the first is still
    // held, so the second lies elsewhere).
    // GCOVR_EXCL_START: no test can choose the address the allocator returns
    if (block != nullptr && (reinterpret_cast<std::uintptr_t>(block) & 0xFFFFFFFFU) == 0) {
        void* other = kiv::allocateBlock(sizeof(KivDll));
        kiv::releaseBlock(block, sizeof(KivDll));
        block = other;
    }
    // GCOVR_EXCL_STOP
    if (block == nullptr) {
        return KIV_ERR_NO_MEMORY;
    }
    KivDll* handle = ::new (block) KivDll();
    *handleOut = handle;
    return KIV_OK;
}

extern "C" KIV_EXPORT KivResult KIV_CALL kiv_exit(KivHandle handle) {
    if (handle == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    handle->~KivDll();
    kiv::releaseBlock(handle, sizeof(KivDll));
    return KIV_OK;
}
