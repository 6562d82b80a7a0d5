# Installs the build into a scratch prefix, checks what is there, and builds
# and runs a small C consumer against it twice: through find_package and
# through pkg-config.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DC_COMPILER=...
#         -DC_FLAGS=... -DGENERATOR=... [-DEXPECT_JAR=ON] [-DEXPECT_TOOL=ON]
#         [-DTOOLCHAIN_FILE=... -DEMULATOR=...] -P check_install.cmake
# A cross build gives its toolchain file, which the find_package consumer is
# configured with, and the emulator its programs run under.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_command.cmake")

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

include(GNUInstallDirs)
set(expected
    "${CMAKE_INSTALL_INCLUDEDIR}/kiveu.h"
    "${CMAKE_INSTALL_LIBDIR}/libkiveu.so"
    "${CMAKE_INSTALL_LIBDIR}/libkiveu.so.1"
    "${CMAKE_INSTALL_LIBDIR}/libkiveu.so.${VERSION}"
    "${CMAKE_INSTALL_LIBDIR}/cmake/kiveu/kiveuConfig.cmake"
    "${CMAKE_INSTALL_LIBDIR}/cmake/kiveu/kiveuConfigVersion.cmake"
    "${CMAKE_INSTALL_LIBDIR}/pkgconfig/kiveu.pc")
if(EXPECT_JAR)
    list(APPEND expected "${CMAKE_INSTALL_DATADIR}/java/kiveu.jar")
endif()
if(EXPECT_TOOL)
    list(APPEND expected "${CMAKE_INSTALL_BINDIR}/kivtool" "${CMAKE_INSTALL_MANDIR}/man1/kivtool.1"
         "${CMAKE_INSTALL_DATADIR}/bash-completion/completions/kivtool")
endif()
foreach(file IN LISTS expected)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# The library's SONAME carries the major version.
run(${OBJDUMP} -p "${prefix}/${CMAKE_INSTALL_LIBDIR}/libkiveu.so.${VERSION}")
if(NOT run_output MATCHES "SONAME +libkiveu\\.so\\.1\n")
    message(FATAL_ERROR "libkiveu.so.${VERSION} has no SONAME libkiveu.so.1:\n${run_output}")
endif()

if(EXPECT_TOOL)
    run(${EMULATOR} "${prefix}/${CMAKE_INSTALL_BINDIR}/kivtool" encrypt 0123)
    if(NOT run_output STREQUAL "7215\n")
        message(FATAL_ERROR "installed kivtool: ${run_output}")
    endif()
endif()

# find_package(kiveu CONFIG) in a project of its own.
set(consumer_build "${WORK_DIR}/consumer-cmake")
set(toolchain "")
if(TOOLCHAIN_FILE)
    # The toolchain's find_package looks under its sysroot only: the package
    # is named by its folder.
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}" "-Dkiveu_DIR=${prefix}/${CMAKE_INSTALL_LIBDIR}/cmake/kiveu")
endif()
run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${consumer_build}" -G "${GENERATOR}" ${toolchain}
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_PREFIX_PATH=${prefix}")
run(${CMAKE_COMMAND} --build "${consumer_build}")
run(${EMULATOR} "${consumer_build}/consumer")
message(STATUS "find_package consumer: ${run_output}")

# pkg-config, as a Makefile would use it.
set(ENV{PKG_CONFIG_PATH} "${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
run(${PKG_CONFIG} --cflags --libs kiveu)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
set(consumer_pc "${WORK_DIR}/consumer-pkg-config")
run(${C_COMPILER} ${c_flags} "${CONSUMER_DIR}/consumer.c" ${flags}
    "-Wl,-rpath,${prefix}/${CMAKE_INSTALL_LIBDIR}" -o "${consumer_pc}")
run(${EMULATOR} "${consumer_pc}")
message(STATUS "pkg-config consumer: ${run_output}")

file(REMOVE_RECURSE "${WORK_DIR}")
