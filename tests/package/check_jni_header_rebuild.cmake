# A constant changed in KivEndUser.java reaches the bridge in the same
# incremental build: the JNI header is made again before the bridge
# compiles, so the bridge's check of the constant fails that build, and the
# build after the change is undone passes again.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         [-DJDK_HOME=...] -P check_jni_header_rebuild.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_command.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(source "${WORK_DIR}/source")
file(MAKE_DIRECTORY "${source}")
foreach(part CMakeLists.txt cmake include src java)
    file(COPY "${SOURCE_DIR}/${part}" DESTINATION "${source}")
endforeach()
set(build "${WORK_DIR}/build")
set(jdk "")
if(JDK_HOME)
    set(jdk "-DKIV_JDK_HOME=${JDK_HOME}")
endif()
run(${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" ${jdk}
    -DKIV_BUILD_JNI=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_TOOLS=OFF -DKIV_BUILD_EXAMPLES=OFF -DKIV_INSTALL=OFF)
run(${CMAKE_COMMAND} --build "${build}" --target kiveu)

set(java "${source}/java/src/dev/kiveu/KivEndUser.java")
file(READ "${java}" original)
string(REPLACE "KIV_ERR_OPEN = 12;" "KIV_ERR_OPEN = 112;" changed "${original}")
if(changed STREQUAL original)
    message(FATAL_ERROR "KivEndUser.java declares no KIV_ERR_OPEN = 12")
endif()
file(WRITE "${java}" "${changed}")
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --target kiveu
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
    message(FATAL_ERROR "the build after KIV_ERR_OPEN changed in KivEndUser.java passed:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "KivEndUser.KIV_ERR_OPEN differs from the library's code")
    message(FATAL_ERROR "the build failed, but not at the bridge's check of the constant:\n${out}${err}")
endif()

file(WRITE "${java}" "${original}")
run(${CMAKE_COMMAND} --build "${build}" --target kiveu)
