# Cross build of kiveu.dll for 64-bit Windows with Debian's mingw-w64, tests
# run under Debian's 64-bit wine loader (package wine64) in a 64-bit prefix
# of their own.
set(KIV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
