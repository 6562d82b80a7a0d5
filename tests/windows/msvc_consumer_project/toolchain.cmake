# clang for Microsoft's ABI with lld-link, as a Visual Studio build links:
# KIV_MSVC_TARGET is i686-pc-windows-msvc or x86_64-pc-windows-msvc.
set(CMAKE_SYSTEM_NAME Windows)
if(KIV_MSVC_TARGET MATCHES "^x86_64")
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
    set(CMAKE_SYSTEM_PROCESSOR X86)
endif()
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${KIV_MSVC_TARGET})
set(CMAKE_LINKER lld-link)
# No SDK and no C runtime here: the compiler cannot link CMake's test program.
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_C_FLAGS_INIT "-ffreestanding -Wall -Wextra -Werror")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIV_MSVC_TARGET)
