// kiv_init and kiv_exit: creating and destroying handles.
#include <new>

#include "kiveu.h"
#include "common/allocation.hpp"

extern "C" KIV_EXPORT KivResult KIV_CALL kiv_init(int32_t /*reserved*/, KivHandle* handleOut) {
    if (handleOut == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    // From the library's one allocator, like every other block it takes.
    void* block = kiv::allocateBlock(sizeof(KivDll));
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
