# Runs the calling directory's tests under wine in a wine prefix of the build's own,
# made once by a setup test, so that no user's ~/.wine is touched and a fresh
# machine needs no manual step. The mono and gecko installers are turned off:
# the tests need neither, and a machine without a display cannot answer them.
function(kiv_run_tests_under_wine)
    find_program(KIV_WINEBOOT wineboot REQUIRED)
    set(prefix "${PROJECT_BINARY_DIR}/wine-prefix")
    # wine maps file names through the Unix locale: without a UTF-8 one it
    # cannot spell a non-ASCII name, and a shell started without LANG (a
    # container's usual state) has none. No display: the tests open no window.
    # The prefix is of the build's width: a 32-bit build is tested on a
    # 32-bit Windows as before, whether or not 64-bit wine is installed.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(arch win64)
    else()
        set(arch win32)
    endif()
    set(environment "WINEPREFIX=${prefix}" "WINEARCH=${arch}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml="
                    "LC_ALL=C.UTF-8")
    set(no_display "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:")

    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${environment}"
                                                 ENVIRONMENT_MODIFICATION "${no_display}")
    endif()
    # The set-up test is made once, by the first directory that asks.
    get_property(made GLOBAL PROPERTY KIV_WINE_FIXTURE_MADE)
    if(made)
        return()
    endif()
    set_property(GLOBAL PROPERTY KIV_WINE_FIXTURE_MADE TRUE)
    find_program(KIV_WINESERVER wineserver REQUIRED)
    # The server and the services wineboot starts are kept running between
    # test programs (until 10 s after the last), so that each program neither
    # pays for starting them nor waits, under CTest, for them to let go of its
    # output. Their output goes to a log, which is shown when the set-up fails.
    set(log "${PROJECT_BINARY_DIR}/wine-prefix.log")
    add_test(NAME wine_prefix
        COMMAND sh -c "mkdir -p \"$WINEPREFIX\" && { \"$1\" -k; \"$1\" -p10 && \"$0\" --init; } >\"$2\" 2>&1 </dev/null || { cat \"$2\"; exit 1; }"
                ${KIV_WINEBOOT} ${KIV_WINESERVER} ${log})
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${environment}"
                                                ENVIRONMENT_MODIFICATION "${no_display}")
endfunction()
