# Configures, builds and runs a parent project that adds this source tree
# with add_subdirectory and links kiveu::kiveu. The packages only kiveu's own
# top-level build uses are made unfindable: looking for any of them fails the
# configure. Installing the parent must install nothing of kiveu's.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         [-DC_FLAGS=...] -P check_subproject.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/run_command.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(disabled "")
foreach(package CLI11 nlohmann_json Java JNI GTest benchmark)
    list(APPEND disabled "-DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON")
endforeach()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/subproject" -B "${build}" -G "${GENERATOR}"
    "-DKIVEU_SOURCE_DIR=${SOURCE_DIR}" "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${C_FLAGS}" ${disabled})
run(${CMAKE_COMMAND} --build "${build}")
run("${build}/installer")
message(STATUS "${run_output}")

run(${CMAKE_COMMAND} --install "${build}" --prefix "${WORK_DIR}/prefix")
file(GLOB_RECURSE installed "${WORK_DIR}/prefix/*")
if(installed)
    message(FATAL_ERROR "installing the parent project installed kiveu's files: ${installed}")
endif()
