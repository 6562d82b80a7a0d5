# Runs the Java tests with the JNI checks on; any JNI warning fails the run.
#   cmake -DJAVA=... -DJUNIT_JAR=... -DCLASS_PATH=... -DLIBRARY=... -P RunJUnit.cmake
execute_process(
    COMMAND "${JAVA}" -Xcheck:jni "-Dkiveu.library=${LIBRARY}"
            -jar "${JUNIT_JAR}" --class-path "${CLASS_PATH}" --select-class dev.kiveu.KivEndUserTest
            --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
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
