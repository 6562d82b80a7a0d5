# Compares the exports of the shipped library with the list in kiveu.def: a
# name missing, extra, or still decorated (a leading underscore added by the
# compiler, or a stdcall @N suffix) fails. kiveu.dll's export table is read
# with objdump, libkiveu.so's dynamic symbols with nm; without the Java
# bridge (JNI=OFF) the Java_ names and JNI_OnLoad are not expected. The library's whole
# symbol table must also be free of the test build's allocation-failure hook.
#
#   cmake -DOBJDUMP=... -DNM=... -DDLL=kiveu.dll|libkiveu.so -DDEF=kiveu.def -DJNI=ON|OFF -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP NM DLL DEF JNI)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_exports: ${var} is not set")
    endif()
endforeach()

# The names the .def promises: each line after EXPORTS, without the @N that
# the link strips.
file(READ "${DEF}" def_text)
string(REGEX REPLACE ";[^\n]*" "" def_text "${def_text}")
string(REPLACE "\n" ";" def_lines "${def_text}")
set(expected "")
set(in_exports FALSE)
foreach(line IN LISTS def_lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "EXPORTS")
        set(in_exports TRUE)
    elseif(in_exports AND NOT line STREQUAL "")
        string(REGEX REPLACE "@[0-9]+$" "" name "${line}")
        # The wide-path lookup is Windows's alone.
        if(NOT DLL MATCHES "\\.dll$" AND name STREQUAL "kivInst_getKivProductInfoW")
            continue()
        endif()
        if(JNI OR NOT name MATCHES "^(Java_|JNI_)")
            list(APPEND expected "${name}")
        endif()
    endif()
endforeach()
if(expected STREQUAL "")
    message(FATAL_ERROR "check_exports: ${DEF} lists no exports")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/library_exports.cmake")
kiv_library_exports(actual "${OBJDUMP}" "${NM}" "${DLL}")

# The shipped library carries no allocation-failure hook, exported or not.
# (A stripped library has no symbol table: nm says so on its error output,
# and there is nothing to search.)
execute_process(COMMAND "${NM}" -C "${DLL}" OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "check_exports: ${NM} ${DLL} failed: ${nm_errors}")
elseif(nm_errors AND NOT nm_errors MATCHES "no symbols")
    message(FATAL_ERROR "check_exports: ${NM} ${DLL}: ${nm_errors}")
endif()
if(symbols MATCHES "fault_injection|failNthAllocation|allocationsSinceArmed")
    message(FATAL_ERROR "${DLL} carries the allocation-failure hook: ${CMAKE_MATCH_0}")
endif()

set(faults "")
foreach(name IN LISTS actual)
    if(name MATCHES "@[0-9]+$" OR name MATCHES "^_[^Z]")
        list(APPEND faults "decorated: ${name}")
    elseif(NOT name IN_LIST expected)
        list(APPEND faults "extra: ${name}")
    endif()
endforeach()
foreach(name IN LISTS expected)
    if(NOT name IN_LIST actual)
        list(APPEND faults "missing: ${name}")
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n  " report)
    message(FATAL_ERROR "Exports of ${DLL} differ from ${DEF}:\n  ${report}")
endif()
list(LENGTH actual count)
message(STATUS "${DLL}: ${count} exports, as listed in ${DEF}")
