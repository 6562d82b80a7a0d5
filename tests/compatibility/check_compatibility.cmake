# Holds a build of the library to what its major version promises
# (abi-MAJOR.txt beside this script, the major version read from the
# header): the exports of its target, neither fewer nor more than recorded;
# the exported functions' signatures and calling convention, the records'
# sizes and member offsets and the codes' values, checked by the target's C
# compiler against the header. A change that breaks the promise fails here
# unless the major version and its baseline change with it; an addition
# fails until the baseline records it.
#
#   cmake -DLIBRARY=kiveu.dll|libkiveu.so -DINCLUDE_DIR=... -DOBJDUMP=... -DNM=...
#         -DC_COMPILER=... [-DC_FLAGS=...] -DJNI=ON|OFF -DWORK_DIR=... -P check_compatibility.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var LIBRARY INCLUDE_DIR OBJDUMP NM C_COMPILER JNI WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_compatibility: ${var} is not set")
    endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/../package/library_exports.cmake")

file(STRINGS "${INCLUDE_DIR}/kiveu.h" major_line REGEX "^#define KIV_LIB_VERSION_MAJOR [0-9]+$")
string(REGEX REPLACE ".* " "" major "${major_line}")
set(baseline "${CMAKE_CURRENT_LIST_DIR}/abi-${major}.txt")
if(NOT EXISTS "${baseline}")
    message(FATAL_ERROR "check_compatibility: kiveu.h says major version ${major}, and ${baseline} does not "
                        "record what it promises")
endif()
file(STRINGS "${baseline}" lines REGEX "^[a-z]")
if(NOT "major ${major}" IN_LIST lines)
    message(FATAL_ERROR "check_compatibility: ${baseline} is not the promise of major version ${major}")
endif()

if(LIBRARY MATCHES "\\.dll$")
    set(target windows)
else()
    set(target linux)
endif()
# A number as C: N, or N32/N64 for one that depends on a pointer's width.
function(kiv_promised_number out text)
    if(text MATCHES "^([0-9]+)/([0-9]+)$")
        set(${out} "POINTER_WIDE(${CMAKE_MATCH_1}, ${CMAKE_MATCH_2})" PARENT_SCOPE)
    else()
        set(${out} "${text}" PARENT_SCOPE)
    endif()
endfunction()

set(faults "")
set(promised "")
set(checks "#include <stddef.h>\n#include \"kiveu.h\"\n\n")
string(APPEND checks "#if defined(_WIN32) && !defined(_WIN64)\n#  define PROMISED_CALL __cdecl\n#else\n#  define PROMISED_CALL\n#endif\n")
string(APPEND checks "#define POINTER_WIDE(narrow, wide) (sizeof(void*) == 4 ? (narrow) : (wide))\n\n")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(GET words 0 kind)
    if(kind STREQUAL "export" OR kind STREQUAL "function")
        list(GET words 1 targets)
        if(NOT targets STREQUAL "all" AND NOT targets STREQUAL target AND NOT (targets STREQUAL "jni" AND JNI))
            continue()
        endif()
    endif()
    if(kind STREQUAL "export")
        list(GET words 2 name)
        list(APPEND promised "${name}")
    elseif(kind STREQUAL "function")
        # "function TARGETS RETURN NAME(PARAMETERS)": declared again, as
        # promised; the compiler refuses one that differs from the header's.
        string(REGEX REPLACE "^function [a-z]+ " "" declaration "${line}")
        string(REGEX MATCH "^(.*[ *])([A-Za-z_][A-Za-z0-9_]*)(\\(.*\\))$" matched "${declaration}")
        if(NOT matched)
            message(FATAL_ERROR "check_compatibility: cannot read ${line}")
        endif()
        string(APPEND checks "KIV_EXPORT ${CMAKE_MATCH_1}PROMISED_CALL ${CMAKE_MATCH_2}${CMAKE_MATCH_3};\n")
    elseif(kind STREQUAL "size")
        list(GET words 1 record)
        list(GET words 2 bytes)
        kiv_promised_number(bytes "${bytes}")
        string(APPEND checks "KIV_STATIC_ASSERT(sizeof(${record}) == ${bytes}, \"${line}\");\n")
    elseif(kind STREQUAL "member")
        list(GET words 1 record)
        list(GET words 2 member)
        list(GET words 3 offset)
        list(GET words 4 bytes)
        kiv_promised_number(offset "${offset}")
        kiv_promised_number(bytes "${bytes}")
        string(APPEND checks "KIV_STATIC_ASSERT(offsetof(${record}, ${member}) == ${offset}, \"${line}\");\n")
        string(APPEND checks "KIV_STATIC_ASSERT(sizeof(((${record}*)0)->${member}) == ${bytes}, \"${line}\");\n")
    elseif(kind STREQUAL "value")
        list(GET words 1 name)
        list(GET words 2 number)
        string(APPEND checks "KIV_STATIC_ASSERT(${name} == ${number}, \"${line}\");\n")
    elseif(NOT kind STREQUAL "major")
        message(FATAL_ERROR "check_compatibility: ${baseline}: no such line: ${line}")
    endif()
endforeach()

# The exports, as promised.
kiv_library_exports(actual "${OBJDUMP}" "${NM}" "${LIBRARY}")
foreach(name IN LISTS promised)
    if(NOT name IN_LIST actual)
        list(APPEND faults "${name} is promised by major version ${major} but not exported")
    endif()
endforeach()
foreach(name IN LISTS actual)
    if(NOT name IN_LIST promised)
        list(APPEND faults "${name} is exported but ${baseline} does not record it (a minor version may add it there)")
    endif()
endforeach()

# The rest, by the target's compiler.
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/promise.c" "${checks}")
separate_arguments(flags UNIX_COMMAND "${C_FLAGS}")
execute_process(COMMAND "${C_COMPILER}" ${flags} -std=c11 -Werror -fsyntax-only "-I${INCLUDE_DIR}" "${WORK_DIR}/promise.c"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    list(APPEND faults "the header breaks what ${baseline} promises:\n${output}")
endif()

if(faults)
    list(JOIN faults "\n  " report)
    message(FATAL_ERROR "${LIBRARY} is not what major version ${major} promises:\n  ${report}")
endif()
list(LENGTH promised count)
message(STATUS "${LIBRARY}: ${count} exports, the signatures, records and codes major version ${major} promises")
