# Fails when kiveu.dll imports anything but the system DLLs below, such as a
# compiler runtime (libgcc_s, libstdc++, libwinpthread) that a machine
# without the compiler does not have. ALSO names system DLLs a DLL may
# import besides (msi.dll for the custom action).
#
#   cmake -DOBJDUMP=... -DDLL=kiveu.dll [-DALSO=msi.dll] -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)

set(system_dlls kernel32.dll msvcrt.dll ${ALSO})

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "check_imports: ${OBJDUMP} -p ${DLL} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(lines STREQUAL "")
    message(FATAL_ERROR "check_imports: no import table found in ${DLL}")
endif()
set(foreign "")
set(imported "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND imported "${name}")
    string(TOLOWER "${name}" lower)
    if(NOT lower IN_LIST system_dlls)
        list(APPEND foreign "${name}")
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "${DLL} imports DLLs that are not part of Windows: ${foreign}")
endif()
message(STATUS "${DLL} imports only: ${imported}")
