// kiv_init and kiv_exit: creating and destroying handles.
#include <new>

#include "kiveu.h"

extern "C" KIV_EXPORT KivResult KIV_CALL kiv_init(int32_t /*reserved*/, KivHandle* handleOut) {
    if (handleOut == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    KivDll* handle = new (std::nothrow) KivDll();
    if (handle == nullptr) {
        return KIV_ERR_NO_MEMORY;
    }
    *handleOut = handle;
    return KIV_OK;
}

extern "C" KIV_EXPORT KivResult KIV_CALL kiv_exit(KivHandle handle) {
    if (handle == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    delete handle;
    return KIV_OK;
}
