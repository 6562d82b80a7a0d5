# The Java bridge when the install preset asks for it as AUTO: configured
# without a JDK the build says so plainly and has no bridge; with one it has.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DJDK_HOME=... -P check_jni_auto.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(common -G "${GENERATOR}" -DKIV_BUILD_JNI=AUTO -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_TOOLS=OFF
    -DKIV_BUILD_EXAMPLES=OFF)

execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/without" ${common}
                        -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\n" " " said "${out} ${err}")
string(REGEX REPLACE " +" " " said "${said}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring without a JDK failed:\n${out}\n${err}")
endif()
if(NOT said MATCHES "no JDK 17 or later .* has no Java bridge" OR EXISTS "${WORK_DIR}/without/java")
    message(FATAL_ERROR "without a JDK the build must say it has no Java bridge, and have none:\n${out}\n${err}")
endif()

if(JDK_HOME)
    run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/with" ${common} "-DKIV_JDK_HOME=${JDK_HOME}")
    if(run_output MATCHES "no JDK" OR NOT EXISTS "${WORK_DIR}/with/java")
        message(FATAL_ERROR "with a JDK the build must have the Java bridge:\n${run_output}")
    endif()
endif()
message(STATUS "AUTO builds the bridge with a JDK and says so without one")
