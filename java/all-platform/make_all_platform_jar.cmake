# Adds the natives, stripped and each recorded with its SHA-256 and size, to
# the classes of kiveu.jar, with the pom a team installs the jar into its
# own Maven repository with: OUTPUT is the jar installers use,
# SOURCES_OUTPUT its sources. The fixtures are the same jar with a manifest
# of another version, with one native cut short and with one altered, for
# the tests of the loader's refusals.
#   cmake -DJAR_TOOL=... -DCLASSES_JAR=... -DNATIVES="platform=file=strip|..." -DPOM=... -DGROUP=... -DARTIFACT=...
#         -DVERSION=... -DSOURCES_DIR=... -DOUTPUT=... -DSOURCES_OUTPUT=... -DOTHER_VERSION_OUTPUT=...
#         -DCUT_NATIVE_OUTPUT=... -DALTERED_NATIVE_OUTPUT=... -DWORK_DIR=... -P make_all_platform_jar.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/package/run_command.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/classes")
run(${CMAKE_COMMAND} -E chdir "${WORK_DIR}/classes" ${CMAKE_COMMAND} -E tar xf "${CLASSES_JAR}")
string(REPLACE "|" ";" natives "${NATIVES}")
foreach(native IN LISTS natives)
    string(REGEX MATCH "^([^=]+)=([^=]*)=(.*)$" ignored "${native}")
    set(platform "${CMAKE_MATCH_1}")
    set(library "${CMAKE_MATCH_2}")
    set(strip "${CMAKE_MATCH_3}")
    if(NOT EXISTS "${library}")
        message(FATAL_ERROR "no native library for ${platform}: ${library} (build its preset first)")
    endif()
    # Under the name the JVM maps "kiveu" to, from the file a link points at,
    # without symbols or debug sections.
    get_filename_component(name "${library}" NAME)
    file(REAL_PATH "${library}" file)
    set(copy "${WORK_DIR}/classes/dev/kiveu/native/${platform}/${name}")
    file(MAKE_DIRECTORY "${WORK_DIR}/classes/dev/kiveu/native/${platform}")
    run("${strip}" --strip-all -o "${copy}" "${file}")
    # Its SHA-256 and size, which the loader checks the extracted copy against.
    file(SHA256 "${copy}" digest)
    file(SIZE "${copy}" size)
    file(WRITE "${copy}.sha256" "${digest} ${size}\n")
endforeach()

set(maven "${WORK_DIR}/classes/META-INF/maven/${GROUP}/${ARTIFACT}")
file(MAKE_DIRECTORY "${maven}")
file(COPY_FILE "${POM}" "${maven}/pom.xml")
file(WRITE "${maven}/pom.properties" "groupId=${GROUP}\nartifactId=${ARTIFACT}\nversion=${VERSION}\n")

set(manifest "${WORK_DIR}/classes/META-INF/MANIFEST.MF")
file(RENAME "${manifest}" "${WORK_DIR}/MANIFEST.MF")
run("${JAR_TOOL}" --create --file "${OUTPUT}" --manifest "${WORK_DIR}/MANIFEST.MF" -C "${WORK_DIR}/classes" .)
run("${JAR_TOOL}" --create --file "${SOURCES_OUTPUT}" --no-manifest -C "${SOURCES_DIR}" .)

# The fixtures.
get_filename_component(fixtures "${OTHER_VERSION_OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${fixtures}")
file(READ "${WORK_DIR}/MANIFEST.MF" text)
string(REGEX REPLACE "Implementation-Version: [^\r\n]*" "Implementation-Version: 0.0.0.1" text "${text}")
file(WRITE "${WORK_DIR}/MANIFEST-other.MF" "${text}")
run("${JAR_TOOL}" --create --file "${OTHER_VERSION_OUTPUT}" --manifest "${WORK_DIR}/MANIFEST-other.MF"
    -C "${WORK_DIR}/classes" .)
# The Linux natives cut to 1,000 bytes in one fixture and with their last
# byte changed in another; their records stay those of the real files.
file(GLOB_RECURSE linux_natives "${WORK_DIR}/classes/dev/kiveu/native/linux-*/libkiveu.so")
foreach(kind cut altered)
    file(REMOVE_RECURSE "${WORK_DIR}/${kind}")
    file(COPY "${WORK_DIR}/classes/" DESTINATION "${WORK_DIR}/${kind}")
    foreach(native IN LISTS linux_natives)
        file(RELATIVE_PATH relative "${WORK_DIR}/classes" "${native}")
        set(target "${WORK_DIR}/${kind}/${relative}")
        if(kind STREQUAL "cut")
            run(truncate -s 1000 "${target}")
        else()
            # The last byte, where a change still loads: only the record tells.
            file(SIZE "${target}" size)
            math(EXPR last "${size} - 1")
            run(sh -c "printf Z | dd of=\"$0\" bs=1 seek=$1 conv=notrunc status=none" "${target}" ${last})
        endif()
    endforeach()
endforeach()
run("${JAR_TOOL}" --create --file "${CUT_NATIVE_OUTPUT}" --manifest "${WORK_DIR}/MANIFEST.MF" -C "${WORK_DIR}/cut" .)
run("${JAR_TOOL}" --create --file "${ALTERED_NATIVE_OUTPUT}" --manifest "${WORK_DIR}/MANIFEST.MF"
    -C "${WORK_DIR}/altered" .)
