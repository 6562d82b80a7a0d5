# What the all-platform jar holds: the natives of the five platforms, each
# of its platform's kind (ELF x86-64, x86 or AArch64, PE x86/x64), stripped (no symbol
# table, no debug sections) and matching its recorded SHA-256 and size; the
# pom and pom.properties that name dev.kiveu:kiveu at this version; and a
# sources jar with every class's source.
#   cmake -DJAR=... -DSOURCES_JAR=... -DVERSION=... -DWORK_DIR=... -P check_jar_contents.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../tests/package/run_command.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/jar" "${WORK_DIR}/sources")
run(${CMAKE_COMMAND} -E chdir "${WORK_DIR}/jar" ${CMAKE_COMMAND} -E tar xf "${JAR}")
run(${CMAKE_COMMAND} -E chdir "${WORK_DIR}/sources" ${CMAKE_COMMAND} -E tar xf "${SOURCES_JAR}")

# platform, file, the bytes that tell its kind (hex at the offsets below)
set(natives
    "linux-x86_64|libkiveu.so|elf|023e00"
    "linux-x86|libkiveu.so|elf|010300"
    "linux-aarch64|libkiveu.so|elf|02b700"
    "windows-x86|kiveu.dll|pe|4c01"
    "windows-x86_64|kiveu.dll|pe|6486")
foreach(entry IN LISTS natives)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 platform)
    list(GET fields 1 name)
    list(GET fields 2 format)
    list(GET fields 3 kind)
    set(native "${WORK_DIR}/jar/dev/kiveu/native/${platform}/${name}")
    if(NOT EXISTS "${native}")
        message(FATAL_ERROR "the jar has no dev/kiveu/native/${platform}/${name}")
    endif()
    if(format STREQUAL "elf")
        file(READ "${native}" class OFFSET 4 LIMIT 1 HEX)  # EI_CLASS: 01 32-bit, 02 64-bit
        file(READ "${native}" machine OFFSET 18 LIMIT 2 HEX)  # e_machine: 3e00 x86-64, 0300 x86, b700 AArch64
        execute_process(COMMAND readelf -S -s "${native}" OUTPUT_VARIABLE sections)
        set(found "${class}${machine}")
        if(sections MATCHES "\\.symtab|\\.debug_")
            message(FATAL_ERROR "${platform}/${name} is not stripped")
        endif()
    else()
        file(READ "${native}" pe OFFSET 60 LIMIT 4 HEX)  # e_lfanew, little-endian
        string(SUBSTRING "${pe}" 0 2 b0)
        string(SUBSTRING "${pe}" 2 2 b1)
        math(EXPR at "0x${b1}${b0} + 4")
        file(READ "${native}" found OFFSET ${at} LIMIT 2 HEX)  # the COFF header's Machine
        execute_process(COMMAND x86_64-w64-mingw32-objdump -h "${native}" OUTPUT_VARIABLE sections ERROR_QUIET)
        file(READ "${native}" symbols OFFSET ${at} LIMIT 20 HEX)
        string(SUBSTRING "${symbols}" 24 8 count)  # NumberOfSymbols
        if(NOT count STREQUAL "00000000" OR sections MATCHES "\\.debug")
            message(FATAL_ERROR "${platform}/${name} is not stripped")
        endif()
    endif()
    if(NOT found STREQUAL kind)
        message(FATAL_ERROR "${platform}/${name} is not of its platform's kind (${found}, not ${kind})")
    endif()
    file(SHA256 "${native}" digest)
    file(SIZE "${native}" size)
    file(READ "${native}.sha256" record)
    string(STRIP "${record}" record)
    if(NOT record STREQUAL "${digest} ${size}")
        message(FATAL_ERROR "${platform}/${name}: recorded \"${record}\", is \"${digest} ${size}\"")
    endif()
endforeach()

set(maven "${WORK_DIR}/jar/META-INF/maven/dev.kiveu/kiveu")
file(READ "${maven}/pom.xml" pom)
foreach(part "<groupId>dev.kiveu</groupId>" "<artifactId>kiveu</artifactId>" "<version>${VERSION}</version>"
             "<packaging>jar</packaging>")
    string(FIND "${pom}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "META-INF/maven/dev.kiveu/kiveu/pom.xml lacks ${part}")
    endif()
endforeach()
file(READ "${maven}/pom.properties" properties)
if(NOT properties STREQUAL "groupId=dev.kiveu\nartifactId=kiveu\nversion=${VERSION}\n")
    message(FATAL_ERROR "pom.properties is: ${properties}")
endif()

foreach(class KivEndUser KivProductInfo KivVersionInfo NativeLoader)
    if(NOT EXISTS "${WORK_DIR}/sources/dev/kiveu/${class}.java")
        message(FATAL_ERROR "the sources jar lacks dev/kiveu/${class}.java")
    endif()
    if(NOT EXISTS "${WORK_DIR}/jar/dev/kiveu/${class}.class")
        message(FATAL_ERROR "the jar lacks dev/kiveu/${class}.class")
    endif()
endforeach()
message(STATUS "the jar holds four stripped, recorded natives, its pom, and its sources beside it")
