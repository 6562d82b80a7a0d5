# Adds the natives to the classes of kiveu.jar: OUTPUT is the jar installers
# use; OTHER_VERSION_OUTPUT the same with a manifest of another version, for
# the test that the loader refuses a library of another version.
#   cmake -DJAR_TOOL=... -DCLASSES_JAR=... -DNATIVES="platform=file|..." -DOUTPUT=... -DOTHER_VERSION_OUTPUT=...
#         -DWORK_DIR=... -P make_all_platform_jar.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/package/run_command.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/classes")
run(${CMAKE_COMMAND} -E chdir "${WORK_DIR}/classes" ${CMAKE_COMMAND} -E tar xf "${CLASSES_JAR}")
string(REPLACE "|" ";" natives "${NATIVES}")
foreach(native IN LISTS natives)
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${native}")
    set(platform "${CMAKE_MATCH_1}")
    set(library "${CMAKE_MATCH_2}")
    if(NOT EXISTS "${library}")
        message(FATAL_ERROR "no native library for ${platform}: ${library} (build its preset first)")
    endif()
    # Under the name the JVM maps "kiveu" to, from the file a link points at.
    get_filename_component(name "${library}" NAME)
    file(REAL_PATH "${library}" file)
    file(MAKE_DIRECTORY "${WORK_DIR}/classes/dev/kiveu/native/${platform}")
    set(copy "${WORK_DIR}/classes/dev/kiveu/native/${platform}/${name}")
    file(COPY_FILE "${file}" "${copy}")
    # Its SHA-256 and size, which the loader checks the extracted copy against.
    file(SHA256 "${copy}" digest)
    file(SIZE "${copy}" size)
    file(WRITE "${copy}.sha256" "${digest} ${size}\n")
endforeach()

set(manifest "${WORK_DIR}/classes/META-INF/MANIFEST.MF")
file(RENAME "${manifest}" "${WORK_DIR}/MANIFEST.MF")
run("${JAR_TOOL}" --create --file "${OUTPUT}" --manifest "${WORK_DIR}/MANIFEST.MF" -C "${WORK_DIR}/classes" .)

file(READ "${WORK_DIR}/MANIFEST.MF" text)
string(REGEX REPLACE "Implementation-Version: [^\r\n]*" "Implementation-Version: 0.0.0.1" text "${text}")
file(WRITE "${WORK_DIR}/MANIFEST-other.MF" "${text}")
run("${JAR_TOOL}" --create --file "${OTHER_VERSION_OUTPUT}" --manifest "${WORK_DIR}/MANIFEST-other.MF"
    -C "${WORK_DIR}/classes" .)
