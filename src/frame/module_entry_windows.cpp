// The module entry of kiveu.dll. The C runtime's start-up has run before this
// is called for process attach, so the library's constants are in place, and
// its shutdown runs after this returns for process detach.
#include <windows.h>

#include "kiveu.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    // Every reason (process and thread attach and detach) goes to the class.
    return KivDll::dllMain(module, reason, reserved);
}
