# The all-platform jar's configure step on a clone where the release builds
# are not there yet: it fails at once, naming what is missing and the one
# command that builds it, instead of an error from the build tool later.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P check_all_platform_unbuilt.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(missing "${WORK_DIR}/not-built")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
            -DKIV_ALL_PLATFORM_JAR=ON -DKIV_BUILD_TESTS=ON
            -DKIV_NATIVE_LINUX_X86_64=${missing}/libkiveu.so -DKIV_NATIVE_LINUX_X86=${missing}/32/libkiveu.so
            -DKIV_NATIVE_LINUX_AARCH64=${missing}/arm/libkiveu.so
            -DKIV_NATIVE_WINDOWS_X86=${missing}/kiveu.dll -DKIV_NATIVE_WINDOWS_X86_64=${missing}/64/kiveu.dll
            -DKIV_CLASSES_JAR=${missing}/kiveu.jar
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
    message(FATAL_ERROR "configuring the all-platform jar without its builds succeeded")
endif()
string(REGEX REPLACE "[ \n]+" " " said "${err}")
foreach(part "not built yet" "${missing}/64/kiveu.dll" "${missing}/arm/libkiveu.so" "${missing}/kiveu.jar"
             "scripts/all-platform-jar.sh" "linux-release, linux32-release, aarch64-release, mingw-release and mingw64-release")
    string(FIND "${said}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the configure error does not say \"${part}\":\n${err}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
