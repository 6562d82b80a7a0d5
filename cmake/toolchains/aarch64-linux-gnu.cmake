# Cross build for 64-bit ARM Linux: clang and lld over Debian's cross
# sysroot (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross, which clang
# finds under /usr/aarch64-linux-gnu and /usr/lib/gcc-cross). Debian's
# g++-aarch64-linux-gnu is not used: it will not install beside
# gcc-multilib, which the 32-bit build needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LINKER_TYPE LLD)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_STRIP aarch64-linux-gnu-strip)
set(CMAKE_OBJDUMP aarch64-linux-gnu-objdump)
set(CMAKE_READELF aarch64-linux-gnu-readelf)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The suites run under qemu-aarch64 without -L: the loader and libraries are
# those of Debian's arm64 packages (libc6:arm64 and libstdc++6:arm64, which
# the arm64 JVM brings). With -L /usr/aarch64-linux-gnu, two glibc builds
# would mix and threaded programs hang.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
