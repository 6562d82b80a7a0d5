# Traces one file lookup with strace and checks its system calls: the status
# by path, the open (close-on-exec, non-blocking), the status of what was
# opened, one read of the whole file and the close; nothing else.
#   cmake -DSTRACE=... -DPROGRAM=... -DWORK_DIR=... -P check_system_calls.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../package/run_command.cmake)

set(expected
    "^(newfstatat\\(AT_FDCWD, |stat64\\(|stat\\(|statx\\(AT_FDCWD, )\"[^\"]*\\.sif\""
    "^openat\\(AT_FDCWD, \"[^\"]*\\.sif\", O_RDONLY\\|O_NONBLOCK(\\|O_LARGEFILE)?\\|O_CLOEXEC\\)"
    "^(newfstatat\\([0-9]+, \"\"|fstat64\\([0-9]+|fstat\\([0-9]+|statx\\([0-9]+, \"\")"
    "^read\\([0-9]+, .*\\) = SIZE$"
    "^close\\([0-9]+\\)")

file(MAKE_DIRECTORY "${WORK_DIR}")
# 6 entries, the typical installer database, and 1,000 (94 KB), still one read.
foreach(entries 6 1000)
    math(EXPR size "32 + ${entries} * 94")
    set(trace "${WORK_DIR}/lookup-${entries}.trace")
    run("${STRACE}" -qq -o "${trace}" "${PROGRAM}" "${WORK_DIR}/lookup-${entries}.sif" ${entries})
    file(STRINGS "${trace}" lines)
    set(calls "")
    set(inside FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "kiveu-end")
            set(inside FALSE)
        elseif(inside)
            list(APPEND calls "${line}")
        elseif(line MATCHES "kiveu-begin")
            set(inside TRUE)
        endif()
    endforeach()
    list(LENGTH calls count)
    list(LENGTH expected wanted)
    list(JOIN calls "\n  " shown)
    if(NOT count EQUAL wanted)
        message(FATAL_ERROR "a lookup of ${entries} entries made ${count} system calls, not ${wanted}:\n  ${shown}")
    endif()
    foreach(i RANGE 0 4)
        list(GET calls ${i} call)
        list(GET expected ${i} pattern)
        string(REPLACE "SIZE" "${size}" pattern "${pattern}")
        if(NOT call MATCHES "${pattern}")
            message(FATAL_ERROR "system call ${i} of a lookup of ${entries} entries is\n  ${call}\nnot\n  ${pattern}\n"
                                "all calls:\n  ${shown}")
        endif()
    endforeach()
    message(STATUS "${entries} entries: ${shown}")
endforeach()
