# Runs Java tests with the JNI checks on; any JNI warning fails the run.
#   cmake -DJAVA=... -DJUNIT_JAR=... -DTEST_CLASS=... -DCLASS_PATH=... -DLIBRARY=... -P RunJavaTest.cmake
#   cmake -DJAVA=... -DMAIN_CLASS=... [-DARGUMENTS="A B"] -DCLASS_PATH=... [-DLIBRARY=...] -P RunJavaTest.cmake
# EMULATOR, when given, runs the JVM (qemu-aarch64 for the arm64 one).
if(DEFINED MAIN_CLASS)
    separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
    set(launch -cp "${CLASS_PATH}" "${MAIN_CLASS}" ${arguments})
else()
    set(launch -jar "${JUNIT_JAR}" --class-path "${CLASS_PATH}" --select-class ${TEST_CLASS}
               --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests)
endif()
# No LIBRARY: the class finds the library on its own.
set(library_property "")
if(LIBRARY)
    set(library_property "-Dkiveu.library=${LIBRARY}")
endif()
execute_process(
    COMMAND ${EMULATOR} "${JAVA}" -Xcheck:jni ${library_property} ${launch}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
message("${output}${errors}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Java tests failed (exit status ${status})")
endif()
if("${output}${errors}" MATCHES "(WARNING|FATAL ERROR) in native method|WARNING: JNI|JNI local refs")
    message(FATAL_ERROR "the JVM reported a JNI problem: ${CMAKE_MATCH_0}")
endif()
