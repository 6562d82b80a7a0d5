// The exported class whose instances serve as handles. It holds nothing.
#include "kiveu.h"

KivDll::KivDll() noexcept = default;

KivDll& KivDll::operator=(const KivDll& /*other*/) noexcept {
    return *this;
}

int32_t KIV_CALL KivDll::dllMain(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) noexcept {
    return 1;
}
